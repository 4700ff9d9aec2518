// Any camera list text, from a file or the clipboard: it is read or refused with one of its
// three messages, never read past its end, and every entry it yields is a usable camera. Its
// line count and shared addresses agree with its entries.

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
        const int entries = static_cast<int>(result.entries.size());
        // Every non-empty line up to the limit is an entry; only lines beyond it go uncounted
        // as entries.
        if (result.lineCount < entries) __builtin_trap();
        if (result.truncated() && entries != quor::kMaxListEntries) __builtin_trap();
        int previous = 0;
        for (const quor::SharedListLines& s : result.sharedAddresses) {
            if (s.firstLine < 1 || s.firstLine >= s.line || s.line > entries) __builtin_trap();
            if (s.line <= previous) __builtin_trap();
            previous = s.line;
            const auto& first = result.entries[s.firstLine - 1].address;
            if (first != result.entries[s.line - 1].address) __builtin_trap();
            for (int k = 0; k < s.firstLine - 1; ++k) {
                if (result.entries[k].address == first) __builtin_trap();  // not the first
            }
        }
        // And none is left out: as many pairs as entries that repeat an earlier address.
        size_t repeats = 0;
        for (int k = 1; k < entries; ++k) {
            for (int j = 0; j < k; ++j) {
                if (result.entries[j].address == result.entries[k].address) {
                    ++repeats;
                    break;
                }
            }
        }
        if (repeats != result.sharedAddresses.size()) __builtin_trap();
    } else {
        if (!result.entries.empty() || result.lineCount != 0) __builtin_trap();
        if (!result.sharedAddresses.empty()) __builtin_trap();
        if (result.messageId != 305 && result.messageId != 306 && result.messageId != 307) {
            __builtin_trap();
        }
        if (result.messageId == 307 && result.errorLine.rfind("Line", 0) != 0) __builtin_trap();
    }

    // The same text as a batch's list (comments, blanks, a header): read or refused with the
    // line at fault, and what it yields is usable and agrees with itself.
    const quor::CameraListResult batch = quor::ReadBatchCameraList(text);
    if (batch.ok()) {
        if (batch.entries.size() > quor::kMaxBatchListEntries) __builtin_trap();
        if (batch.lineCount < static_cast<int>(batch.entries.size())) __builtin_trap();
        for (const quor::CameraListEntry& e : batch.entries) {
            if (e.webPort != 80 && (e.webPort < 1024 || e.webPort > 65535)) __builtin_trap();
        }
        for (const quor::SharedListLines& s : batch.sharedAddresses) {
            if (s.entry < 1 || s.entry >= static_cast<int>(batch.entries.size())) __builtin_trap();
            if (s.firstLine < 1 || s.firstLine >= s.line) __builtin_trap();
        }
    } else {
        if (!batch.entries.empty() || !batch.sharedAddresses.empty()) __builtin_trap();
        if (batch.errorLine.rfind("Line", 0) != 0) __builtin_trap();
        // Made safe to print: no control character reaches a terminal.
        for (char c : batch.errorLine) {
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) __builtin_trap();
        }
    }
    return 0;
}
