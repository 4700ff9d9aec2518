#pragma once

#include <cstddef>
#include <cstdint>

namespace quor {

// CRC-32 of the IEEE 802.3 polynomial (reflected, 0xEDB88320; initial value and final XOR all
// ones): the checksum of zip and PNG, so "123456789" gives 0xCBF43926. It tells whether bytes
// read back are the bytes that were written; it is no protection against a deliberate change.
// Feeding the bytes in pieces, each call given the previous result, gives the checksum of the
// whole; 0 is the checksum of no bytes.
uint32_t Crc32(const void* data, size_t size, uint32_t previous = 0);

}  // namespace quor
