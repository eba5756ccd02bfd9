// The helpers of the internal model that grafting and value overrides use.
#include <gtest/gtest.h>

#include <string>

#include "tests/typetree/tree_util.h"
#include "typetree/tree.h"

namespace vesk::test {
namespace {

// struct r { struct a { unsigned char x; unsigned char v[2]; } a; unsigned char b; }
void build(Tree& tr) {
  tr.aggregate(kStruct, "r", 2);
  tr.aggregate(kStruct, "a", 2);
  tr.scalar(kUChar, "x");
  tr.array("v", 2);
  tr.scalar(kUChar, "e");
  ASSERT_EQ(tr.scalar(kUChar, "b"), VeskOk);
}

TEST(TypeTreeModel, NextInSubtreeStaysInsideItsSubtree) {
  Tree tr;
  build(tr);
  const typetree::Node* a = tr.t->root->firstChild;
  std::string order;
  for (const typetree::Node* n = a; n != nullptr; n = typetree::nextInSubtree(n, a)) order += n->name + " ";
  EXPECT_EQ(order, "a x v e ");
  order.clear();
  const typetree::Node* r = tr.t->root;
  for (const typetree::Node* n = r; n != nullptr; n = typetree::nextInSubtree(n, r)) order += n->name + " ";
  EXPECT_EQ(order, "r a x v e b ");
  const typetree::Node* b = a->nextSibling;
  EXPECT_EQ(typetree::nextInSubtree(b, b), nullptr);
}

TEST(TypeTreeModel, FreeSubtreeLeavesTheRestOfTheTree) {
  Tree tr;
  build(tr);
  // Unlink a and free it alone; r keeps b (the sanitizer builds check the rest).
  typetree::Node* r = tr.t->root;
  typetree::Node* a = r->firstChild;
  r->firstChild = a->nextSibling;
  typetree::freeSubtree(a);
  EXPECT_EQ(r->firstChild->name, "b");
  EXPECT_EQ(r->firstChild->nextSibling, nullptr);
}

TEST(TypeTreeModel, CompletenessOfTheStates) {
  Tree tr;
  tr.aggregate(kStruct, "r", 1);
  EXPECT_FALSE(typetree::isComplete(tr.t));
  tr.scalar(kUChar, "x");
  EXPECT_TRUE(typetree::isComplete(tr.t));
  EXPECT_EQ(typetree::validate(tr.t), VeskOk);
  EXPECT_EQ(typetree::validate(nullptr), VeskErrTreeHandle);
}

}  // namespace
}  // namespace vesk::test
