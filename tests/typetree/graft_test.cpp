// Grafting: a reference just read is replaced by a referent tree, which takes
// its place in the links, its offset, its field name and the strings it
// names; the scan goes on into the grafted root.
#include <gtest/gtest.h>

#include <string>

#include "tests/typetree/tree_util.h"

namespace vesk::test {
namespace {

// Reads nodes until one is displayed as `name`; false at the end.
bool readUpTo(TypeTree* t, const std::string& name) {
  for (int guard = 0; guard < 1000; ++guard) {
    Visit v = readNode(t);
    if (v.rc != VeskErrIncomplete) return false;
    if (v.name == name) return true;
  }
  return false;
}

bool hasRefs(TypeTree* t) {
  uint32_t refs = 7;
  EXPECT_EQ(VeskScanTypeTree(t, nullptr, &refs), VeskOk);
  return refs != 0;
}

// struct x3 { unsigned char x; signed long y; }: 3 bytes.
void buildThreeBytes(Tree& tr, const char* name = "x3") {
  tr.aggregate(kStruct, name, 2);
  tr.scalar(kUChar, "x");
  ASSERT_EQ(tr.scalar(kSLong, "y"), VeskOk);
}

TEST(TypeTreeGraft, StructFieldTakesTheReferentShiftedToItsOffset) {
  Tree tr;
  tr.aggregate(kStruct, "s", 3);
  tr.scalar(kUShort, "a");
  tr.reference("r", 3, 9, 3);
  ASSERT_EQ(tr.scalar(kUChar, "c"), VeskOk);
  Tree ref;
  buildThreeBytes(ref);

  ASSERT_TRUE(hasRefs(tr.t));
  ASSERT_TRUE(readUpTo(tr.t, "r"));
  ASSERT_EQ(VeskGraftReference(tr.t, ref.t), VeskOk);
  // The scan goes on into the grafted root, which is current now.
  EXPECT_EQ(VeskGetStructUnionDetails(tr.t, nullptr), VeskErrIncomplete);
  EXPECT_EQ(walkRest(tr.t, 1), (Names{"x@1", "y@2", "c@4"}));
  EXPECT_EQ(walk(tr.t, 1), (Names{"s@0:5", "a@0", "r@1:3", "x@1", "y@2", "c@4"}));
  EXPECT_FALSE(hasRefs(tr.t));
  // The referent handle was consumed.
  EXPECT_EQ(VeskFreeTypeTree(ref.t), VeskErrTreeHandle);
  ref.t = nullptr;
}

TEST(TypeTreeGraft, ReferenceCountGrowsByTheReferentsReferences) {
  Tree tr;
  tr.aggregate(kStruct, "s", 1);
  ASSERT_EQ(tr.reference("r", 3, 1, 2), VeskOk);
  Tree two;  // struct { ref p; ref q; }: two references of 1 byte each
  two.aggregate(kStruct, "two", 2);
  two.reference("p", 3, 2, 1);
  ASSERT_EQ(two.reference("q", 3, 2, 1), VeskOk);

  ASSERT_TRUE(hasRefs(tr.t));
  ASSERT_TRUE(readUpTo(tr.t, "r"));
  ASSERT_EQ(VeskGraftReference(tr.t, two.t), VeskOk);
  two.t = nullptr;
  // The two new references are grafted in turn; q follows p, so its link
  // from the node before it must follow the graft of p.
  for (const char* field : {"p", "q"}) {
    SCOPED_TRACE(field);
    EXPECT_TRUE(hasRefs(tr.t));
    ASSERT_TRUE(readUpTo(tr.t, field));
    Tree leaf;
    ASSERT_EQ(leaf.scalar(kUChar, "leaf"), VeskOk);
    ASSERT_EQ(VeskGraftReference(tr.t, leaf.t), VeskOk);
    leaf.t = nullptr;
  }
  EXPECT_FALSE(hasRefs(tr.t));
  EXPECT_EQ(walk(tr.t, 1), (Names{"s@0:2", "r@0:2", "p@0", "q@1"}));
}

TEST(TypeTreeGraft, RootAndArrayElementReferences) {
  {
    Tree tr;  // a tree that is one reference
    ASSERT_EQ(tr.reference("whole", 3, 1, 3), VeskOk);
    Tree ref;
    buildThreeBytes(ref);
    ASSERT_TRUE(hasRefs(tr.t));
    ASSERT_TRUE(readUpTo(tr.t, "whole"));
    ASSERT_EQ(VeskGraftReference(tr.t, ref.t), VeskOk);
    ref.t = nullptr;
    EXPECT_EQ(walk(tr.t, 1), (Names{"whole@0:3", "x@0", "y@1"}));
  }
  Tree tr;  // struct { unsigned char c; ref e[2]; }
  tr.aggregate(kStruct, "s", 2);
  tr.scalar(kUChar, "c");
  tr.array("e", 2);
  ASSERT_EQ(tr.reference("", 3, 1, 3), VeskOk);
  Tree ref;
  buildThreeBytes(ref);
  ASSERT_EQ(VeskScanTypeTree(tr.t, nullptr, nullptr), VeskOk);
  ASSERT_TRUE(readUpTo(tr.t, "e"));
  ASSERT_EQ(VeskGetArrayDetails(tr.t, 1, nullptr), VeskErrIncomplete);
  ASSERT_EQ(readNode(tr.t).name, "e[0]");
  ASSERT_EQ(VeskGraftReference(tr.t, ref.t), VeskOk);
  ref.t = nullptr;
  // The element keeps its displayed name (the referent's root name is
  // replaced by the reference's empty one) and every element is visited.
  EXPECT_EQ(walkRest(tr.t, 1), (Names{"x@1", "y@2", "e[1]@4:3", "x@4", "y@5"}));
}

TEST(TypeTreeGraft, FieldNameAlwaysAndStringsWhereTheReferenceNamesThem) {
  Tree tr;
  tr.aggregate(kStruct, "s", 1);
  // An empty name, no display name string, a comment string, no units.
  ASSERT_EQ(VeskNewTypeTreeNode(kRef, "", 0, 0, 2, 7, 0, 0, &tr.t), VeskErrIncomplete);
  ASSERT_EQ(VeskSetReferenceDetails(tr.t, 3, 1, 1), VeskOk);
  Tree ref;
  ASSERT_EQ(VeskNewTypeTreeNode(kUChar, "UNVTname", 3, 5, 1, 1, 4, 4, &ref.t), VeskErrIncomplete);
  ASSERT_EQ(VeskSetScalarDetails(ref.t, 0, 9, 1, 0, 0), VeskOk);

  ASSERT_EQ(VeskScanTypeTree(tr.t, nullptr, nullptr), VeskOk);
  readNode(tr.t);
  ASSERT_EQ(readNode(tr.t).kind, kRef);
  ASSERT_EQ(VeskGraftReference(tr.t, ref.t), VeskOk);
  ref.t = nullptr;
  ASSERT_EQ(VeskScanTypeTree(tr.t, nullptr, nullptr), VeskOk);
  readNode(tr.t);
  uint32_t kind = 0, nm = 0, cm = 0, un = 0;
  uint8_t nms = 0, cms = 0, uns = 0;
  char name[32] = "junk";
  uint16_t len = sizeof name;
  ASSERT_EQ(VeskReadTypeTreeNode(tr.t, &kind, nullptr, nullptr, name, &len, &nms, &nm, &cms, &cm, &uns, &un),
            VeskErrIncomplete);
  EXPECT_EQ(kind, kUChar);
  EXPECT_STREQ(name, "");
  EXPECT_EQ((std::vector<uint32_t>{nms, nm, cms, cm, uns, un}), (std::vector<uint32_t>{3, 5, 2, 7, 4, 4}));
}

// Every refusal leaves both trees as they were: the scan stays where it was
// and the referent stays valid.
TEST(TypeTreeGraft, RefusalsChangeNothing) {
  Tree tr;  // struct { unsigned char a; ref r (3 bytes); }
  tr.aggregate(kStruct, "s", 2);
  tr.scalar(kUChar, "a");
  ASSERT_EQ(tr.reference("r", 3, 1, 3), VeskOk);
  Tree good;
  buildThreeBytes(good);
  Tree wrongSize;
  ASSERT_EQ(wrongSize.scalar(kUChar, "one"), VeskOk);
  Tree fresh;  // under construction
  ASSERT_EQ(fresh.node(kStruct, "f"), VeskErrIncomplete);
  Tree rootless;  // a new handle whose first node was refused
  ASSERT_EQ(rootless.node(kArray, "bad"), VeskErrParameter);
  Tree positioned;
  buildThreeBytes(positioned);
  ASSERT_EQ(VeskFindTypeTreeNode(positioned.t, 0, "x"), VeskOk);

  // Not scanning (just built), after a scan start, on a node that is not a
  // reference.
  EXPECT_EQ(VeskGraftReference(tr.t, good.t), VeskErrSequence);
  ASSERT_EQ(VeskScanTypeTree(tr.t, nullptr, nullptr), VeskOk);
  EXPECT_EQ(VeskGraftReference(tr.t, good.t), VeskErrSequence);
  ASSERT_TRUE(readUpTo(tr.t, "a"));
  EXPECT_EQ(VeskGraftReference(tr.t, good.t), VeskErrSequence);
  ASSERT_TRUE(readUpTo(tr.t, "r"));

  struct Case {
    const char* what;
    TypeTree* referent;
    ResultCode rc;
  } cases[] = {
      {"under construction", fresh.t, VeskErrSequence},
      {"without root", rootless.t, VeskErrSequence},
      {"positioned by a find", positioned.t, VeskErrSequence},
      {"another size than declared", wrongSize.t, VeskErrParameter},
      {"the tree itself", tr.t, VeskErrParameter},
      {"not a handle", reinterpret_cast<TypeTree*>(&good), VeskErrTreeHandle},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VeskGraftReference(tr.t, c.referent), c.rc) << c.what;
    EXPECT_EQ(VeskGetReferenceDetails(tr.t, nullptr, nullptr), VeskErrIncomplete) << c.what;
  }
  EXPECT_EQ(VeskGraftReference(nullptr, good.t), VeskErrTreeHandle);
  EXPECT_EQ(walk(wrongSize.t, 1), (Names{"one@0"}));
  ASSERT_EQ(VeskGraftReference(tr.t, good.t), VeskOk);
  good.t = nullptr;
  EXPECT_EQ(walk(tr.t, 1), (Names{"s@0:4", "a@0", "r@1:3", "x@1", "y@2"}));
}

}  // namespace
}  // namespace vesk::test
