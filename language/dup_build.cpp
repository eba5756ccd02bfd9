// The duplicate table of an editing handle, made when the first store that
// shares texts needs it.
//
// A table made at the open would list every string of the file in ascending
// index order and then each string stored since, newest first within one
// hash and size. The table made later lists them in that same order: the
// strings untouched since the open in ascending index order, then the
// indexes stored since the open in the order of their last store (an index
// deleted since holds no string and is left out). Searches therefore answer
// the same index whenever the table is made.
#include <algorithm>
#include <memory>
#include <vector>

#include "base/coding.h"
#include "engine/container.h"
#include "engine/record_io.h"
#include "language/lang_part.h"

namespace vesk::lang {

ResultCode buildDupTable(FileInfo& info) {
  LangPart& p = part(info);
  if (p.dups) return VeskOk;
  if (!info.modifiable) return VeskErrInternal;
  const uint32_t count = p.index.count;
  // The last store of each index since the open, in store order.
  std::vector<bool> stored(static_cast<size_t>(count) + 1, false);
  std::vector<uint32_t> latest;
  latest.reserve(p.storedSinceOpen.size());
  for (auto it = p.storedSinceOpen.rbegin(); it != p.storedSinceOpen.rend(); ++it) {
    if (*it > count || stored[*it]) continue;
    stored[*it] = true;
    latest.push_back(*it);
  }
  std::reverse(latest.begin(), latest.end());

  auto table = std::make_unique<DupTable>();
  table->reserve(count);
  auto add = [&](uint32_t i) -> ResultCode {
    const uint32_t offset = p.index[i];
    if (offset == 0) return VeskOk;
    uint32_t key = 0, size = 0;
    uint16_t hash = 0;
    VESK_TRY(readStringHead(info, offset, &key, &hash, &size));
    table->add(hash, i, size, offset);
    return VeskOk;
  };
  for (uint32_t i = 1; i <= count; ++i) {
    if (!stored[i]) VESK_TRY(add(i));
  }
  for (uint32_t i : latest) VESK_TRY(add(i));
  p.dups = std::move(table);
  p.storedSinceOpen.clear();
  p.storedSinceOpen.shrink_to_fit();
  return VeskOk;
}

void LangPart::recordMoved(uint32_t array, uint32_t number, uint32_t offset, const uint8_t* record, size_t size) {
  if (!dups || array != 0 || size < kRecordHeadSize) return;
  const uint32_t body = getU16(record + 3);
  if (body < 4) return;  // never listed: its head was refused when the table was made
  dups->moved(getU16(record + 5), body - 3u, number, offset);
}

}  // namespace vesk::lang
