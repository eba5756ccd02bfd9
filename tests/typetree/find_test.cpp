// Positioning a scan with a field path, and the refusals of a find.
#include <gtest/gtest.h>

#include <string>

#include "tests/typetree/tree_util.h"
#include "typetree/tree.h"

namespace vesk::test {
namespace {

// struct t { unsigned char c; signed long v[3];
//            struct { unsigned char x; unsigned char y[2]; } s[4];
//            struct { struct { unsigned char k; } b[3]; } a; }
class TypeTreeFind : public ::testing::Test {
 protected:
  void SetUp() override {
    tr.aggregate(kStruct, "t", 4);
    tr.scalar(kUChar, "c");
    tr.array("v", 3);
    tr.scalar(kSLong);
    tr.array("s", 4);
    tr.aggregate(kStruct, "", 2);
    tr.scalar(kUChar, "x");
    tr.array("y", 2);
    tr.scalar(kUChar);
    tr.aggregate(kStruct, "a", 1);
    tr.array("b", 3);
    tr.aggregate(kStruct, "", 1);
    ASSERT_EQ(tr.scalar(kUChar, "k"), VeskOk);  // t is 22 bytes: c 0, v 1, s 7, a 19
  }

  ResultCode find(const char* path, uint32_t relative = 0) { return VeskFindTypeTreeNode(tr.t, relative, path); }

