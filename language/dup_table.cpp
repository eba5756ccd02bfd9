#include "language/dup_table.h"

namespace vesk::lang {

DupTable::DupTable() : heads_(size_t{1} << kFirstBits, kNone) {}

void DupTable::reserveOne() {
  if (live_ >= heads_.size() && bits_ < kMostBits) grow();
  if (free_ == kNone && nodes_.size() == nodes_.capacity()) nodes_.reserve(2 * nodes_.size() + 64);
}

void DupTable::reserve(size_t n) {
  while (heads_.size() < n && bits_ < kMostBits) grow();
  nodes_.reserve(n);
}

void DupTable::add(uint16_t hash, uint32_t index, uint32_t textSize) {
  reserveOne();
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
  // Both arrays are made before anything changes; relinking allocates
  // nothing, so a table that cannot grow stays as it was.
  // The buckets grow four times over, so that a large table relinks its
  // entries fewer times on the way.
  const unsigned bits = bits_ + 2 <= kMostBits ? bits_ + 2 : kMostBits;
  std::vector<uint32_t> heads(size_t{1} << bits, kNone);
  std::vector<uint32_t> tails(heads.size(), kNone);
  heads.swap(heads_);
  bits_ = bits;
  // Each old chain splits over the new buckets; appending its nodes in
  // chain order keeps every chain newest first.
  for (uint32_t head : heads) {
    for (uint32_t n = head; n != kNone;) {
      Node& node = nodes_[n];
      const uint32_t next = node.next;
      const size_t b = bucket(node.hash, node.textSize);
      node.next = kNone;
      if (tails[b] == kNone) {
        heads_[b] = n;
      } else {
        nodes_[tails[b]].next = n;
      }
      tails[b] = n;
      n = next;
    }
  }
}

}  // namespace vesk::lang
