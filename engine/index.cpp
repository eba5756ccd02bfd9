/*
 * Searches, inserts into and removes from arrays of record offsets whose entries start at 1. The
 * order of a sorted array is known only to the caller's comparison callback, which gets each
 * offset and may fail; its error ends the search and is passed on. One binary search serves both
 * lookup and insertion. Insertion only opens a zeroed slot, so the caller must store the record's
 * offset there before the array is searched again.
 */
#include "engine/index.h"

#include <algorithm>

namespace vesk {
namespace {

// Lower bound over entries 1..count: the first entry whose record does not
// sort before the key; *cmp receives the key's comparison with it.
ResultCode lowerBound(const IndexArray& array, const RecordCompare& compare, uint32_t* number, int* cmp) {
  // The search range is half-open, and hi = count + 1 stands for a place behind the last entry.
  // With three entries and a key equal to the second, mid is 2 (r = 0, hi becomes 2), then 1 (r >
  // 0, lo becomes 2), which ends at number 2 with cmp 0.
  uint32_t lo = 1, hi = array.count + 1;
  *cmp = 1;
  int atLo = 1;
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    int r = 0;
    ResultCode rc = compare(array[mid], &r);
    if (rc != VeskOk) return rc;
    if (r > 0) {
      lo = mid + 1;
    } else {
      hi = mid;
      // Kept with each move of hi: the loop ends with lo == hi, so this is already the comparison
      // with the entry found.
      atLo = r;
    }
  }
  *number = lo;
  *cmp = lo <= array.count ? atLo : 1;
  return VeskOk;
}

}  // namespace

ResultCode checkEntry(const IndexArray& array, uint32_t number) {
  if (number == 0) return VeskErrParameter;
  if (number > array.count) return VeskErrNotFound;
  if (!array.intact()) return VeskErrInternal;
  return array[number] == 0 ? VeskErrEmptyRecord : VeskOk;
}

ResultCode firstEmptyEntry(const IndexArray& array, uint32_t highest, uint32_t* number) {
  *number = 1;
  // An empty array answers 1 without looking at highest.
  if (array.count == 0) return VeskOk;
  if (!array.intact()) return VeskErrInternal;
  uint32_t i = 1;
  while (i <= array.count && array[i] != 0) ++i;
  *number = i;
  return i <= array.count || i <= highest ? VeskOk : VeskErrNotFound;
}

ResultCode findEqual(const IndexArray& array, const RecordCompare& compare, uint32_t* number) {
  // The size is compared as size_t so that count + 1 cannot wrap around.
  if (!compare || array.entries.size() < static_cast<size_t>(array.count) + 1) return VeskErrInternal;
  // Needs no sorted order. Empty entries are passed to the callback too, as offset 0.
  for (uint32_t i = 1; i <= array.count; ++i) {
    int r = 0;
    ResultCode rc = compare(array[i], &r);
    if (rc != VeskOk) return rc;
    if (r == 0) {
      *number = i;
      return VeskOk;
    }
  }
  return VeskErrNotFound;
}

ResultCode findSorted(const IndexArray& array, const RecordCompare& compare, uint32_t* number) {
  if (!compare || array.entries.size() < static_cast<size_t>(array.count) + 1) return VeskErrInternal;
  if (array.count == 0) return VeskErrNotFound;
  uint32_t at = 0;
  int cmp = 0;
  ResultCode rc = lowerBound(array, compare, &at, &cmp);
  if (rc != VeskOk) return rc;
  if (cmp != 0) return VeskErrNotFound;
  *number = at;
  return VeskOk;
}

ResultCode insertSorted(IndexArray& array, const RecordCompare& compare, uint32_t* number) {
  if (!compare) return VeskErrInternal;
  if (number == nullptr) return VeskErrParameter;
  if (array.capacity() < array.count + 1) return VeskErrInternal;
  SortedBound bound;
  ResultCode rc = lowerBound(array, compare, &bound.number, &bound.cmp);
  if (rc != VeskOk) return rc;
  return insertAtBound(array, bound, number);
}

ResultCode lowerBoundSorted(const IndexArray& array, const RecordCompare& compare, SortedBound* bound) {
  if (!compare || array.entries.size() < static_cast<size_t>(array.count) + 1) return VeskErrInternal;
  *bound = SortedBound{};
  // The default bound, number 1 and cmp 1, makes insertAtBound open the first slot.
  if (array.count == 0) return VeskOk;
  return lowerBound(array, compare, &bound->number, &bound->cmp);
}

ResultCode insertAtBound(IndexArray& array, const SortedBound& bound, uint32_t* number) {
  if (number == nullptr) return VeskErrParameter;
  if (array.capacity() < array.count + 1 || bound.number == 0 || bound.number > array.count + 1) {
    return VeskErrInternal;
  }
  if (bound.cmp == 0) return VeskErrDuplicate;
  const uint32_t at = bound.number;
  uint32_t* e = array.entries.data();
  // Copied from the back because the ranges overlap upwards. With count 3 and at = 2, entries 2
  // and 3 move to 3 and 4; at count + 1 nothing moves.
  std::copy_backward(e + at, e + array.count + 1, e + array.count + 2);
  array[at] = 0;
  ++array.count;
  *number = at;
  return VeskOk;
}

ResultCode removeValue(IndexArray& array, uint32_t offset) {
  if (array.entries.size() < static_cast<size_t>(array.count) + 1) return VeskErrInternal;
  uint32_t* e = array.entries.data();
  uint32_t* const end = e + array.count + 1;
  uint32_t* const at = std::find(e + 1, end, offset);
  if (at == end) return VeskErrNotFound;
  // Removing 20 from 10, 20, 30 leaves 10, 30 and a cleared third slot; later entries each drop by
  // one number.
  std::copy(at + 1, end, at);
  array[array.count] = 0;
  --array.count;
  return VeskOk;
}

}  // namespace vesk
