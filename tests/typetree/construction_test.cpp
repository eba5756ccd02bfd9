// Building trees: sizes and offsets as the tree grows, bitfield byte sharing,
// the construction protocol's refusals and the handle list.
#include <gtest/gtest.h>

#include "tests/typetree/tree_util.h"
#include "typetree/tree.h"

namespace vesk::test {
namespace {

// Each node takes two calls: the first adds it and leaves the tree in AwaitingDetails, the second
// supplies its details. VeskErrIncomplete is therefore the normal answer while anything is still
// open, and VeskOk means the whole tree has just been completed. A lone scalar root has no parent
// waiting for more fields, so its details alone take the tree to Idle.
TEST(TypeTreeBuild, SingleScalarRootCompletesTheTree) {
  Tree tr;
  EXPECT_EQ(tr.node(kSLong, "x"), VeskErrIncomplete);
  EXPECT_EQ(tr.t->state, typetree::AwaitingDetails);
  EXPECT_EQ(VeskSetScalarDetails(tr.t, -5, 5, 1, 0, 0), VeskOk);
  EXPECT_EQ(tr.t->state, typetree::Idle);
  EXPECT_EQ(tr.t->root->size, 2);
  EXPECT_EQ(tr.t->root->offset, 0);
  EXPECT_EQ(walk(tr.t, 1), (Names{"x@0"}));
}

TEST(TypeTreeBuild, StructFieldsFollowEachOtherAndOnlyTheLastDetailsCompletes) {
  Tree tr;
  EXPECT_EQ(tr.aggregate(kStruct, "s", 3), VeskErrIncomplete);
  EXPECT_EQ(tr.scalar(kUChar, "a"), VeskErrIncomplete);
  EXPECT_EQ(tr.scalar(kSLong, "b"), VeskErrIncomplete);
  EXPECT_EQ(tr.scalar(kUQuad, "c"), VeskOk);
  // Offsets are packed without alignment: 1 + 2 + 4 bytes put b at 1 and c at 3, and s ends at 7.
  // The expected strings read name@offset, with :size added for nodes such as structs, unions and
  // arrays.
  EXPECT_EQ(walk(tr.t, 1), (Names{"s@0:7", "a@0", "b@1", "c@3"}));
}

TEST(TypeTreeBuild, SizesOfEveryLeafKindAndOfAggregates) {
  struct Case {
    uint32_t kind;
    uint16_t size;
  };
  const Case cases[] = {{kSChar, 1}, {kUChar, 1}, {kSShort, 1}, {kUShort, 1}, {kSLong, 2}, {kULong, 2},
                        {kSQuad, 4}, {kUQuad, 4}, {kEnum, 1},   {kFloat, 4},  {kDouble, 8}, {kRef, 300}};
  for (const Case& c : cases) {
    Tree tr;
    ASSERT_EQ(tr.aggregate(kStruct, "s", 2), VeskErrIncomplete);
    // The one-byte pad pushes the tested field to offset 1, so any alignment of the wider kinds
    // would show up in both the offset and the total.
    ASSERT_EQ(tr.scalar(kUChar, "pad"), VeskErrIncomplete);
    ASSERT_EQ(tr.node(c.kind, "f"), VeskErrIncomplete);
    ResultCode rc = VeskErrInternal;
    switch (c.kind) {
      case kEnum: rc = VeskSetEnumDetails(tr.t, 1, 2, 0, 3); break;
      case kFloat: rc = VeskSetFloatDetails(tr.t, -1.0f, 1.0f); break;
      case kDouble: rc = VeskSetDoubleFloatDetails(tr.t, -1.0, 1.0); break;
      // A reference has no size of its own kind; it takes the declared one. 300 does not fit in 8
      // bits, so it also shows that this size is kept wider than a byte.
      case kRef: rc = VeskSetReferenceDetails(tr.t, 0, 7, c.size); break;
      default: rc = VeskSetScalarDetails(tr.t, 0, 1, 1, 0, 0); break;
    }
    ASSERT_EQ(rc, VeskOk) << c.kind;
    EXPECT_EQ(tr.t->root->size, 1 + c.size) << c.kind;
    EXPECT_EQ(tr.t->root->lastChild->offset, 1) << c.kind;
  }
}

TEST(TypeTreeBuild, UnionsTakeTheLargestFieldAndArraysMultiply) {
  Tree u;
  u.aggregate(kUnion, "u", 2);
  u.scalar(kUChar, "a");
  EXPECT_EQ(u.scalar(kSLong, "b"), VeskOk);
  // Union fields all start at the union's own offset, and its size is the maximum, here max(1, 2)
  // = 2, not the sum.
  EXPECT_EQ(walk(u.t, 1), (Names{"u@0:2", "a@0", "b@0"}));

  // A struct of a char, an array of 4 signed longs and a union holding an
  // array of 3 structs of 2 bytes.
  Tree s;
  s.aggregate(kStruct, "s", 3);
  s.scalar(kUChar, "c");
  s.array("v", 4);
  EXPECT_EQ(s.scalar(kSLong), VeskErrIncomplete);
  s.aggregate(kUnion, "u", 2);
  s.scalar(kUChar, "x");
  s.array("w", 3);
  s.aggregate(kStruct, "e", 2);
  s.scalar(kUChar, "p");
  // This one scalar closes four levels at once: q fills e, e is the element of w, w is the last
  // field of u, and u is the last field of s.
  EXPECT_EQ(s.scalar(kUChar, "q"), VeskOk);
  // With 0 as the second argument the walk shows just the last element of an array: v[3] lies at 1
  // + 3 x 2 = 7, and the last e at 9 + 2 x 2 = 13. The union is max(1, 3 x 2) = 6 bytes, so s is 1
  // + 8 + 6 = 15.
  EXPECT_EQ(walk(s.t, 0), (Names{"s@0:15", "c@0", "v@1:8", "v[3]@7", "u@9:6", "x@9", "w@9:6", "e@13:2", "p@13",
                                 "q@14"}));
}

TEST(TypeTreeBuild, SizesAndOffsetsWrapIn16Bits) {
  Tree tr;
  tr.aggregate(kStruct, "s", 2);
  tr.array("arr", 65535);
  tr.scalar(kSQuad);  // 65535 x 4 bytes
  EXPECT_EQ(tr.scalar(kUChar, "c"), VeskOk);
  // 65535 x 4 = 262140, which is 65532 modulo 65536, and c follows there. The last element starts
  // at 65534 x 4 = 262136, which wraps to 65528. Wrapping is accepted silently: no call reports an
  // error.
  EXPECT_EQ(walk(tr.t, 0), (Names{"s@0:65533", "arr@0:65532", "arr[65534]@65528", "c@65532"}));
}

// The helper's numbers are the bit size and the starting bit. A bitfield joins the byte of the
// bitfield just before it if it starts at or after that one's end and still fits in 8 bits.
TEST(TypeTreeBuild, ConsecutiveBitfieldsShareAByteWhileTheyDoNotOverlap) {
  Tree tr;
  tr.aggregate(kStruct, "s", 7);
  tr.bitfield("a", 3, 0);
  tr.bitfield("b", 2, 3);
  tr.bitfield("c", 3, 5);  // ends at bit 8: the byte is full
  tr.bitfield("d", 3, 0);
  tr.bitfield("e", 2, 1);  // starts before d ended: a new byte
  tr.scalar(kUChar, "f");
  EXPECT_EQ(tr.bitfield("g", 1, 7), VeskOk);  // a field in between: a new byte
  EXPECT_EQ(walk(tr.t, 1), (Names{"s@0:5", "a@0", "b@0", "c@0", "d@1", "e@2", "f@3", "g@4"}));
  uint16_t sizes[7] = {};
  int i = 0;
  for (typetree::Node* n = tr.t->root->firstChild; n != nullptr; n = n->nextSibling) sizes[i++] = n->size;
  // The first bitfield in a byte carries its size of 1 and those that join it have size 0, so
  // adding up the field sizes still gives the struct's 5 bytes.
  EXPECT_EQ(std::vector<uint16_t>(sizes, sizes + 7), (std::vector<uint16_t>{1, 0, 0, 1, 1, 1, 1}));
}

TEST(TypeTreeBuild, BitfieldRefusals) {
  Tree tr;
  tr.aggregate(kStruct, "s", 1);
  ASSERT_EQ(tr.node(kBitfield, "b"), VeskErrIncomplete);
  // 5 bits starting at bit 4 would end at bit 9, beyond the byte. The refusal keeps the node
  // waiting for its details, which is why the next call can still succeed.
  EXPECT_EQ(VeskSetBitfieldDetails(tr.t, 5, 4, 0, 0, 0, 1, 0, 0), VeskErrParameter);
  // 0x105 is cut to 5 before the range check, so the field ends at bit 5 and is accepted.
  EXPECT_EQ(VeskSetBitfieldDetails(tr.t, 0x105, 0, 0, 0, 0, 1, 0, 0), VeskOk);  // sizes are taken in 8 bits
  EXPECT_EQ(tr.t->root->firstChild->bitfSize, 5);

  // A bitfield needs a struct for its parent.
  Tree root;
  EXPECT_EQ(root.node(kBitfield, "b"), VeskErrParameter);
  for (uint32_t parent : {kUnion, kArray}) {
    Tree in;
    if (parent == kArray) {
      in.aggregate(kStruct, "s", 1);
      in.array("a", 2);
    } else {
      in.aggregate(kUnion, "u", 1);
    }
    EXPECT_EQ(in.node(kBitfield, "b"), VeskErrParameter) << parent;
    EXPECT_EQ(in.t->state, typetree::AwaitingChild);
    // The refused bitfield was not added, so the parent's single place is still free and this
    // scalar completes the tree.
    EXPECT_EQ(in.scalar(kUChar), VeskOk);
  }
}

TEST(TypeTreeBuild, ZeroFieldAggregatesStillTakeOneChild) {
  Tree tr;
  tr.aggregate(kStruct, "s", 2);
  tr.aggregate(kUnion, "u", 0);
  EXPECT_EQ(tr.scalar(kSLong, "x"), VeskErrIncomplete);  // completes u, s waits
  tr.array("a", 0);
  EXPECT_EQ(tr.scalar(kSLong), VeskOk);
  // A count of 0 does not stop the child from being built. The union still takes its size from x,
  // whereas the array multiplies 2 bytes by 0 elements and adds nothing to s, though the walk
  // still reports a[0].
  EXPECT_EQ(walk(tr.t, 1), (Names{"s@0:2", "u@0:2", "x@0", "a@2:0", "a[0]@2"}));
}

TEST(TypeTreeBuild, EveryCallTheStateDoesNotAcceptIsRefusedAndChangesNothing) {
  Tree tr;
  tr.aggregate(kStruct, "s", 2);
  // AwaitingChild: only a new node.
  EXPECT_EQ(VeskSetScalarDetails(tr.t, 0, 0, 0, 0, 0), VeskErrSequence);
  EXPECT_EQ(VeskSetStructUnionDetails(tr.t, 1), VeskErrSequence);
  EXPECT_EQ(VeskScanTypeTree(tr.t, nullptr, nullptr), VeskErrSequence);
  EXPECT_EQ(VeskFindTypeTreeNode(tr.t, 0, "a"), VeskErrSequence);
  EXPECT_EQ(VeskReadTypeTreeNode(tr.t, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, nullptr),
            VeskErrSequence);
  ASSERT_EQ(tr.node(kUChar, "a"), VeskErrIncomplete);
  // AwaitingDetails of an unsigned char: only its scalar details.
  EXPECT_EQ(tr.node(kUChar, "b"), VeskErrSequence);
  EXPECT_EQ(VeskSetFloatDetails(tr.t, 0, 0), VeskErrSequence);
  EXPECT_EQ(VeskSetEnumDetails(tr.t, 0, 0, 0, 0), VeskErrSequence);
  EXPECT_EQ(VeskSetArrayDetails(tr.t, 2), VeskErrSequence);
  EXPECT_EQ(VeskSetReferenceDetails(tr.t, 0, 0, 2), VeskErrSequence);
  EXPECT_EQ(VeskSetBitfieldDetails(tr.t, 1, 0, 0, 0, 0, 0, 0, 0), VeskErrSequence);
  EXPECT_EQ(VeskSetDoubleFloatDetails(tr.t, 0, 0), VeskErrSequence);
  EXPECT_EQ(VeskFindTypeTreeNode(tr.t, 0, ""), VeskErrSequence);
  EXPECT_EQ(VeskGetScalarDetails(tr.t, nullptr, nullptr, nullptr, nullptr, nullptr), VeskErrSequence);
  EXPECT_EQ(tr.t->state, typetree::AwaitingDetails);
  EXPECT_EQ(VeskSetScalarDetails(tr.t, 0, 0, 1, 0, 0), VeskErrIncomplete);
  EXPECT_EQ(VeskSetScalarInvalidValue(tr.t, 3), VeskErrSequence);  // a is complete
  ASSERT_EQ(tr.node(kEnum, "e"), VeskErrIncomplete);
  EXPECT_EQ(VeskSetScalarInvalidValue(tr.t, 3), VeskErrSequence);  // scalar kinds only
  EXPECT_EQ(VeskSetEnumDetails(tr.t, 0, 0, 0, 0), VeskOk);
  // Idle: construction is over.
  EXPECT_EQ(tr.node(kUChar, "c"), VeskErrSequence);
  EXPECT_EQ(VeskSetScalarDetails(tr.t, 0, 0, 0, 0, 0), VeskErrSequence);
  // Two fields and two bytes are all that remain, so none of the refused calls added a node or
  // changed a size.
  EXPECT_EQ(walk(tr.t, 1), (Names{"s@0:2", "a@0", "e@1"}));
}

TEST(TypeTreeBuild, ParameterErrorsOfNewNode) {
  EXPECT_EQ(VeskNewTypeTreeNode(kUChar, "x", 0, 0, 0, 0, 0, 0, nullptr), VeskErrParameter);
  // An array root is refused, but the new handle stays for a retry.
  Tree tr;
  EXPECT_EQ(tr.node(kArray, "a"), VeskErrParameter);
  ASSERT_NE(tr.t, nullptr);
  EXPECT_EQ(tr.t->state, typetree::Fresh);
  EXPECT_EQ(tr.t->root, nullptr);
  // The refused array left no node behind, so there is nothing for these details to belong to.
  EXPECT_EQ(VeskSetArrayDetails(tr.t, 1), VeskErrSequence);
  // Kinds without a details call are refused up front.
  for (uint32_t kind : {0u, 17u, 0x10009u, 0xFFFFFFFFu}) {
    EXPECT_EQ(tr.node(kind, "k"), VeskErrParameter) << kind;
  }
  EXPECT_EQ(tr.scalar(kUChar, "ok"), VeskOk);
}

TEST(TypeTreeBuild, NullNameIsEmptyAndNarrowFieldsDropTheirHighBits) {
  TypeTree* t = nullptr;
  // A null t asks for a new handle, and later calls pass the same t to add to that tree. The three
  // scopes are kept in 8 bits (0x1FF becomes 0xFF, 0x102 becomes 2, 0x203 becomes 3), while the
  // indexes keep all 32.
  ASSERT_EQ(VeskNewTypeTreeNode(kStruct, nullptr, 0x1FF, 0x12345678, 0x102, 7, 0x203, 9, &t), VeskErrIncomplete);
  VeskSetStructUnionDetails(t, 0x10001);  // 1 field
  VeskNewTypeTreeNode(kEnum, "e", 0, 0, 0, 0, 0, 0, &t);
  // The enum's scope is cut to 8 bits and its index to 16, so 0x12345 is read back as 0x2345.
  // VeskOk also proves that the field count 0x10001 was taken as 1.
  EXPECT_EQ(VeskSetEnumDetails(t, 0x105, 0x12345, -3, 9), VeskOk);
  ASSERT_EQ(VeskScanTypeTree(t, nullptr, nullptr), VeskOk);
  char name[8] = "junk";
  // The length goes in as the buffer's capacity and comes back as the length of the name including
  // its terminator, hence 1 for the empty name.
  uint16_t len = sizeof name;
  uint8_t nmScope = 0, cmtScope = 0, untScope = 0;
  uint32_t nmIndex = 0, cmtIndex = 0, untIndex = 0;
  EXPECT_EQ(VeskReadTypeTreeNode(t, nullptr, nullptr, nullptr, name, &len, &nmScope, &nmIndex, &cmtScope, &cmtIndex,
                                 &untScope, &untIndex),
            VeskErrIncomplete);
  EXPECT_STREQ(name, "");
  EXPECT_EQ(len, 1);
  EXPECT_EQ(nmScope, 0xFF);
  EXPECT_EQ(nmIndex, 0x12345678u);
  EXPECT_EQ(cmtScope, 2);
  EXPECT_EQ(cmtIndex, 7u);
  EXPECT_EQ(untScope, 3);
  EXPECT_EQ(untIndex, 9u);
  uint16_t fields = 0;
  EXPECT_EQ(VeskGetStructUnionDetails(t, &fields), VeskErrIncomplete);
  EXPECT_EQ(fields, 1);
  // The detail getters answer for the node read last, so the scan has to move on to the enum
  // first.
  readNode(t);
  uint8_t scope = 0;
  uint16_t index = 0;
  int32_t mn = 0, mx = 0;
  EXPECT_EQ(VeskGetEnumDetails(t, &scope, &index, &mn, &mx), VeskErrIncomplete);
  EXPECT_EQ(scope, 5);
  EXPECT_EQ(index, 0x2345);
  EXPECT_EQ(mn, -3);
  EXPECT_EQ(mx, 9);
  EXPECT_EQ(VeskFreeTypeTree(t), VeskOk);
}

TEST(TypeTreeBuild, ReferencesAreCountedAndLinkedToTheirPredecessor) {
  Tree tr;
  tr.aggregate(kStruct, "s", 3);
  tr.node(kRef, "r1");
  VeskSetReferenceDetails(tr.t, 1, 2, 3);
  tr.node(kRef, "r2");
  VeskSetReferenceDetails(tr.t, 1, 2, 3);
  tr.array("a", 2);
  tr.node(kRef, "r3");
  EXPECT_EQ(VeskSetReferenceDetails(tr.t, 1, 2, 3), VeskOk);
  const typetree::Node* s = tr.t->root;
  const typetree::Node* r1 = s->firstChild;
  const typetree::Node* r2 = r1->nextSibling;
  const typetree::Node* a = r2->nextSibling;
  // The predecessor is the node whose link leads here: the parent for a first child or an array
  // element, otherwise the previous sibling. Replacing a node in place depends on it.
  EXPECT_EQ(r1->predecessor, s);
  EXPECT_EQ(r2->predecessor, r1);
  EXPECT_EQ(a->element->predecessor, a);
  // References are counted per node, not per array element, so r3 counts once although a has two
  // elements.
  EXPECT_EQ(tr.t->referenceCount, 3u);
  uint16_t size = 0;
  uint32_t refs = 0;
  EXPECT_EQ(VeskScanTypeTree(tr.t, &size, &refs), VeskOk);
  EXPECT_EQ(size, 12);
  // The scan reports whether there are any references, as 1, and not the count of 3. The size does
  // multiply: 3 + 3 + 2 x 3 = 12.
  EXPECT_EQ(refs, 1u);
}

TEST(TypeTreeBuild, ExtendedKindsAreRememberedOnTheTree) {
  Tree tr;
  tr.aggregate(kStruct, "s", 2);
  EXPECT_EQ(tr.t->hasUnsignedQuad | tr.t->hasDoubleFloat, 0u);
  tr.scalar(kUQuad, "q");
  EXPECT_EQ(tr.t->hasUnsignedQuad, 1u);
  EXPECT_EQ(tr.t->hasDoubleFloat, 0u);
  tr.node(kDouble, "d");
  // The flag is already set when the node is added, before its details arrive.
  EXPECT_EQ(tr.t->hasDoubleFloat, 1u);
}

TEST(TypeTreeHandles, StaleAndForeignHandlesAreRefused) {
  TypeTree* t = nullptr;
  ASSERT_EQ(VeskNewTypeTreeNode(kUChar, "x", 0, 0, 0, 0, 0, 0, &t), VeskErrIncomplete);
  EXPECT_EQ(VeskFreeTypeTree(t), VeskOk);  // any state
  EXPECT_EQ(VeskFreeTypeTree(t), VeskErrTreeHandle);
  EXPECT_EQ(VeskSetScalarDetails(t, 0, 0, 0, 0, 0), VeskErrTreeHandle);
  // The stale handle is not null, so it is taken as an existing tree and refused; no new tree is
  // created in its place.
  EXPECT_EQ(VeskNewTypeTreeNode(kUChar, "x", 0, 0, 0, 0, 0, 0, &t), VeskErrTreeHandle);
  EXPECT_EQ(VeskFreeTypeTree(nullptr), VeskErrTreeHandle);
  uint16_t size = 77;
  EXPECT_EQ(VeskScanTypeTree(nullptr, &size, nullptr), VeskErrTreeHandle);
  // A refused scan leaves the caller's output untouched.
  EXPECT_EQ(size, 77);
  TypeTree lookalike;  // right signature, never on the list
  EXPECT_EQ(VeskScanTypeTree(&lookalike, &size, nullptr), VeskErrTreeHandle);
  int notATree = 0;
  // The int is smaller than a tree, so a check that read tree fields from this pointer would read
  // past the object.
  EXPECT_EQ(VeskFreeTypeTree(reinterpret_cast<TypeTree*>(&notATree)), VeskErrTreeHandle);
}

TEST(TypeTreeHandles, ManyTreesBuiltInterleavedStayApart) {
  constexpr int kTrees = 20;
  Tree trees[kTrees];
  // Tree i gets i + 1 fields, so each tree completes in a different round.
  for (int i = 0; i < kTrees; ++i) trees[i].aggregate(kStruct, "s", static_cast<uint32_t>(i + 1));
  for (int field = 0; field < kTrees; ++field) {
    // Round number field adds one scalar to every tree still open. Tree i gets its last one when
    // field equals i, and trees before it are left alone because they are complete. Tree 19 ends
    // with 20 fields and 40 bytes.
    for (int i = field; i < kTrees; ++i) {
      EXPECT_EQ(trees[i].scalar(kULong, "f"), field == i ? VeskOk : VeskErrIncomplete);
    }
  }
  for (int i = 0; i < kTrees; ++i) EXPECT_EQ(trees[i].t->root->size, 2 * (i + 1));
  // Freeing from the middle of the list leaves the others valid.
  EXPECT_EQ(VeskFreeTypeTree(trees[7].t), VeskOk);
  // Cleared so that the fixture does not free the same handle again.
  trees[7].t = nullptr;
  for (int i = 0; i < kTrees; ++i) {
    if (i != 7) {
      EXPECT_EQ(VeskScanTypeTree(trees[i].t, nullptr, nullptr), VeskOk);
    }
  }
}

}  // namespace
}  // namespace vesk::test
