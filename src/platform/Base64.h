#pragma once

#include <string>

namespace quor {

// Standard Base64 (alphabet A-Z a-z 0-9 + /, "=" padding, no line breaks) of 8-bit bytes, as
// sent in the Basic authorization token. The whole input is encoded, whatever its length.
std::string Base64Encode(const std::string& bytes);

}  // namespace quor
