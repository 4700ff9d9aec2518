#pragma once

#include <optional>
#include <string_view>

// Port numbers from text: address strings typed by the user or read from a camera list, and the
// web port a camera announces in its discovery reply.

namespace quor {

constexpr int kMinPort = 1;
constexpr int kMaxPort = 65535;

// The port written in `text`: decimal digits only (leading zeros allowed), with a value from 1
// to 65535. Anything else (empty, a sign, a space, any other character, 0, a larger number)
// gives nullopt.
std::optional<int> ParsePort(std::string_view text);

}  // namespace quor
