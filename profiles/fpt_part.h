// The FPT file's part of a handle.
//
// Kind header, after the resource identity (all u16):
//   resDep0..resDep6, typDep0..typDep6   dependency values, kept as they are
//   profile count                        slots of the primary array
//   empty count                          format 4 only: slots without a profile
// then three index arrays: the primary array (profile count entries, 0 for an
// empty slot), the name array and the key array (the non-empty slots' offsets
// sorted by name as unsigned bytes, and by key).
//
// The member-writing state follows the sequence VeskSetFPT, VeskSetFPTNV for
// slots 1..N, VeskSetFPTCP for slots 1..M on one handle.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/container.h"
#include "engine/dependencies.h"
#include "engine/file_info.h"

namespace vesk::profiles {

constexpr uint32_t kArrayLimit = 65000;  // entries the three arrays may grow to
constexpr size_t kMaxName = 255;         // the record holds a one-byte name length

struct Profile;

// The key and name of a record, as the sorted searches compare them.
struct RecordHead {
  uint16_t key = 0;
  std::string name;
};

struct FptPart final : KindPart {
  Dependencies deps;
  uint32_t emptyCount = 0;
  IndexArray primary;  // its count is the profile count
  IndexArray byName;
  IndexArray byKey;

  bool profileWritten = false;
  uint16_t currentProfile = 0;
  uint32_t nextNVSlot = 0;
  uint32_t nextCPSlot = 0;

  // Keys and names of records already read, by record offset, so that the
  // binary searches do not go to the file for every comparison. An offset
  // names the same key and name for the whole life of a handle: nothing
  // rewrites a record's key or name in place (a store writes a new record),
  // new bytes go only beyond the data block's end, and that end never moves
  // down. The cache stops growing at kHeadCacheBytes.
  static constexpr size_t kHeadCacheBytes = 8u << 20;
  std::unordered_map<uint32_t, RecordHead> heads;
  size_t headBytes = 0;

  // The record the member functions read last, kept while nothing was
  // written through the stream (its generation says so) and the data block
  // is where it was: a caller walking a profile's members reads the record
  // once instead of once per member.
  std::shared_ptr<Profile> lastRead;
  bool lastReadValid = false;
  uint64_t lastReadGeneration = 0;
  uint32_t lastReadDataOffset = 0, lastReadDataLength = 0;

  std::vector<IndexArray*> arrays() override { return {&primary, &byName, &byKey}; }
};

inline FptPart& part(FileInfo& info) { return info.part<FptPart>(); }

// A handle check for the FPT kind.
inline ResultCode validate(FileInfo* info) { return validateHandle(info, VeskFileFpt); }

// What each format adds to the records.
inline bool hasObsoleteFlag(const FileInfo& info) { return info.majorFmtVer >= 2; }
inline bool hasInheritFlag(const FileInfo& info) { return info.majorFmtVer >= 3; }
inline bool hasMemberNumbers(const FileInfo& info) { return info.majorFmtVer >= 3; }
inline bool hasEmptySlots(const FileInfo& info) { return info.majorFmtVer >= 4; }
inline bool hasArrayDetails(const FileInfo& info) { return info.majorFmtVer >= 4; }

// Bytes of identity and kind header: 39, or 41 with the empty count.
inline uint32_t kindHeaderSize(const FileInfo& info) { return hasEmptySlots(info) ? 41 : 39; }

// The old layout stores the header length in 16 bits. The arrays of a file
// with `profiles` slots, `empty` of them empty, must fit below that, or the
// close could not write the header region.
inline bool headerFits(const FileInfo& info, uint32_t profiles, uint32_t empty) {
  if (!isOldLayout(info)) return true;
  const uint64_t length = commonHeaderSize(info) + kindHeaderSize(info) + 4ull * profiles + 8ull * (profiles - empty);
  return length <= 0xFFFF;
}

// The checks of a profile slot shared by the validation and the getters:
// VeskErrParameter for index 0, VeskErrNotFound above the profile count,
// VeskErrInternal without a primary array, VeskErrEmptyRecord for an empty
// slot. The handle must have been validated.
ResultCode checkSlot(FileInfo& info, uint32_t index);

// Ends the member-writing sequence when its profile goes away.
inline void endSequenceOf(FptPart& p, uint32_t index) {
  if (p.profileWritten && p.currentProfile == index) p.profileWritten = false;
}

}  // namespace vesk::profiles
