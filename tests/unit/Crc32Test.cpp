/*
 * Checks Crc32 against known checksums and checks that the result of a first piece, passed as the
 * third argument, carries on to the checksum of the whole.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/Crc32.h"

namespace quor {
namespace {

TEST(Crc32Test, KnownValuesAndPiecewiseFeeding) {
    struct Case {
        std::string bytes;
        uint32_t crc;
    };
    // The four zero bytes need an explicit length; built from the literal alone, the string would
    // end at the first NUL.
    const Case cases[] = {
        {"", 0x00000000u},
        {"a", 0xE8B7BE43u},
        {"123456789", 0xCBF43926u},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
        {std::string("\0\0\0\0", 4), 0x2144DF1Cu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(Crc32(c.bytes.data(), c.bytes.size()), c.crc);
        // Any split gives the checksum of the whole.
        for (size_t split = 0; split <= c.bytes.size(); ++split) {
            const uint32_t first = Crc32(c.bytes.data(), split);
            EXPECT_EQ(Crc32(c.bytes.data() + split, c.bytes.size() - split, first), c.crc);
        }
    }
}

}  // namespace
}  // namespace quor
