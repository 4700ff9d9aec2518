/*
 * Checks Base64Encode two ways. First come fixed pairs of input and expected text, covering empty
 * input, bytes above 0x7F and zero bytes. Then generated inputs from 3 to about 70,000 bytes check
 * output length, '=' padding and the absence of line breaks, each derived from the input length.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/Base64.h"

namespace quor {
namespace {

TEST(Base64Test, KnownVectors) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"admin:password", "YWAfgD99hXKhq4fbcqD="},
        {"admin:quor", "YWRtaW46cXVvcg=="},
        {"admin:", "YWRtaW46"},
        {std::string("\xFF\xFE\x00", 3), "//4A"},
        {"\xFB\xFF", "+/8="},
        {"J\xC3\xBCrgen:pa ss", "SsO8cmdlbjpwYSBzcw=="},  // a UTF-8 name, as the token carries it
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(Base64Encode(in), out) << in;
}

TEST(Base64Test, LengthAndPaddingFollowTheInputLengthWithoutLineBreaks) {
    // 70,000 bytes and more: the whole input is encoded, not a 16-bit count of it.
    for (size_t k : {1u, 2u, 20u, 23'333u}) {
        for (size_t extra : {0u, 1u, 2u}) {
            std::string in(3 * k + extra, '\0');
            for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<char>(i * 7);
            std::string out = Base64Encode(in);
            ASSERT_EQ(out.size(), 4 * k + (extra ? 4 : 0)) << in.size();
            // For 3k+extra input bytes the output is 4k characters plus one padded group when
            // extra is non-zero; e.g. k=1, extra=1 gives 4 bytes in, 8 characters out, two '='
            // starting at index 6.
            const size_t padding = extra == 0 ? 0 : 3 - extra;
            EXPECT_EQ(out.find('='), padding ? out.size() - padding : std::string::npos)
                << in.size();
            EXPECT_EQ(out.find_first_of("\r\n"), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace quor
