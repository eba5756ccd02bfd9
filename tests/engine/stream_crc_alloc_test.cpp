// A new file's piece CRCs under memory exhaustion: a write whose piece CRC
// finds no room fails before taking anything, and the same bytes taken again
// afterwards give the pieces a single pass gives.
#include <gtest/gtest.h>

#include <new>
#include <random>
#include <vector>

#include "engine/crc.h"
#include "engine/stream_crc.h"
#include "tests/support/failing_new.h"

namespace vesk::test {
namespace {

TEST(AppendCrcAlloc, AFailedTakeTakesNothing) {
  std::vector<uint8_t> data(2000);
  std::mt19937 rng(5);
  for (auto& b : data) b = static_cast<uint8_t>(rng());
  const size_t piece = 16, step = 37;
  forEachAllocation([&](uint64_t n) -> bool {
    AppendCrc crc;
    crc.start(piece);
    bool failed = false;
    for (size_t at = 0; at < data.size(); at += step) {
      const size_t len = std::min(step, data.size() - at);
      failAllocation(failed ? 0 : n);
      try {
        crc.take(at, data.data() + at, len);
      } catch (const std::bad_alloc&) {
        failAllocation(0);
        crc.take(at, data.data() + at, len);  // the write made again
      }
      failed = failed || allocationFailed();
      failAllocation(0);
    }
    EXPECT_TRUE(crc.covers(0, data.size())) << n;
    for (size_t p = 0; p * piece < data.size(); ++p) {
      const size_t len = std::min(piece, data.size() - p * piece);
      EXPECT_EQ(crc.crcOf(p), crc16(data.data() + p * piece, len)) << "allocation " << n << ", piece " << p;
      EXPECT_FALSE(crc.rewritten(p)) << "allocation " << n << ", piece " << p;
    }
    return failed;
  });
}

}  // namespace
}  // namespace vesk::test
