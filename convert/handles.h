// Owners for what the library hands out during a copy: a type tree and a
// byte array are released however the copy ends.
#pragma once

#include "api/veskap32.h"

namespace vesk::convert {

class Tree {
 public:
  Tree() = default;
  ~Tree() { reset(); }
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;
  TypeTree** out() {
    reset();
    return &tree_;
  }
  TypeTree* get() const { return tree_; }
  void reset() {
    if (tree_ != nullptr) VeskFreeTypeTree(tree_);
    tree_ = nullptr;
  }

 private:
  TypeTree* tree_ = nullptr;
};

class Bytes {
 public:
  Bytes() = default;
  ~Bytes() { VeskFreeByteArray(bytes_); }
  Bytes(const Bytes&) = delete;
  Bytes& operator=(const Bytes&) = delete;
  uint8_t** out() {
    VeskFreeByteArray(bytes_);
    bytes_ = nullptr;
    return &bytes_;
  }
  const uint8_t* get() const { return bytes_; }

 private:
  uint8_t* bytes_ = nullptr;
};

}  // namespace vesk::convert
