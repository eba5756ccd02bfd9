// Owners of what the library hands out: byte arrays (program IDs, value
// images) released with VeskFreeByteArray, and type trees freed with
// VeskFreeTypeTree.
#pragma once

#include "veskap32.h"

namespace vesk::cli {

struct OwnedBytes {
  uint8_t* p = nullptr;
  OwnedBytes() = default;
  OwnedBytes(const OwnedBytes&) = delete;
  OwnedBytes& operator=(const OwnedBytes&) = delete;
  ~OwnedBytes() { VeskFreeByteArray(p); }
};

struct OwnedTree {
  TypeTree* t = nullptr;
  OwnedTree() = default;
  OwnedTree(const OwnedTree&) = delete;
  OwnedTree& operator=(const OwnedTree&) = delete;
  ~OwnedTree() {
    if (t) VeskFreeTypeTree(t);
  }
};

}  // namespace vesk::cli
