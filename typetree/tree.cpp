// The list of live type trees and the node-level helpers of the model.
#include "typetree/tree.h"

namespace vesk::tree {
namespace {

// Process-wide and unsynchronised, like the other handle lists: the most
// recently validated tree first.
TypeTree* liveTrees = nullptr;

}  // namespace

ResultCode validate(TypeTree* tree) {
  TypeTree* before = nullptr;
  for (TypeTree* t = liveTrees; t != nullptr; before = t, t = t->next) {
    if (t != tree) continue;
    if (t->signature != kSignature) return VeskErrTreeHandle;
    if (before != nullptr) {
      before->next = t->next;
      t->next = liveTrees;
      liveTrees = t;
    }
    return VeskOk;
  }
  return VeskErrTreeHandle;
}

TypeTree* newTree() {
  TypeTree* tree = new TypeTree;
  tree->next = liveTrees;
  liveTrees = tree;
  return tree;
}

void freeTree(TypeTree* tree) {
  for (TypeTree** link = &liveTrees; *link != nullptr; link = &(*link)->next) {
    if (*link == tree) {
      *link = tree->next;
      break;
    }
  }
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

}  // namespace vesk::tree

TypeTree::~TypeTree() { vesk::tree::freeSubtree(root); }
