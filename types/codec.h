// The type record: the byte form of a type tree inside an NVT or CPT record.
//
//   key u16 (the slot), body length u16,
//   obsolete u8 (formats 3 on), type size u16 (the root's size),
//   node entries in pre-order (a node, then its element or its fields):
//     name: length u8 (0..64) and characters; absent for an array's element;
//           the root's name is stored without its first four characters
//     resNmScope u8, resNmIndex u24, resCmtScope u8, resCmtIndex u24,
//     resUntScope u8, resUntIndex u24, kind u8 (1..16), details by kind:
//       struct, union   numFields u16 (the fields follow)
//       array           numElements u16 (the element follows, unnamed)
//       reference       typeScope u8, typeIndex u16, size u8
//       enum            enumScope u8, enumIndex u16, limit block (1-byte values)
//       bitfield        signed<<7 | offset<<4 | size, limit block (1-byte values)
//       scalar kinds    limit block (1, 2 or 4-byte values)
//       float, double   limit block (IEEE 754 bit patterns, 4 or 8 bytes)
// A CPT record continues with its value block (cpt.cpp). The tree's own
// counts say where the entries end; there is no count or terminator.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/file_info.h"

namespace vesk::types {

// The longest node name a record can hold.
constexpr size_t kMaxStoredName = 64;

struct EncodedType {
  std::vector<uint8_t> bytes;  // key, body length (sealed by the caller), body
  std::string storedName;      // the root's name without its first four characters
};

// Builds the record of `tree` for slot `index` in memory by scanning the
// tree to its end (it is left Idle). The body length is not filled in yet:
// a CPT appends its value block first. Nothing is written to the file.
ResultCode encodeType(FileInfo& info, uint16_t index, TypeTree* tree, EncodedType* out);

// Turns the body of a type record into a new tree whose root name is
// `prefix` and the stored name; *end receives the body position after the
// node entries. On failure no tree is delivered. The handle's awareness of
// the extended kinds decides whether they arrive as stored or in their
// substitute shapes.
ResultCode decodeType(FileInfo& info, const std::string& prefix, const std::vector<uint8_t>& body, TypeTree** out,
                      size_t* end);

// Where the stored name starts in a type record's body.
inline size_t storedNameAt(const FileInfo& info) { return info.majorFmtVer >= 3 ? 3 : 2; }

}  // namespace vesk::types
