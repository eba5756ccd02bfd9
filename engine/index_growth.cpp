// Growth of the index arrays: header room for ten more entries per array of
// a group, the data block moved up when the header region reaches it.
#include <algorithm>

#include "base/guard.h"
#include "engine/container.h"
#include "engine/slide.h"

namespace vesk {

ResultCode growIndexGroup(FileInfo& info, std::initializer_list<IndexArray*> group, uint32_t limit) {
  if (group.size() == 0) return VeskErrInternal;
  const uint32_t oldCapacity = (*group.begin())->capacity();
  if (oldCapacity >= limit) return VeskErrFileFull;
  const bool cutShort = limit - oldCapacity < 10;
  const uint32_t newCapacity = cutShort ? limit : oldCapacity + 10;
  // The memory first: running out of it changes nothing. The room grows by
  // half again at least, so that growing ten entries at a time does not copy
  // the whole array each time.
  for (IndexArray* a : group) {
    const size_t needed = static_cast<size_t>(newCapacity) + 1;
    if (a->entries.capacity() < needed) a->entries.reserve(std::max(needed, a->entries.capacity() * 3 / 2));
  }
  for (IndexArray* a : group) a->reserve(newCapacity);

  const uint32_t perArray = cutShort ? 4 * (newCapacity - oldCapacity) : (oldCapacity == 0 ? 44 : 40);
  const uint32_t oldHeaderLength = info.headerLength;
  info.headerLength += perArray * static_cast<uint32_t>(group.size());

  if ((info.dataOffset == 0 || info.dataLength < 3)) {
    if (info.dataOffset < info.headerLength) {
      info.dataOffset = info.headerLength;
      info.dataLength = std::max<uint32_t>(info.dataLength, 2);
    }
    return VeskOk;
  }
  // A slide that stops half-way leaves a sound block (each step moves one
  // record and its entries together), but the header must not claim room
  // in front of it: the growth is taken back.
  const ResultCode rc = guarded([&] { return slideDataBlock(info); });
  if (rc != VeskOk) {
    info.headerLength = oldHeaderLength;
    for (IndexArray* a : group) a->reserve(oldCapacity);
  }
  return rc;
}

}  // namespace vesk
