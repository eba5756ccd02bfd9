// The duplicate table of an editing handle: 65536 chains addressed by the
// 16-bit hash of a string, each listing the strings of that hash, newest
// first. Entries name strings by index, not by record offset, so they stay
// true when a growing index moves records to the end of the data block; each
// also keeps the text size, so a search reads only records that can be equal.
#pragma once

#include <cstdint>
#include <vector>

namespace vesk::lang {

class DupTable {
 public:
  DupTable();
  void add(uint16_t hash, uint32_t index, uint32_t textSize);
  void remove(uint16_t hash, uint32_t index);
  // Calls visit(index) for each string of this hash and size, newest first,
  // until it returns false.
  template <class Visit>
  void forEach(uint16_t hash, uint32_t textSize, Visit&& visit) const {
    for (uint32_t n = heads_[hash]; n != kNone; n = nodes_[n].next) {
      if (nodes_[n].textSize == textSize && !visit(nodes_[n].index)) return;
    }
  }

 private:
  static constexpr uint32_t kNone = 0xFFFFFFFF;
  struct Node {
    uint32_t index;
    uint32_t textSize;
    uint32_t next;
  };
  std::vector<uint32_t> heads_;
  std::vector<Node> nodes_;
  uint32_t free_ = kNone;  // chain of released nodes
};

}  // namespace vesk::lang
