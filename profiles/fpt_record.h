// The profile record, read from the data block into memory.
//
//   0  profile index u16 (the record's key), 2 body length u16,
//   4  key u16, [obsolete u8, format >= 2], [inherit u8, format >= 3],
//      name (u8 length, characters), resNmScope u8, resNmIndex u24,
//      resCmtScope u8, resCmtIndex u24, manNVs, optNVs, manCPs, optCPs,
//      principalNV (u8 each), then the member area: N = manNVs + optNVs NV
//      entries and M = manCPs + optCPs CP entries, each a u16 entry length and
//      that many bytes of member body (length 0: a slot never written).
//
// Every length is checked against the body as the record is walked; a record
// that does not hold what its fields say is VeskErrInternal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/groups.h"
#include "engine/index.h"
#include "profiles/fpt_part.h"

namespace vesk::profiles {

constexpr uint32_t kRecordFrame = 4;  // profile index and body length

struct ProfileHead {
  uint16_t key = 0;
  uint8_t obsolete = 0;
  uint8_t inherit = 0;
  std::string name;
  uint8_t resNmScope = 0;
  uint32_t resNmIndex = 0;
  uint8_t resCmtScope = 0;
  uint32_t resCmtIndex = 0;
  uint8_t manNVs = 0, optNVs = 0, manCPs = 0, optCPs = 0, principalNV = 0;
};

struct Profile {
  uint32_t offset = 0;  // file offset of the record
  uint16_t index = 0;   // as the record states it
  std::vector<uint8_t> body;
  ProfileHead head;
  size_t memberArea = 0;  // where the member area starts in the body
  // The body positions of the member entries walked so far, so that a
  // sequence of member calls does not walk the area from its start each
  // time; the room is made when the record is loaded, and the walk is
  // forgotten whenever the body changes (forgetEntries).
  mutable std::vector<uint32_t> entryAt;
  mutable uint32_t walked = 0;
  mutable size_t walkEnd = 0;  // behind the last entry walked
  void forgetEntries() const {
    walked = 0;
    walkEnd = memberArea;
  }

  uint32_t nvCount() const { return uint32_t{head.manNVs} + head.optNVs; }
  uint32_t cpCount() const { return uint32_t{head.manCPs} + head.optCPs; }
  uint64_t fileOffset(size_t bodyPos) const { return uint64_t{offset} + kRecordFrame + bodyPos; }
};

// Reads the whole record at `offset` and parses its head.
ResultCode loadProfile(FileInfo& info, uint32_t offset, Profile* profile);

// The key and the name of the record at `offset` (the sorted searches
// compare these): *head points into the handle's cache, or at `scratch`
// when the head was read from the file and the cache is full.
ResultCode readHead(FileInfo& info, uint32_t offset, RecordHead* scratch, const RecordHead** head);
// Remembers the head of a record just written.
void rememberHead(FileInfo& info, uint32_t offset, uint16_t key, std::string_view name);

// Name order: bytes compared as unsigned values, a prefix first.
int compareNames(std::string_view a, std::string_view b);

// Comparisons of a wanted name or key with the record at an offset, for the
// engine's sorted index operations.
RecordCompare nameCompare(FileInfo& info, std::string_view wanted);
RecordCompare keyCompare(FileInfo& info, uint16_t wanted);

// The first step of every member function: the handle, the profile index (0
// or above the profile count: VeskErrParameter), the primary array and the
// slot (missing or empty: VeskErrInternal), then the record. *profile points
// at the handle's copy of the record, true until the next locateProfile.
ResultCode locateProfile(FileInfo* info, uint32_t fptIndex, const Profile** profile);

// The member entries of a profile: NV slots 1..N, then CP slots 1..M.
struct Entry {
  uint32_t slot = 0;   // 1-based within its group
  size_t pos = 0;      // body position of the entry length
  uint16_t length = 0; // 0: a slot never written, which holds no member
  bool written() const { return length != 0; }
  size_t memberAt() const { return pos + 2; }  // body position of the member
};

inline uint32_t groupSize(const Profile& p, Group g) { return g == Group::NV ? p.nvCount() : p.cpCount(); }

// The entries of slots 1..count of a group (count at most the group's size),
// walked from the start of the member area. An entry that runs past the
// record is VeskErrInternal.
ResultCode groupEntries(const Profile& p, Group g, uint32_t count, std::vector<Entry>* out);
// Steps from body position `pos` over one entry: its length word and that
// many bytes, all inside the body (else VeskErrInternal).
ResultCode stepEntry(const Profile& p, size_t* pos, uint16_t* length);
// The entry of one slot; a slot of 0 or beyond the group is VeskErrParameter.
ResultCode slotEntry(const Profile& p, Group g, uint32_t slot, Entry* out);

}  // namespace vesk::profiles
