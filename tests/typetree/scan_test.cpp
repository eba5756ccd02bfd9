// Scanning: the walk in pre-order, array elements visited once or once per
// element, displayed names, the details getters and the scan's refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/typetree/tree_util.h"
#include "typetree/tree.h"

namespace vesk::test {
namespace {

// struct s { unsigned char c; signed long v[3]; }
void buildCharAndArray(Tree& tr) {
  // The helper results on this and the next two lines go unchecked, since a building call answers
  // VeskErrIncomplete until the last node closes the tree. Field order fixes the layout: c takes
  // byte 0, v starts at 1.
  tr.aggregate(kStruct, "s", 2);
  tr.scalar(kUChar, "c");
  tr.array("v", 3);
  // The array's element is the last missing node, so VeskOk here proves that the whole tree was
  // accepted. Three 2-byte elements after c make the size 1 + 3 * 2 = 7.
  ASSERT_EQ(tr.scalar(kSLong), VeskOk);
}

// struct s { unsigned char a[2][2]; } with the inner arrays unnamed.
void buildNestedArrays(Tree& tr) {
  tr.aggregate(kStruct, "s", 1);
  tr.array("a", 2);
  tr.array("", 2);
  // This scalar is the element of the inner array and completes both arrays and the struct at
  // once.
  ASSERT_EQ(tr.scalar(kUChar), VeskOk);
}

TEST(TypeTreeScan, ArrayElementsVisitedOncePerElementOrOnce) {
  Tree tr;
  buildCharAndArray(tr);
  // Element n of v lies at 1 + 2 * n, which gives 1, 3 and 5.
  EXPECT_EQ(walk(tr.t, 1), (Names{"s@0:7", "c@0", "v@1:6", "v[0]@1", "v[1]@3", "v[2]@5"}));
  // With a single visit the element shown is the last one, v[2] at 1 + 2 * 2 = 5, not the first.
  EXPECT_EQ(walk(tr.t, 0), (Names{"s@0:7", "c@0", "v@1:6", "v[2]@5"}));
}

TEST(TypeTreeScan, NestedArraysReportElementNamesAndOffsets) {
  Tree tr;
  buildNestedArrays(tr);
  // An element is named from its array's own name plus the index. The inner array is itself an
  // element and shows as a[0] or a[1], but its own name is empty, so its elements show as a bare
  // [0] and [1]. Offsets add up: the last byte is at 1 * 2 + 1 = 3.
  EXPECT_EQ(walk(tr.t, 1), (Names{"s@0:4", "a@0:4", "a[0]@0:2", "[0]@0", "[1]@1", "a[1]@2:2", "[0]@2", "[1]@3"}));
  EXPECT_EQ(walk(tr.t, 0), (Names{"s@0:4", "a@0:4", "a[1]@2:2", "[1]@3"}));
}

TEST(TypeTreeScan, WithoutArrayDetailsEachElementIsVisitedOnce) {
  Tree tr;
  buildNestedArrays(tr);
  const Names once{"s@0:4", "a@0:4", "a[1]@2:2", "[1]@3"};
  // A negative choice makes walk leave VeskGetArrayDetails out, and the result must equal that of
  // a single visit, last elements included.
  EXPECT_EQ(walk(tr.t, -1), once);
  // Counters left by a per-element walk abandoned half way do not leak into
  // the next walk.
  ASSERT_EQ(VeskScanTypeTree(tr.t, nullptr, nullptr), VeskOk);
  // These two reads pass s and a, so the array details call that follows applies to the outer
  // array.
  for (int i = 0; i < 2; ++i) readNode(tr.t);
  EXPECT_EQ(VeskGetArrayDetails(tr.t, 1, nullptr), VeskErrIncomplete);
  // This reads a[0] with a[1] still to come, so the outer array's counter is in mid-count when the
  // next walk starts a new scan.
  readNode(tr.t);
  EXPECT_EQ(walk(tr.t, -1), once);
}

TEST(TypeTreeScan, TheLastArrayDetailsCallDecides) {
  Tree tr;
  buildCharAndArray(tr);
  ASSERT_EQ(VeskScanTypeTree(tr.t, nullptr, nullptr), VeskOk);
  readNode(tr.t);
  readNode(tr.t);
  ASSERT_EQ(readNode(tr.t).kind, kArray);
  uint16_t n = 0;
  EXPECT_EQ(VeskGetArrayDetails(tr.t, 0, &n), VeskErrIncomplete);
  // Repeating the call must not advance or use up anything: the single visit still lands on v[2].
  EXPECT_EQ(VeskGetArrayDetails(tr.t, 0, &n), VeskErrIncomplete);
  EXPECT_EQ(walkRest(tr.t, 1), (Names{"v[2]@5"}));
  ASSERT_EQ(VeskScanTypeTree(tr.t, nullptr, nullptr), VeskOk);
  for (int i = 0; i < 3; ++i) readNode(tr.t);
  EXPECT_EQ(VeskGetArrayDetails(tr.t, 0, &n), VeskErrIncomplete);
  // Any nonzero choice asks for a visit per element, and 7 is not a count: v still yields its
  // three elements. It also replaces the 0 chosen just before.
  EXPECT_EQ(VeskGetArrayDetails(tr.t, 7, &n), VeskErrIncomplete);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(walkRest(tr.t, 1), (Names{"v[0]@1", "v[1]@3", "v[2]@5"}));
}

// The element of an empty array has to be shown once so that a reader can learn its type, although
// it takes no room: z[0] and d both sit at offset 1, and the struct is 2 bytes long. There is no
// last element to pick, so index 0 stands in under every visiting choice.
TEST(TypeTreeScan, ArrayOfZeroElementsShowsItsElementOnceAsElementZero) {
  Tree tr;
  tr.aggregate(kStruct, "s", 3);
  tr.scalar(kUChar, "c");
  tr.array("z", 0);
  tr.scalar(kSLong);
  EXPECT_EQ(tr.scalar(kUChar, "d"), VeskOk);
  const Names expected{"s@0:2", "c@0", "z@1:0", "z[0]@1", "d@1"};
  EXPECT_EQ(walk(tr.t, 1), expected);
  EXPECT_EQ(walk(tr.t, 0), expected);
  EXPECT_EQ(walk(tr.t, -1), expected);
  ASSERT_EQ(VeskScanTypeTree(tr.t, nullptr, nullptr), VeskOk);
  for (int i = 0; i < 3; ++i) readNode(tr.t);
  // Starts at a value other than the expected 0, so the check below shows that the getter really
  // wrote the count.
  uint16_t n = 9;
  EXPECT_EQ(VeskGetArrayDetails(tr.t, 0, &n), VeskErrIncomplete);
  EXPECT_EQ(n, 0);
}

TEST(TypeTreeScan, ElementsOfStructsCarryTheirOwnNamesAndOffsets) {
  Tree tr;
  tr.aggregate(kStruct, "s", 2);
  tr.scalar(kULong, "h");
  tr.array("pts", 3);
  tr.aggregate(kStruct, "", 2);
  tr.scalar(kSLong, "x");
  ASSERT_EQ(tr.scalar(kSLong, "y"), VeskOk);
  // Each struct element is 4 bytes, so pts[n] starts at 2 + 4 * n and its y lies 2 further: for
  // pts[2] that is 10 and 12. Field names inside an element carry no array prefix.
  EXPECT_EQ(walk(tr.t, 1), (Names{"s@0:14", "h@0", "pts@2:12", "pts[0]@2:4", "x@2", "y@4", "pts[1]@6:4", "x@6",
                                  "y@8", "pts[2]@10:4", "x@10", "y@12"}));
}

TEST(TypeTreeScan, DisplayedNamesUseTheFirst64CharactersOfTheArrayName) {
  const std::string longName(70, 'n');
  Tree tr;
  tr.aggregate(kStruct, "s", 1);
  tr.array(longName.c_str(), 12);
  ASSERT_EQ(tr.scalar(kUChar), VeskOk);
  ASSERT_EQ(VeskScanTypeTree(tr.t, nullptr, nullptr), VeskOk);
  readNode(tr.t);
  // The array node itself reports all 70 characters; the cut to 64 applies only when the name is
  // used to label an element.
  EXPECT_EQ(readNode(tr.t).name, longName);
  // No array details call was made, so the one visit shows the last of the 12 elements, index 11.
  EXPECT_EQ(readNode(tr.t).name, std::string(64, 'n') + "[11]");
}

TEST(TypeTreeScan, TruncatedNameStillMovesTheWalkAndDeliversTheRest) {
  Tree tr;
  tr.aggregate(kStruct, "temp", 2);
  tr.scalar(kUChar, "a");
  ASSERT_EQ(tr.scalar(kUChar, "b"), VeskOk);
  ASSERT_EQ(VeskScanTypeTree(tr.t, nullptr, nullptr), VeskOk);
  char name[4];
  // The name temp needs five bytes with its terminating zero, one more than this buffer has.
  uint16_t len = sizeof name;
  uint32_t kind = 0;
  uint16_t size = 0;
  EXPECT_EQ(VeskReadTypeTreeNode(tr.t, &kind, nullptr, &size, name, &len, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr),
            VeskErrTruncated);
  // The cut name is still terminated: three characters and a zero fill the 4 bytes. Kind and size
  // must arrive despite the error code.
  EXPECT_STREQ(name, "tem");
  EXPECT_EQ(len, 4);
  EXPECT_EQ(kind, kStruct);
  EXPECT_EQ(size, 2);
  // A buffer without its length word: the walk moves all the same.
  EXPECT_EQ(VeskReadTypeTreeNode(tr.t, &kind, nullptr, nullptr, name, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, nullptr),
            VeskErrParameter);
  // The failed call before this one consumed a, so the next node is b; a caller cannot retry a
  // read to get the same node again.
  EXPECT_EQ(readNode(tr.t).name, "b");
}

TEST(TypeTreeScan, EndOfWalkRestartAndRefusals) {
  Tree tr;
  buildCharAndArray(tr);
  // Getters need a node just read.
  uint16_t size = 0;
  // Preset to a nonzero value so that the 0 checked below must come from the scan.
  uint32_t refs = 9;
  ASSERT_EQ(VeskScanTypeTree(tr.t, &size, &refs), VeskOk);
  EXPECT_EQ(size, 7);
  EXPECT_EQ(refs, 0u);
  // The scan has started but no node has been read, so even the getter that fits the root is
  // refused.
  EXPECT_EQ(VeskGetStructUnionDetails(tr.t, nullptr), VeskErrSequence);
  EXPECT_EQ(walkRest(tr.t, 1).size(), 6u);
  EXPECT_EQ(tr.t->state, typetree::Idle);
  EXPECT_EQ(tr.t->current, nullptr);
  // Reaching the end left the tree Idle, so another read is a sequence error and not a second
  // VeskErrNoMoreNodes.
  EXPECT_EQ(readNode(tr.t).rc, VeskErrSequence);
  EXPECT_EQ(VeskGetScalarDetails(tr.t, nullptr, nullptr, nullptr, nullptr, nullptr), VeskErrSequence);
  // A scan restarts from any scan state.
  EXPECT_EQ(walk(tr.t, 0).size(), 4u);
  ASSERT_EQ(VeskScanTypeTree(tr.t, nullptr, nullptr), VeskOk);
  readNode(tr.t);
  ASSERT_EQ(VeskScanTypeTree(tr.t, nullptr, nullptr), VeskOk);
  // The first scan had already passed the root; seeing s again shows that the second one began
  // from the start.
  EXPECT_EQ(readNode(tr.t).name, "s");
  // Each getter refuses a node of another kind.
  EXPECT_EQ(VeskGetScalarDetails(tr.t, nullptr, nullptr, nullptr, nullptr, nullptr), VeskErrSequence);
  EXPECT_EQ(VeskGetScalarInvalidValue(tr.t, nullptr, nullptr), VeskErrSequence);
  EXPECT_EQ(VeskGetArrayDetails(tr.t, 1, nullptr), VeskErrSequence);
  EXPECT_EQ(VeskGetFloatDetails(tr.t, nullptr, nullptr), VeskErrSequence);
  EXPECT_EQ(VeskGetDoubleFloatDetails(tr.t, nullptr, nullptr), VeskErrSequence);
  EXPECT_EQ(VeskGetBitfieldDetails(tr.t, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            VeskErrSequence);
  EXPECT_EQ(VeskGetEnumDetails(tr.t, nullptr, nullptr, nullptr, nullptr), VeskErrSequence);
  EXPECT_EQ(VeskGetReferenceDetails(tr.t, nullptr, nullptr), VeskErrSequence);
  // The root is a struct, so this getter alone fits it. Its success after the refusals also shows
  // that they left the current node in place.
  EXPECT_EQ(VeskGetStructUnionDetails(tr.t, nullptr), VeskErrIncomplete);
}

TEST(TypeTreeScan, GettersReportWhatWasSet) {
  Tree tr;
  tr.aggregate(kStruct, "s", 6);
  tr.node(kSQuad, "q");
  // The invalid value goes in before the scalar details, because the details complete the node.
  VeskSetScalarInvalidValue(tr.t, -77);
  // The first scale value is wider than its 16-bit field; only the low half is kept, so 0x12345
  // reads back as 0x2345.
  VeskSetScalarDetails(tr.t, -100, 100, 0x12345, 0xFFFF, 3);
  tr.scalar(kUChar, "u");
  tr.node(kFloat, "f");
  VeskSetFloatDetails(tr.t, -1.5f, 2.5f);
  tr.node(kDouble, "d");
  VeskSetDoubleFloatDetails(tr.t, -1e300, 1e300);
  tr.node(kBitfield, "b");
  VeskSetBitfieldDetails(tr.t, 3, 2, 1, -4, 3, 2, 1, 0);
  tr.node(kRef, "r");
  // Scope and index are cut to 8 and 16 bits: 0x103 becomes 3 and 0x10042 becomes 0x42. This sixth
  // field completes the tree.
  ASSERT_EQ(VeskSetReferenceDetails(tr.t, 0x103, 0x10042, 5), VeskOk);
  ASSERT_EQ(VeskScanTypeTree(tr.t, nullptr, nullptr), VeskOk);
  readNode(tr.t);

  readNode(tr.t);
  int32_t mn = 0, mx = 0, invalid = 5;
  uint16_t a = 0, b = 0, c = 0;
  uint8_t present = 0;
  EXPECT_EQ(VeskGetScalarDetails(tr.t, &mn, &mx, &a, &b, &c), VeskErrIncomplete);
  EXPECT_EQ(std::vector<int>({mn, mx, a, b, c}), std::vector<int>({-100, 100, 0x2345, 0xFFFF, 3}));
  EXPECT_EQ(VeskGetScalarInvalidValue(tr.t, nullptr, &invalid), VeskErrIncomplete);
  EXPECT_EQ(invalid, 5);  // the value goes out only beside its flag
  EXPECT_EQ(VeskGetScalarInvalidValue(tr.t, &present, &invalid), VeskErrIncomplete);
  EXPECT_EQ(present, 1);
  EXPECT_EQ(invalid, -77);

  readNode(tr.t);
  // No invalid value was set for u, so the getter must clear the flag and leave this 5 untouched.
  invalid = 5;
  EXPECT_EQ(VeskGetScalarInvalidValue(tr.t, &present, &invalid), VeskErrIncomplete);
  EXPECT_EQ(present, 0);
  EXPECT_EQ(invalid, 5);

  readNode(tr.t);
  float fmin = 0, fmax = 0;
  EXPECT_EQ(VeskGetFloatDetails(tr.t, &fmin, &fmax), VeskErrIncomplete);
  EXPECT_EQ(fmin, -1.5f);
  EXPECT_EQ(fmax, 2.5f);

  readNode(tr.t);
  double dmin = 0, dmax = 0;
  EXPECT_EQ(VeskGetDoubleFloatDetails(tr.t, &dmin, &dmax), VeskErrIncomplete);
  EXPECT_EQ(dmin, -1e300);
  EXPECT_EQ(dmax, 1e300);

  readNode(tr.t);
  uint8_t bsize = 0, boff = 0;
  uint32_t bsigned = 0;
  EXPECT_EQ(VeskGetBitfieldDetails(tr.t, &bsize, &boff, &bsigned, &mn, &mx, &a, &b, &c), VeskErrIncomplete);
  EXPECT_EQ(std::vector<int>({bsize, boff, static_cast<int>(bsigned), mn, mx, a, b, c}),
            std::vector<int>({3, 2, 1, -4, 3, 2, 1, 0}));

  // The reference getter has no size output, so the size given at construction is checked through
  // the node read.
  Visit r = readNode(tr.t);
  EXPECT_EQ(r.size, 5);
  uint8_t scope = 0;
  uint16_t index = 0;
  EXPECT_EQ(VeskGetReferenceDetails(tr.t, &scope, &index), VeskErrIncomplete);
  EXPECT_EQ(scope, 3);
  EXPECT_EQ(index, 0x42);
  EXPECT_EQ(readNode(tr.t).rc, VeskErrNoMoreNodes);
}

}  // namespace
}  // namespace vesk::test
