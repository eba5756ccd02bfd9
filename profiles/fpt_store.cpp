// Storing and deleting profiles. VeskSetFPT writes a new profile record at
// the end of the data block, with every member slot unwritten (entry length
// 0), and starts the member-writing sequence; a replaced record's bytes stay
// behind unreferenced. VeskDeleteFPT empties a slot (format 4) or reserves
// the next index without a profile.
#include <cstring>
#include <string_view>
#include <vector>

#include "base/guard.h"
#include "engine/record_bytes.h"
#include "engine/record_io.h"
#include "profiles/fpt_record.h"

using namespace vesk;
using profiles::FptPart;

namespace {

void eraseEntry(IndexArray& a, uint32_t number) {
  for (uint32_t j = number; j < a.count; ++j) a[j] = a[j + 1];
  a[a.count] = 0;
  --a.count;
}

void insertEntry(IndexArray& a, uint32_t number, uint32_t value) {
  for (uint32_t j = a.count; j >= number; --j) a[j + 1] = a[j];
  a[number] = value;
  ++a.count;
}

// The entry number that holds `offset`, or 0.
uint32_t positionOf(const IndexArray& a, uint32_t offset) {
  for (uint32_t i = 1; i <= a.count; ++i) {
    if (a[i] == offset) return i;
  }
  return 0;
}

// A name or key held by another profile than the one being replaced
// (`own`, 0 for none) is VeskErrDuplicate.
ResultCode checkUnique(const IndexArray& a, const RecordCompare& compare, uint32_t own, SortedBound* bound) {
  VESK_TRY(lowerBoundSorted(a, compare, bound));
  return bound->cmp != 0 || a[bound->number] == own ? VeskOk : VeskErrDuplicate;
}

// Room for one more slot: a header that still fits the old layout's 16-bit
// length, and arrays grown when the slot is beyond their capacity.
ResultCode makeRoom(FileInfo& info, uint32_t newCount, uint32_t newEmpty) {
  FptPart& p = profiles::part(info);
  if (!profiles::headerFits(info, newCount, newEmpty)) return VeskErrFileFull;
  if (newCount <= p.primary.capacity()) return VeskOk;
  return growIndexGroup(info, {&p.primary, &p.byName, &p.byKey}, profiles::kArrayLimit);
}

struct NewProfile {
  uint16_t index, key;
  std::string_view name;
  uint8_t resNmScope;
  uint32_t resNmIndex;
  uint8_t resCmtScope;
  uint32_t resCmtIndex;
  uint8_t manNVs, optNVs, manCPs, optCPs, principalNV;
};

std::vector<uint8_t> encodeProfile(const FileInfo& info, const NewProfile& n) {
  std::vector<uint8_t> bytes;
  bytes.reserve(32 + n.name.size() + 2 * (size_t{n.manNVs} + n.optNVs + n.manCPs + n.optCPs));
  RecordWriter s(&bytes);
  s.u16(n.index);
  s.u16(0);  // body length, filled in below
  s.u16(n.key);
  if (profiles::hasObsoleteFlag(info)) s.u8(0);
  if (profiles::hasInheritFlag(info)) s.u8(0);
  s.shortString(n.name);
  s.u8(n.resNmScope);
  s.u24(n.resNmIndex & 0xFFFFFF);
  s.u8(n.resCmtScope);
  s.u24(n.resCmtIndex & 0xFFFFFF);
  for (uint8_t v : {n.manNVs, n.optNVs, n.manCPs, n.optCPs, n.principalNV}) s.u8(v);
  s.zeros(2 * (size_t{n.manNVs} + n.optNVs + n.manCPs + n.optCPs));  // every member slot unwritten
  s.patchU16(2, static_cast<uint32_t>(s.size() - profiles::kRecordFrame));  // at most 1296 bytes
  return bytes;
}

// Writes the record at the end of the data block and moves the slot's entry
// in the name and key arrays from the old record to the new one. Whatever
// fails on the way, running out of memory included, leaves the arrays as
// they were: the record is encoded before anything changes, and the sorted
// insertions report memory exhaustion as a result the undo below handles.
ResultCode storeRecord(FileInfo& info, const NewProfile& n, uint32_t old, const SortedBound& nameBound,
                       const SortedBound& keyBound) {
  FptPart& p = profiles::part(info);
  const std::vector<uint8_t> record = encodeProfile(info, n);
  const RecordCompare byName = profiles::nameCompare(info, n.name);
  const RecordCompare byKey = profiles::keyCompare(info, n.key);
  uint32_t oldName = 0, oldKey = 0;
  if (old != 0) {
    oldName = positionOf(p.byName, old);
    oldKey = positionOf(p.byKey, old);
    if (oldName == 0 || oldKey == 0) return VeskErrInternal;
    eraseEntry(p.byName, oldName);
    eraseEntry(p.byKey, oldKey);
  }
  const uint32_t at = dataBlockEnd(info);
  // A new profile's name and key go where the uniqueness checks found their
  // places: neither array has changed order since (growth only moves
  // records). A replaced profile's entries came out first: search again.
  uint32_t newName = 0, newKey = 0;
  ResultCode rc = guarded([&] {
    return old == 0 && nameBound.cmp != 0 ? insertAtBound(p.byName, nameBound, &newName)
                                          : insertSorted(p.byName, byName, &newName);
  });
  if (rc == VeskOk) {
    p.byName[newName] = at;
    rc = guarded([&] {
      return old == 0 && keyBound.cmp != 0 ? insertAtBound(p.byKey, keyBound, &newKey)
                                           : insertSorted(p.byKey, byKey, &newKey);
    });
    if (rc != VeskOk) eraseEntry(p.byName, newName);
  }
  if (rc == VeskOk) {
    p.byKey[newKey] = at;
    rc = writeRecord(info, at, record);
    if (rc != VeskOk) {
      eraseEntry(p.byName, newName);
      eraseEntry(p.byKey, newKey);
    }
  }
  if (rc != VeskOk && old != 0) {
    insertEntry(p.byName, oldName, old);
    insertEntry(p.byKey, oldKey, old);
  }
  VESK_TRY(rc);
  p.primary[n.index] = at;
  profiles::rememberHead(info, at, n.key, n.name);
  return VeskOk;
}

}  // namespace

