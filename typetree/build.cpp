// Placing new nodes and completing finished ones. Sizes and offsets are
// computed here, while the tree grows, so reading them later costs nothing.
#include "typetree/build.h"

namespace vesk::typetree {

ResultCode checkNewKind(uint32_t kind, const Node* parent) {
  // Kind 0 and kinds past 16 have no details call; such a node could never
  // complete, so it is refused before it is made.
  if (kind == kUnknown || kind > kMaxKind) return VeskErrParameter;
  if (kind == kArray && parent == nullptr) return VeskErrParameter;
  if (kind == kBitfield && (parent == nullptr || parent->kind != kStruct)) return VeskErrParameter;
  return VeskOk;
}

ResultCode linkNewNode(TypeTree* tree, Node* node, Node* parent) {
  if (parent != nullptr && !isAggregate(parent->kind)) return VeskErrTreeHandle;
  node->parent = parent;
  if (parent != nullptr) {
    // A struct's field follows the fields completed before it; a union's
    // fields and an array's element all start where their parent starts.
    node->offset = parent->offset;
    if (parent->kind == kStruct) node->offset = static_cast<uint16_t>(node->offset + parent->size);
  }
  if (node->kind == kReference) node->predecessor = parent;
  if (parent == nullptr) {
    tree->root = node;
  } else if (parent->kind == kArray) {
    parent->element = node;
  } else {
    if (parent->lastChild == nullptr) {
      parent->firstChild = node;
    } else {
      parent->lastChild->nextSibling = node;
      if (node->kind == kReference) node->predecessor = parent->lastChild;
    }
    parent->lastChild = node;
    ++parent->fieldsAdded;
  }
  if (node->kind == kReference) ++tree->referenceCount;
  if (node->kind == kUnsignedQuad) tree->hasUnsignedQuad = 1;
  if (node->kind == kDoubleFloat) tree->hasDoubleFloat = 1;
  return VeskOk;
}

ResultCode completeNode(TypeTree* tree) {
  Node* node = tree->current;
  if (node == nullptr) return VeskErrInternal;
  Node* parent = node->parent;
  // Each aggregate completes once, so the climbs of a whole build add up to
  // the number of nodes.
  for (; parent != nullptr; node = parent, parent = parent->parent) {
    if (parent->kind == kStruct) {
      const unsigned end = node->kind == kBitfield ? node->bitfOffset + node->bitfSize : 8u;
      parent->bitPosition = static_cast<uint8_t>(end < 8 ? end : 0);
      parent->size = static_cast<uint16_t>(parent->size + node->size);
      if (parent->fieldsAdded < parent->numFields) break;
    } else if (parent->kind == kUnion) {
      if (node->size > parent->size) parent->size = node->size;
      if (parent->fieldsAdded < parent->numFields) break;
    } else if (parent->kind == kArray) {
      parent->size = times16(parent->numElements, node->size);
    }
  }
  if (parent != nullptr) {
    tree->current = parent;
    tree->state = AwaitingChild;
    return VeskErrIncomplete;
  }
  tree->current = nullptr;
  tree->state = Idle;
  return VeskOk;
}

}  // namespace vesk::typetree
