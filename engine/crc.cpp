// Table-driven CRC-16/ARC, slicing by eight bytes per step: eight 256-entry
// tables let one step fold eight input bytes with eight lookups and no
// per-bit work. The tables are built once, at compile time.
#include "engine/crc.h"

#include <array>
#include <cstring>

namespace vesk {
namespace {

using Tables = std::array<std::array<uint16_t, 256>, 8>;

constexpr Tables makeTables() {
  Tables t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int b = 0; b < 8; ++b) c = (c & 1) ? (c >> 1) ^ 0xA001u : (c >> 1);
    t[0][i] = static_cast<uint16_t>(c);
  }
  for (uint32_t i = 0; i < 256; ++i) {
    for (size_t k = 1; k < 8; ++k) {
      const uint16_t prev = t[k - 1][i];
      t[k][i] = static_cast<uint16_t>((prev >> 8) ^ t[0][prev & 0xFF]);
    }
  }
  return t;
}

constexpr Tables kTables = makeTables();

}  // namespace

uint16_t crc16(const void* bytes, size_t count, uint16_t initial) {
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  uint32_t crc = initial;
  while (count >= 8) {
    const uint32_t lo = (static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8)) ^ crc;
    crc = kTables[7][lo & 0xFF] ^ kTables[6][lo >> 8] ^ kTables[5][p[2]] ^ kTables[4][p[3]] ^
          kTables[3][p[4]] ^ kTables[2][p[5]] ^ kTables[1][p[6]] ^ kTables[0][p[7]];
    p += 8;
    count -= 8;
  }
  while (count-- > 0) crc = (crc >> 8) ^ kTables[0][(crc ^ *p++) & 0xFF];
  return static_cast<uint16_t>(crc);
}

}  // namespace vesk
