// The type record codec (layout in codec.h). The encoder scans the tree and
// writes one entry per node; the decoder reads the entries back and builds
// the tree node by node, presenting the extended kinds in their substitute
// shapes to handles that did not declare they understand them. Both work
// through the tree interface (typetree/typetree.h).
#include "types/codec.h"

#include <string_view>

#include "engine/record_bytes.h"
#include "types/limit_block.h"
#include "types/type_part.h"
#include "typetree/typetree.h"

namespace vesk::types {
namespace {

using namespace vesk::typetree;

// ---- encoder ----

ResultCode writeIntDetails(FileInfo& info, const Node* node, RecordWriter& w) {
  IntShape shape;
  shape.kind = node->kind;
  IntLimits l;
  l.minValid = node->minValid;
  l.maxValid = node->maxValid;
  if (node->kind == kEnum) {
    w.u8(node->enumScope);
    w.u16(node->enumIndex);
  } else {
    l.scaleA = node->scaleA;
    l.scaleB = node->scaleB;
    l.scaleC = node->scaleC;
    shape.scaled = true;
    if (node->kind == kBitfield) {
      shape.bitfSize = node->bitfSize;
      shape.bitfSigned = node->bitfSigned != 0;
      w.u8((node->bitfSigned != 0 ? 0x80u : 0u) | ((node->bitfOffset & 7u) << 4) | (node->bitfSize & 0x0Fu));
    } else {
      l.invalidValuePresent = node->invalidValuePresent != 0 ? 1 : 0;
      if (l.invalidValuePresent != 0) l.invalidValue = node->invalidValue;
      shape.invalidField = hasObsoleteByte(info);
    }
  }
  writeIntBlock(w, shape, l);
  return VeskOk;
}

// Writes the details of the node just read. *elementNext is set for an
// array, whose element entry follows without a name.
ResultCode writeDetails(FileInfo& info, TypeTree* t, Node* node, RecordWriter& w, bool* elementNext) {
  switch (node->kind) {
    case kStruct: case kUnion:
      w.u16(node->numFields);
      return VeskOk;
    case kArray:
      // A single visit: the element is described once, whatever the count.
      chooseElementVisits(t, node, false);
      w.u16(node->numElements);
      *elementNext = true;
      return VeskOk;
    case kReference:
      // The entry keeps one byte of the size: a larger reference would read
      // back with different sizes and offsets, so it is refused.
      if (node->size > 0xFF) return VeskErrParameter;
      w.u8(node->typeScope);
      w.u16(node->typeIndex);
      w.u8(node->size);
      return VeskOk;
    case kFloat:
      writeFloatBlock(w, node->floatMinValid, node->floatMaxValid);
      return VeskOk;
    case kDoubleFloat:
      writeDoubleBlock(w, node->doubleMinValid, node->doubleMaxValid);
      return VeskOk;
    default:
      if (node->kind == kEnum || node->kind == kBitfield || isScalar(node->kind)) return writeIntDetails(info, node, w);
      return VeskOk;  // no details for any other kind
  }
}

// ---- decoder ----

struct Entry {
  std::string name;
  uint8_t scopes[3] = {};
  uint32_t indexes[3] = {};
  uint8_t kind = 0;
};

// The construction calls answer VeskErrIncomplete until the last node
// completes the tree.
bool building(ResultCode rc) { return rc == VeskErrIncomplete; }

// A stored name ends at its first zero byte, as a name handed to the
// construction calls does.
ResultCode newNode(uint32_t kind, const std::string& name, const uint8_t* scopes, const uint32_t* indexes,
                   TypeTree* t) {
  const NodeStrings strings{scopes[0], indexes[0], scopes[1], indexes[1], scopes[2], indexes[2]};
  return addNode(t, kind, name.c_str(), strings);
}

// The 8-byte stand-in for a double float: an array of 8 unsigned short int,
// named as the double where it is a field, or wrapped in a struct holding
// the array "data" where an array cannot stand (the root, an array's element).
ResultCode makeDoubleSubstitute(const Entry& e, bool asField, TypeTree* t) {
  static const uint8_t kNoScopes[3] = {};
  static const uint32_t kNoIndexes[3] = {};
  ResultCode rc = VeskErrIncomplete;
  if (asField) {
    rc = newNode(kArray, e.name, e.scopes, e.indexes, t);
  } else {
    rc = newNode(kStruct, e.name, e.scopes, e.indexes, t);
    if (building(rc)) rc = setStructUnionDetails(t, 1);
    if (building(rc)) rc = newNode(kArray, "data", kNoScopes, kNoIndexes, t);
  }
  if (building(rc)) rc = setArrayDetails(t, 8);
  if (building(rc)) rc = newNode(kUnsignedShort, "", kNoScopes, kNoIndexes, t);
  if (building(rc)) rc = setScalarDetails(t, 0, 255, 1, 0, 0);
  return rc;
}

ResultCode decodeInt(FileInfo& info, RecordCursor& c, const Entry& e, uint32_t kind, TypeTree* t) {
  IntShape shape;
  shape.kind = kind;
  uint8_t enumScope = 0, packed = 0;
  uint16_t enumIndex = 0;
  if (kind == kEnum) {
    enumScope = c.u8();
    enumIndex = c.u16();
  }
  if (kind == kBitfield) {
    packed = c.u8();
    shape.bitfSize = packed & 0x0F;
    shape.bitfSigned = (packed & 0x80) != 0;
  }
  shape.scaled = kind != kEnum;
  shape.invalidField = isScalar(kind) && hasObsoleteByte(info);
  IntLimits l;
  if (!readIntBlock(c, shape, &l)) return VeskErrInternal;

  TypePart& p = part(info);
  const bool substitute = kind == kUnsignedQuad && !p.awareUnsignedQuad;
  ResultCode rc = newNode(substitute ? kSignedQuad : kind, e.name, e.scopes, e.indexes, t);
  if (!building(rc)) return rc;
  if (kind == kEnum) return setEnumDetails(t, enumScope, enumIndex, l.minValid, l.maxValid);
  if (kind == kBitfield) {
    return setBitfieldDetails(t, shape.bitfSize, (packed >> 4) & 7u, shape.bitfSigned ? 1 : 0, l.minValid, l.maxValid,
                              l.scaleA, l.scaleB, l.scaleC);
  }
  // A signed quad int standing in for an unsigned one shows nothing of the
  // stored limits: they would not mean the same numbers.
  if (substitute) return setScalarDetails(t, INT32_MIN, INT32_MAX, 1, 0, 0);
  if (l.invalidValuePresent != 0) {
    rc = setScalarInvalidValue(t, l.invalidValue);
    if (rc != VeskOk) return rc;
  }
  return setScalarDetails(t, l.minValid, l.maxValid, l.scaleA, l.scaleB, l.scaleC);
}

// Reads the details of one entry and makes its node (or its substitute).
ResultCode decodeNode(FileInfo& info, RecordCursor& c, const Entry& e, const Node* parent, TypeTree* t) {
  switch (e.kind) {
    case kStruct: case kUnion: case kArray: {
      const uint16_t n = c.u16();
      if (!c.ok()) return VeskErrInternal;
      ResultCode rc = newNode(e.kind, e.name, e.scopes, e.indexes, t);
      if (!building(rc)) return rc;
      return e.kind == kArray ? setArrayDetails(t, n) : setStructUnionDetails(t, n);
    }
    case kReference: {
      const uint8_t scope = c.u8();
      const uint16_t index = c.u16();
      const uint8_t size = c.u8();
      if (!c.ok()) return VeskErrInternal;
      ResultCode rc = newNode(kReference, e.name, e.scopes, e.indexes, t);
      return building(rc) ? setReferenceDetails(t, scope, index, size) : rc;
    }
    case kFloat: {
      float lo = 0, hi = 0;
      if (!readFloatBlock(c, &lo, &hi)) return VeskErrInternal;
      ResultCode rc = newNode(kFloat, e.name, e.scopes, e.indexes, t);
      return building(rc) ? setFloatDetails(t, lo, hi) : rc;
    }
    case kDoubleFloat: {
      double lo = 0, hi = 0;
      if (!readDoubleBlock(c, &lo, &hi)) return VeskErrInternal;
      if (!part(info).awareDoubleFloat) {
        return makeDoubleSubstitute(e, parent != nullptr && isStructOrUnion(parent->kind), t);
      }
      ResultCode rc = newNode(kDoubleFloat, e.name, e.scopes, e.indexes, t);
      return building(rc) ? setDoubleFloatDetails(t, lo, hi) : rc;
    }
    default:
      if (e.kind == kEnum || e.kind == kBitfield || isScalar(e.kind)) return decodeInt(info, c, e, e.kind, t);
      return VeskErrInternal;  // a kind outside 1 to 16
  }
}

ResultCode decodeEntries(FileInfo& info, const std::string& prefix, RecordCursor& c, TypeTree* t) {
  // Every entry takes at least 13 bytes of the record, so a body of at most
  // 65535 bytes ends the loop after a bounded number of nodes, whatever the
  // counts inside it claim.
  for (bool first = true;; first = false) {
    const Node* parent = t->state == AwaitingChild ? t->current : nullptr;
    Entry e;
    if (parent == nullptr || parent->kind != kArray) {
      e.name = c.shortString();
      if (first) e.name.insert(0, prefix);
    }
    for (int i = 0; i < 3; ++i) {
      e.scopes[i] = c.u8();
      e.indexes[i] = c.u24();
    }
    e.kind = c.u8();
    if (!c.ok()) return VeskErrInternal;
    const ResultCode rc = decodeNode(info, c, e, parent, t);
    if (rc == VeskOk) return VeskOk;
    if (!building(rc)) return rc;
  }
}

}  // namespace

ResultCode encodeType(FileInfo& info, uint16_t index, TypeTree* tree, EncodedType* out) {
  VESK_TRY(startScan(tree));
  out->bytes.clear();
  out->storedName.clear();
  RecordWriter w(&out->bytes);
  w.u16(index);
  w.u16(0);  // body length, sealed by the caller
  if (hasObsoleteByte(info)) w.u8(0);
  bool first = true, elementNext = false;
  for (;;) {
    Node* node = nullptr;
    const ResultCode rc = readNext(tree, &node);
    if (rc == VeskErrNoMoreNodes) break;
    VESK_TRY(rc);
    NameBuffer buffer;
    const std::string_view name = displayedName(node, buffer);
    // A name longer than a record holds is refused; an element's displayed
    // name (the array's name and "[n]") is not stored, so it cannot be.
    if (name.size() > kMaxStoredName && !elementNext) return VeskErrTruncated;
    if (first) {
      w.u16(node->size);
      out->storedName = name.size() > 4 ? std::string(name.substr(4)) : std::string();
      w.shortString(out->storedName);
    } else if (!elementNext) {
      w.shortString(name);
    }
    first = false;
    elementNext = false;
    const uint8_t scopes[3] = {node->resNmScope, node->resCmtScope, node->resUntScope};
    const uint32_t indexes[3] = {node->resNmIndex, node->resCmtIndex, node->resUntIndex};
    for (int i = 0; i < 3; ++i) {
      w.u8(scopes[i]);
      w.u24(indexes[i]);
    }
    w.u8(node->kind);
    VESK_TRY(writeDetails(info, tree, node, w, &elementNext));
  }
  return VeskOk;
}

ResultCode decodeType(FileInfo& info, const std::string& prefix, const std::vector<uint8_t>& body, TypeTree** out,
                      size_t* end) {
  RecordCursor c(body.data(), body.size());
  if (!c.skip(storedNameAt(info))) return VeskErrInternal;  // obsolete byte and type size; the size is not used
  TreeHandle tree(newTree());
  VESK_TRY(decodeEntries(info, prefix, c, tree.get()));
  *out = tree.release();
  *end = c.pos();
  return VeskOk;
}

}  // namespace vesk::types
