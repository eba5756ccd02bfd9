// Message texts are there when memory is not: no code, listed or not, and no
// buffer size makes VeskGetVSKAPIErrorString allocate, so the very first
// allocation failing changes nothing in its answer.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "api/veskap32.h"
#include "tests/support/failing_new.h"

namespace vesk::test {
namespace {

TEST(MessageAllocTest, EveryTextWithoutAllocating) {
  std::vector<int32_t> codes = {INT32_MIN, -1, 1000, 123456789, INT32_MAX};
  for (int32_t code = 0; code <= 30; ++code) codes.push_back(code);
  for (const int32_t code : codes) {
    for (const uint16_t size : {uint16_t{0}, uint16_t{1}, uint16_t{8}, uint16_t{12}, uint16_t{20}, uint16_t{300}}) {
      char want[300], got[300];
      std::memset(want, 'x', sizeof want);
      std::memset(got, 'x', sizeof got);
      uint16_t wantLen = size, gotLen = size;
      const ResultCode expected = VeskGetVSKAPIErrorString(code, want, &wantLen);
      const ArmedResult r = withFailingAllocation(1, [&] { return VeskGetVSKAPIErrorString(code, got, &gotLen); });
      EXPECT_FALSE(r.failed) << code << "/" << size;
      EXPECT_EQ(r.rc, expected) << code << "/" << size;
      EXPECT_EQ(gotLen, wantLen) << code << "/" << size;
      EXPECT_EQ(std::memcmp(got, want, sizeof got), 0) << code << "/" << size;
    }
  }
}

}  // namespace
}  // namespace vesk::test
