#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "api/veskap32.h"
#include "engine/crc.h"

namespace {

// A plain bitwise CRC-16/ARC to hold the table-driven one against.
uint16_t referenceCrc(const uint8_t* p, size_t n, uint16_t crc = 0) {
  while (n--) {
    crc ^= *p++;
    for (int b = 0; b < 8; ++b) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
  }
  return crc;
}

TEST(Crc16, CheckValuesAndEveryLengthAgainstBitwise) {
  EXPECT_EQ(vesk::crc16("123456789", 9), 0xBB3D);
  EXPECT_EQ(vesk::crc16("", 0), 0);
  std::vector<uint8_t> data(300);
  std::mt19937 rng(7);
  for (auto& b : data) b = static_cast<uint8_t>(rng());
  for (size_t n = 0; n <= data.size(); ++n) {
    ASSERT_EQ(vesk::crc16(data.data(), n), referenceCrc(data.data(), n)) << n;
  }
  // Continuing from a running value equals one pass over both pieces.
  uint16_t first = vesk::crc16(data.data(), 101);
  EXPECT_EQ(vesk::crc16(data.data() + 101, 199, first), referenceCrc(data.data(), 300));
}

TEST(CheckCrc, ExportedFunction) {
  const uint8_t abc[] = {'a', 'b', 'c'};
  EXPECT_EQ(VeskCheckCRC(abc, 3, 0x9738), VeskOk);
  EXPECT_EQ(VeskCheckCRC(abc, 3, 0x9739), VeskErrCrc);
  EXPECT_EQ(VeskCheckCRC(abc, 3, 0xABCD9738u), VeskOk);  // upper half ignored
  EXPECT_EQ(VeskCheckCRC(nullptr, 0, 0x10000), VeskOk);
  EXPECT_EQ(VeskCheckCRC(nullptr, 0, 1), VeskErrCrc);
  EXPECT_EQ(VeskCheckCRC(nullptr, 5, 0), VeskErrParameter);
}

}  // namespace
