// CRC-16/ARC: polynomial 0x8005 reflected (0xA001), initial value 0, no final
// xor. It guards the header region and the data block of every resource
// file, hashes language strings and makes the catalog's dependency code.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vesk {

uint16_t crc16(const void* bytes, size_t count, uint16_t initial = 0);

}  // namespace vesk
