// The data-block slide: records at the front of the block are copied to its
// end (and gaps skipped) until the header region fits in front of it.
#include "engine/slide.h"

#include <algorithm>
#include <vector>

#include "base/coding.h"
#include "engine/container.h"
#include "engine/kinds.h"
#include "engine/record_io.h"

namespace vesk {
namespace {

// Sorts items that are mostly in order already: the entries of a file filled
// in index order name ascending offsets, except for the runs of records that
// earlier slides moved to the block's end. A few ascending runs are merged
// in linear time; anything else is sorted. The order is total, so the result
// is the same either way.
template <class Less>
void sortFew(std::vector<SlideWindow::Item>& items, Less before) {
  constexpr size_t kMostRuns = 8;
  size_t starts[kMostRuns + 1];
  size_t runs = 0;
  for (size_t k = 0; k < items.size(); ++k) {
    if (k != 0 && !before(items[k], items[k - 1])) continue;
    if (runs == kMostRuns) {
      std::sort(items.begin(), items.end(), before);
      return;
    }
    starts[runs++] = k;
  }
  starts[runs] = items.size();
  // Merges neighbouring runs until one is left.
  while (runs > 1) {
    size_t kept = 0;
    for (size_t r = 0; r < runs; r += 2) {
      if (r + 1 < runs) {
        std::inplace_merge(items.begin() + static_cast<std::ptrdiff_t>(starts[r]),
                           items.begin() + static_cast<std::ptrdiff_t>(starts[r + 1]),
                           items.begin() + static_cast<std::ptrdiff_t>(starts[r + 2]), before);
      }
      starts[kept++] = starts[r];
    }
    starts[kept] = items.size();
    runs = kept;
  }
}

// Finds the records at the front of the data block with one pass over every
// index entry: those whose offsets lie in a window from the data offset, and
// the lowest offset beyond it. A growth then moves records without looking
// at every entry again; the window is made anew only when it is used up or
// an entry in it changed.
ResultCode buildSlideWindow(FileInfo& info, const std::vector<IndexArray*>& arrays, uint32_t wanted) {
  SlideWindow& w = *info.slide;
  const uint64_t blockEnd = dataBlockEnd(info);
  w.valid = false;
  w.items.clear();
  w.next = 0;
  w.start = info.dataOffset;
  w.end = static_cast<uint32_t>(std::min<uint64_t>(blockEnd, static_cast<uint64_t>(info.dataOffset) + wanted));
  w.builtEnd = blockEnd;
  w.lowestBeyond = blockEnd;
  for (uint32_t a = 0; a < arrays.size(); ++a) {
    const IndexArray& array = *arrays[a];
    const uint32_t count = std::min<uint32_t>(array.count, array.capacity());
    for (uint32_t i = 1; i <= count; ++i) {
      const uint32_t e = array.entries[i];
      if (e == 0 || e > blockEnd) continue;
      if (e < info.dataOffset) return VeskErrInternal;  // an entry in front of the data block
      if (e < w.end) {
        w.items.push_back({e, a, i});
      } else if (e < w.lowestBeyond) {
        w.lowestBeyond = e;
      }
    }
  }
  const auto before = [](const SlideWindow::Item& x, const SlideWindow::Item& y) {
    return x.offset != y.offset ? x.offset < y.offset : (x.array != y.array ? x.array < y.array : x.number < y.number);
  };
  sortFew(w.items, before);
  for (size_t k = 1; k < w.items.size(); ++k) {
    // Two entries of one array naming the same record.
    if (w.items[k].offset == w.items[k - 1].offset && w.items[k].array == w.items[k - 1].array) return VeskErrInternal;
  }
  w.valid = true;
  return VeskOk;
}

bool itemCurrent(const SlideWindow::Item& item, const std::vector<IndexArray*>& arrays) {
  if (item.array >= arrays.size()) return false;
  const IndexArray& a = *arrays[item.array];
  return item.number <= a.count && item.number <= a.capacity() && a.entries[item.number] == item.offset;
}

// Finds anew the entries naming the record at the front of the window after
// one of them changed (a sorted insertion shifts the entries behind it, a
// store in place takes an entry out and puts it back elsewhere): one pass
// over the entries for that one offset, as a rebuild would find them, without
// sorting the whole window again. False when no entry names the record any
// more, or one array names it twice: the window is then made anew.
bool regroupFront(SlideWindow& w, const std::vector<IndexArray*>& arrays, size_t* groupEnd) {
  const uint32_t offset = w.items[w.next].offset;
  std::vector<SlideWindow::Item> found;
  for (uint32_t a = 0; a < arrays.size(); ++a) {
    const IndexArray& array = *arrays[a];
    const uint32_t count = std::min<uint32_t>(array.count, array.capacity());
    const uint32_t* e = array.entries.data();
    bool seen = false;
    for (uint32_t i = 1; i <= count; ++i) {
      if (e[i] != offset) continue;
      if (seen) return false;
      seen = true;
      found.push_back({offset, a, i});
    }
  }
  if (found.empty()) return false;
  const size_t old = *groupEnd - w.next;
  if (found.size() <= old) {
    // The consumed items in front are free: the group ends where it did.
    w.next = *groupEnd - found.size();
  } else {
    w.items.insert(w.items.begin() + static_cast<std::ptrdiff_t>(*groupEnd), found.size() - old, found.front());
    *groupEnd = w.next + found.size();
  }
  std::copy(found.begin(), found.end(), w.items.begin() + static_cast<std::ptrdiff_t>(w.next));
  return true;
}

// The `size` bytes of the record at `offset`, from the copy of the block's
// front, which is read anew (up to 64 KiB at a time) when it does not hold
// them or something was written below its end since it was read.
ResultCode frontBytes(FileInfo& info, uint32_t offset, size_t size, const uint8_t** out) {
  SlideWindow& w = *info.slide;
  const uint64_t copyEnd = w.bytesStart + w.bytes.size();
  const bool holds = offset >= w.bytesStart && offset + size <= copyEnd && info.stream->lowestWrite() >= copyEnd;
  if (!holds) {
    // A block whose end was moved over a gap can reach past the last byte
    // written: the copy stops at the stream's end.
    const uint64_t limit = std::min<uint64_t>(dataBlockEnd(info), info.stream->length());
    if (limit < offset + size) return VeskErrInternal;
    const uint64_t avail = limit - offset;
    w.bytes.resize(static_cast<size_t>(std::min<uint64_t>(avail, std::max<size_t>(size, 65536))));
    w.bytesStart = offset;
    VESK_TRY(io::seek(info, offset));
    VESK_TRY(io::read(info, w.bytes.data(), w.bytes.size()));
    info.stream->resetLowestWrite();
  }
  *out = w.bytes.data() + (offset - w.bytesStart);
  return VeskOk;
}

// One step of moving the data block up by one record or one gap, so that the
// header region can grow into the space in front of it.
ResultCode slideOneStep(FileInfo& info, const std::vector<IndexArray*>& arrays) {
  const uint32_t keyWidth = keyWidthOf(info);
  const uint64_t end = dataBlockEnd(info);
  SlideWindow& w = *info.slide;

  // The window must cover the data offset and still hold records; the group
  // of entries naming the front record must be as it was. Otherwise one
  // pass over the entries finds the front anew (and refuses entries that lie
  // in front of the data block).
  bool rebuild = !w.valid || end < w.builtEnd || info.dataOffset < w.start || info.dataOffset >= w.end || w.next >= w.items.size() ||
                 w.items[w.next].offset < info.dataOffset;
  size_t groupEnd = w.next;
  bool stale = false;
  for (; !rebuild && groupEnd < w.items.size() && w.items[groupEnd].offset == w.items[w.next].offset; ++groupEnd) {
    if (!itemCurrent(w.items[groupEnd], arrays)) stale = true;
  }
  if (stale && !regroupFront(w, arrays, &groupEnd)) rebuild = true;
  if (rebuild) {
    const uint32_t room = info.headerLength > info.dataOffset ? info.headerLength - info.dataOffset : 0;
    VESK_TRY(buildSlideWindow(info, arrays, std::max<uint32_t>(1u << 20, 4 * room + 131072)));
    for (groupEnd = 0; groupEnd < w.items.size() && w.items[groupEnd].offset == w.items[0].offset;) ++groupEnd;
  }
  const uint64_t lowest = w.next < w.items.size() ? w.items[w.next].offset : w.lowestBeyond;

  if (lowest > static_cast<uint64_t>(info.dataOffset) + 2) {
    // A gap of unreferenced bytes lies in front: skip it.
    info.dataOffset = static_cast<uint32_t>(lowest - 2);
  } else {
    // The record lies directly behind the data CRC: copy it to the end.
    if (groupEnd <= w.next) return VeskErrInternal;  // no entry names it: nothing to move
    const uint32_t oldOffset = static_cast<uint32_t>(lowest);
    const uint8_t* record = nullptr;
    if (!recordInsideDataBlock(info, oldOffset, 0)) return VeskErrInternal;
    VESK_TRY(frontBytes(info, oldOffset, keyWidth + 2, &record));
    const uint32_t bodyLength = getU16(record + keyWidth);
    if (!recordInsideDataBlock(info, oldOffset, bodyLength)) return VeskErrInternal;
    const size_t size = keyWidth + 2 + bodyLength;
    if (end + size > 0xFFFFFFFFull) return VeskErrFileFull;
    VESK_TRY(frontBytes(info, oldOffset, size, &record));
    VESK_TRY(io::seek(info, end));
    VESK_TRY(io::write(info, record, size));
    const uint32_t newOffset = static_cast<uint32_t>(end);
    info.dataOffset = oldOffset + keyWidth + bodyLength;
    for (size_t k = w.next; k < groupEnd; ++k) {
      arrays[w.items[k].array]->entries[w.items[k].number] = newOffset;
      info.kind->recordMoved(w.items[k].array, w.items[k].number, newOffset, record, size);
    }
    w.next = groupEnd;
  }
  info.headerDirty = true;
  info.dataDirty = true;
  return VeskOk;
}

}  // namespace

ResultCode slideDataBlock(FileInfo& info) {
  if (!info.slide) {
    auto slide = std::make_unique<SlideWindow>();
    slide->arrays = info.kind->arrays();
    info.slide = std::move(slide);
  }
  const std::vector<IndexArray*>& arrays = info.slide->arrays;
  while (info.dataOffset < info.headerLength) VESK_TRY(slideOneStep(info, arrays));
  return VeskOk;
}

}  // namespace vesk
