// VeskSetFPTNV: the NV step of the member-writing sequence. After VeskSetFPT
// the profile's record ends the data block with all its member entries
// unwritten; each call writes the next NV slot over that tail and writes the
// unwritten entries that follow behind it again, so the record keeps ending
// the block. A refused call changes nothing and leaves the sequence as it was.
#include <cstring>

#include "engine/guard.h"
#include "profiles/member_codec.h"

using namespace vesk;
using fpt::Group;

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
      VESK_TRY(fpt::validate(pInfo));
      if (!pInfo->modifiable) return VeskErrNotModifiable;
      FileInfo& info = *pInfo;
      fpt::FptPart& part = fpt::part(info);
      if (!part.profileWritten) return VeskErrSequence;
      if (FPTIndex == 0 || FPTIndex > part.primary.count + 1 || FPTIndex != part.currentProfile)
        return VeskErrParameter;
      fpt::Profile p;
      VESK_TRY(fpt::locateProfile(pInfo, FPTIndex, &p));
      const uint32_t n = p.nvCount(), m = p.cpCount();
      const uint32_t slot = fpt::hasMemberNumbers(info) ? part.nextNVSlot : NVMemberNumber;
      if (slot == 0 || slot > n || slot != part.nextNVSlot) return VeskErrParameter;
      if (!validDirPollServ(dirPollServ)) return VeskErrParameter;
      if (NVName == nullptr || std::strlen(NVName) > fpt::kMaxName || valLen > 0xFF) return VeskErrParameter;

      std::vector<fpt::Entry> list;
      bool unwrittenBefore = false, duplicate = false;
      VESK_TRY(fpt::precedingMembers(info, p, Group::NV, slot, NVMemberNumber, &list, &unwrittenBefore,
                                     &duplicate));
      if (duplicate) return VeskErrDuplicate;
      const fpt::Entry& e = list.back();
      if (unwrittenBefore || !fpt::recordEndsDataBlock(info, p, e, n + m + 1 - slot) || e.written())
        return VeskErrSequence;

      fpt::NvMember member;
      member.number = NVMemberNumber;
      member.text = {NVName, static_cast<uint8_t>(mandatory != 0), resNmScope, resNmIndex, resCmtScope, resCmtIndex};
      member.nvtScope = NVTScope;
      member.nvtIndex = NVTIndex;
      member.flags = static_cast<uint8_t>(dirPollServ | (valMin ? fpt::kNvMinFlag : 0) | (valMax ? fpt::kNvMaxFlag : 0));
      member.valLen = valLen;
      member.valMin = valMin;
      member.valMax = valMax;
      VESK_TRY(fpt::writeMember(info, p, e, fpt::encodeNv(info, member), n - slot + m));
      ++part.nextNVSlot;
      return VeskOk;);
}
