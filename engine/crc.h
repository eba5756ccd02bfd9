// CRC-16/ARC: polynomial 0x8005 reflected (0xA001), initial value 0, no final
// xor. It guards the header region and the data block of every resource
// file, hashes language strings and makes the catalog's dependency code.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vesk {

// The fastest way the processor allows: folding with carry-less
// multiplication where it has it (chosen once, at run time), the tables
// elsewhere and for short inputs.
uint16_t crc16(const void* bytes, size_t count, uint16_t initial = 0);

// The two ways on their own, so that they can be held against each other.
uint16_t crc16Table(const void* bytes, size_t count, uint16_t initial = 0);
// True where the processor can fold; crc16Folded is the table-driven CRC
// where it cannot.
bool crc16CanFold();
uint16_t crc16Folded(const void* bytes, size_t count, uint16_t initial = 0);

}  // namespace vesk
