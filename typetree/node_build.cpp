// Building a tree node by node: making a node and the details calls, one per
// node, for the kind of the node that awaits its details. A leaf's details
// complete it; an aggregate's details open it for its children.
#include <memory>

#include "typetree/typetree.h"

namespace vesk::typetree {
namespace {

// The node awaiting the details of a kind this call serves, or null.
template <class Accepts>
Node* awaiting(TypeTree* tree, Accepts accepts) {
  // The kind test runs last because it reads `current`, which must first be known non-null. A null
  // result tells each details call to answer VeskErrSequence before it changes anything.
  if (tree->state != AwaitingDetails || tree->current == nullptr || !accepts(tree->current->kind)) return nullptr;
  return tree->current;
}

bool isKind(uint32_t kind, uint32_t wanted) { return kind == wanted; }

// Callers pass only kinds that isScalar accepts, so the fallthrough of 1 covers the char and short
// kinds; a long takes 2 bytes here and a quad 4.
uint16_t scalarSize(uint32_t kind) {
  if (kind == kSignedLong || kind == kUnsignedLong) return 2;
  if (kind == kSignedQuad || kind == kUnsignedQuad) return 4;
  return 1;
}

// The limits are stored as given, while each scale keeps only its low 16 bits: -1 is stored as
// 65535.
void setLimits(Node* node, int32_t minValid, int32_t maxValid, int32_t scaleA, int32_t scaleB, int32_t scaleC) {
  node->minValid = minValid;
  node->maxValid = maxValid;
  node->scaleA = static_cast<uint16_t>(scaleA);
  node->scaleB = static_cast<uint16_t>(scaleB);
  node->scaleC = static_cast<uint16_t>(scaleC);
}

}  // namespace

// A Fresh tree gets its root, with no parent; otherwise the new node goes under `current`, the
// aggregate opened by its details call. Success is reported as VeskErrIncomplete, since the node
// still needs its details.
ResultCode addNode(TypeTree* tree, uint32_t kind, std::string_view name, const NodeStrings& strings) {
  if (tree->state != Fresh && tree->state != AwaitingChild) return VeskErrSequence;
  Node* parent = tree->state == Fresh ? nullptr : tree->current;
  auto node = std::make_unique<Node>();
  node->name = name;
  VESK_TRY(checkNewKind(kind, parent));
  node->kind = kind;
  node->resNmScope = static_cast<uint8_t>(strings.nmScope);
  node->resNmIndex = strings.nmIndex;
  node->resCmtScope = static_cast<uint8_t>(strings.cmtScope);
  node->resCmtIndex = strings.cmtIndex;
  node->resUntScope = static_cast<uint8_t>(strings.untScope);
  node->resUntIndex = strings.untIndex;
  // The unique_ptr owns the node until linking succeeds, so an early return frees it and leaves
  // `current` and `state` as they were. Only then does release() leave ownership to the tree.
  VESK_TRY(linkNewNode(tree, node.get(), parent));
  tree->current = node.release();
  tree->state = AwaitingDetails;
  return VeskErrIncomplete;
}

ResultCode setScalarDetails(TypeTree* tree, int32_t minValid, int32_t maxValid, int32_t scaleA, int32_t scaleB,
                            int32_t scaleC) {
  Node* node = awaiting(tree, isScalar);
  if (node == nullptr) return VeskErrSequence;
  setLimits(node, minValid, maxValid, scaleA, scaleB, scaleC);
  // The size has to be in place before completeNode, because the enclosing aggregate grows as its
  // children complete.
  node->size = scalarSize(node->kind);
  return completeNode(tree);
}

// Has to come before setScalarDetails, which completes the node. The flag records that a value was
// given, so an invalid value of 0 differs from none; a repeated call replaces the value.
ResultCode setScalarInvalidValue(TypeTree* tree, int32_t invalidValue) {
  Node* node = awaiting(tree, isScalar);
  if (node == nullptr) return VeskErrSequence;
  node->invalidValue = invalidValue;
  node->invalidValuePresent = 1;
  return VeskOk;  // the node still awaits its scalar details
}

ResultCode setFloatDetails(TypeTree* tree, float minValid, float maxValid) {
  Node* node = awaiting(tree, [](uint32_t k) { return isKind(k, kFloat); });
  if (node == nullptr) return VeskErrSequence;
  node->floatMinValid = minValid;
  node->floatMaxValid = maxValid;
  node->size = 4;
  return completeNode(tree);
}

ResultCode setDoubleFloatDetails(TypeTree* tree, double minValid, double maxValid) {
  Node* node = awaiting(tree, [](uint32_t k) { return isKind(k, kDoubleFloat); });
  if (node == nullptr) return VeskErrSequence;
  node->doubleMinValid = minValid;
  node->doubleMaxValid = maxValid;
  node->size = 8;
  return completeNode(tree);
}

ResultCode setBitfieldDetails(TypeTree* tree, uint32_t bitfSize, uint32_t bitfOffset, uint32_t bitfSigned,
                              int32_t minValid, int32_t maxValid, int32_t scaleA, int32_t scaleB, int32_t scaleC) {
  Node* node = awaiting(tree, [](uint32_t k) { return isKind(k, kBitfield); });
  if (node == nullptr) return VeskErrSequence;
  const uint8_t size = static_cast<uint8_t>(bitfSize);
  const uint8_t offset = static_cast<uint8_t>(bitfOffset);
  // The field must fit in one byte: 5 bits at offset 3 end at bit 8 and pass, 5 bits at offset 4
  // would end at 9 and are refused.
  if (size + offset > 8) return VeskErrParameter;
  Node* parent = node->parent;
  // Byte sharing is tracked in the struct's `bitPosition`, so the parent must be a struct. Both
  // refusals come before the first write to the node.
  if (parent == nullptr || parent->kind != kStruct) return VeskErrInternal;
  node->bitfSize = size;
  node->bitfOffset = offset;
  node->bitfSigned = bitfSigned;
  setLimits(node, minValid, maxValid, scaleA, scaleB, scaleC);
  // Consecutive bitfields share a byte while each starts at or after the
  // bit where the one before it ended; otherwise this one opens a byte.
  if (parent->bitPosition != 0 && parent->bitPosition <= offset) {
    // The open byte lies just before this node's offset, so the node steps back onto it and adds
    // no size. With `bitPosition` 3, a bitfield at offset 3 shares the byte, while one at offset 2
    // opens another.
    node->offset = static_cast<uint16_t>(node->offset - 1);
    node->size = 0;
  } else {
    node->size = 1;
  }
  return completeNode(tree);
}

ResultCode setEnumDetails(TypeTree* tree, uint32_t enumScope, uint32_t enumIndex, int32_t minValid, int32_t maxValid) {
  Node* node = awaiting(tree, [](uint32_t k) { return isKind(k, kEnum); });
  if (node == nullptr) return VeskErrSequence;
  node->enumScope = static_cast<uint8_t>(enumScope);
  node->enumIndex = static_cast<uint16_t>(enumIndex);
  node->minValid = minValid;
  node->maxValid = maxValid;
  node->size = 1;
  return completeNode(tree);
}

// A count of 0 is accepted and the array still waits for its element node, which visitCount lets a
// scan see once.
ResultCode setArrayDetails(TypeTree* tree, uint32_t numElements) {
  Node* node = awaiting(tree, [](uint32_t k) { return isKind(k, kArray); });
  if (node == nullptr) return VeskErrSequence;
  node->numElements = static_cast<uint16_t>(numElements);
  node->element = nullptr;
  tree->state = AwaitingChild;  // `current` stays on the array
  return VeskErrIncomplete;
}

ResultCode setStructUnionDetails(TypeTree* tree, uint32_t numFields) {
  Node* node = awaiting(tree, [](uint32_t k) { return isStructOrUnion(k); });
  if (node == nullptr) return VeskErrSequence;
  node->numFields = static_cast<uint16_t>(numFields);
  node->fieldsAdded = 0;
  node->firstChild = node->lastChild = nullptr;
  // Zero means no byte is open, so the first bitfield of the struct takes a byte of its own.
  node->bitPosition = 0;
  tree->state = AwaitingChild;  // `current` stays on the aggregate
  return VeskErrIncomplete;
}

// The size is taken from the caller because the referent's nodes are not in this tree. checkGraft
// later accepts only a referent whose root has exactly this size.
ResultCode setReferenceDetails(TypeTree* tree, uint32_t typeScope, uint32_t typeIndex, uint32_t typeSize) {
  Node* node = awaiting(tree, [](uint32_t k) { return isKind(k, kReference); });
  if (node == nullptr) return VeskErrSequence;
  node->typeScope = static_cast<uint8_t>(typeScope);
  node->typeIndex = static_cast<uint16_t>(typeIndex);
  node->size = static_cast<uint16_t>(typeSize);
  return completeNode(tree);
}

// A tree already being scanned may be restarted, but one under construction is refused. With
// `current` null, nothing can be grafted until a node has been read.
ResultCode startScan(TypeTree* tree) {
  if (!isComplete(tree)) return VeskErrSequence;
  tree->current = nullptr;
  tree->scanOffset = 0;
  tree->state = Scanning;
  return VeskOk;
}

}  // namespace vesk::typetree
