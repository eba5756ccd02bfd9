// The list of live type trees and the node-level helpers of the model.
#include "typetree/tree.h"

#include <memory>
#include <unordered_set>

#include "base/release_observer.h"

namespace vesk::typetree {
namespace {

// Process-wide and unsynchronised, like the other handle lists: the most
// recently validated tree first. A set beside the list answers whether a
// pointer names a live tree without walking the list, so a caller holding
// many trees pays nothing for the ones it is not using.
TypeTree* liveTrees = nullptr;

std::unordered_set<const TypeTree*>& liveSet() {
  static std::unordered_set<const TypeTree*> set;
  return set;
}

void unlink(TypeTree* t) {
  if (t->prev != nullptr) t->prev->next = t->next;
  if (t->next != nullptr) t->next->prev = t->prev;
  if (liveTrees == t) liveTrees = t->next;
  t->next = t->prev = nullptr;
}

void pushFront(TypeTree* t) {
  t->prev = nullptr;
  t->next = liveTrees;
  if (liveTrees != nullptr) liveTrees->prev = t;
  liveTrees = t;
}

}  // namespace

ResultCode validate(TypeTree* tree) {
  if (tree == nullptr || liveSet().count(tree) == 0) return VeskErrTreeHandle;
  if (tree->signature != kSignature) return VeskErrTreeHandle;
  if (liveTrees != tree) {
    unlink(tree);
    pushFront(tree);
  }
  return VeskOk;
}

TypeTree* newTree() {
  auto tree = std::make_unique<TypeTree>();
  liveSet().insert(tree.get());
  pushFront(tree.get());
  return tree.release();
}

void freeTree(TypeTree* tree) {
  noteReleased(tree);
  if (liveSet().erase(tree) != 0) unlink(tree);
  tree->signature = 0;
  delete tree;
}

Node* nextInSubtree(const Node* node, const Node* top) {
  if (Node* child = childOf(node)) return child;
  for (const Node* n = node; n != top && n != nullptr; n = n->parent) {
    if (n->nextSibling != nullptr) return n->nextSibling;
  }
  return nullptr;
}

void freeSubtree(Node* node) {
  // Each node's child chain is spliced in front of the nodes still to free,
  // so the whole subtree becomes one list: no stack, every link walked once.
  if (node == nullptr) return;
  node->nextSibling = nullptr;
  while (node != nullptr) {
    Node* rest = node->nextSibling;
    if (Node* child = childOf(node)) {
      Node* last = child;
      while (last->nextSibling != nullptr) last = last->nextSibling;
      last->nextSibling = rest;
      rest = child;
    }
    delete node;
    node = rest;
  }
}

}  // namespace vesk::typetree

TypeTree::~TypeTree() { vesk::typetree::freeSubtree(root); }
