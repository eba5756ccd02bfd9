// The guard at the C boundary counts memory exhaustion per thread: a catalog
// refresh on one thread compares the count around each file it inspects, and
// another thread running out of memory meanwhile must not stop that refresh.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <thread>

#include "base/guard.h"

namespace vesk::test {
namespace {

ResultCode exhausted() {
  return guarded([]() -> ResultCode { throw std::bad_alloc(); });
}

TEST(GuardTest, ExceptionsBecomeCodesAndExhaustionCountsOnItsOwnThread) {
  const uint64_t before = memoryExhaustions();
  EXPECT_EQ(guarded([]() -> ResultCode { throw std::runtime_error("x"); }), VeskErrInternal);
  EXPECT_EQ(memoryExhaustions(), before);

  uint64_t seenThere = 0;
  std::thread other([&] {
    const uint64_t start = memoryExhaustions();
    EXPECT_EQ(exhausted(), VeskErrSystem);
    seenThere = memoryExhaustions() - start;
  });
  other.join();
  EXPECT_EQ(seenThere, 1u);
  EXPECT_EQ(memoryExhaustions(), before);

  EXPECT_EQ(exhausted(), VeskErrSystem);
  EXPECT_EQ(memoryExhaustions(), before + 1);
}

}  // namespace
}  // namespace vesk::test
