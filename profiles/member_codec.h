// The bodies of NV and CP members inside a profile record's member area.
//
// NV member:  [member number u16, format >= 3], name (u8 length, characters),
//   mandatory u8, resNmScope u8, resNmIndex u24, resCmtScope u8,
//   resCmtIndex u24, NVTScope u8, NVTIndex u16, flags u8 (bits 7..2 the
//   dirPollServ attributes, bit 1 a minimum follows, bit 0 a maximum follows),
//   value length u8, [minimum], [maximum].
// CP member:  appliesTo u16, [member number u16, format >= 3],
//   [minArraySize u16, maxArraySize u16, format >= 4], name, mandatory u8,
//   resNmScope u8, resNmIndex u24, resCmtScope u8, resCmtIndex u24,
//   CPTScope u8, CPTIndex u16, modifyArray u8, flags u8 (bit 2 a default
//   follows, bit 1 a minimum, bit 0 a maximum), value length u16,
//   [default], [minimum], [maximum].
// In formats 1 and 2 a member's number is its slot.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "profiles/fpt_record.h"

namespace vesk::profiles {

constexpr uint8_t kNvMinFlag = 0x02, kNvMaxFlag = 0x01;
constexpr uint8_t kCpDefaultFlag = 0x04, kCpMinFlag = 0x02, kCpMaxFlag = 0x01;

struct MemberText {
  std::string name;
  uint8_t mandatory = 0;
  uint8_t resNmScope = 0;
  uint32_t resNmIndex = 0;
  uint8_t resCmtScope = 0;
  uint32_t resCmtIndex = 0;
};

struct NvMember {
  uint16_t number = 0;
  MemberText text;
  uint8_t nvtScope = 0;
  uint16_t nvtIndex = 0;
  uint8_t flags = 0;
  uint16_t valLen = 0;
  const uint8_t* valMin = nullptr;  // into the record, or the caller's bytes when writing
  const uint8_t* valMax = nullptr;
};

struct CpMember {
  uint16_t appliesTo = 0;
  uint16_t number = 0;
  uint16_t minArraySize = 0, maxArraySize = 0;
  MemberText text;
  uint8_t cptScope = 0;
  uint16_t cptIndex = 0;
  uint8_t modifyArray = 0;
  uint8_t flags = 0;
  uint16_t valLen = 0;
  const uint8_t* dflt = nullptr;
  const uint8_t* valMin = nullptr;
  const uint8_t* valMax = nullptr;
};

// Parse the member of a written entry; a member that does not fit its entry
// is VeskErrInternal.
ResultCode parseNv(const FileInfo& info, const Profile& p, const Entry& e, NvMember* m);
ResultCode parseCp(const FileInfo& info, const Profile& p, const Entry& e, CpMember* m);

// The member bodies as the writers store them.
std::vector<uint8_t> encodeNv(const FileInfo& info, const NvMember& m);
std::vector<uint8_t> encodeCp(const FileInfo& info, const CpMember& m);

// The number of the member of a written entry: its slot in formats 1 and 2,
// else the stored u16.
ResultCode memberNumber(const FileInfo& info, const Profile& p, Group g, const Entry& e, uint16_t* number);

// The member number of slot `slot` of the group (VeskErrEmptyRecord for a
// slot never written), and the slot of the first written member numbered
// `number` (VeskErrNotFound if none; in formats 1 and 2 the number must name
// a slot of the group, else VeskErrParameter).
ResultCode memberNumberOfSlot(const FileInfo& info, const Profile& p, Group g, uint32_t slot, uint16_t* number);
ResultCode slotOfMemberNumber(const FileInfo& info, const Profile& p, Group g, uint16_t number, uint16_t* slot);

// The entry of `slot` (1 to the group's size: the slot being written),
// whether a slot before it was never written, and whether a written member
// before it already bears `number` (formats with member numbers only).
ResultCode precedingMembers(const FileInfo& info, const Profile& p, Group g, uint32_t slot, uint16_t number,
                            Entry* last, bool* unwrittenBefore, bool* duplicate);

// Renumbers the first written member of the group numbered oldNumber in place
// (VeskErrNotFound if none; VeskErrDuplicate if another member has newNumber).
ResultCode renumber(FileInfo& info, const Profile& p, Group g, uint16_t oldNumber, uint16_t newNumber);

// Hands value blocks to the caller as library-allocated arrays: each given
// output receives a copy of its block, or null for an absent block. When an
// allocation fails nothing is written and the result is VeskErrSystem.
ResultCode deliverValues(std::initializer_list<std::pair<const uint8_t*, uint8_t**>> blocks, uint16_t length);

// Writes `body` into the unwritten entry `e` of the profile whose record ends
// the data block, then `unwrittenAfter` entry lengths of 0 for the slots that
// follow, and sets the record's new body length. A member or record that
// would pass its 16-bit length is refused with VeskErrInternal before
// anything is written.
ResultCode writeMember(FileInfo& info, const Profile& p, const Entry& e, const std::vector<uint8_t>& body,
                       uint32_t unwrittenAfter);

// The writing sequence works only while the profile's record ends the data
// block, with nothing but its `entriesFromHere` unwritten entries from `e` on.
bool recordEndsDataBlock(const FileInfo& info, const Profile& p, const Entry& e, uint32_t entriesFromHere);

}  // namespace vesk::profiles
