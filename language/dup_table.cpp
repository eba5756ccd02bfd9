#include "language/dup_table.h"

namespace vesk::lang {

DupTable::DupTable() : heads_(65536, kNone) {}

void DupTable::add(uint16_t hash, uint32_t index, uint32_t textSize) {
  uint32_t n;
  if (free_ != kNone) {
    n = free_;
    free_ = nodes_[n].next;
    nodes_[n] = Node{index, textSize, heads_[hash]};
  } else {
    n = static_cast<uint32_t>(nodes_.size());
    nodes_.push_back(Node{index, textSize, heads_[hash]});
  }
  heads_[hash] = n;
}

void DupTable::remove(uint16_t hash, uint32_t index) {
  for (uint32_t* link = &heads_[hash]; *link != kNone; link = &nodes_[*link].next) {
    const uint32_t n = *link;
    if (nodes_[n].index == index) {
      *link = nodes_[n].next;
      nodes_[n].next = free_;
      free_ = n;
      return;
    }
  }
}

}  // namespace vesk::lang
