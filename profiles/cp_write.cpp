// VeskSetFPTCP: the CP step of the member-writing sequence. Once all N NV
// members of the profile are written, each call writes the next CP slot over
// the unwritten tail of the record at the end of the data block. A CP member
// that applies to an NV member (appliesTo neither 0 nor with bit 15 set)
// needs an NV member of that number, a mandatory one for a mandatory CP
// member. A refused call changes nothing and leaves the sequence as it was.
#include <cstring>

#include "base/guard.h"
#include "profiles/member_codec.h"

using namespace vesk;

namespace {

bool needsNvMember(uint16_t appliesTo) { return appliesTo != 0 && (appliesTo & 0x8000) == 0; }

// Step of the applies-to rule over the profile's NV entries: VeskErrSequence
// when one is unwritten, VeskErrParameter when no suitable NV member exists.
ResultCode checkAppliesTo(const FileInfo& info, const profiles::Profile& p, uint16_t appliesTo, bool mandatory) {
  std::vector<profiles::Entry> nvs;
  VESK_TRY(profiles::groupEntries(p, Group::NV, p.nvCount(), &nvs));
  for (const profiles::Entry& e : nvs) {
    if (!e.written()) return VeskErrSequence;
  }
  if (!needsNvMember(appliesTo)) return VeskOk;
  for (const profiles::Entry& e : nvs) {
    uint16_t number = 0;
    VESK_TRY(profiles::memberNumber(info, p, Group::NV, e, &number));
    if (number != appliesTo) continue;
    profiles::NvMember nv;
    VESK_TRY(profiles::parseNv(info, p, e, &nv));
    return (mandatory && !nv.text.mandatory) ? VeskErrParameter : VeskOk;
  }
  return VeskErrParameter;
}

}  // namespace

extern "C" ResultCode VESKAPI VeskSetFPTCP(FileInfo* pInfo, uint16_t FPTIndex, uint16_t CPMemberNumber,
                                          uint16_t appliesTo, const char* CPName, uint32_t mandatory,
                                          uint8_t resNmScope, uint32_t resNmIndex, uint8_t resCmtScope,
                                          uint32_t resCmtIndex, uint8_t CPTScope, uint16_t CPTIndex,
                                          uint8_t modifyArray, uint16_t valLen, const uint8_t* dflt,
                                          const uint8_t* valMin, const uint8_t* valMax) {
  VESK_GUARDED(
      VESK_TRY(profiles::validate(pInfo));
      if (!pInfo->modifiable) return VeskErrNotModifiable;
      FileInfo& info = *pInfo;
      profiles::FptPart& part = profiles::part(info);
      if (!part.profileWritten) return VeskErrSequence;
      if (FPTIndex == 0 || FPTIndex > part.primary.count + 1 || FPTIndex != part.currentProfile)
        return VeskErrParameter;
      if ((modifyArray & 0x40) != 0) return VeskErrParameter;
      if (CPName == nullptr || std::strlen(CPName) > profiles::kMaxName) return VeskErrParameter;
      const profiles::Profile* found = nullptr;
      VESK_TRY(profiles::locateProfile(pInfo, FPTIndex, &found));
      const profiles::Profile& p = *found;
      const uint32_t n = p.nvCount(), m = p.cpCount();
      const uint32_t slot = profiles::hasMemberNumbers(info) ? part.nextCPSlot : CPMemberNumber;
      if (slot == 0 || slot > m || slot != part.nextCPSlot) return VeskErrParameter;
      if (part.nextNVSlot <= n) return VeskErrSequence;

      profiles::Entry e;
      bool unwrittenBefore = false, duplicate = false;
      VESK_TRY(profiles::precedingMembers(info, p, Group::CP, slot, CPMemberNumber, &e, &unwrittenBefore, &duplicate));
      if (duplicate) return VeskErrDuplicate;
      VESK_TRY(checkAppliesTo(info, p, appliesTo, mandatory != 0));
      if (unwrittenBefore || !profiles::recordEndsDataBlock(info, p, e, m + 1 - slot) || e.written())
        return VeskErrSequence;

      profiles::CpMember member;
      member.appliesTo = appliesTo;
      member.number = CPMemberNumber;
      member.text = {CPName, static_cast<uint8_t>(mandatory != 0), resNmScope, resNmIndex, resCmtScope, resCmtIndex};
      member.cptScope = CPTScope;
      member.cptIndex = CPTIndex;
      member.modifyArray = modifyArray;
      member.flags = static_cast<uint8_t>((dflt ? profiles::kCpDefaultFlag : 0) | (valMin ? profiles::kCpMinFlag : 0) |
                                          (valMax ? profiles::kCpMaxFlag : 0));
      member.valLen = valLen;
      member.dflt = dflt;
      member.valMin = valMin;
      member.valMax = valMax;
      VESK_TRY(profiles::writeMember(info, p, e, profiles::encodeCp(info, member), m - slot));
      ++part.nextCPSlot;
      return VeskOk;);
}
