// The duplicate table of an editing handle: 65536 chains addressed by the
// 16-bit hash of a string, each listing the records of that hash, newest
// first. Each entry also keeps the record's text size, so a search reads
// only the records that can be equal.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace vesk::lang {

class DupTable {
 public:
  DupTable();
  void add(uint16_t hash, uint32_t offset, uint32_t textSize);
  void remove(uint16_t hash, uint32_t offset);
  // Calls visit(offset) for each record of this hash and size, newest first,
  // until it returns false.
  void forEach(uint16_t hash, uint32_t textSize, const std::function<bool(uint32_t)>& visit) const;

 private:
  static constexpr uint32_t kNone = 0xFFFFFFFF;
  struct Node {
    uint32_t offset;
    uint32_t textSize;
    uint32_t next;
  };
  std::vector<uint32_t> heads_;
  std::vector<Node> nodes_;
  uint32_t free_ = kNone;  // chain of released nodes
};

}  // namespace vesk::lang
