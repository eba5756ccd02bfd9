#include "language/dup_table.h"

#include <new>

namespace vesk::lang {

DupTable::DupTable()
    : mask_((size_t{1} << kFirstBits) - 1),
      slots_(size_t{1} << kFirstBits, Slot{0, 0, 0}),
      filter_(slots_.size() / 16, 0) {}

void DupTable::reserveOne() {
  if (needsRoomFor(live_ + 1)) growFor(live_ + 1);
}

void DupTable::reserve(size_t n) {
  if (needsRoomFor(n)) growFor(n);
}

void DupTable::place(std::vector<Slot>& slots, size_t mask, unsigned bits, Slot slot) const {
  size_t s = (slot.key * 0x9E3779B1u) >> (32 - bits);
  while (slots[s].index != 0) s = (s + 1) & mask;
  slots[s] = slot;
}

void DupTable::flushPending() {
  for (size_t i = 0; i < pendingCount_; ++i) __builtin_prefetch(&slots_[homeOf(pending_[i].key)], 1);
  for (size_t i = 0; i < pendingCount_; ++i) slots_[runEnd(homeOf(pending_[i].key))] = pending_[i];
  pendingCount_ = 0;
}

void DupTable::add(uint16_t hash, uint32_t index, uint32_t textSize, uint32_t offset) {
  reserveOne();
  const uint32_t key = keyOf(hash, textSize);
  if (pendingCount_ == kPending) flushPending();
  pending_[pendingCount_++] = Slot{index, key, offset};
  mark(filter_, key);
  ++live_;
}

size_t DupTable::find(uint32_t key, uint32_t index, size_t* end) const {
  const size_t home = homeOf(key);
  *end = runEnd(home);
  for (size_t s = *end; s != home;) {
    s = (s - 1) & mask_;
    if (slots_[s].key == key && slots_[s].index == index) return s;
  }
  return *end;
}

// The newest waiting entry of this key and index, or kPending.
size_t DupTable::findPending(uint32_t key, uint32_t index) const {
  for (size_t i = pendingCount_; i-- > 0;) {
    if (pending_[i].key == key && pending_[i].index == index) return i;
  }
  return kPending;
}

void DupTable::moved(uint16_t hash, uint32_t textSize, uint32_t index, uint32_t offset) {
  const uint32_t key = keyOf(hash, textSize);
  const size_t i = findPending(key, index);
  if (i != kPending) {
    pending_[i].offset = offset;
    return;
  }
  size_t end = 0;
  const size_t s = find(key, index, &end);
  if (s != end) slots_[s].offset = offset;
}

void DupTable::remove(uint16_t hash, uint32_t textSize, uint32_t index) {
  // The filter keeps the entry's bits: they only make a search look.
  const uint32_t key = keyOf(hash, textSize);
  const size_t i = findPending(key, index);
  if (i != kPending) {
    for (size_t k = i + 1; k < pendingCount_; ++k) pending_[k - 1] = pending_[k];
    --pendingCount_;
    --live_;
    return;
  }
  size_t end = 0;
  size_t hole = find(key, index, &end);
  if (hole == end) return;
  // Entries behind the hole that may sit in it (their home does not lie in
  // (hole, their slot]) move back into it, one after the other, so every
  // entry stays reachable from its home and the order of the others holds.
  for (size_t s = (hole + 1) & mask_; slots_[s].index != 0; s = (s + 1) & mask_) {
    const size_t h = homeOf(slots_[s].key);
    const bool stays = hole <= s ? (hole < h && h <= s) : (hole < h || h <= s);
    if (stays) continue;
    slots_[hole] = slots_[s];
    hole = s;
  }
  slots_[hole] = Slot{0, 0, 0};
  --live_;
}

void DupTable::growFor(size_t n) {
  // The new array and filter are allocated before anything changes: a
  // table that cannot grow stays as it was.
  unsigned bits = bits_;
  do {
    bits += 2;
  } while (n * 10 > (size_t{1} << bits) * 7);
  if (bits > 32) throw std::bad_alloc();
  std::vector<Slot> slots(size_t{1} << bits, Slot{0, 0, 0});
  std::vector<uint64_t> filter(slots.size() / 16, 0);
  const size_t mask = slots.size() - 1;
  // From an empty slot onwards, each run of full slots is met from its
  // front: entries of one hash and size keep their order. Waiting entries
  // stay waiting; the filter is made anew, without the bits of removed ones.
  size_t start = 0;
  while (slots_[start].index != 0) ++start;
  for (size_t k = 1; k <= slots_.size(); ++k) {
    const Slot& s = slots_[(start + k) & mask_];
    if (s.index == 0) continue;
    place(slots, mask, bits, s);
    mark(filter, s.key);
  }
  for (size_t i = 0; i < pendingCount_; ++i) mark(filter, pending_[i].key);
  slots_.swap(slots);
  filter_.swap(filter);
  bits_ = bits;
  mask_ = mask;
}

}  // namespace vesk::lang
