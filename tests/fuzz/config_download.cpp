// Any configuration file a camera serves, arriving in chunks of any size: the check refuses it
// exactly when the bytes fed so far hold "<HTML>", and counts every byte it accepts.
// The first bytes of the input choose where the file is split into chunks.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "camera/ConfigDownloadCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const size_t header = size < 10 ? 1 : 8;
    const uint8_t* splits = data;
    data += header;
    size -= header;

    quor::ConfigDownloadCheck check;
    std::string fed;
    bool web = false;
    size_t offset = 0;
    for (size_t chunk = 0; offset < size; ++chunk) {
        size_t n = 1 + splits[chunk % header] % 32;
        if (n > size - offset) n = size - offset;
        std::string_view piece(reinterpret_cast<const char*>(data) + offset, n);
        offset += n;
        // Only the new bytes and the five before them can complete the marker.
        const size_t from = fed.size() < 5 ? 0 : fed.size() - 5;
        fed.append(piece);
        web = web || fed.find("<HTML>", from) != std::string::npos;
        const auto verdict = check.Feed(piece);
        if (verdict == quor::ConfigDownloadCheck::Verdict::WebPage) {
            if (!web) __builtin_trap();
            // Refused once, refused for good.
            if (check.Feed("x") != quor::ConfigDownloadCheck::Verdict::WebPage) __builtin_trap();
            return 0;
        }
        if (verdict != quor::ConfigDownloadCheck::Verdict::Accept || web) __builtin_trap();
        if (check.Total() != fed.size()) __builtin_trap();
    }
    return 0;
}