  Tree tr;
};

TEST_F(TypeTreeFind, ElementPathPositionsOnTheElementAndTheWalkGoesOn) {
  EXPECT_EQ(find("v[2]"), VeskOk);
  EXPECT_EQ(tr.t->state, typetree::Positioned);
  EXPECT_EQ(walkRest(tr.t, 1), (Names{"v[2]@5", "s@7:12", "s[0]@7:3", "x@7", "y@8:2", "y[0]@8", "y[1]@9",
                                      "s[1]@10:3", "x@10", "y@11:2", "y[0]@11", "y[1]@12", "s[2]@13:3", "x@13",
                                      "y@14:2", "y[0]@14", "y[1]@15", "s[3]@16:3", "x@16", "y@17:2", "y[0]@17",
                                      "y[1]@18", "a@19:3", "b@19:3", "b[0]@19:1", "k@19", "b[1]@20:1", "k@20",
                                      "b[2]@21:1", "k@21"}));
  // Inside an array of structs the walk continues with the remaining elements.
  EXPECT_EQ(find("s[2].y[1]"), VeskOk);
  EXPECT_EQ(walkRest(tr.t, 0), (Names{"y[1]@15", "s[3]@16:3", "x@16", "y@17:2", "y[1]@18", "a@19:3", "b@19:3",
                                      "b[2]@21:1", "k@21"}));
}

TEST_F(TypeTreeFind, PathsAndWhereTheyLead) {
  struct Case {
    const char* path;
    const char* first;  // the node a read reports after the find
  };
  const Case cases[] = {
      {"", "t@0:22"},         {nullptr, "t@0:22"},    {"c", "c@0"},          {"v", "v@1:6"},
      {"v[", "v@1:6"},        {"v[0]", "v[0]@1"},     {"v[]", "v[0]@1"},     {"s[3]", "s[3]@16:3"},
      {"s[].x", "x@7"},       {"s[0].x", "x@7"},      {"s[1].y[1]", "y[1]@12"}, {"a.b[2].k", "k@21"},
      {"s[2].y", "y@14:2"},   {"a.b[1]", "b[1]@20:1"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(find(c.path), VeskOk) << (c.path ? c.path : "null");
    EXPECT_EQ(walkRest(tr.t, 1).front(), c.first) << (c.path ? c.path : "null");
  }
}

TEST_F(TypeTreeFind, FailuresLoseThePosition) {
  struct Case {
    const char* path;
    ResultCode rc;
  };
  const Case cases[] = {
      {"w", VeskErrNotFound},      {"v[3]", VeskErrParameter},  {"v[99999999]", VeskErrParameter},
      {"v[1", VeskErrParameter},   {"v[x]", VeskErrParameter},  {"v[-1]", VeskErrParameter},
      {"v[1]x", VeskErrParameter}, {"c[0]", VeskErrParameter},  {"c.d", VeskErrNotFound},
      {"s.x", VeskErrNotFound},    {"a.", VeskErrNotFound},     {"a..k", VeskErrNotFound},
      {"t", VeskErrNotFound},      {"s[1].z", VeskErrNotFound}, {"V", VeskErrNotFound},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(VeskScanTypeTree(tr.t, nullptr, nullptr), VeskOk);
    readNode(tr.t);
    EXPECT_EQ(find(c.path), c.rc) << c.path;
    EXPECT_EQ(tr.t->state, typetree::Idle) << c.path;
    EXPECT_EQ(readNode(tr.t).rc, VeskErrSequence) << c.path;
  }
}

TEST_F(TypeTreeFind, RelativeSearchStartsAtTheStructJustRead) {
  ASSERT_EQ(find("s[1]"), VeskOk);
  ASSERT_EQ(readNode(tr.t).name, "s[1]");
  EXPECT_EQ(find("y[1]", 1), VeskOk);
  EXPECT_EQ(walkRest(tr.t, 1).front(), "y[1]@12");
  // Relative to a node that has no fields, or with nothing read.
  ASSERT_EQ(find("c"), VeskOk);
  ASSERT_EQ(readNode(tr.t).kind, kUChar);
  EXPECT_EQ(find("x", 1), VeskErrSequence);
  EXPECT_EQ(tr.t->state, typetree::Idle);
  EXPECT_EQ(find("x", 1), VeskErrSequence);  // Idle: nothing to start from
  ASSERT_EQ(VeskScanTypeTree(tr.t, nullptr, nullptr), VeskOk);
  EXPECT_EQ(find("c", 1), VeskErrSequence);
  EXPECT_EQ(tr.t->state, typetree::Idle);
}

TEST_F(TypeTreeFind, SequenceRulesAroundAFind) {
  ASSERT_EQ(find("c"), VeskOk);
  // Details wait for the read.
  EXPECT_EQ(VeskGetScalarDetails(tr.t, nullptr, nullptr, nullptr, nullptr, nullptr), VeskErrSequence);
  EXPECT_EQ(tr.t->state, typetree::Positioned);
  // A second find without a read is refused and drops the position.
  EXPECT_EQ(find("v"), VeskErrSequence);
  EXPECT_EQ(tr.t->state, typetree::Idle);
  // A scan may follow a find.
  ASSERT_EQ(find("v[1]"), VeskOk);
  EXPECT_EQ(walk(tr.t, 0).front(), "t@0:22");
  // Finds work from Idle and from Scanning.
  ASSERT_EQ(VeskScanTypeTree(tr.t, nullptr, nullptr), VeskOk);
  EXPECT_EQ(find("a"), VeskOk);
  EXPECT_EQ(readNode(tr.t).rc, VeskErrIncomplete);
  EXPECT_EQ(VeskGetStructUnionDetails(tr.t, nullptr), VeskErrIncomplete);
}

TEST(TypeTreeFindNames, OnlyTheFirst64CharactersOfASegmentCount) {
  const std::string name64(64, 'f');
  Tree tr;
  tr.aggregate(kStruct, "r", 1);
  ASSERT_EQ(tr.scalar(kUChar, name64.c_str()), VeskOk);
  EXPECT_EQ(VeskFindTypeTreeNode(tr.t, 0, (name64 + "tail").c_str()), VeskOk);
  EXPECT_EQ(readNode(tr.t).name, name64);
  // A field may have an empty name; an empty segment names it.
  Tree anon;
  anon.aggregate(kStruct, "r", 2);
  anon.aggregate(kUnion, "", 1);
  anon.scalar(kUChar, "x");
  ASSERT_EQ(anon.scalar(kUChar, "y"), VeskOk);
  EXPECT_EQ(VeskFindTypeTreeNode(anon.t, 0, ".x"), VeskOk);
  EXPECT_EQ(readNode(anon.t).name, "x");
}

}  // namespace
}  // namespace vesk::test
