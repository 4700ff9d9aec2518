#include "platform/PortNumber.h"

namespace quor {

std::optional<int> ParsePort(std::string_view text) {
    if (text.empty()) return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        // Checked at every digit, so a long run of digits never overflows.
        if (value > kMaxPort) return std::nullopt;
    }
    if (value < kMinPort) return std::nullopt;
    return value;
}

}  // namespace quor
