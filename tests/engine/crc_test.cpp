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

TEST(Crc16, PiecesCombineIntoTheWhole) {
  std::vector<uint8_t> data(200000);
  std::mt19937 rng(11);
  for (auto& b : data) b = static_cast<uint8_t>(rng());
  const uint16_t whole = vesk::crc16(data.data(), data.size());
  // Splits at the ends, inside a byte's worth of bits and far beyond.
  for (size_t split : {size_t{0}, size_t{1}, size_t{2}, size_t{17}, size_t{65536}, size_t{199999}, data.size()}) {
    const uint16_t a = vesk::crc16(data.data(), split);
    const uint16_t b = vesk::crc16(data.data() + split, data.size() - split);
    EXPECT_EQ(vesk::crc16Combine(a, b, data.size() - split), whole) << split;
  }
  // One run applied piece after piece, as a long range is put together.
  const size_t piece = 4096;
  const vesk::Crc16ZeroRun run(piece);
  uint16_t total = 0;
  for (size_t at = 0; at < 48 * piece; at += piece) total = run.apply(total) ^ vesk::crc16(data.data() + at, piece);
  EXPECT_EQ(total, vesk::crc16(data.data(), 48 * piece));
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

namespace {

// The folded CRC against the tables: every length up to a few strides past
// the folding loop, at every alignment of a 16-byte block, from several
// running values, and long inputs.
TEST(Crc16, FoldingAgreesWithTheTables) {
  std::vector<uint8_t> data(70000);
  std::mt19937 rng(11);
  for (auto& b : data) b = static_cast<uint8_t>(rng());
  for (uint16_t initial : {0x0000, 0xFFFF, 0x1234}) {
    for (size_t align = 0; align < 16; ++align) {
      for (size_t n = 0; n <= 600; ++n) {
        const uint16_t table = vesk::crc16Table(data.data() + align, n, initial);
        ASSERT_EQ(vesk::crc16Folded(data.data() + align, n, initial), table)
            << "length " << n << ", alignment " << align << ", initial " << initial;
        ASSERT_EQ(vesk::crc16(data.data() + align, n, initial), table) << n;
      }
    }
  }
  for (size_t n : {1000u, 4096u, 16383u, 16384u, 65536u + 7, 69999u}) {
    EXPECT_EQ(vesk::crc16Folded(data.data() + 1, n), referenceCrc(data.data() + 1, n)) << n;
    EXPECT_EQ(vesk::crc16(data.data() + 1, n), referenceCrc(data.data() + 1, n)) << n;
  }
  // Runs of zeros and of ones fold like anything else.
  for (uint8_t fill : {0x00, 0xFF}) {
    std::vector<uint8_t> same(5000, fill);
    EXPECT_EQ(vesk::crc16Folded(same.data(), same.size(), 0xBEEF), referenceCrc(same.data(), same.size(), 0xBEEF));
  }
  if (!vesk::crc16CanFold()) GTEST_SKIP() << "no carry-less multiplication here: only the tables were compared";
}

}  // namespace
