#pragma once

#include <string>
#include <string_view>

namespace quor {

// Conversions between the 8-bit code page (UTF-8) and the UTF-16 text the tool shows.
// Malformed input never stops a conversion: each bad sequence becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

// One character of UTF-8 text: its code point and the bytes it takes (1 to 4).
struct Utf8Char {
    char32_t code = 0;
    size_t length = 0;  // 0: the bytes there are no character
};
// The character at byte `i` of `text` (i < text.size()); length 0 when the bytes there are no
// well-formed sequence (a stray continuation byte, a cut sequence, an overlong form, a
// surrogate, or a value past U+10FFFF).
Utf8Char DecodeUtf8At(std::string_view text, size_t i);

}  // namespace quor
