// The duplicate table of an editing handle: chains of strings addressed by
// the 16-bit hash and the size of a text, each listing the strings of its
// bucket newest first. Entries name strings by index, not by record offset,
// so they stay true when a growing index moves records to the end of the
// data block; each also keeps the hash and the text size, so a search reads
// only records that can be equal. The buckets grow when there are more
// strings than buckets, so a search looks at about one entry whatever the
// number of strings.
//
// The newest entry of a bucket sits in the bucket itself and only older ones
// in the chain behind it: a search for a text not yet stored, and most
// searches that find one, touch a single place in memory.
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
  // Makes room for n strings at once (the buckets they need included).
  void reserve(size_t n);
  // Index 0 names no string and is never added.
  void add(uint16_t hash, uint32_t index, uint32_t textSize);
  // Takes out the newest entry of this index with this hash and size.
  void remove(uint16_t hash, uint32_t textSize, uint32_t index);
  // Calls visit(index) for each string of this hash and size, newest first,
  // until it returns false.
  template <class Visit>
  void forEach(uint16_t hash, uint32_t textSize, Visit&& visit) const {
    const Entry* e = &buckets_[bucket(hash, textSize)];
    if (e->index == 0) return;
    while (true) {
      if (e->hash == hash && e->textSize == textSize && !visit(e->index)) return;
      if (e->next == kNone) return;
      e = &nodes_[e->next];
    }
  }

 private:
  static constexpr uint32_t kNone = 0xFFFFFFFF;
  static constexpr unsigned kFirstBits = 16, kMostBits = 22;
  struct Entry {
    uint32_t index;  // 0: an empty bucket
    uint32_t next;   // the next older entry of the bucket, in nodes_
    uint16_t hash;
    uint16_t textSize;  // a record's text is at most 65531 bytes
  };
  size_t bucket(uint16_t hash, uint32_t textSize) const {
    const uint32_t key = (uint32_t{hash} | (textSize << 16)) * 0x9E3779B1u;
    return key >> (32 - bits_);
  }
  // A node for an entry that moves behind its bucket's newest.
  uint32_t takeNode(const Entry& entry);
  // Makes four times the buckets (at most 2^kMostBits), keeping every chain
  // newest first.
  void grow();

  unsigned bits_ = kFirstBits;
  std::vector<Entry> buckets_;
  std::vector<Entry> nodes_;
  uint32_t free_ = kNone;  // chain of released nodes
  size_t live_ = 0;
  size_t chained_ = 0;  // entries in nodes_
};

}  // namespace vesk::lang
