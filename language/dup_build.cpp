// The string heads an edit checks at its open, and the duplicate table made
// from them when the first store that shares texts needs it.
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
namespace {

constexpr size_t kHeadChunk = 256 * 1024;

// Checks the head of the record at `offset` from its first 8 bytes: the
// checks and answers of readStringHead once the frame lies in the block.
ResultCode checkHead(const FileInfo& info, uint32_t offset, const uint8_t* bytes) {
  const uint16_t body = getU16(bytes + 3);
  if (!recordInsideDataBlock(info, offset, body)) return VeskErrInternal;
  if (body < 4) return VeskErrInternal;
  if (bytes[7] != 0) return VeskErrUnimplemented;
  return VeskOk;
}

}  // namespace

// Every string in use must have a sound head, or the edit is refused. The
// heads are checked in ascending index order; while the offsets ascend too
// (as in any file written by appending), they are taken from large reads of
// the data block instead of one small read per string.
ResultCode checkStringHeads(FileInfo& info) {
  LangPart& p = part(info);
  std::vector<uint8_t> chunk;
  uint64_t chunkStart = 0, chunkEnd = 0, previous = 0;
  for (uint32_t i = 1; i <= p.index.count; ++i) {
    const uint32_t offset = p.index[i];
    if (offset == 0) continue;
    if (!recordInsideDataBlock(info, offset, 0)) return VeskErrInternal;
    if (offset < previous) {
      uint32_t key = 0, size = 0;
      uint16_t hash = 0;
      VESK_TRY(readStringHead(info, offset, &key, &hash, &size));
      continue;
    }
    previous = offset;
    // The frame lies inside the block; the whole head does when the body
    // length is sound, so 8 bytes are read when the block has them.
    const uint64_t end = dataBlockEnd(info);
    if (offset + uint64_t{8} > chunkEnd && chunkEnd < end) {
      if (chunk.empty()) chunk.resize(kHeadChunk);
      const size_t n = static_cast<size_t>(std::min<uint64_t>(chunk.size(), end - offset));
      VESK_TRY(io::seek(info, offset));
      VESK_TRY(io::read(info, chunk.data(), n));
      chunkStart = offset;
      chunkEnd = offset + n;
    }
    // Fewer than 8 bytes left in the block: no body length can be sound.
    if (offset + uint64_t{8} > chunkEnd) return VeskErrInternal;
    VESK_TRY(checkHead(info, offset, chunk.data() + (offset - chunkStart)));
  }
  return VeskOk;
}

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
    table->add(hash, i, size);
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

void reserveStoreNote(LangPart& p) {
  if (p.dups) {
    p.dups->reserveOne();
  } else if (p.storedSinceOpen.size() == p.storedSinceOpen.capacity()) {
    p.storedSinceOpen.reserve(2 * p.storedSinceOpen.size() + 16);
  }
}

void noteStored(LangPart& p, uint16_t hash, uint32_t index, uint32_t textSize) {
  if (p.dups) {
    p.dups->add(hash, index, textSize);
  } else {
    p.storedSinceOpen.push_back(index);
  }
}

}  // namespace vesk::lang
