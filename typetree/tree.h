// The in-memory type tree: one data type described node by node, with every
// field's byte offset and size fixed while the tree is built.
//
// This header is the model that the rest of the library works on. The type
// record codec builds and scans trees through the interface of typetree.h;
// grafting and value overrides walk and relink the nodes directly.
//
// Ownership: a TypeTree owns its root, and every node owns its child chain
// (the array's `element`, or a struct's or union's `firstChild` and the
// `nextSibling` links that follow it). `parent`, `lastChild`, `predecessor`
// and the tree's `current` are plain links, never owners. Nothing here ever
// recurses over the depth of a tree: walks use the parent links, and freeing
// splices child chains into one list.
//
// Code that relinks nodes (a graft) keeps every link true: the parent's
// `lastChild` when the replaced node was the last field, the `predecessor` of
// a reference that follows, `parent` throughout; and it calls placeCursor
// (walk.h) on a node it puts under the scan cursor.
#pragma once

#include <cstdint>
#include <string>

#include "api/veskap32.h"
#include "base/result.h"

namespace vesk::typetree {

// Node kinds; the codes are those of the type-name texts.
enum Kind : uint32_t {
  kUnknown = 0,
  kSignedChar = 1,
  kUnsignedChar = 2,
  kSignedShort = 3,
  kUnsignedShort = 4,
  kSignedLong = 5,
  kUnsignedLong = 6,
  kEnum = 7,
  kArray = 8,
  kStruct = 9,
  kUnion = 10,
  kBitfield = 11,
  kFloat = 12,
  kSignedQuad = 13,
  kReference = 14,
  kUnsignedQuad = 15,
  kDoubleFloat = 16,
};
constexpr uint32_t kMaxKind = 16;

// Construction and scan states; the codes are the ones the handle stores.
enum State : uint32_t {
  Idle = 0,
  Fresh = 1,
  AwaitingChild = 2,
  AwaitingDetails = 3,
  Scanning = 4,
  Positioned = 5,
};

constexpr uint32_t kSignature = 0x19EE;

// Only this many characters of a name count in displayed element names and in
// the segments of a find path (the type file stores no more).
constexpr size_t kNameChars = 64;

inline bool isScalar(uint32_t kind) {
  return (kind >= kSignedChar && kind <= kUnsignedLong) || kind == kSignedQuad || kind == kUnsignedQuad;
}
inline bool isStructOrUnion(uint32_t kind) { return kind == kStruct || kind == kUnion; }
inline bool isAggregate(uint32_t kind) { return kind == kArray || isStructOrUnion(kind); }

// Sizes and offsets are 16-bit quantities and wrap as such.
inline uint16_t times16(unsigned a, unsigned b) { return static_cast<uint16_t>(a * b); }

// Fields are grouped by width so that a node stays small: a tree of ten
// thousand nodes is scanned from cache.
struct Node {
  std::string name;             // the field name; may be empty
  Node* parent = nullptr;       // the enclosing aggregate; null for the root
  Node* nextSibling = nullptr;  // the next field of the same struct or union
  Node* element = nullptr;      // array: the one node that describes every element
  Node* firstChild = nullptr;   // struct, union: the fields in the order made
  Node* lastChild = nullptr;
  Node* predecessor = nullptr;  // reference: the node whose link points here; null for the root

  double doubleMinValid = 0;  // double float limits
  double doubleMaxValid = 0;
  uint32_t kind = kUnknown;
  uint32_t resNmIndex = 0;  // display name, comment and units strings (0: none)
  uint32_t resCmtIndex = 0;
  uint32_t resUntIndex = 0;
  int32_t minValid = 0;  // integer limits: scalar kinds, enum, bitfield
  int32_t maxValid = 0;
  int32_t invalidValue = 0;  // scalar kinds
  uint32_t bitfSigned = 0;
  float floatMinValid = 0;  // float limits
  float floatMaxValid = 0;

  uint16_t size = 0;    // 0 until the details are set; aggregates grow as children complete
  uint16_t offset = 0;  // from the start of the whole value, for element 0 of every array
  uint16_t scaleA = 0;  // scalar kinds, bitfield
  uint16_t scaleB = 0;
  uint16_t scaleC = 0;
  uint16_t enumIndex = 0;
  uint16_t typeIndex = 0;  // reference; its declared size is the node's size
  uint16_t numElements = 0;
  uint16_t elementCounter = 0;  // array: element being visited by a scan, from 1
  uint16_t numFields = 0;
  uint16_t fieldsAdded = 0;

  uint8_t resNmScope = 0;
  uint8_t resCmtScope = 0;
  uint8_t resUntScope = 0;
  uint8_t enumScope = 0;
  uint8_t typeScope = 0;
  uint8_t bitfSize = 0;  // bit offsets count from the most significant bit of the byte
  uint8_t bitfOffset = 0;
  uint8_t bitPosition = 0;  // struct: bit after the last bitfield in the open byte
  uint8_t invalidValuePresent = 0;
  bool visitModePending = false;  // array read by a scan, element visits not chosen yet
};

// The owned child chain of a node: the element of an array, the first field
// of a struct or union, null for every other kind.
inline Node* childOf(const Node* node) {
  if (node->kind == kArray) return node->element;
  if (isStructOrUnion(node->kind)) return node->firstChild;
  return nullptr;
}

// How many times a scan can visit an array's element. An array declared with
// 0 elements still has its element node; it is walked like an array of one
// element so that the element is seen (and written) once.
inline uint16_t visitCount(const Node* array) { return array->numElements == 0 ? 1 : array->numElements; }

// The node after `node` in pre-order within the subtree of `top`, or null when
// the subtree is done. Array elements are visited once.
Node* nextInSubtree(const Node* node, const Node* top);

// Frees `node` and everything below it; its siblings are not touched, and the
// caller unlinks it first.
void freeSubtree(Node* node);

}  // namespace vesk::typetree

// The handle of one tree. Fields start at zero, `state` at Fresh.
struct TypeTree {
  uint32_t signature = vesk::typetree::kSignature;
  TypeTree* next = nullptr;  // the list of live trees
  TypeTree* prev = nullptr;
  vesk::typetree::Node* root = nullptr;
  vesk::typetree::Node* current = nullptr;
  uint16_t scanOffset = 0;
  uint32_t referenceCount = 0;
  uint32_t hasUnsignedQuad = 0;
  uint32_t hasDoubleFloat = 0;
  uint32_t state = vesk::typetree::Fresh;

  TypeTree() = default;
  TypeTree(const TypeTree&) = delete;
  TypeTree& operator=(const TypeTree&) = delete;
  ~TypeTree();  // frees the nodes, without recursion; does not unlink: use freeTree
};

namespace vesk::typetree {

// VeskOk when `tree` is on the list of live trees with the right signature,
// moving it to the head of the list; VeskErrTreeHandle otherwise. The pointer
// is never dereferenced before it is found on the list.
ResultCode validate(TypeTree* tree);

// A new handle linked at the head of the list. Throws std::bad_alloc.
TypeTree* newTree();

// Unlinks a live tree and frees it with all its nodes.
void freeTree(TypeTree* tree);

// Construction is over: the root completed (scan states included).
inline bool isComplete(const TypeTree* tree) {
  return tree->state == Idle || tree->state == Scanning || tree->state == Positioned;
}

}  // namespace vesk::typetree
