#include "language/dup_table.h"

namespace vesk::lang {

DupTable::DupTable() : buckets_(size_t{1} << kFirstBits, Entry{0, kNone, 0, 0}) {}

void DupTable::reserveOne() {
  if (live_ >= buckets_.size() && bits_ < kMostBits) grow();
  if (free_ == kNone && nodes_.size() == nodes_.capacity()) nodes_.reserve(2 * nodes_.size() + 64);
}

void DupTable::reserve(size_t n) {
  while (buckets_.size() < n && bits_ < kMostBits) grow();
  nodes_.reserve(n);
}

uint32_t DupTable::takeNode(const Entry& entry) {
  uint32_t n;
  if (free_ != kNone) {
    n = free_;
    free_ = nodes_[n].next;
    nodes_[n] = entry;
  } else {
    n = static_cast<uint32_t>(nodes_.size());
    nodes_.push_back(entry);
  }
  ++chained_;
  return n;
}

void DupTable::add(uint16_t hash, uint32_t index, uint32_t textSize) {
  reserveOne();
  Entry& head = buckets_[bucket(hash, textSize)];
  const uint32_t older = head.index == 0 ? kNone : takeNode(head);
  head = Entry{index, older, hash, static_cast<uint16_t>(textSize)};
  ++live_;
}

void DupTable::remove(uint16_t hash, uint32_t textSize, uint32_t index) {
  Entry& head = buckets_[bucket(hash, textSize)];
  if (head.index == 0) return;
  auto matches = [&](const Entry& e) { return e.index == index && e.hash == hash && e.textSize == textSize; };
  auto release = [&](uint32_t n) {
    nodes_[n].next = free_;
    free_ = n;
    --chained_;
    --live_;
  };
  if (matches(head)) {
    // The next older entry takes the bucket's place.
    const uint32_t n = head.next;
    if (n == kNone) {
      head = Entry{0, kNone, 0, 0};
      --live_;
    } else {
      head = nodes_[n];
      release(n);
    }
    return;
  }
  for (uint32_t* link = &head.next; *link != kNone; link = &nodes_[*link].next) {
    const uint32_t n = *link;
    if (matches(nodes_[n])) {
      *link = nodes_[n].next;
      release(n);
      return;
    }
  }
}

void DupTable::grow() {
  // Everything is allocated before anything changes: the new buckets, and
  // room for as many nodes as are in use now (a chain split over several
  // buckets needs no more nodes than it had), so a table that cannot grow
  // stays as it was. The buckets grow four times over, so that a large
  // table relinks its entries fewer times on the way.
  const unsigned bits = bits_ + 2 <= kMostBits ? bits_ + 2 : kMostBits;
  std::vector<Entry> buckets(size_t{1} << bits, Entry{0, kNone, 0, 0});
  std::vector<Entry> nodes;
  nodes.reserve(chained_ + 64);
  std::vector<uint32_t> tails(buckets.size(), kNone);  // the last node of each new chain
  bits_ = bits;
  // Each old chain splits over the new buckets; appending its entries in
  // chain order keeps every chain newest first.
  auto append = [&](const Entry& e) {
    const size_t b = bucket(e.hash, e.textSize);
    const Entry moved{e.index, kNone, e.hash, e.textSize};
    if (buckets[b].index == 0) {
      buckets[b] = moved;
      return;
    }
    const uint32_t n = static_cast<uint32_t>(nodes.size());
    nodes.push_back(moved);
    if (tails[b] == kNone) {
      buckets[b].next = n;
    } else {
      nodes[tails[b]].next = n;
    }
    tails[b] = n;
  };
  for (const Entry& head : buckets_) {
    if (head.index == 0) continue;
    append(head);
    for (uint32_t n = head.next; n != kNone; n = nodes_[n].next) append(nodes_[n]);
  }
  buckets_.swap(buckets);
  nodes_.swap(nodes);
  chained_ = nodes_.size();
  free_ = kNone;
}

}  // namespace vesk::lang
