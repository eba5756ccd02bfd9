// The duplicate table of an editing handle: the strings of the handle by
// the 16-bit hash and the size of their text, in one open-addressing array
// of 12-byte slots (linear probing, no tombstones). Each entry names its
// string by index and keeps the hash, the text size and the offset of the
// record: a search reads only records that can be equal, and for one that
// can, the record and the string's index entry (which must still name that
// offset) are fetched side by side instead of one after the other. Records
// that the data-block slide moves are reported with moved().
//
// A search for a text not yet stored touches one or two cache lines of the
// array and nothing else. The array is at most 7/10 full and grows four
// times over.
//
// Order: an entry is placed in the first empty slot from its home, so the
// entries of one hash and size lie between that home and the next empty
// slot, oldest first; removal moves the entries behind a hole back without
// changing their order, and growth reinserts every run of slots front to
// back. A search walks that range backwards and so answers newest first.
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
    const size_t home = homeOf(key);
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
  // Makes an array four times larger (more times while n entries would
  // fill it beyond 7/10) and moves every entry into it, keeping their order.
  void growFor(size_t n);
  void place(std::vector<Slot>& slots, size_t mask, unsigned bits, Slot slot) const;
  // The slot of the newest entry of this index and key, or the end of the
  // key's run when there is none; *end is set to that end.
  size_t find(uint32_t key, uint32_t index, size_t* end) const;

  unsigned bits_ = kFirstBits;
  size_t mask_ = 0;
  std::vector<Slot> slots_;
  size_t live_ = 0;
};

}  // namespace vesk::lang
