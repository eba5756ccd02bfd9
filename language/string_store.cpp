// Storing one string of a language resource file: the duplicate search,
// the record written in place or at the data block's end, the index and
// the notes of the duplicate table. VeskSetASCIIResource checks its
// arguments and stores through here; so does the conversion, which checks
// its output handle once for all the strings it stores.
#include <algorithm>
#include <cstring>
#include <vector>

#include "base/coding.h"
#include "engine/container.h"
#include "engine/crc.h"
#include "engine/record_io.h"
#include "engine/stream.h"
#include "language/lang_part.h"

namespace vesk::lang {
namespace {

// The record of an identical text that the duplicate table knows, newest
// first: its key, or VeskErrNotFound.
ResultCode findDuplicate(FileInfo& info, const char* text, uint32_t size, uint16_t hash, uint32_t* key) {
  LangPart& p = part(info);
  if (!p.dups) VESK_TRY(buildDupTable(info));  // made by the first store that shares
  ResultCode rc = VeskErrNotFound;
  // Filled only for a string of the same hash and size; most fit the stack.
  uint8_t small[512];
  std::vector<uint8_t> large;
  p.dups->forEachEntry(hash, size, [&](uint32_t index, uint32_t offset) {
    // The record and the index entry are fetched side by side (both are
    // usually far from the caches); the entry is checked once both are
    // here: the table must name a string the index holds.
    const size_t total = kRecordHeadSize + size;
    const uint8_t* held = info.stream->heldBytes(offset, total);
    if (held != nullptr) {
      __builtin_prefetch(held);
      __builtin_prefetch(held + total - 1);
    }
    const uint32_t current = index <= p.index.count ? p.index[index] : 0;
    if (!recordInsideDataBlock(info, offset, size + 3)) {
      rc = VeskErrInternal;
      return false;
    }
    // The whole record at once: key, body length, hash, encoding, text;
    // looked at where the stream holds it, else read.
    const uint8_t* record = held;
    ResultCode r = io::seek(info, record != nullptr ? offset + total : offset);
    if (r == VeskOk && record == nullptr) {
      if (total > sizeof small) large.resize(total);
      uint8_t* into = total > sizeof small ? large.data() : small;
      r = io::read(info, into, total);
      record = into;
    }
    if (current != offset) r = VeskErrInternal;
    if (r != VeskOk) {
      rc = r;
      return false;
    }
    const uint8_t* head = record;
    if (getU16(head + 3) != size + 3 || getU16(head + 5) != hash || head[7] != 0) return true;
    if (std::memcmp(head + kRecordHeadSize, text, size) != 0) return true;
    *key = getU24(head);
    rc = VeskOk;
    return false;
  });
  return rc;
}

// A string record: its head (key, body length, hash and encoding 0 for
// 8-bit text, as two big-endian words), then the text.
void putStringRecord(uint8_t* record, uint32_t index, const char* text, uint32_t size, uint16_t hash) {
  const uint32_t body = size + 3;
  putU32(record, (index & 0xFFFFFF) << 8 | body >> 8);
  putU32(record + 4, (body & 0xFF) << 24 | static_cast<uint32_t>(hash) << 8);
  std::memcpy(record + kRecordHeadSize, text, size);
}

// Writes a whole string record at `offset` where the lean append does not
// take it: put together in the stream's window where it fits there, else in
// a buffer first, and written in one transfer.
ResultCode writeRecordAnywhere(FileInfo& info, uint32_t offset, uint32_t index, const char* text, uint32_t size,
                               uint16_t hash) {
  const size_t total = kRecordHeadSize + size;
  VESK_TRY(io::seek(info, offset));
  if (uint8_t* room = info.stream->writeRoom(total)) {
    putStringRecord(room, index, text, size, hash);
    info.stream->commitRoom(total);
  } else {
    // Most strings are short: their records are put together on the stack.
    uint8_t small[512];
    std::vector<uint8_t> large;
    uint8_t* record = small;
    if (total > sizeof small) {
      large.resize(total);
      record = large.data();
    }
    putStringRecord(record, index, text, size, hash);
    VESK_TRY(io::write(info, record, total));
  }
  return noteRecordWritten(info, static_cast<uint64_t>(offset) + total);
}

// Writes the string record at `offset`: an append at the file's end where
// the stream's window ends (a file written front to back, as a conversion
// or a bulk store makes it) is put together in the window directly.
inline ResultCode writeStringRecord(FileInfo& info, uint32_t offset, uint32_t index, const char* text, uint32_t size,
                                    uint16_t hash) {
  const size_t total = kRecordHeadSize + size;
  Stream& stream = *info.stream;
  uint8_t* room = stream.appendRoom(offset, total);
  if (room == nullptr) return writeRecordAnywhere(info, offset, index, text, size, hash);
  putStringRecord(room, index, text, size, hash);
  stream.commitAppend(total);
  return noteRecordWritten(info, static_cast<uint64_t>(offset) + total);
}

}  // namespace

ResultCode storeString(FileInfo& info, uint32_t shareDup, uint32_t index, const char* text, uint32_t size,
                       uint32_t* dupIndex) {
  LangPart& p = part(info);
  const uint16_t hash = crc16(text, size);

  if (shareDup != 0) {
    uint32_t existing = 0;
    const ResultCode rc = findDuplicate(info, text, size, hash, &existing);
    if (rc == VeskOk) {
      if (dupIndex) *dupIndex = existing;
      return VeskErrDuplicate;
    }
    if (rc != VeskErrNotFound) return rc;
  }
  if (index == 0 || index > p.index.count + 1) return VeskErrParameter;

  uint32_t offset = 0;
  bool fillsEmpty = false;
  bool replaces = false;
  uint16_t oldHash = 0;
  uint32_t oldOffset = 0, oldSize = 0;
  if (index <= p.index.count) {
    oldOffset = p.index[index];
    if (oldOffset == 0) {
      if (p.emptyCount == 0) return VeskErrInternal;  // formats 1 and 2 keep no empty count
      fillsEmpty = true;
    } else {
      uint32_t key = 0;
      VESK_TRY(readStringHead(info, oldOffset, &key, &oldHash, &oldSize));
      replaces = true;
      if (size <= oldSize) offset = oldOffset;  // a text that fits reuses the record's place
    }
  } else if (index > p.index.capacity()) {
    VESK_TRY(growIndexGroup(info, {&p.index}, kIndexLimit));
  }
  if (offset == 0) offset = dataBlockEnd(info);

  reserveStoreNote(p);  // nothing may fail once the record is written
  VESK_TRY(writeStringRecord(info, offset, index, text, size, hash));
  if (replaces && p.dups) p.dups->remove(oldHash, oldSize, index);
  noteStored(p, hash, index, size, offset);
  p.index[index] = offset;
  if (fillsEmpty) --p.emptyCount;
  if (index > p.index.count) p.index.count = index;
  info.headerDirty = true;
  if (dupIndex) *dupIndex = index;
  return VeskOk;
}

void reserveStores(FileInfo& info, uint32_t count) {
  LangPart& p = part(info);
  // Never more than the index may grow to; it grows ten entries at a time,
  // so its last growth may reach up to ten beyond the count.
  const size_t n = std::min(count, kIndexLimit);
  p.index.entries.reserve(std::max<size_t>(p.index.entries.capacity(), n + 11));
  if (!p.dups) p.storedSinceOpen.reserve(p.storedSinceOpen.size() + n);
}

}  // namespace vesk::lang
