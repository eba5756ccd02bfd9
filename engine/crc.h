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

// The CRC is linear in its register and its input: running a value through
// n zero bytes is a fixed 16 x 16 bit matrix, so the CRC of A followed by B
// is the CRC of A run through |B| zero bytes, xor the CRC of B alone. Pieces
// of a long range checked on their own combine into the CRC of the range.
class Crc16ZeroRun {
 public:
  explicit Crc16ZeroRun(uint64_t bytes);
  uint16_t apply(uint16_t crc) const {
    uint16_t out = 0;
    for (int bit = 0; crc != 0; ++bit, crc >>= 1) {
      if (crc & 1) out ^= columns_[bit];
    }
    return out;
  }

 private:
  uint16_t columns_[16];  // the image of each register bit
};

// The CRC of A followed by B, from the CRCs of both (each from 0) and B's length.
inline uint16_t crc16Combine(uint16_t crcA, uint16_t crcB, uint64_t lengthB) {
  return static_cast<uint16_t>(Crc16ZeroRun(lengthB).apply(crcA) ^ crcB);
}

}  // namespace vesk
