// The numbered strings of a language resource file: read, store (with
// optional sharing of an identical text), delete, validate and find a free
// index. Records are written in place into the data block as they are set.
#include <cstring>
#include <string>

#include "base/copyout.h"
#include "base/guard.h"
#include "engine/container.h"
#include "engine/record_io.h"
#include "language/lang_part.h"

using namespace vesk;
using lang::LangPart;

namespace {

// The handle is checked first because `lang::part(*info)` dereferences it; checkEntry then judges
// the index against the loaded table.
ResultCode validateEntry(FileInfo* info, uint32_t index) {
  VESK_TRY(lang::validate(info));
  return checkEntry(lang::part(*info).index, index);
}

}  // namespace

extern "C" ResultCode VESKAPI VeskValidateResourceString(FileInfo* pInfo, uint32_t index) {
  VESK_GUARDED(
      return validateEntry(pInfo, index););
}

// Index errors are reported before the null checks on the output pointers. An empty entry is not
// refused at once: it goes on to its own branch, which needs both pointers.
extern "C" ResultCode VESKAPI VeskGetResourceString(FileInfo* pInfo, uint32_t index, char* pString,
                                                   uint16_t* pStringLen) {
  VESK_GUARDED(
      const ResultCode valid = validateEntry(pInfo, index);
      if (valid != VeskOk && valid != VeskErrEmptyRecord) return valid;
      if (pString == nullptr || pStringLen == nullptr) return VeskErrParameter;
      if (valid == VeskErrEmptyRecord) {
        // Only if emptyEntryResult gives VeskOk is a placeholder text returned in place of a
        // string; index 7 yields "empty7~".
        VESK_TRY(emptyEntryResult(*pInfo));
        return copyOut("empty" + std::to_string(index) + "~", pString, pStringLen);
      }
      uint32_t key = 0, size = 0;
      uint16_t hash = 0;
      VESK_TRY(lang::readStringHead(*pInfo, lang::part(*pInfo).index[index], &key, &hash, &size));
      if (*pStringLen == 0) return VeskErrTruncated;
      if (*pStringLen < size) {
        // The zero check above keeps this subtraction from wrapping to 65535. With a stored size
        // of 10 and a buffer of 4, three bytes are read and the terminator goes into pString[3];
        // *pStringLen keeps the caller's value.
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

// The stored size counts the terminator, so the limit is tested on length + 1, before the cast to
// 32 bits. With shareDup set, storeString searches for the text before it checks the index, so
// VeskErrDuplicate can come back even for an index out of range.
extern "C" ResultCode VESKAPI VeskSetASCIIResource(FileInfo* pInfo, uint32_t shareDup, uint32_t index,
                                                  const char* string, uint32_t* dupIndex) {
  VESK_GUARDED(
      VESK_TRY(lang::validate(pInfo));
      if (string == nullptr) return VeskErrParameter;
      const size_t length = std::strlen(string);
      if (length + 1 > lang::kMaxTextSize) return VeskErrParameter;
      if (!pInfo->modifiable) return VeskErrNotModifiable;
      return lang::storeString(*pInfo, shareDup, index, string, static_cast<uint32_t>(length + 1), dupIndex););
}

// Deleting zeroes the index entry and leaves the record's bytes in the data block. Formats 1 and 2
// are refused because they keep no empty count.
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
        // The hash and size are what the duplicate table is searched by. They are read before
        // anything changes, so an unreadable record leaves the entry as it was.
        VESK_TRY(lang::readStringHead(*pInfo, offset, &key, &hash, &size));
        // A note left behind would name an offset the index no longer holds, which findDuplicate
        // answers with VeskErrInternal.
        if (p.dups) p.dups->remove(hash, size, index);
        p.index[index] = 0;
      } else {
        // Deleting the index after the last reserves it without a string.
        if (index > lang::kMaxIndex) return VeskErrParameter;
        // With a count of 5, deleting index 6 adds a zero entry, makes the count 6 and raises
        // emptyCount; a later storeString to 6 fills it and lowers emptyCount again.
        if (index > p.index.capacity()) VESK_TRY(growIndexGroup(*pInfo, {&p.index}, lang::kIndexLimit));
        p.index[index] = 0;
        p.index.count = index;
      }
      ++p.emptyCount;
      pInfo->headerDirty = true;
      return VeskOk;);
}

// *pIndex is written on failure too, as 0 when the handle does not validate. A null pIndex still
// gets the result code.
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
