// Helpers for the type file tests: making type files through the public
// functions, building and describing type trees, and reading a closed file's
// header region and records byte by byte.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "api/veskap32.h"
#include "tests/support/temp_dir.h"

namespace vesk::test {

// The kind codes that the tree functions take and report. kUQuad and kDouble are the extended
// kinds, which a file handle has to be made aware of one by one.
enum : uint32_t {
  kSChar = 1, kUChar = 2, kSShort = 3, kUShort = 4, kSLong = 5, kULong = 6, kEnum = 7, kArray = 8,
  kStruct = 9, kUnion = 10, kBitfield = 11, kFloat = 12, kSQuad = 13, kRef = 14, kUQuad = 15, kDouble = 16,
};

// Files are stamped with this id, and the resolve tests pass the same one to the catalog, so the
// two uses have to stay equal.
inline const uint8_t kTypeRefId[8] = {0x90, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
inline const uint8_t kZeroRefId[8] = {};

// What a new type file needs before it can be closed: header texts, a
// version stamp and the file information.
inline ResultCode prepareTypeFile(FileInfo* info, uint8_t scope = 3) {
  // Each step runs only if the one before succeeded, so the caller gets the code of the first
  // failure.
  ResultCode rc = VeskSetFileHdrInfo(info, "Tester", nullptr, nullptr, "http://example.invalid", 0, 0, 0, 0);
  if (rc == VeskOk) rc = VeskSetFileVersion(info, 1, 0, scope, scope == 0 ? kZeroRefId : kTypeRefId);
  // Fourteen different values, so that a test reading them back notices fields that changed
  // places.
  if (rc == VeskOk) rc = VeskSetTypeFileInfo(info, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14);
  return rc;
}

// Owns one tree and frees it at the end of its scope.
class Tree {
 public:
  Tree() = default;
  // Takes over the tree: the caller must not free it as well.
  explicit Tree(TypeTree* tree) : t(tree) {}
  // A copy would free the same tree a second time.
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;
  ~Tree() { reset(); }
  void reset() {
    if (t != nullptr) VeskFreeTypeTree(t);
    t = nullptr;
  }
  // Hands the tree to the caller, who must free it or give it to another owner; the destructor
  // then finds null and does nothing.
  TypeTree* release() {
    TypeTree* out = t;
    t = nullptr;
    return out;
  }

  // Adds the next node to the tree in t, or starts the tree when t is null. VeskErrIncomplete is
  // the expected result here, since the node still lacks its details; the builders below go on
  // only with that code and return any other as it is.
  ResultCode node(uint32_t kind, const char* name, uint32_t nmScope = 0, uint32_t nmIndex = 0) {
    return VeskNewTypeTreeNode(kind, name, nmScope, nmIndex, 0, 0, 0, 0, &t);
  }
  // Returns VeskOk when this node completes the tree and VeskErrIncomplete while fields are still
  // open. For a struct of two, aggregate() and the first scalar() give VeskErrIncomplete, the
  // second scalar() VeskOk.
  ResultCode scalar(uint32_t kind, const char* name, int32_t min, int32_t max, int32_t a = 1, int32_t b = 0,
                    int32_t c = 0) {
    ResultCode rc = node(kind, name);
    return rc == VeskErrIncomplete ? VeskSetScalarDetails(t, min, max, a, b, c) : rc;
  }
  // n is the number of elements for an array and of fields for a struct or union. The nodes added
  // next fill it, in order.
  ResultCode aggregate(uint32_t kind, const char* name, uint32_t n) {
    ResultCode rc = node(kind, name);
    if (rc != VeskErrIncomplete) return rc;
    return kind == kArray ? VeskSetArrayDetails(t, n) : VeskSetStructUnionDetails(t, n);
  }
  // Takes the size before the offset, whereas describe() prints the offset first.
  ResultCode bitfield(const char* name, uint32_t size, uint32_t offset, uint32_t sign, int32_t min, int32_t max) {
    ResultCode rc = node(kBitfield, name);
    return rc == VeskErrIncomplete ? VeskSetBitfieldDetails(t, size, offset, sign, min, max, 1, 0, 0) : rc;
  }
  // size is the declared size of the referent in bytes; resolving fails with VeskErrParameter if
  // the type found has another size.
  ResultCode reference(const char* name, uint32_t scope, uint32_t index, uint32_t size) {
    ResultCode rc = node(kRef, name);
    return rc == VeskErrIncomplete ? VeskSetReferenceDetails(t, scope, index, size) : rc;
  }
  ResultCode floating(const char* name, float min, float max) {
    ResultCode rc = node(kFloat, name);
    return rc == VeskErrIncomplete ? VeskSetFloatDetails(t, min, max) : rc;
  }
  // Makes a node of an extended kind, so a format 4 file refuses to store the tree with
  // VeskErrFormatVersion.
  ResultCode doubleFloat(const char* name, double min, double max) {
    ResultCode rc = node(kDouble, name);
    return rc == VeskErrIncomplete ? VeskSetDoubleFloatDetails(t, min, max) : rc;
  }

  // Public so that tests can pass the tree, or its address to functions that fill it in; whatever
  // it points to at the end of the scope is freed.
  TypeTree* t = nullptr;
};

// A tree of one scalar node.
inline TypeTree* scalarType(const char* name, uint32_t kind = kULong, int32_t min = 0, int32_t max = 65535) {
  Tree tree;
  EXPECT_EQ(tree.scalar(kind, name, min, max), VeskOk);
  return tree.release();
}

// A struct of `fields` unsigned long ints.
inline TypeTree* structType(const std::string& name, int fields) {
  Tree tree;
  EXPECT_EQ(tree.aggregate(kStruct, name.c_str(), fields), VeskErrIncomplete);
  for (int i = 0; i < fields; ++i) {
    const std::string field = "f" + std::to_string(i);
    // Only the last field completes the struct: three fields give VeskErrIncomplete twice, then
    // VeskOk. The maxima 100, 101, 102 tell the fields apart.
    EXPECT_EQ(tree.scalar(kULong, field.c_str(), 0, 100 + i), i + 1 == fields ? VeskOk : VeskErrIncomplete);
  }
  return tree.release();
}

// One line per node visit: kind, displayed name, offset, size, the string
// references and the kind's details; arrays are walked element by element.
inline std::vector<std::string> describe(TypeTree* t) {
  std::vector<std::string> out;
  // The scan starts the walk anew, and each read then advances it by one node, so a tree can be
  // described repeatedly.
  if (VeskScanTypeTree(t, nullptr, nullptr) != VeskOk) return {"no scan"};
  // The bound ends the loop even if a damaged tree never reports its end; the largest tree
  // described by the tests, 15,001 nodes, stays well below it.
  for (int guard = 0; guard < 100000; ++guard) {
    uint32_t kind = 0, nm = 0, cm = 0, un = 0;
    uint16_t offset = 0, size = 0;
    uint8_t nms = 0, cms = 0, uns = 0;
    char name[128] = {};
    // Set anew for each node, because the call takes the buffer size in it and may leave the
    // name's length there.
    uint16_t len = sizeof name;
    const ResultCode rc = VeskReadTypeTreeNode(t, &kind, &offset, &size, name, &len, &nms, &nm, &cms, &cm, &uns, &un);
    if (rc == VeskErrNoMoreNodes) break;
    // A node that was read gives VeskErrIncomplete. Any other code becomes a last line "rc N", so
    // that a broken walk fails the caller's comparison instead of looking like a short tree.
    if (rc != VeskErrIncomplete) {
      out.push_back("rc " + std::to_string(rc));
      break;
    }
    char line[512];
    int n = std::snprintf(line, sizeof line, "%u %s @%u:%u refs %u/%u %u/%u %u/%u", kind, name, offset, size, nms,
                          nm, cms, cm, uns, un);
    // The name holds at most 127 characters, so n stays far below 512 and the subtraction cannot
    // wrap.
    const size_t room = sizeof line - static_cast<size_t>(n);
    int32_t lo = 0, hi = 0;
    uint16_t a = 0, b = 0, c = 0, count = 0;
    uint8_t u8a = 0, u8b = 0;
    uint32_t sign = 0;
    // The detail functions take no node argument: they report on the node just read, so they have
    // to be called before the next read.
    if (kind == kArray) {
      VeskGetArrayDetails(t, 1, &count);
      std::snprintf(line + n, room, " x%u", count);
    } else if (kind == kStruct || kind == kUnion) {
      VeskGetStructUnionDetails(t, &count);
      std::snprintf(line + n, room, " fields %u", count);
    } else if (kind == kRef) {
      VeskGetReferenceDetails(t, &u8a, &count);
      std::snprintf(line + n, room, " ref %u/%u", u8a, count);
    } else if (kind == kEnum) {
      VeskGetEnumDetails(t, &u8a, &count, &lo, &hi);
      std::snprintf(line + n, room, " enum %u/%u %d..%d", u8a, count, lo, hi);
    } else if (kind == kBitfield) {
      VeskGetBitfieldDetails(t, &u8a, &u8b, &sign, &lo, &hi, &a, &b, &c);
      // Offset first, then size: 2 bits at offset 3 print as "bits 3+2".
      std::snprintf(line + n, room, " bits %u+%u s%u %d..%d scale %u,%u,%u", u8b, u8a, sign, lo, hi, a, b, c);
    } else if (kind == kFloat) {
      float f1 = 0, f2 = 0;
      VeskGetFloatDetails(t, &f1, &f2);
      // %a prints the exact value in hexadecimal, so comparing lines compares floats without
      // rounding.
      std::snprintf(line + n, room, " %a..%a", double(f1), double(f2));
    } else if (kind == kDouble) {
      double d1 = 0, d2 = 0;
      VeskGetDoubleFloatDetails(t, &d1, &d2);
      std::snprintf(line + n, room, " %a..%a", d1, d2);
    } else {
      int32_t inv = 0;
      VeskGetScalarDetails(t, &lo, &hi, &a, &b, &c);
      VeskGetScalarInvalidValue(t, &u8a, &inv);
      // When no invalid value is set, a fixed 0 is printed in its place, so the line does not
      // depend on what the call left in inv.
      std::snprintf(line + n, room, " %d..%d scale %u,%u,%u inv %u:%d", lo, hi, a, b, c, u8a, u8a ? inv : 0);
    }
    out.push_back(line);
  }
  return out;
}

// A closed type file read back byte by byte.
struct TypeImage {
  std::string bytes;
  uint8_t format = 0;
  uint32_t headerLength = 0;
  uint32_t dataOffset = 0;
  uint32_t dataLength = 0;
  // Slots per group, empty ones included: NVTs, CPTs, sets.
  uint16_t counts[3] = {};
  // Stays zero for formats below 4, which do not store it.
  uint16_t empties[3] = {};
  uint32_t arraysAt = 0;            // offset of the first index array
  // Each group has its slot array at 2 * group, followed by its lookup arrays: one for NVTs and
  // CPTs, two for sets.
  std::vector<uint32_t> arrays[7];  // the seven arrays' entries, in file order

  // The cast keeps bytes above 0x7F from being sign-extended where char is signed, and at() throws
  // if the file is too short.
  uint32_t u8(size_t at) const { return uint8_t(bytes.at(at)); }
  uint32_t u16(size_t at) const { return u8(at) << 8 | u8(at + 1); }
  uint32_t u32(size_t at) const { return u16(at) << 16 | u16(at + 2); }
  // For the index arrays of format 2 only; the other fields read here are big-endian in every
  // format.
  uint32_t u32le(size_t at) const { return u8(at) | u8(at + 1) << 8 | u8(at + 2) << 16 | u8(at + 3) << 24; }
  // The whole record (key, length, body) at an offset.
  std::string record(uint32_t offset) const { return bytes.substr(offset, 4 + u16(offset + 2)); }
  // The record of slot `index` of group 0 (NVT), 1 (CPT) or 2 (sets).
  std::string slotRecord(int group, uint32_t index) const { return record(arrays[2 * group].at(index - 1)); }
};

inline TypeImage readImage(const std::string& path) {
  TypeImage im;
  im.bytes = readFileBytes(path);
  // Read first, since the place and width of the fields behind it depend on the format.
  im.format = static_cast<uint8_t>(im.u8(786));
  const bool old = im.format == 2;
  im.headerLength = old ? im.u16(788) : im.u32(788);
  im.dataOffset = im.u32(old ? 792 : 794);
  im.dataLength = im.u32(old ? 796 : 798);
  // Skips 37 bytes of the kind part that no test takes from the image, up to the counts.
  size_t at = (old ? 800 : 802) + 9 + 28;
  for (auto& c : im.counts) c = static_cast<uint16_t>(im.u16(at)), at += 2;
  if (im.format >= 4) {
    for (auto& e : im.empties) e = static_cast<uint16_t>(im.u16(at)), at += 2;
  }
  im.arraysAt = static_cast<uint32_t>(at);
  // Slot arrays have an entry for every slot, lookup arrays only for filled ones: 2 NVT slots with
  // 1 empty give sizes 2 and 1.
  const uint32_t sizes[7] = {im.counts[0], uint32_t(im.counts[0] - im.empties[0]), im.counts[1],
                             uint32_t(im.counts[1] - im.empties[1]), im.counts[2],
                             uint32_t(im.counts[2] - im.empties[2]), uint32_t(im.counts[2] - im.empties[2])};
  for (int a = 0; a < 7; ++a) {
    // The arrays lie back to back, so at runs on from one to the next; a wrong size for one would
    // shift all those behind it.
    for (uint32_t i = 0; i < sizes[a]; ++i, at += 4) im.arrays[a].push_back(old ? im.u32le(at) : im.u32(at));
  }
  return im;
}

inline std::string hex(const std::string& bytes) {
  std::string out;
  char b[4];
  // Unsigned, so that a byte such as 0x90 prints as "90" and not as a sign-extended value that b
  // cannot hold.
  for (unsigned char c : bytes) {
    std::snprintf(b, sizeof b, "%02X ", c);
    out += b;
  }
  if (!out.empty()) out.pop_back();
  return out;
}

// A test with a temporary directory and one type file in it.
class TypeFileTest : public ::testing::Test {
 protected:
  // VeskErrNewFile is the success code for a path without a file. The caller has to close the
  // handle.
  FileInfo* create(uint32_t format, uint8_t scope = 3) {
    FileInfo* info = nullptr;
    EXPECT_EQ(VeskEditFileVer(path.c_str(), VeskFileType, format, &info), VeskErrNewFile);
    EXPECT_EQ(prepareTypeFile(info, scope), VeskOk);
    return info;
  }
  // Opens read-only. Awareness belongs to the handle, so a test that needs the extended kinds has
  // to ask for it at each reopening.
  FileInfo* reopen(bool aware = false) {
    FileInfo* info = nullptr;
    EXPECT_EQ(VeskOpenFile(path.c_str(), VeskFileType, 0, 1, &info), VeskOk);
    if (aware && info != nullptr) {
      EXPECT_EQ(VeskExtendedDataTypeAware(info, kUQuad), VeskOk);
      EXPECT_EQ(VeskExtendedDataTypeAware(info, kDouble), VeskOk);
    }
    return info;
  }
  // For an existing user file only: it expects VeskOk where create() expects VeskErrNewFile, and
  // stamps scope 3.
  FileInfo* edit() {
    FileInfo* info = nullptr;
    EXPECT_EQ(VeskEditFile(path.c_str(), VeskFileType, &info), VeskOk);
    if (info != nullptr) {
      EXPECT_EQ(VeskSetFileVersion(info, 1, 0, 3, kTypeRefId), VeskOk);
    }
    return info;
  }
  // Stores a one-scalar NVT and frees the tree.
  ResultCode storeScalar(FileInfo* info, uint16_t index, const std::string& name, uint32_t kind = kULong) {
    // The full range is used for kULong alone; other kinds get 0..1, which fits even the 1-byte
    // ones.
    Tree tree(scalarType(name.c_str(), kind, 0, kind == kULong ? 65535 : 1));
    return VeskSetNVT(info, index, tree.t);
  }
  std::vector<std::string> nvtLines(FileInfo* info, uint16_t index) {
    Tree tree;
    // A failure is returned as one line in the form describe() uses, so tests can compare either
    // outcome with a list of strings.
    const ResultCode rc = VeskGetNVT(info, index, &tree.t);
    if (rc != VeskOk) return {"rc " + std::to_string(rc)};
    return describe(tree.t);
  }
  // Reads the file from disk, so close the handle first: changes may not have been written before.
  uint32_t dataLength() { return readImage(path).dataLength; }

  // Has to stay ahead of path, whose initializer uses it.
  TempDir dir;
  std::string path = dir.file("types.typ");
};

// Sets the super-user key for the life of the object, so that files named
// "standard.*" can be made and edited as standard files of scope 0.
class SuperUser : public SuperUserScope {
 public:
  explicit SuperUser(const TempDir& dir) : SuperUserScope(dir, true) {}
};

}  // namespace vesk::test
