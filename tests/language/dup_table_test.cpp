// The duplicate table on its own: answers newest first for one hash and size
// only, removal of one entry, and the same answers after the table grew.
#include <gtest/gtest.h>

#include <vector>

#include "language/dup_table.h"

namespace {

std::vector<uint32_t> visit(const vesk::lang::DupTable& t, uint16_t hash, uint32_t size) {
  std::vector<uint32_t> seen;
  t.forEach(hash, size, [&](uint32_t index) {
    seen.push_back(index);
    return true;
  });
  return seen;
}

TEST(DupTable, NewestFirstThroughGrowthAndRemoval) {
  vesk::lang::DupTable t;
  // Five strings of one hash and size among many others, added before,
  // between and after the table's growth past 65,536 and 131,072 entries.
  const uint32_t total = 300000;
  std::vector<uint32_t> ours;
  for (uint32_t i = 1; i <= total; ++i) {
    if (i % 70000 == 1) {
      t.add(0xABCD, i, 40);
      ours.insert(ours.begin(), i);
    } else {
      t.add(static_cast<uint16_t>(i * 2654435761u >> 16), i, 20 + i % 60);
    }
  }
  t.add(0xABCD, 5, 41);  // another size
  t.add(0xABCE, 6, 40);  // another hash
  EXPECT_EQ(visit(t, 0xABCD, 40), ours);
  EXPECT_EQ(visit(t, 0xABCD, 41), std::vector<uint32_t>{5});
  EXPECT_EQ(visit(t, 0xABCE, 40), std::vector<uint32_t>{6});

  // The visit stops when asked to.
  int calls = 0;
  t.forEach(0xABCD, 40, [&](uint32_t) { return ++calls < 2; });
  EXPECT_EQ(calls, 2);

  t.remove(0xABCD, 40, ours[1]);
  t.remove(0xABCD, 40, 6);  // names no entry of that hash and size: nothing happens
  ours.erase(ours.begin() + 1);
  EXPECT_EQ(visit(t, 0xABCD, 40), ours);
  EXPECT_EQ(visit(t, 0xABCE, 40), std::vector<uint32_t>{6});
  // A released entry is used again.
  t.add(0xABCD, 7, 40);
  ours.insert(ours.begin(), 7);
  EXPECT_EQ(visit(t, 0xABCD, 40), ours);
}

TEST(DupTable, EntriesKeepOrderAndOffsetsWhileTheyWaitAndAfter) {
  // Entries of one hash and size added one at a time: the newest ones wait
  // in front of the array, older ones are in it. Removing and moving work on
  // either, and the order holds across the move into the array.
  vesk::lang::DupTable t;
  std::vector<uint32_t> ours;
  for (uint32_t i = 1; i <= 100; ++i) {
    t.add(0x1234, i, 30, 1000 + i);
    ours.insert(ours.begin(), i);
    t.add(0x4321, 1000 + i, 30, 7);  // another hash, between ours
  }
  t.remove(0x1234, 30, 99);  // a waiting entry
  t.remove(0x1234, 30, 3);   // one in the array
  ours.erase(ours.begin() + 1);
  ours.erase(ours.end() - 3);
  t.moved(0x1234, 30, 100, 5000);
  t.moved(0x1234, 30, 1, 6000);
  for (uint32_t i = 101; i <= 200; ++i) {
    t.add(0x1234, i, 30, 1000 + i);
    ours.insert(ours.begin(), i);
  }
  std::vector<uint32_t> seen;
  t.forEachEntry(0x1234, 30, [&](uint32_t index, uint32_t offset) {
    seen.push_back(index);
    const uint32_t want = index == 100 ? 5000 : index == 1 ? 6000 : 1000 + index;
    EXPECT_EQ(offset, want) << index;
    return true;
  });
  EXPECT_EQ(seen, ours);
  EXPECT_TRUE(visit(t, 0x1234, 31).empty());
}

}  // namespace
