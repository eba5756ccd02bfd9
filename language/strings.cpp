// The numbered strings of a language resource file: read, store (with
// optional sharing of an identical text), delete, validate and find a free
// index. Records are written in place into the data block as they are set.
#include <cstring>
#include <string>
#include <vector>

#include "base/coding.h"
#include "base/copyout.h"
#include "base/guard.h"
#include "engine/container.h"
#include "engine/crc.h"
#include "engine/record_io.h"
#include "language/lang_part.h"

using namespace vesk;
using lang::LangPart;

namespace {

ResultCode validateEntry(FileInfo* info, uint32_t index) {
  VESK_TRY(lang::validate(info));
  return checkEntry(lang::part(*info).index, index);
}

// The record of an identical text that the duplicate table knows, newest
// first: its key, or VeskErrNotFound.
ResultCode findDuplicate(FileInfo& info, const char* text, uint32_t size, uint16_t hash, uint32_t* key) {
  VESK_TRY(lang::buildDupTable(info));
  LangPart& p = lang::part(info);
  ResultCode rc = VeskErrNotFound;
  // Filled only for a string of the same hash and size; most fit the stack.
  uint8_t small[512];
  std::vector<uint8_t> large;
  p.dups->forEachEntry(hash, size, [&](uint32_t index, uint32_t offset) {
    // The record and the index entry are fetched side by side (both are
    // usually far from the caches); the entry is checked once both are
    // here: the table must name a string the index holds.
    const size_t total = lang::kRecordHeadSize + size;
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
    if (std::memcmp(head + lang::kRecordHeadSize, text, size) != 0) return true;
    *key = getU24(head);
    rc = VeskOk;
    return false;
  });
  return rc;
}

// The head of a string record: key, body length, hash and encoding (0:
// 8-bit text).
void putStringHead(uint8_t* record, uint32_t index, uint32_t size, uint16_t hash) {
  putU24(record, index);
  putU16(record + 3, size + 3);
  putU16(record + 5, hash);
  record[7] = 0;
}

// Writes a whole string record at `offset` in one transfer: put together
// in the stream's window where it fits there, else in a buffer first.
ResultCode writeStringRecord(FileInfo& info, uint32_t offset, uint32_t index, const char* text, uint32_t size,
                             uint16_t hash) {
  const size_t total = lang::kRecordHeadSize + size;
  VESK_TRY(io::seek(info, offset));
  if (uint8_t* room = info.stream->writeRoom(total)) {
    putStringHead(room, index, size, hash);
    std::memcpy(room + lang::kRecordHeadSize, text, size);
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
    putStringHead(record, index, size, hash);
    std::memcpy(record + lang::kRecordHeadSize, text, size);
    VESK_TRY(io::write(info, record, total));
  }
  return noteRecordWritten(info, static_cast<uint64_t>(offset) + total);
}

}  // namespace

extern "C" ResultCode VESKAPI VeskValidateResourceString(FileInfo* pInfo, uint32_t index) {
  VESK_GUARDED(
      return validateEntry(pInfo, index););
}

extern "C" ResultCode VESKAPI VeskGetResourceString(FileInfo* pInfo, uint32_t index, char* pString,
                                                   uint16_t* pStringLen) {
  VESK_GUARDED(
      const ResultCode valid = validateEntry(pInfo, index);
      if (valid != VeskOk && valid != VeskErrEmptyRecord) return valid;
      if (pString == nullptr || pStringLen == nullptr) return VeskErrParameter;
      if (valid == VeskErrEmptyRecord) {
        VESK_TRY(emptyEntryResult(*pInfo));
        return copyOut("empty" + std::to_string(index) + "~", pString, pStringLen);
      }
      uint32_t key = 0, size = 0;
      uint16_t hash = 0;
      VESK_TRY(lang::readStringHead(*pInfo, lang::part(*pInfo).index[index], &key, &hash, &size));
      if (*pStringLen == 0) return VeskErrTruncated;
      if (*pStringLen < size) {
        const uint16_t n = static_cast<uint16_t>(*pStringLen - 1);
        VESK_TRY(io::read(*pInfo, pString, n));
        pString[n] = '\0';
        return VeskErrTruncated;
      }
      VESK_TRY(io::read(*pInfo, pString, size));
      pString[size - 1] = '\0';  // a damaged record may lack its terminator
      *pStringLen = static_cast<uint16_t>(size);
      return VeskOk;);
}

