// Any camera list text, from a file or the clipboard: it is read or refused with one of its
// three messages, never read past its end, and every entry it yields is a usable camera.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "lists/CameraListReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const quor::CameraListResult result = quor::ReadCameraList(text);
    if (result.ok()) {
        if (result.entries.size() > quor::kMaxListEntries) __builtin_trap();
        for (const quor::CameraListEntry& e : result.entries) {
            if (e.webPort != 80 && (e.webPort < 1024 || e.webPort > 65535)) __builtin_trap();
        }
    } else {
        if (!result.entries.empty()) __builtin_trap();
        if (result.messageId != 305 && result.messageId != 306 && result.messageId != 307) {
            __builtin_trap();
        }
        if (result.messageId == 307 && result.errorLine.rfind("Line", 0) != 0) __builtin_trap();
    }
    return 0;
}