extern "C" ResultCode VESKAPI VeskSetFPT(FileInfo* pInfo, uint16_t index, uint16_t key, const char* name,
                                        uint8_t resNmScope, uint32_t resNmIndex, uint8_t resCmtScope,
                                        uint32_t resCmtIndex, uint8_t manNVs, uint8_t optNVs, uint8_t manCPs,
                                        uint8_t optCPs, uint8_t principalNV) {
  VESK_GUARDED(
      VESK_TRY(profiles::validate(pInfo));
      if (!pInfo->modifiable) return VeskErrNotModifiable;
      FileInfo& info = *pInfo;
      FptPart& p = profiles::part(info);
      const uint32_t count = p.primary.count;
      if (index == 0 || index > count + 1) return VeskErrParameter;
      if (name == nullptr || std::strlen(name) > profiles::kMaxName) return VeskErrParameter;
      const bool appends = index == count + 1;
      uint32_t old = 0;
      if (!appends) {
        if (!p.primary.intact()) return VeskErrInternal;
        old = p.primary[index];
        if (old == 0 && p.emptyCount == 0) return VeskErrInternal;  // formats 1 to 3 keep no empty slots
      }
      // Every refusal comes before the arrays grow: a refused call changes nothing.
      SortedBound byName, byKey;
      VESK_TRY(checkUnique(p.byName, profiles::nameCompare(info, name), old, &byName));
      VESK_TRY(checkUnique(p.byKey, profiles::keyCompare(info, key), old, &byKey));
      if (appends) VESK_TRY(makeRoom(info, count + 1, p.emptyCount));
      const NewProfile n = {index, key, name, resNmScope, resNmIndex, resCmtScope, resCmtIndex,
                            manNVs, optNVs, manCPs, optCPs, principalNV};
      VESK_TRY(storeRecord(info, n, old, byName, byKey));
      if (appends) ++p.primary.count;
      if (!appends && old == 0) --p.emptyCount;
      info.headerDirty = true;
      p.profileWritten = true;
      p.currentProfile = index;
      p.nextNVSlot = 1;
      p.nextCPSlot = 1;
      return VeskOk;);
}

extern "C" ResultCode VESKAPI VeskDeleteFPT(FileInfo* pInfo, uint16_t index) {
  VESK_GUARDED(
      VESK_TRY(profiles::validate(pInfo));
      FileInfo& info = *pInfo;
      FptPart& p = profiles::part(info);
      const uint32_t count = p.primary.count;
      if (index == 0 || index > count + 1) return VeskErrParameter;
      if (!profiles::hasEmptySlots(info)) return VeskErrFormatVersion;
      if (!info.modifiable) return VeskErrNotModifiable;
      if (index <= count) {
        if (!p.primary.intact()) return VeskErrInternal;
        const uint32_t offset = p.primary[index];
        if (offset == 0) return VeskErrEmptyRecord;
        const uint32_t inName = positionOf(p.byName, offset), inKey = positionOf(p.byKey, offset);
        if (inName == 0 || inKey == 0) return VeskErrInternal;
        eraseEntry(p.byName, inName);
        eraseEntry(p.byKey, inKey);
        p.primary[index] = 0;
        profiles::endSequenceOf(p, index);
      } else {
        if (count >= 0xFFFE) return VeskErrParameter;
        VESK_TRY(makeRoom(info, count + 1, p.emptyCount + 1));
        p.primary[index] = 0;
        ++p.primary.count;
      }
      ++p.emptyCount;
      info.headerDirty = true;
      return VeskOk;);
}
