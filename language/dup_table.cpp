#include "language/dup_table.h"

namespace vesk::lang {

DupTable::DupTable() : heads_(size_t{1} << kFirstBits, kNone) {}

void DupTable::add(uint16_t hash, uint32_t index, uint32_t textSize) {
  if (live_ >= heads_.size() && bits_ < kMostBits) grow();
  const size_t b = bucket(hash, textSize);
  const Node node{index, heads_[b], hash, static_cast<uint16_t>(textSize)};
  uint32_t n;
  if (free_ != kNone) {
    n = free_;
    free_ = nodes_[n].next;
    nodes_[n] = node;
  } else {
    n = static_cast<uint32_t>(nodes_.size());
    nodes_.push_back(node);
  }
  heads_[b] = n;
  ++live_;
}

void DupTable::remove(uint16_t hash, uint32_t textSize, uint32_t index) {
  for (uint32_t* link = &heads_[bucket(hash, textSize)]; *link != kNone; link = &nodes_[*link].next) {
    const uint32_t n = *link;
    const Node& node = nodes_[n];
    if (node.index == index && node.hash == hash && node.textSize == textSize) {
      *link = node.next;
      nodes_[n].next = free_;
      free_ = n;
      --live_;
      return;
    }
  }
}

void DupTable::grow() {
  std::vector<uint32_t> old(size_t{1} << (bits_ + 1), kNone);
  old.swap(heads_);
  ++bits_;
  std::vector<uint32_t> chain;
  for (uint32_t head : old) {
    // Each old chain splits over two new buckets; putting its nodes in
    // oldest first keeps both newest first.
    chain.clear();
    for (uint32_t n = head; n != kNone; n = nodes_[n].next) chain.push_back(n);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      Node& node = nodes_[*it];
      const size_t b = bucket(node.hash, node.textSize);
      node.next = heads_[b];
      heads_[b] = *it;
    }
  }
}

}  // namespace vesk::lang
