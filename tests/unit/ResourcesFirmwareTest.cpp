/*
 * Checks the placeholder firmware image that the build embeds when no real firmware is given. It
 * must be a GNU tar archive whose members are exactly kFirmwareMemberNames in order, zero-padded
 * to whole records. Its last member must list the CRC-32 of each other member, and its bytes must
 * equal what BuildPlaceholderFirmware produces in this process. Both tests skip when the BUILD
 * resource says a real image was embedded.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "resources/MessageCatalogue.h"
#include "resources/PlaceholderFirmware.h"
#include "resources/ResourceLookup.h"

namespace quor {
namespace {

bool PlaceholderEmbedded() {
    auto info = FindResource("BUILD", 1);
    return info && std::string(info->begin(), info->end()) == "firmware=placeholder\n";
}

// Reads an octal tar field, stopping at the width or at the first byte that is not an octal digit,
// such as the space or NUL that ends the field; '644' gives 6*64+4*8+4 = 420.
uint64_t Octal(const unsigned char* field, size_t width) {
    uint64_t value = 0;
    for (size_t i = 0; i < width && field[i] >= '0' && field[i] <= '7'; ++i)
        value = value * 8 + (field[i] - '0');
    return value;
}

struct Member {
    std::string name;
    size_t offset = 0;
    size_t size = 0;
};

// Walks the archive's 512-byte headers the way an extractor would, checking each header.
std::vector<Member> ReadTar(ResourceBytes image, size_t* endOfArchive) {
    std::vector<Member> members;
    size_t pos = 0;
    // A trailing piece shorter than one block is never read as a header.
    while (pos + kTarBlock <= image.size()) {
        const unsigned char* h = image.data() + pos;
        bool zero = true;
        for (uint32_t i = 0; i < kTarBlock; ++i) zero = zero && h[i] == 0;
        // An all-zero block marks the end of the archive, and endOfArchive then points at it.
        if (zero) break;
        EXPECT_EQ(std::memcmp(h + 257, "ustar  \0", 8), 0) << "GNU magic at " << pos;
        EXPECT_EQ(h[156], '0') << pos;
        uint32_t sum = 0;
        // The tar checksum sums every header byte, with the eight checksum bytes counted as
        // spaces.
        for (uint32_t i = 0; i < kTarBlock; ++i) sum += (i >= 148 && i < 156) ? ' ' : h[i];
        EXPECT_EQ(Octal(h + 148, 8), sum) << "header checksum at " << pos;
        EXPECT_EQ(Octal(h + 136, 12), Octal(image.data() + 136, 12)) << "same time on every member";
        Member m;
        // The name field is 100 bytes and has no NUL when fully used, hence strnlen.
        m.name.assign(reinterpret_cast<const char*>(h),
                      strnlen(reinterpret_cast<const char*>(h), 100));
        m.size = Octal(h + 124, 12);
        m.offset = pos + kTarBlock;
        members.push_back(m);
        // Data is padded to whole blocks: a 1000-byte member takes (1000+511)/512*512 = 1024
        // bytes, so the next header starts 1024 bytes after its data begins.
        pos = m.offset + (m.size + kTarBlock - 1) / kTarBlock * kTarBlock;
    }
    *endOfArchive = pos;
    return members;
}

TEST(ResourcesFirmwareTest, PlaceholderIsAGnuTarOfTheSevenMembersFillingItsRecords) {
    if (!PlaceholderEmbedded()) GTEST_SKIP() << "a firmware image was given to the build";
    auto image = MessageCatalogue::LoadFirmwareImages({}, nullptr)[0];
    ASSERT_EQ(image.size, 9'216'000u);
    EXPECT_EQ(image.size % kTarRecord, 0u);
    ResourceBytes bytes(image.data, image.size);

    size_t end = 0;
    auto members = ReadTar(bytes, &end);
    ASSERT_EQ(members.size(), kFirmwareMemberNames.size());
    for (size_t i = 0; i < members.size(); ++i) EXPECT_EQ(members[i].name, kFirmwareMemberNames[i]);
    // Two end blocks, then zero padding to the end of the last record, which is the last one.
    EXPECT_LE(end + 2 * kTarBlock, bytes.size());
    EXPECT_GT(end + 2 * kTarBlock + kTarRecord, bytes.size());
    for (size_t i = end; i < bytes.size(); ++i) ASSERT_EQ(bytes[i], 0) << i;

    // checksums.txt lists the CRC-32 of every other member.
    const Member& list = members.back();
    std::string text(reinterpret_cast<const char*>(bytes.data() + list.offset), list.size);
    std::string expected;
    for (size_t i = 0; i + 1 < members.size(); ++i) {
        char line[16];
        // Each expected line is eight lowercase hex digits, two spaces and the member name; the
        // buffer fits the ten characters plus their terminator.
        std::snprintf(line, sizeof line, "%08x  ",
                      Crc32(bytes.data() + members[i].offset, members[i].size));
        expected += line + members[i].name + "\n";
    }
    EXPECT_EQ(text, expected);
}

TEST(ResourcesFirmwareTest, PlaceholderIsTheSameOnEveryBuild) {
    if (!PlaceholderEmbedded()) GTEST_SKIP() << "a firmware image was given to the build";
    const unsigned char check[] = "123456789";
    // 0xCBF43926 is the well-known check value of standard CRC-32 for these nine digits, so Crc32
    // must be that variant.
    EXPECT_EQ(Crc32(check, 9), 0xCBF43926u);

    // The build's generator and this process must produce the very same bytes.
    auto embedded = FindResource("BIN", 143);
    ASSERT_TRUE(embedded);
    auto rebuilt = BuildPlaceholderFirmware();
    // Sizes are compared first so that the memcmp below stays within both buffers.
    ASSERT_EQ(rebuilt.size(), embedded->size());
    EXPECT_EQ(std::memcmp(rebuilt.data(), embedded->data(), rebuilt.size()), 0);
    EXPECT_EQ(Crc32(rebuilt.data(), rebuilt.size()), Crc32(embedded->data(), embedded->size()));
}

}  // namespace
}  // namespace quor
