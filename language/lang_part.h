// The language resource file's part of a handle.
//
// Kind header, after the resource identity:
//   locale      u32   three ASCII letters, first most significant, low byte 0
//   slot count  u24   entries of the string index = highest index in use
//   empty count u24   format 3 only: entries that hold no string
// then the string index array, one u32 entry per index (0 = empty).
//
// String record (3-byte key):
//   key u24 (the index), body length u16 (= text size + 3),
//   hash u16 (CRC-16 of the text and its terminator), encoding u8 (0 = 8-bit),
//   text with its terminating zero byte.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/coding.h"
#include "engine/file_info.h"
#include "language/dup_table.h"
#include "language/head_check.h"

namespace vesk::lang {

constexpr uint32_t kMaxTextSize = 65531;        // text and terminator
constexpr uint32_t kMaxIndex = 0xFFFFFF;        // width of the key and the slot count
constexpr uint32_t kIndexLimit = 1000000;       // entries the index may grow to
constexpr uint32_t kRecordHeadSize = 3 + 2 + 3;  // key, body length, hash and encoding

struct LangPart final : KindPart {
  uint32_t locale = 0;
  uint32_t emptyCount = 0;
  IndexArray index;  // its count is the slot count
  // Editing handles only: the duplicate table, made by the first store that
  // shares texts (an edit that never shares does not pay for it). Until
  // then, the indexes stored since the open, in order: the table made later
  // lists its strings in the order it would have listed them had it been
  // made at the open (see buildDupTable).
  std::unique_ptr<DupTable> dups;
  std::vector<uint32_t> storedSinceOpen;

  // The heads an edit's open checks (language/head_check.h).
  HeadCheck heads{index};

  std::vector<IndexArray*> arrays() override { return {&index}; }
  DataBlockObserver* editObserver() override { return &heads; }
  // The duplicate table follows the records the slide moves.
  void recordMoved(uint32_t array, uint32_t number, uint32_t offset, const uint8_t* record, size_t size) override;
};

inline LangPart& part(FileInfo& info) { return info.part<LangPart>(); }

// A handle check for the language kind.
inline ResultCode validate(FileInfo* info) { return validateHandle(info, VeskFileLanguage); }

// The checks of a string head read in one piece, in the order a frame is
// checked: the body within the data block ending at `blockEnd` (the frame
// check of recordInsideDataBlock, for the 3-byte key), room for hash,
// encoding and a terminator, the encoding. *textSize is set on VeskOk.
inline ResultCode parseStringHead(uint64_t blockEnd, uint32_t offset, const uint8_t* head, uint32_t* textSize) {
  const uint32_t body = getU16(head + 3);
  if (static_cast<uint64_t>(offset) + 3 + 2 + body > blockEnd) return VeskErrInternal;
  if (body < 4) return VeskErrInternal;
  if (head[7] != 0) return VeskErrUnimplemented;
  *textSize = body - 3u;
  return VeskOk;
}

// Reads the head of the string record at `offset`: its key, hash and text
// size; the stream is left at the text. A record that is too short to hold
// its head and a terminator is VeskErrInternal; an encoding other than 0 is
// VeskErrUnimplemented.
ResultCode readStringHead(FileInfo& info, uint32_t offset, uint32_t* key, uint16_t* hash, uint32_t* textSize);
// The text of the string record at `offset` (`textSize` bytes, terminator
// included) where the stream's window already holds the whole record and
// every check of readStringHead passes; the stream is left behind the text,
// as reading it leaves it. Null otherwise: readStringHead then answers.
const uint8_t* stringInWindow(FileInfo& info, uint32_t offset, uint32_t* textSize);

// Stores the text of `size` bytes (its first zero byte the last) at
// `index` of a handle that was validated and may be modified, as
// VeskSetASCIIResource does once it has checked its arguments: with
// `shareDup` set, an identical text already stored answers
// VeskErrDuplicate and its index; else the record is written (over the
// old one where the text fits there, else at the data block's end), the
// index grown when needed, and *dupIndex (if given) set to `index`.
ResultCode storeString(FileInfo& info, uint32_t shareDup, uint32_t index, const char* text, uint32_t size,
                       uint32_t* dupIndex);

// Makes the memory for `count` more strings stored at ascending indexes
// (the index and the notes of what was stored) at once, so that a writer
// that knows how many it stores does not copy them again and again as they
// grow. Nothing of the file changes.
void reserveStores(FileInfo& info, uint32_t count);

// Makes the duplicate table of an editing handle if it has none yet;
// VeskErrInternal for a handle that is not editing.
ResultCode buildDupTable(FileInfo& info);

// Room for noting one more stored string, made before its record is
// written, and the note once it is: nothing can fail after the write.
inline void reserveStoreNote(LangPart& p) {
  if (p.dups) {
    p.dups->reserveOne();
  } else if (p.storedSinceOpen.size() == p.storedSinceOpen.capacity()) {
    p.storedSinceOpen.reserve(2 * p.storedSinceOpen.size() + 16);
  }
}
inline void noteStored(LangPart& p, uint16_t hash, uint32_t index, uint32_t textSize, uint32_t offset) {
  if (p.dups) {
    p.dups->add(hash, index, textSize, offset);
  } else {
    p.storedSinceOpen.push_back(index);
  }
}

}  // namespace vesk::lang