extern "C" ResultCode VESKAPI VeskSetASCIIResource(FileInfo* pInfo, uint32_t shareDup, uint32_t index,
                                                  const char* string, uint32_t* dupIndex) {
  VESK_GUARDED(
      VESK_TRY(lang::validate(pInfo));
      if (string == nullptr) return VeskErrParameter;
      const size_t length = std::strlen(string);
      if (length + 1 > lang::kMaxTextSize) return VeskErrParameter;
      if (!pInfo->modifiable) return VeskErrNotModifiable;
      FileInfo& info = *pInfo;
      LangPart& p = lang::part(info);
      const uint32_t size = static_cast<uint32_t>(length + 1);
      const uint16_t hash = crc16(string, size);

      if (shareDup != 0) {
        uint32_t existing = 0;
        const ResultCode rc = findDuplicate(info, string, size, hash, &existing);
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
          VESK_TRY(lang::readStringHead(info, oldOffset, &key, &oldHash, &oldSize));
          replaces = true;
          if (size <= oldSize) offset = oldOffset;  // a text that fits reuses the record's place
        }
      } else if (index > p.index.capacity()) {
        VESK_TRY(growIndexGroup(info, {&p.index}, lang::kIndexLimit));
      }
      if (offset == 0) offset = dataBlockEnd(info);

      lang::reserveStoreNote(p);  // nothing may fail once the record is written
      VESK_TRY(writeStringRecord(info, offset, index, string, size, hash));
      if (replaces && p.dups) p.dups->remove(oldHash, oldSize, index);
      lang::noteStored(p, hash, index, size, offset);
      p.index[index] = offset;
      if (fillsEmpty) --p.emptyCount;
      if (index > p.index.count) p.index.count = index;
      info.headerDirty = true;
      if (dupIndex) *dupIndex = index;
      return VeskOk;);
}

extern "C" ResultCode VESKAPI VeskDeleteResourceString(FileInfo* pInfo, uint32_t index) {
  VESK_GUARDED(
      VESK_TRY(lang::validate(pInfo));
      LangPart& p = lang::part(*pInfo);
      if (index == 0 || index > p.index.count + 1) return VeskErrParameter;
      if (pInfo->majorFmtVer < 3) return VeskErrFormatVersion;
      if (!pInfo->modifiable) return VeskErrNotModifiable;
      if (index <= p.index.count) {
        const uint32_t offset = p.index[index];
        if (offset == 0) return VeskErrEmptyRecord;
        uint32_t key = 0, size = 0;
        uint16_t hash = 0;
        VESK_TRY(lang::readStringHead(*pInfo, offset, &key, &hash, &size));
        if (p.dups) p.dups->remove(hash, size, index);
        p.index[index] = 0;
      } else {
        // Deleting the index after the last reserves it without a string.
        if (index > lang::kMaxIndex) return VeskErrParameter;
        if (index > p.index.capacity()) VESK_TRY(growIndexGroup(*pInfo, {&p.index}, lang::kIndexLimit));
        p.index[index] = 0;
        p.index.count = index;
      }
      ++p.emptyCount;
      pInfo->headerDirty = true;
      return VeskOk;);
}

extern "C" ResultCode VESKAPI VeskFindEmptyResourceString(FileInfo* pInfo, uint32_t* pIndex) {
  VESK_GUARDED(
      uint32_t answer = 0;
      ResultCode rc = lang::validate(pInfo);
      if (rc == VeskOk) {
        rc = firstEmptyEntry(lang::part(*pInfo).index, lang::kMaxIndex, &answer);
        if (rc == VeskErrInternal) answer = 0;  // a damaged index names nothing; a full one names count + 1
      }
      if (pIndex) *pIndex = answer;
      return rc;);
}
