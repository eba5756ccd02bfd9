// Large arrays: the allocator hands out usable memory on both sides of the
// large-block threshold, keeps contents across growth, accounts for what it
// holds and gives all of it back, and refuses sizes the system cannot map.
#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <vector>

#include "platform/large_memory.h"

namespace {

using vesk::platform::kLargeArrayBytes;
using vesk::platform::LargeArrayAllocator;
using vesk::platform::largeMemoryInUse;
using Words = std::vector<uint32_t, LargeArrayAllocator<uint32_t>>;

TEST(LargeMemory, ArraysAcrossTheThresholdHoldTheirContentsAndAreGivenBack) {
  const auto before = largeMemoryInUse();
  {
    Words words;
    // From the heap, across the threshold, then grown again: every word
    // written at each size survives each move.
    for (size_t n : {size_t{1000}, kLargeArrayBytes / 4 - 1, kLargeArrayBytes / 4 + 1, size_t{850000},
                     size_t{3} * kLargeArrayBytes}) {
      const size_t old = words.size();
      words.resize(n);
      for (size_t i = old; i < n; ++i) words[i] = static_cast<uint32_t>(i * 2654435761u);
      for (size_t i = 0; i < n; i += 997) ASSERT_EQ(words[i], static_cast<uint32_t>(i * 2654435761u)) << n;
      ASSERT_EQ(words.back(), static_cast<uint32_t>((n - 1) * 2654435761u));
    }
    const auto held = largeMemoryInUse();
    EXPECT_GE(held.requested - before.requested, words.capacity() * sizeof(uint32_t));
    EXPECT_GE(held.mapped - before.mapped, held.requested - before.requested);
    words.clear();
    words.shrink_to_fit();
    EXPECT_EQ(largeMemoryInUse().requested, before.requested);
  }
  EXPECT_EQ(largeMemoryInUse().requested, before.requested);
  EXPECT_EQ(largeMemoryInUse().mapped, before.mapped);
}

TEST(LargeMemory, ASizeNoSystemCanMapIsBadAlloc) {
  LargeArrayAllocator<uint32_t> allocator;
  EXPECT_THROW(allocator.allocate(SIZE_MAX / 4 - 16), std::bad_alloc);
  EXPECT_THROW(allocator.allocate(SIZE_MAX / 2), std::bad_alloc);
  EXPECT_EQ(vesk::platform::allocateLarge(SIZE_MAX - 4096), nullptr);
}

}  // namespace
