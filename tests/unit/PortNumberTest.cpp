/*
 * Pins down ParsePort: only plain decimal digits, leading zeros allowed, with a value from 1 to
 * 65535; signs, spaces, other characters, an embedded NUL, an empty string and values too large to
 * fit are all refused.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/PortNumber.h"

namespace quor {
namespace {

TEST(PortNumberTest, OnlyDecimalPortsFromOneTo65535) {
    // The last case is built with an explicit length of 3, so the NUL byte reaches ParsePort
    // instead of ending the string.
    const std::pair<std::string, std::optional<int>> cases[] = {
        {"80", 80},
        {"1", 1},
        {"65535", 65535},
        {"0008080", 8080},
        {"0", std::nullopt},
        {"65536", std::nullopt},
        {"99999999999999999999", std::nullopt},  // no overflow into a small number
        {"", std::nullopt},
        {"-80", std::nullopt},
        {"+80", std::nullopt},
        {" 80", std::nullopt},
        {"80 ", std::nullopt},
        {"8o", std::nullopt},
        {std::string("80\0", 3), std::nullopt},
    };
    for (const auto& [text, port] : cases) EXPECT_EQ(ParsePort(text), port) << '"' << text << '"';
}

}  // namespace
}  // namespace quor
