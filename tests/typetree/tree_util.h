// Small helpers for building and walking type trees in tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/veskap32.h"

namespace vesk::test {

enum : uint32_t {
  kSChar = 1, kUChar = 2, kSShort = 3, kUShort = 4, kSLong = 5, kULong = 6, kEnum = 7, kArray = 8,
  kStruct = 9, kUnion = 10, kBitfield = 11, kFloat = 12, kSQuad = 13, kRef = 14, kUQuad = 15, kDouble = 16,
};

// Owns one tree under construction and frees it at the end of the test.
class Tree {
 public:
  Tree() = default;
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;
  ~Tree() {
    if (t != nullptr) VeskFreeTypeTree(t);
  }

  ResultCode node(uint32_t kind, const char* name = "") { return VeskNewTypeTreeNode(kind, name, 0, 0, 0, 0, 0, 0, &t); }
  // A scalar kind with neutral limits.
  ResultCode scalar(uint32_t kind, const char* name = "") {
    ResultCode rc = node(kind, name);
    return rc == VeskErrIncomplete ? VeskSetScalarDetails(t, 0, 0, 1, 0, 0) : rc;
  }
  ResultCode aggregate(uint32_t kind, const char* name, uint32_t fields) {
    ResultCode rc = node(kind, name);
    return rc == VeskErrIncomplete ? VeskSetStructUnionDetails(t, fields) : rc;
  }
  ResultCode array(const char* name, uint32_t elements) {
    ResultCode rc = node(kArray, name);
    return rc == VeskErrIncomplete ? VeskSetArrayDetails(t, elements) : rc;
  }
  ResultCode reference(const char* name, uint32_t scope, uint32_t index, uint32_t size) {
    ResultCode rc = node(kRef, name);
    return rc == VeskErrIncomplete ? VeskSetReferenceDetails(t, scope, index, size) : rc;
  }
  ResultCode bitfield(const char* name, uint32_t size, uint32_t offset) {
    ResultCode rc = node(kBitfield, name);
    return rc == VeskErrIncomplete ? VeskSetBitfieldDetails(t, size, offset, 0, 0, 0, 1, 0, 0) : rc;
  }

  TypeTree* t = nullptr;
};

struct Visit {
  ResultCode rc = VeskOk;
  uint32_t kind = 0;
  uint16_t offset = 0;
  uint16_t size = 0;
  std::string name;
};

inline Visit readNode(TypeTree* t) {
  Visit v;
  char name[128] = {};
  uint16_t len = sizeof name;
  v.rc = VeskReadTypeTreeNode(t, &v.kind, &v.offset, &v.size, name, &len, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr);
  v.name = name;
  return v;
}

// Walks a whole scan already started, as "name@offset" per node (":size"
// added for aggregates), choosing `multiple` at every array; a negative
// `multiple` leaves VeskGetArrayDetails out. Stops at the first answer that
// is not VeskErrIncomplete and appends it when it is not VeskErrNoMoreNodes.
inline std::vector<std::string> walkRest(TypeTree* t, int multiple) {
  std::vector<std::string> out;
  for (int guard = 0; guard < 1000; ++guard) {
    Visit v = readNode(t);
    if (v.rc != VeskErrIncomplete) {
      if (v.rc != VeskErrNoMoreNodes) out.push_back("rc " + std::to_string(v.rc));
      break;
    }
    std::string item = v.name + "@" + std::to_string(v.offset);
    if (v.kind == kArray || v.kind == kStruct || v.kind == kUnion) item += ":" + std::to_string(v.size);
    out.push_back(item);
    if (v.kind == kArray && multiple >= 0) {
      EXPECT_EQ(VeskGetArrayDetails(t, static_cast<uint32_t>(multiple), nullptr), VeskErrIncomplete);
    }
  }
  return out;
}

inline std::vector<std::string> walk(TypeTree* t, int multiple) {
  EXPECT_EQ(VeskScanTypeTree(t, nullptr, nullptr), VeskOk);
  return walkRest(t, multiple);
}

using Names = std::vector<std::string>;

}  // namespace vesk::test
