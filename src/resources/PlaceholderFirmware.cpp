#include "resources/PlaceholderFirmware.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

namespace quor {
namespace {

// 2025-12-01 00:00:00 UTC: every member carries this time, so the archive never depends on
// when it was built.
constexpr uint64_t kMemberTime = 1'764'547'200;

// Sizes of the packed members; zoneinfo takes what is left so that the archive, with its two
// end blocks and record padding, comes to exactly kFirmwareImageSize.
constexpr uint32_t kPackedSizes[5] = {1'046'817, 312'554, 2'412'733, 3'187'461, 1'274'309};
// Blocks left unused before the end of the last record, as a real archiver leaves them.
constexpr uint32_t kPaddingBlocks = 5;

uint32_t BlocksFor(uint32_t size) { return (size + kTarBlock - 1) / kTarBlock; }

// splitmix64 seeded from the member name: distinct, repeatable contents per member.
void FillPattern(std::string_view name, unsigned char* out, uint32_t size) {
    uint64_t state = 1469598103934665603ull;
    for (unsigned char c : name) state = (state ^ c) * 1099511628211ull;
    for (uint32_t i = 0; i < size; i += 8) {
        state += 0x9E3779B97F4A7C15ull;
        uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        for (uint32_t k = 0; k < 8 && i + k < size; ++k)
            out[i + k] = static_cast<unsigned char>(z >> (8 * k));
    }
}

// Writes `value` as zero-padded octal of width-1 digits followed by a NUL.
void PutOctal(unsigned char* field, size_t width, uint64_t value) {
    std::string digits(width - 1, '0');
    for (size_t i = width - 1; i-- > 0 && value != 0; value >>= 3)
        digits[i] = char('0' + (value & 7));
    if (value != 0) throw std::length_error("tar field overflow");
    std::memcpy(field, digits.data(), width - 1);
    field[width - 1] = 0;
}

// One GNU-format header block for a regular file.
void WriteHeader(unsigned char* block, std::string_view name, uint32_t size) {
    std::memset(block, 0, kTarBlock);
    std::memcpy(block, name.data(), name.size());  // name[100]
    PutOctal(block + 100, 8, 0644);                // mode
    PutOctal(block + 108, 8, 0);                   // uid
    PutOctal(block + 116, 8, 0);                   // gid
    PutOctal(block + 124, 12, size);               // size
    PutOctal(block + 136, 12, kMemberTime);        // mtime
    block[156] = '0';                              // typeflag: regular file
    std::memcpy(block + 257, "ustar  ", 8);        // GNU magic "ustar " and version " \0"
    std::memcpy(block + 265, "root", 4);           // uname
    std::memcpy(block + 297, "root", 4);           // gname
    // Checksum: the sum of all header bytes with the checksum field read as blanks, written
    // as six octal digits, a NUL and a blank.
    std::memset(block + 148, ' ', 8);
    uint32_t sum = 0;
    for (uint32_t i = 0; i < kTarBlock; ++i) sum += block[i];
    PutOctal(block + 148, 7, sum);
    block[155] = ' ';
}

}  // namespace

uint32_t Crc32(const unsigned char* data, size_t size) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::vector<unsigned char> BuildPlaceholderFirmware() {
    constexpr size_t kPacked = kFirmwareMemberNames.size() - 1;  // the last member is checksums.txt
    uint32_t sizes[kPacked] = {};
    for (size_t i = 0; i < 5; ++i) sizes[i] = kPackedSizes[i];

    // checksums.txt has one fixed-width line per packed member: "crc32  name\n".
    uint32_t listSize = 0;
    for (size_t i = 0; i < kPacked; ++i)
        listSize += 8 + 2 + uint32_t(kFirmwareMemberNames[i].size()) + 1;

    const uint32_t totalBlocks = kFirmwareImageSize / kTarBlock;
    uint32_t used =
        uint32_t(kFirmwareMemberNames.size()) + 2 + kPaddingBlocks + BlocksFor(listSize);
    for (size_t i = 0; i < 5; ++i) used += BlocksFor(sizes[i]);
    // zoneinfo fills the remaining blocks, its last block only partly used.
    sizes[5] = (totalBlocks - used) * kTarBlock - 137;

    std::vector<unsigned char> image(kFirmwareImageSize, 0);
    size_t pos = 0;
    std::string list;
    for (size_t i = 0; i < kPacked; ++i) {
        WriteHeader(&image[pos], kFirmwareMemberNames[i], sizes[i]);
        pos += kTarBlock;
        FillPattern(kFirmwareMemberNames[i], &image[pos], sizes[i]);
        char line[16];
        std::snprintf(line, sizeof line, "%08x  ", Crc32(&image[pos], sizes[i]));
        list += line;
        list += kFirmwareMemberNames[i];
        list += '\n';
        pos += size_t(BlocksFor(sizes[i])) * kTarBlock;
    }
    WriteHeader(&image[pos], kFirmwareMemberNames[kPacked], uint32_t(list.size()));
    pos += kTarBlock;
    std::memcpy(&image[pos], list.data(), list.size());
    pos += size_t(BlocksFor(uint32_t(list.size()))) * kTarBlock;
    // Two zero blocks end the archive; the rest of the last record stays zero as well.
    pos += 2 * kTarBlock;
    if (list.size() != listSize || pos + kPaddingBlocks * kTarBlock != image.size())
        throw std::logic_error("placeholder firmware layout");
    return image;
}

}  // namespace quor
