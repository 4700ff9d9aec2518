#pragma once

#include <string>
#include <string_view>

namespace quor {

// Conversions between the 8-bit code page (UTF-8) and the UTF-16 text the tool shows.
// Malformed input never stops a conversion: each bad sequence becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

}  // namespace quor
