// The duplicate table of an editing handle: the strings of the handle by
// the 16-bit hash and the size of their text, in one open-addressing array
// of 12-byte slots (linear probing, no tombstones). Each entry names its
// string by index and keeps the hash, the text size and the offset of the
// record: a search reads only records that can be equal, and for one that
// can, the record and the string's index entry (which must still name that
// offset) are fetched side by side instead of one after the other. Records
// that the data-block slide moves are reported with moved().
//
// Most searches are for texts not stored yet. A filter of 4 bits per slot
// (two bits set per entry, both in one 64-bit word) answers most of them
// without touching the array, which is larger than the processor's caches
// for a large file: the filter is a sixteenth of its size. The last
// kPending entries added wait in a small list and go into the array
// together, their slots fetched ahead, so that an add does not wait for
// memory either. The array is at most 7/10 full and grows four times over.
//
// Order: an entry is placed in the first empty slot from its home, so the
// entries of one hash and size lie between that home and the next empty
// slot, oldest first; removal moves the entries behind a hole back without
// changing their order, and growth reinserts every run of slots front to
// back. Entries still waiting are newer than all in the array. A search
// looks at the waiting ones newest first, then walks the array's range
// backwards, and so answers newest first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vesk::lang {

class DupTable {
 public:
  DupTable();
  // Makes the room one more add() needs, so that an add() right after it
  // cannot fail (callers add a string once its record is written).
  void reserveOne();
  // Makes room for n strings at once.
  void reserve(size_t n);
  // Index 0 names no string and is never added.
  void add(uint16_t hash, uint32_t index, uint32_t textSize, uint32_t offset = 0);
  // Takes out the newest entry of this index with this hash and size.
  void remove(uint16_t hash, uint32_t textSize, uint32_t index);
  // The record of that entry now lies at `offset`.
  void moved(uint16_t hash, uint32_t textSize, uint32_t index, uint32_t offset);
  // Calls visit(index, offset) for each string of this hash and size,
  // newest first, until it returns false.
  template <class Visit>
  void forEachEntry(uint16_t hash, uint32_t textSize, Visit&& visit) const {
    const uint32_t key = keyOf(hash, textSize);
    // The home slot is fetched while the filter answers: for a text that
    // is stored, both are waited for once instead of one after the other.
    const size_t home = homeOf(key);
    __builtin_prefetch(&slots_[home]);
    if (!mayHold(key)) return;
    for (size_t i = pendingCount_; i-- > 0;) {
      if (pending_[i].key == key && !visit(pending_[i].index, pending_[i].offset)) return;
    }
    const size_t end = runEnd(home);
    for (size_t s = end; s != home;) {
      s = (s - 1) & mask_;
      if (slots_[s].key == key && !visit(slots_[s].index, slots_[s].offset)) return;
    }
  }
  // The same with the index alone.
  template <class Visit>
  void forEach(uint16_t hash, uint32_t textSize, Visit&& visit) const {
    forEachEntry(hash, textSize, [&](uint32_t index, uint32_t) { return visit(index); });
  }

 private:
  static constexpr unsigned kFirstBits = 12;
  static constexpr size_t kPending = 32;
  struct Slot {
    uint32_t index;  // 0: an empty slot
    uint32_t key;    // the hash in the low 16 bits, the text size above
    uint32_t offset;
  };
  static uint32_t keyOf(uint16_t hash, uint32_t textSize) {
    return uint32_t{hash} | (textSize << 16);  // a record's text is at most 65531 bytes
  }
  size_t homeOf(uint32_t key) const { return (key * 0x9E3779B1u) >> (32 - bits_); }
  // The first empty slot at or after s (there is always one).
  size_t runEnd(size_t s) const {
    while (slots_[s].index != 0) s = (s + 1) & mask_;
    return s;
  }
  bool needsRoomFor(size_t n) const { return n * 10 > slots_.size() * 7; }
  // The filter word of a key and its two bits; filter words number a
  // sixteenth of the slots.
  static uint64_t filterMix(uint32_t key) { return uint64_t{key} * 0xD6E8FEB86659FD93ull; }
  static uint64_t filterBits(uint64_t mix) { return (uint64_t{1} << (mix >> 58)) | (uint64_t{1} << ((mix >> 52) & 63)); }
  static size_t filterWord(uint64_t mix, size_t words) { return static_cast<size_t>(mix >> 20) & (words - 1); }
  bool mayHold(uint32_t key) const {
    const uint64_t mix = filterMix(key), bits = filterBits(mix);
    return (filter_[filterWord(mix, filter_.size())] & bits) == bits;
  }
  static void mark(std::vector<uint64_t>& filter, uint32_t key) {
    const uint64_t mix = filterMix(key);
    filter[filterWord(mix, filter.size())] |= filterBits(mix);
  }
  // Puts the waiting entries into the array, oldest first (it has room).
  void flushPending();
  // Makes an array four times larger (more times while n entries would
  // fill it beyond 7/10) and moves every entry into it, keeping their order.
  void growFor(size_t n);
  void place(std::vector<Slot>& slots, size_t mask, unsigned bits, Slot slot) const;
  // The slot of the newest entry of this index and key, or the end of the
  // key's run when there is none; *end is set to that end.
  size_t find(uint32_t key, uint32_t index, size_t* end) const;
  size_t findPending(uint32_t key, uint32_t index) const;

  unsigned bits_ = kFirstBits;
  size_t mask_ = 0;
  std::vector<Slot> slots_;
  std::vector<uint64_t> filter_;
  Slot pending_[kPending] = {};
  size_t pendingCount_ = 0;
  size_t live_ = 0;  // entries in the array and waiting
};

}  // namespace vesk::lang
