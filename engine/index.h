// In-memory index arrays. Entries are numbered from 1 to the capacity (slot
// 0 is unused) and hold record offsets, 0 marking an empty entry. Entries
// beyond `count` carry no meaning until written.
//
// The sorted searches take a comparison callback supplied by the kind: it
// compares a key with the record at an offset and reports <0, 0 or >0 as the
// key sorts before, equal to or after the record.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "api/veskap32.h"
#include "platform/large_memory.h"

namespace vesk {

struct IndexArray {
  std::vector<uint32_t, platform::LargeArrayAllocator<uint32_t>> entries;  // entries[0] unused
  uint32_t count = 0;

  uint32_t capacity() const { return entries.empty() ? 0 : static_cast<uint32_t>(entries.size() - 1); }
  // False for a damaged array whose count claims more entries than it holds.
  bool intact() const { return capacity() >= count; }
  void reserve(uint32_t capacity) { entries.resize(static_cast<size_t>(capacity) + 1, 0); }
  uint32_t& operator[](uint32_t number) { return entries[number]; }
  uint32_t operator[](uint32_t number) const { return entries[number]; }
};

// The check of a numbered entry that the kinds' validating and reading
// functions share: number 0 is VeskErrParameter, one above the count
// VeskErrNotFound, a count beyond the capacity VeskErrInternal, an empty
// entry VeskErrEmptyRecord; a used entry is VeskOk.
ResultCode checkEntry(const IndexArray& array, uint32_t number);
// The number a new record would take: the first empty entry, else count + 1
// (1 for an empty array). VeskErrNotFound when every entry is used and
// count + 1 is above `highest` (*number is count + 1 then); a count beyond the
// capacity is VeskErrInternal.
ResultCode firstEmptyEntry(const IndexArray& array, uint32_t highest, uint32_t* number);

using RecordCompare = std::function<ResultCode(uint32_t recordOffset, int* result)>;

// First entry whose record compares equal (linear scan).
ResultCode findEqual(const IndexArray& array, const RecordCompare& compare, uint32_t* number);
// Entry of a sorted array that compares equal; binary search (lower bound),
// which gives the same answer as the linear scan on a sorted array.
ResultCode findSorted(const IndexArray& array, const RecordCompare& compare, uint32_t* number);
// Makes room for a new entry at its sorted place (lower bound) and returns
// its number; the count rises by one and the new entry is 0 until the caller
// stores the offset. An equal key is VeskErrDuplicate and leaves the array
// unchanged. The array must have room for count + 1 entries.
ResultCode insertSorted(IndexArray& array, const RecordCompare& compare, uint32_t* number);
// The place of a key in a sorted array: the first entry whose record does
// not sort before it (count + 1 when none) and the key's comparison with that
// entry (1 past the end). A search made to refuse a duplicate hands its place
// to insertAtBound, which saves the second search while the array's order
// has not changed in between.
struct SortedBound {
  uint32_t number = 1;
  int cmp = 1;
};
ResultCode lowerBoundSorted(const IndexArray& array, const RecordCompare& compare, SortedBound* bound);
// Makes room for a new entry at bound.number as insertSorted would: the
// count rises by one and the new entry is 0. A bound on an equal key is
// VeskErrDuplicate; the array must have room for count + 1 entries.
ResultCode insertAtBound(IndexArray& array, const SortedBound& bound, uint32_t* number);
// Removes the first entry holding `offset`, closing the gap; the count falls
// by one.
ResultCode removeValue(IndexArray& array, uint32_t offset);

}  // namespace vesk
