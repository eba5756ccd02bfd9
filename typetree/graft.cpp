// VeskGraftReference and the relinking it shares with the resolution of all
// references of a tree (types/resolve.cpp).
#include "typetree/typetree.h"

#include "base/guard.h"

namespace vesk::typetree {
namespace {

// Which link names `ref`: its predecessor is the parent array, the parent
// struct or union when `ref` is the first field, or the previous field.
enum class Link { Root, Element, FirstChild, Sibling, Broken };

Link linkOf(const TypeTree* tree, const Node* ref) {
  const Node* pred = ref->predecessor;
  if (pred == nullptr) return tree->root == ref ? Link::Root : Link::Broken;
  if (pred->kind == kArray && pred->element == ref) return Link::Element;
  if (isStructOrUnion(pred->kind) && pred->firstChild == ref) return Link::FirstChild;
  if (pred->nextSibling == ref) return Link::Sibling;
  return Link::Broken;
}

// The referring type names the display, comment and units strings of the
// field where it gives an index; where it gives none, the referent's stay.
void takeStrings(Node* g, const Node* ref) {
  if (ref->resNmIndex != 0) g->resNmScope = ref->resNmScope, g->resNmIndex = ref->resNmIndex;
  if (ref->resCmtIndex != 0) g->resCmtScope = ref->resCmtScope, g->resCmtIndex = ref->resCmtIndex;
  if (ref->resUntIndex != 0) g->resUntScope = ref->resUntScope, g->resUntIndex = ref->resUntIndex;
}

}  // namespace

ResultCode checkGraft(const TypeTree* tree, const Node* ref, const TypeTree* referent) {
  if (tree == referent) return VeskErrParameter;
  if (tree->referenceCount == 0 || linkOf(tree, ref) == Link::Broken) return VeskErrInternal;
  if (referent->root->size != ref->size) return VeskErrParameter;
  return VeskOk;
}

Node* graft(TypeTree* tree, Node* ref, TypeTree* referent, size_t* moved) {
  Node* g = referent->root;
  size_t count = 0;
  for (Node* n = g; n != nullptr; n = nextInSubtree(n, g)) {
    n->offset = static_cast<uint16_t>(n->offset + ref->offset);
    ++count;
  }
  *moved = count;

  Node* pred = ref->predecessor;
  Node* parent = ref->parent;
  switch (linkOf(tree, ref)) {
    case Link::Root: tree->root = g; break;
    case Link::Element: pred->element = g; break;
    case Link::FirstChild: pred->firstChild = g; break;
    default: pred->nextSibling = g; break;
  }
  if (parent != nullptr && isStructOrUnion(parent->kind) && parent->lastChild == ref) parent->lastChild = g;
  g->parent = parent;
  g->nextSibling = ref->nextSibling;
  ref->nextSibling = nullptr;
  if (g->kind == kReference) g->predecessor = pred;
  Node* after = g->nextSibling;
  if (after != nullptr && after->kind == kReference && after->predecessor == ref) after->predecessor = g;

  takeStrings(g, ref);
  g->name.swap(ref->name);  // the field name in the referring type, even an empty one
  tree->referenceCount = tree->referenceCount - 1 + referent->referenceCount;
  // A tree that now holds an extended kind may only be stored where such
  // kinds can be stored.
  tree->hasUnsignedQuad |= referent->hasUnsignedQuad;
  tree->hasDoubleFloat |= referent->hasDoubleFloat;
  if (tree->current == ref) tree->current = g;
  freeSubtree(ref);

  referent->root = nullptr;
  referent->current = nullptr;
  freeTree(referent);
  return g;
}

}  // namespace vesk::typetree

using namespace vesk::typetree;

extern "C" ResultCode VESKAPI VeskGraftReference(TypeTree* pTypeTree, TypeTree* pReferentTree) {
  VESK_GUARDED(
    VESK_TRY(validate(pTypeTree));
    VESK_TRY(validate(pReferentTree));
    Node* ref = pTypeTree->current;
    if (pTypeTree->state != Scanning || ref == nullptr || ref->kind != kReference) return VeskErrSequence;
    const uint32_t s = pReferentTree->state;
    if ((s != Idle && s != Scanning) || pReferentTree->root == nullptr) return VeskErrSequence;
    VESK_TRY(checkGraft(pTypeTree, ref, pReferentTree));
    size_t moved = 0;
    Node* g = graft(pTypeTree, ref, pReferentTree, &moved);
    // The scan goes on from the grafted root: the next read enters it.
    pTypeTree->current = g;
    placeCursor(g);
    return VeskOk;
  );
}
