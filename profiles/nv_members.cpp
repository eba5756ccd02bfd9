// Reading, looking up and renumbering the NV members of a profile. A slot
// that was never written (entry length 0) holds no member: reading it gives
// VeskErrEmptyRecord, and it never matches a member number.
#include "base/copyout.h"
#include "base/guard.h"
#include "profiles/member_codec.h"

using namespace vesk;

// Locates the profile, then the slot's entry, and parses the member only if the entry was written.
// Every output is optional. The value arrays come last, so when their allocation fails the result
// is VeskErrSystem although the name and the plain fields have already been delivered.
extern "C" ResultCode VESKAPI VeskGetFPTNV(FileInfo* pInfo, uint16_t FPTIndex, uint16_t NVIndex, char* pNVName,
                                          uint16_t* pNVNameLen, uint32_t* pMandatory, uint8_t* pResNmScope,
                                          uint32_t* pResNmIndex, uint8_t* pResCmtScope, uint32_t* pResCmtIndex,
                                          uint8_t* pNVTScope, uint16_t* pNVTIndex, uint8_t* pDirPollServ,
                                          uint16_t* pValLen, uint8_t** pValMin, uint8_t** pValMax) {
  // The two lowest flag bits only say whether a minimum and a maximum are stored, so they are
  // masked out of the attributes: flags 0x43 gives 0x40. A caller learns of an absent block from
  // the null pointer in its output.
  VESK_GUARDED(
      const profiles::Profile* found = nullptr;
      VESK_TRY(profiles::locateProfile(pInfo, FPTIndex, &found));
      const profiles::Profile& p = *found;
      profiles::Entry e;
      VESK_TRY(profiles::slotEntry(p, Group::NV, NVIndex, &e));
      if (!e.written()) return VeskErrEmptyRecord;
      profiles::NvMember m;
      VESK_TRY(profiles::parseNv(*pInfo, p, e, &m));
      VESK_TRY(copyOut(m.text.name, pNVName, pNVNameLen));
      if (pMandatory) *pMandatory = m.text.mandatory;
      if (pResNmScope) *pResNmScope = m.text.resNmScope;
      if (pResNmIndex) *pResNmIndex = m.text.resNmIndex;
      if (pResCmtScope) *pResCmtScope = m.text.resCmtScope;
      if (pResCmtIndex) *pResCmtIndex = m.text.resCmtIndex;
      if (pNVTScope) *pNVTScope = m.nvtScope;
      if (pNVTIndex) *pNVTIndex = m.nvtIndex;
      if (pDirPollServ) *pDirPollServ = m.flags & 0xFC;
      if (pValLen) *pValLen = m.valLen;
      return profiles::deliverValues({{m.valMin, pValMin}, {m.valMax, pValMax}}, m.valLen););
}

// In formats 1 and 2 the answer equals NVIndex, but the slot must still have been written: slot 4
// gives 4, or VeskErrEmptyRecord if it holds no member.
extern "C" ResultCode VESKAPI VeskGetFPTNVMemberNumber(FileInfo* pInfo, uint16_t FPTIndex, uint16_t NVIndex,
                                                      uint16_t* pNVMemberNumber) {
  VESK_GUARDED(
      const profiles::Profile* found = nullptr;
      VESK_TRY(profiles::locateProfile(pInfo, FPTIndex, &found));
      const profiles::Profile& p = *found;
      uint16_t number = 0;
      VESK_TRY(profiles::memberNumberOfSlot(*pInfo, p, Group::NV, NVIndex, &number));
      if (pNVMemberNumber) *pNVMemberNumber = number;
      return VeskOk;);
}

// The reverse of VeskGetFPTNVMemberNumber. If several members bear the number, the lowest slot
// wins, and *pNVIndex is left alone when none does.
extern "C" ResultCode VESKAPI VeskGetFPTNVIndex(FileInfo* pInfo, uint16_t FPTIndex, uint16_t NVMemberNumber,
                                               uint16_t* pNVIndex) {
  VESK_GUARDED(
      const profiles::Profile* found = nullptr;
      VESK_TRY(profiles::locateProfile(pInfo, FPTIndex, &found));
      const profiles::Profile& p = *found;
      uint16_t slot = 0;
      VESK_TRY(profiles::slotOfMemberNumber(*pInfo, p, Group::NV, NVMemberNumber, &slot));
      if (pNVIndex) *pNVIndex = slot;
      return VeskOk;);
}

extern "C" ResultCode VESKAPI VeskChangeFPTNVMemberNumber(FileInfo* pInfo, uint16_t FPTIndex, uint16_t oldMemberNumber,
                                                         uint16_t newMemberNumber) {
  // The format is tested before the modifiable state, so a file without stored member numbers
  // answers VeskErrFormatVersion even when it could not be changed anyway. Both tests precede
  // renumber, which writes to the file without checking either.
  VESK_GUARDED(
      const profiles::Profile* found = nullptr;
      VESK_TRY(profiles::locateProfile(pInfo, FPTIndex, &found));
      const profiles::Profile& p = *found;
      if (!profiles::hasMemberNumbers(*pInfo)) return VeskErrFormatVersion;
      if (!pInfo->modifiable) return VeskErrNotModifiable;
      return profiles::renumber(*pInfo, p, Group::NV, oldMemberNumber, newMemberNumber););
}
