#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace quor {

// The firmware image a development build carries when no real image is given: a GNU-format tar
// archive with the members a real image has, filled with patterned bytes. Built the same way,
// byte for byte, on every machine and every run (fixed times, owners and contents), so two
// builds embed the same image and a test can rebuild it to compare.
constexpr uint32_t kFirmwareImageSize = 9'216'000;  // 900 records of 10,240 bytes
constexpr uint32_t kTarBlock = 512;
constexpr uint32_t kTarRecord = 10'240;

// Member names in archive order.
constexpr std::array<std::string_view, 7> kFirmwareMemberNames = {
    "zebqk420_local.tar.gz", "zebqk420_home.tar.gz",    "zebqk420_kernel.tar.gz",
    "zebqk420_lib.tar.gz",   "zebqk420_modules.tar.gz", "zebqk420_zoneinfo.tar.gz",
    "checksums.txt",
};

// The whole placeholder archive, exactly kFirmwareImageSize bytes.
std::vector<unsigned char> BuildPlaceholderFirmware();

// CRC-32 (IEEE 802.3) of `data`, as listed in the archive's checksums.txt.
uint32_t Crc32(const unsigned char* data, size_t size);

}  // namespace quor
