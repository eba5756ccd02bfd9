// The type record codec (layout in codec.h). The encoder scans the tree with
// the public scan calls and writes one entry per node; the decoder reads the
// entries back and builds the tree with the construction calls, presenting
// the extended kinds in their substitute shapes to handles that did not
// declare they understand them.
#include "types/codec.h"


#include "types/limit_block.h"
#include "engine/record_bytes.h"
#include "types/type_part.h"
#include "typetree/tree.h"

namespace vesk::types {
namespace {

using namespace vesk::typetree;

// ---- encoder ----

struct ScannedNode {
  uint32_t kind = 0;
  uint16_t size = 0;
  char name[kMaxStoredName + 1] = {};
  uint8_t scopes[3] = {};
  uint32_t indexes[3] = {};
};

// The details calls answer VeskErrIncomplete while a scan is under way.
ResultCode scanned(ResultCode rc) { return rc == VeskErrIncomplete ? VeskOk : (rc == VeskOk ? VeskErrInternal : rc); }

ResultCode writeIntDetails(FileInfo& info, TypeTree* t, uint32_t kind, RecordWriter& w) {
  IntShape shape;
  shape.kind = kind;
  IntLimits l;
  if (kind == kEnum) {
    uint8_t scope = 0;
    uint16_t index = 0;
    VESK_TRY(scanned(VeskGetEnumDetails(t, &scope, &index, &l.minValid, &l.maxValid)));
    w.u8(scope);
    w.u16(index);
  } else if (kind == kBitfield) {
    uint8_t size = 0, offset = 0;
    uint32_t sign = 0;
    VESK_TRY(scanned(VeskGetBitfieldDetails(t, &size, &offset, &sign, &l.minValid, &l.maxValid, &l.scaleA,
                                            &l.scaleB, &l.scaleC)));
    shape.bitfSize = size;
    shape.bitfSigned = sign != 0;
    shape.scaled = true;
    w.u8((sign != 0 ? 0x80u : 0u) | ((offset & 7u) << 4) | (size & 0x0Fu));
  } else {
    uint8_t present = 0;
    VESK_TRY(scanned(VeskGetScalarDetails(t, &l.minValid, &l.maxValid, &l.scaleA, &l.scaleB, &l.scaleC)));
    VESK_TRY(scanned(VeskGetScalarInvalidValue(t, &present, &l.invalidValue)));
    l.invalidValuePresent = present;
    shape.scaled = true;
    shape.invalidField = hasObsoleteByte(info);
  }
  writeIntBlock(w, shape, l);
  return VeskOk;
}

// Writes the details of the node just read. *elementNext is set for an
// array, whose element entry follows without a name.
ResultCode writeDetails(FileInfo& info, TypeTree* t, const ScannedNode& n, RecordWriter& w, bool* elementNext) {
  switch (n.kind) {
    case kStruct: case kUnion: {
      uint16_t fields = 0;
      VESK_TRY(scanned(VeskGetStructUnionDetails(t, &fields)));
      w.u16(fields);
      return VeskOk;
    }
    case kArray: {
      // A single visit: the element is described once, whatever the count.
      uint16_t elements = 0;
      VESK_TRY(scanned(VeskGetArrayDetails(t, 0, &elements)));
      w.u16(elements);
      *elementNext = true;
      return VeskOk;
    }
    case kReference: {
      // The entry keeps one byte of the size: a larger reference would read
      // back with different sizes and offsets, so it is refused.
      if (n.size > 0xFF) return VeskErrParameter;
      uint8_t scope = 0;
      uint16_t index = 0;
      VESK_TRY(scanned(VeskGetReferenceDetails(t, &scope, &index)));
      w.u8(scope);
      w.u16(index);
      w.u8(n.size);
      return VeskOk;
    }
    case kFloat: {
      float lo = 0, hi = 0;
      VESK_TRY(scanned(VeskGetFloatDetails(t, &lo, &hi)));
      writeFloatBlock(w, lo, hi);
      return VeskOk;
    }
    case kDoubleFloat: {
      double lo = 0, hi = 0;
      VESK_TRY(scanned(VeskGetDoubleFloatDetails(t, &lo, &hi)));
      writeDoubleBlock(w, lo, hi);
      return VeskOk;
    }
    default:
      if (n.kind == kEnum || n.kind == kBitfield || isScalar(n.kind)) return writeIntDetails(info, t, n.kind, w);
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

ResultCode newNode(uint32_t kind, const std::string& name, const uint8_t* scopes, const uint32_t* indexes,
                   TypeTree** t) {
  return VeskNewTypeTreeNode(kind, name.c_str(), scopes[0], indexes[0], scopes[1], indexes[1], scopes[2],
                             indexes[2], t);
}

// The 8-byte stand-in for a double float: an array of 8 unsigned short int,
// named as the double where it is a field, or wrapped in a struct holding
// the array "data" where an array cannot stand (the root, an array's element).
ResultCode makeDoubleSubstitute(const Entry& e, bool asField, TypeTree** t) {
  static const uint8_t kNoScopes[3] = {};
  static const uint32_t kNoIndexes[3] = {};
  ResultCode rc = VeskErrIncomplete;
  if (asField) {
    rc = newNode(kArray, e.name, e.scopes, e.indexes, t);
  } else {
    rc = newNode(kStruct, e.name, e.scopes, e.indexes, t);
    if (building(rc)) rc = VeskSetStructUnionDetails(*t, 1);
    if (building(rc)) rc = newNode(kArray, "data", kNoScopes, kNoIndexes, t);
  }
  if (building(rc)) rc = VeskSetArrayDetails(*t, 8);
  if (building(rc)) rc = newNode(kUnsignedShort, "", kNoScopes, kNoIndexes, t);
  if (building(rc)) rc = VeskSetScalarDetails(*t, 0, 255, 1, 0, 0);
  return rc;
}

ResultCode decodeInt(FileInfo& info, RecordCursor& c, const Entry& e, uint32_t kind, TypeTree** t) {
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
  if (kind == kEnum) return VeskSetEnumDetails(*t, enumScope, enumIndex, l.minValid, l.maxValid);
  if (kind == kBitfield) {
    return VeskSetBitfieldDetails(*t, shape.bitfSize, (packed >> 4) & 7u, shape.bitfSigned ? 1 : 0, l.minValid,
                                  l.maxValid, l.scaleA, l.scaleB, l.scaleC);
  }
  // A signed quad int standing in for an unsigned one shows nothing of the
  // stored limits: they would not mean the same numbers.
  if (substitute) return VeskSetScalarDetails(*t, INT32_MIN, INT32_MAX, 1, 0, 0);
  if (l.invalidValuePresent != 0) {
    rc = VeskSetScalarInvalidValue(*t, l.invalidValue);
    if (rc != VeskOk) return rc;
  }
  return VeskSetScalarDetails(*t, l.minValid, l.maxValid, l.scaleA, l.scaleB, l.scaleC);
}

// Reads the details of one entry and makes its node (or its substitute).
ResultCode decodeNode(FileInfo& info, RecordCursor& c, const Entry& e, const Node* parent, TypeTree** t) {
  switch (e.kind) {
    case kStruct: case kUnion: case kArray: {
      const uint16_t n = c.u16();
      if (!c.ok()) return VeskErrInternal;
      ResultCode rc = newNode(e.kind, e.name, e.scopes, e.indexes, t);
      if (!building(rc)) return rc;
      return e.kind == kArray ? VeskSetArrayDetails(*t, n) : VeskSetStructUnionDetails(*t, n);
    }
    case kReference: {
      const uint8_t scope = c.u8();
      const uint16_t index = c.u16();
      const uint8_t size = c.u8();
      if (!c.ok()) return VeskErrInternal;
      ResultCode rc = newNode(kReference, e.name, e.scopes, e.indexes, t);
      return building(rc) ? VeskSetReferenceDetails(*t, scope, index, size) : rc;
    }
    case kFloat: {
      float lo = 0, hi = 0;
      if (!readFloatBlock(c, &lo, &hi)) return VeskErrInternal;
      ResultCode rc = newNode(kFloat, e.name, e.scopes, e.indexes, t);
      return building(rc) ? VeskSetFloatDetails(*t, lo, hi) : rc;
    }
    case kDoubleFloat: {
      double lo = 0, hi = 0;
      if (!readDoubleBlock(c, &lo, &hi)) return VeskErrInternal;
      if (!part(info).awareDoubleFloat) {
        return makeDoubleSubstitute(e, parent != nullptr && isStructOrUnion(parent->kind), t);
      }
      ResultCode rc = newNode(kDoubleFloat, e.name, e.scopes, e.indexes, t);
      return building(rc) ? VeskSetDoubleFloatDetails(*t, lo, hi) : rc;
    }
    default:
      if (e.kind == kEnum || e.kind == kBitfield || isScalar(e.kind)) return decodeInt(info, c, e, e.kind, t);
      return VeskErrInternal;  // a kind outside 1 to 16
  }
}

ResultCode decodeEntries(FileInfo& info, const std::string& prefix, RecordCursor& c, TypeTree** t) {
  // Every entry takes at least 13 bytes of the record, so a body of at most
  // 65535 bytes ends the loop after a bounded number of nodes, whatever the
  // counts inside it claim.
  for (bool first = true;; first = false) {
    const Node* parent = (*t != nullptr && (*t)->state == AwaitingChild) ? (*t)->current : nullptr;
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
  VESK_TRY(VeskScanTypeTree(tree, nullptr, nullptr));
  out->bytes.clear();
  out->storedName.clear();
  RecordWriter w(&out->bytes);
  w.u16(index);
  w.u16(0);  // body length, sealed by the caller
  if (hasObsoleteByte(info)) w.u8(0);
  bool first = true, elementNext = false;
  for (;;) {
    ScannedNode n;
    uint16_t nameLen = sizeof n.name;
    uint16_t offset = 0;
    const ResultCode rc = VeskReadTypeTreeNode(tree, &n.kind, &offset, &n.size, n.name, &nameLen, &n.scopes[0],
                                               &n.indexes[0], &n.scopes[1], &n.indexes[1], &n.scopes[2],
                                               &n.indexes[2]);
    if (rc == VeskErrNoMoreNodes) break;
    // An element's displayed name (the array's name and "[n]") is not
    // stored, so its length cannot stop the encoding.
    if (rc != VeskErrIncomplete && !(rc == VeskErrTruncated && elementNext)) return rc;
    if (first) {
      w.u16(n.size);
      const std::string name(n.name);
      out->storedName = name.size() > 4 ? name.substr(4) : std::string();
      w.shortString(out->storedName);
    } else if (!elementNext) {
      w.shortString(n.name);
    }
    first = false;
    elementNext = false;
    for (int i = 0; i < 3; ++i) {
      w.u8(n.scopes[i]);
      w.u24(n.indexes[i]);
    }
    w.u8(n.kind);
    VESK_TRY(writeDetails(info, tree, n, w, &elementNext));
  }
  return VeskOk;
}

ResultCode decodeType(FileInfo& info, const std::string& prefix, const std::vector<uint8_t>& body, TypeTree** out,
                      size_t* end) {
  RecordCursor c(body.data(), body.size());
  if (!c.skip(storedNameAt(info))) return VeskErrInternal;  // obsolete byte and type size; the size is not used
  TypeTree* tree = nullptr;
  const ResultCode rc = decodeEntries(info, prefix, c, &tree);
  if (rc != VeskOk) {
    if (tree != nullptr) VeskFreeTypeTree(tree);
    return rc;
  }
  *out = tree;
  *end = c.pos();
  return VeskOk;
}

}  // namespace vesk::types
