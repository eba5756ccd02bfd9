// Trees far deeper than any call stack could recurse over: built, scanned,
// searched and freed by walks that follow parent links.
#include <gtest/gtest.h>

#include <string>

#include "tests/typetree/tree_util.h"
#include "typetree/tree.h"

namespace vesk::test {
namespace {

constexpr int kDepth = 200000;

TEST(TypeTreeDeep, NestedArraysOfAnyDepth) {
  Tree tr;
  tr.aggregate(kStruct, "s", 1);
  for (int i = 0; i < kDepth; ++i) ASSERT_EQ(tr.array("", 1), VeskErrIncomplete);
  ASSERT_EQ(tr.scalar(kULong, "leaf"), VeskOk);
  uint16_t size = 0;
  ASSERT_EQ(VeskScanTypeTree(tr.t, &size, nullptr), VeskOk);
  EXPECT_EQ(size, 2);
  int nodes = 0;
  Visit v;
  while ((v = readNode(tr.t)).rc == VeskErrIncomplete) {
    ++nodes;
    if (v.kind == kArray) {
      ASSERT_EQ(VeskGetArrayDetails(tr.t, 1, nullptr), VeskErrIncomplete);
    }
  }
  EXPECT_EQ(v.rc, VeskErrNoMoreNodes);
  EXPECT_EQ(nodes, kDepth + 2);
  // Freed by the fixture, iteratively.
}

TEST(TypeTreeDeep, NestedStructsOfAnyDepthAndAPathThroughThem) {
  // Each level: struct f { unsigned char pad; struct f inner; unsigned char end; },
  // the innermost with two "end" fields after its pad.
  Tree tr;
  std::string path;
  for (int i = 0; i < kDepth; ++i) {
    ASSERT_EQ(tr.aggregate(kStruct, "f", 3), VeskErrIncomplete);
    ASSERT_EQ(tr.scalar(kUChar, "pad"), VeskErrIncomplete);
    if (i > 0) path += "f.";
  }
  path += "end";
  ResultCode rc = VeskErrIncomplete;
  for (int i = 0; i < kDepth + 1; ++i) rc = tr.scalar(kUChar, "end");
  ASSERT_EQ(rc, VeskOk);
  EXPECT_EQ(tr.t->root->size, static_cast<uint16_t>(2 * kDepth + 1));
  // Level i starts at offset i; the innermost "end" follows its pad.
  ASSERT_EQ(VeskFindTypeTreeNode(tr.t, 0, path.c_str()), VeskOk);
  Visit v = readNode(tr.t);
  EXPECT_EQ(v.name, "end");
  EXPECT_EQ(v.offset, static_cast<uint16_t>(kDepth));
  int rest = 0;
  while (readNode(tr.t).rc == VeskErrIncomplete) ++rest;
  EXPECT_EQ(rest, kDepth);  // the innermost's second "end", then one per enclosing level
}

TEST(TypeTreeDeep, AHalfBuiltDeepTreeIsFreedInAnyState) {
  TypeTree* t = nullptr;
  VeskNewTypeTreeNode(kStruct, "s", 0, 0, 0, 0, 0, 0, &t);
  VeskSetStructUnionDetails(t, 1);
  for (int i = 0; i < kDepth; ++i) {
    VeskNewTypeTreeNode(kUnion, "u", 0, 0, 0, 0, 0, 0, &t);
    VeskSetStructUnionDetails(t, 3);
  }
  VeskNewTypeTreeNode(kUChar, "x", 0, 0, 0, 0, 0, 0, &t);
  EXPECT_EQ(t->state, typetree::AwaitingDetails);
  EXPECT_EQ(VeskFreeTypeTree(t), VeskOk);
}

}  // namespace
}  // namespace vesk::test
