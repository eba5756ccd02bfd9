// VeskSetFPTNV: the NV step of the member-writing sequence. After VeskSetFPT
// the profile's record ends the data block with all its member entries
// unwritten; each call writes the next NV slot over that tail and writes the
// unwritten entries that follow behind it again, so the record keeps ending
// the block. A refused call changes nothing and leaves the sequence as it was.
#include <cstring>

#include "base/guard.h"
#include "profiles/member_codec.h"

using namespace vesk;

namespace {

// dirPollServ: bits 1 and 0 belong to the value flags; at most one of the
// bits 5 to 2 may be set.
bool validDirPollServ(uint8_t v) {
  const uint8_t modes = v & 0x3C;
  return (v & 0x03) == 0 && (modes & (modes - 1)) == 0;
}

}  // namespace

extern "C" ResultCode VESKAPI VeskSetFPTNV(FileInfo* pInfo, uint16_t FPTIndex, uint16_t NVMemberNumber,
                                          const char* NVName, uint32_t mandatory, uint8_t resNmScope,
                                          uint32_t resNmIndex, uint8_t resCmtScope, uint32_t resCmtIndex,
                                          uint8_t NVTScope, uint16_t NVTIndex, uint8_t dirPollServ, uint16_t valLen,
                                          const uint8_t* valMin, const uint8_t* valMax) {
  VESK_GUARDED(
      VESK_TRY(profiles::validate(pInfo));
      if (!pInfo->modifiable) return VeskErrNotModifiable;
      FileInfo& info = *pInfo;
      profiles::FptPart& part = profiles::part(info);
      if (!part.profileWritten) return VeskErrSequence;
      if (FPTIndex == 0 || FPTIndex > part.primary.count + 1 || FPTIndex != part.currentProfile)
        return VeskErrParameter;
      const profiles::Profile* found = nullptr;
      VESK_TRY(profiles::locateProfile(pInfo, FPTIndex, &found));
      const profiles::Profile& p = *found;
      const uint32_t n = p.nvCount(), m = p.cpCount();
      const uint32_t slot = profiles::hasMemberNumbers(info) ? part.nextNVSlot : NVMemberNumber;
      if (slot == 0 || slot > n || slot != part.nextNVSlot) return VeskErrParameter;
      if (!validDirPollServ(dirPollServ)) return VeskErrParameter;
      if (NVName == nullptr || std::strlen(NVName) > profiles::kMaxName || valLen > 0xFF) return VeskErrParameter;

      profiles::Entry e;
      bool unwrittenBefore = false, duplicate = false;
      VESK_TRY(profiles::precedingMembers(info, p, Group::NV, slot, NVMemberNumber, &e, &unwrittenBefore, &duplicate));
      if (duplicate) return VeskErrDuplicate;
      if (unwrittenBefore || !profiles::recordEndsDataBlock(info, p, e, n + m + 1 - slot) || e.written())
        return VeskErrSequence;

      profiles::NvMember member;
      member.number = NVMemberNumber;
      member.text = {NVName, static_cast<uint8_t>(mandatory != 0), resNmScope, resNmIndex, resCmtScope, resCmtIndex};
      member.nvtScope = NVTScope;
      member.nvtIndex = NVTIndex;
      member.flags = static_cast<uint8_t>(dirPollServ | (valMin ? profiles::kNvMinFlag : 0) | (valMax ? profiles::kNvMaxFlag : 0));
      member.valLen = valLen;
      member.valMin = valMin;
      member.valMax = valMax;
      VESK_TRY(profiles::writeMember(info, p, e, profiles::encodeNv(info, member), n - slot + m));
      ++part.nextNVSlot;
      return VeskOk;);
}
