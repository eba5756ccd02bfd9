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
  const tree::Node* a = tr.t->root->firstChild;
  std::string order;
  for (const tree::Node* n = a; n != nullptr; n = tree::nextInSubtree(n, a)) order += n->name + " ";
  EXPECT_EQ(order, "a x v e ");
  order.clear();
  const tree::Node* r = tr.t->root;
  for (const tree::Node* n = r; n != nullptr; n = tree::nextInSubtree(n, r)) order += n->name + " ";
  EXPECT_EQ(order, "r a x v e b ");
  const tree::Node* b = a->nextSibling;
  EXPECT_EQ(tree::nextInSubtree(b, b), nullptr);
}

TEST(TypeTreeModel, FreeSubtreeLeavesTheRestOfTheTree) {
  Tree tr;
  build(tr);
  // Unlink a and free it alone; r keeps b (the sanitizer builds check the rest).
  tree::Node* r = tr.t->root;
  tree::Node* a = r->firstChild;
  r->firstChild = a->nextSibling;
  tree::freeSubtree(a);
  EXPECT_EQ(r->firstChild->name, "b");
  EXPECT_EQ(r->firstChild->nextSibling, nullptr);
}

TEST(TypeTreeModel, CompletenessOfTheStates) {
  Tree tr;
  tr.aggregate(kStruct, "r", 1);
  EXPECT_FALSE(tree::isComplete(tr.t));
  tr.scalar(kUChar, "x");
  EXPECT_TRUE(tree::isComplete(tr.t));
  EXPECT_EQ(tree::validate(tr.t), VeskOk);
  EXPECT_EQ(tree::validate(nullptr), VeskErrTreeHandle);
}

}  // namespace
}  // namespace vesk::test
