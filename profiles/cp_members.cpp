// Reading, finding, looking up and renumbering the CP members of a profile.
// A slot that was never written (entry length 0) holds no member: reading it
// gives VeskErrEmptyRecord, and it never matches a search or a number.
#include "base/copyout.h"
#include "base/guard.h"
#include "profiles/member_codec.h"

using namespace vesk;

namespace {

// The caller's pointers for the text fields that both CP getters return. It is filled by position
// from a braced list, and the name and comment pointers have the same types, so a changed field
// order would still compile at both call sites and swap the results.
struct CpOutputs {
  uint32_t* mandatory;
  uint8_t* resNmScope;
  uint32_t* resNmIndex;
  uint8_t* resCmtScope;
  uint32_t* resCmtIndex;
};

// A null pointer means the caller does not want that value. Nothing here can fail, so the getters
// run it only after copyOut, which can still refuse the call, has accepted the name.
void deliverText(const profiles::MemberText& t, const CpOutputs& o) {
  if (o.mandatory) *o.mandatory = t.mandatory;
  if (o.resNmScope) *o.resNmScope = t.resNmScope;
  if (o.resNmIndex) *o.resNmIndex = t.resNmIndex;
  if (o.resCmtScope) *o.resCmtScope = t.resCmtScope;
  if (o.resCmtIndex) *o.resCmtIndex = t.resCmtIndex;
}

}  // namespace

// Goes straight to one slot, without looking at the members in front of it beyond stepping over
// their lengths. Each output pointer tested here may be null, and the three value pointers are
// delivered together, with the one valLen that applies to all of them.
extern "C" ResultCode VESKAPI VeskGetFPTCP(FileInfo* pInfo, uint16_t FPTIndex, uint16_t CPIndex, uint16_t* pAppliesTo,
                                          char* pCPName, uint16_t* pCPNameLen, uint32_t* pMandatory,
                                          uint8_t* pResNmScope, uint32_t* pResNmIndex, uint8_t* pResCmtScope,
                                          uint32_t* pResCmtIndex, uint8_t* pCPTScope, uint16_t* pCPTIndex,
                                          uint8_t* pModifyArray, uint16_t* pValLen, uint8_t** pDflt,
                                          uint8_t** pValMin, uint8_t** pValMax) {
  // The member is parsed in full before the first output is written, so a damaged record or an
  // unwritten slot leaves the caller's variables as they were. If copyOut then refuses the name,
  // pAppliesTo has already been set, while the outputs after the name have not.
  VESK_GUARDED(
      const profiles::Profile* found = nullptr;
      VESK_TRY(profiles::locateProfile(pInfo, FPTIndex, &found));
      const profiles::Profile& p = *found;
      profiles::Entry e;
      VESK_TRY(profiles::slotEntry(p, Group::CP, CPIndex, &e));
      if (!e.written()) return VeskErrEmptyRecord;
      profiles::CpMember m;
      VESK_TRY(profiles::parseCp(*pInfo, p, e, &m));
      if (pAppliesTo) *pAppliesTo = m.appliesTo;
      VESK_TRY(copyOut(m.text.name, pCPName, pCPNameLen));
      deliverText(m.text, {pMandatory, pResNmScope, pResNmIndex, pResCmtScope, pResCmtIndex});
      if (pCPTScope) *pCPTScope = m.cptScope;
      if (pCPTIndex) *pCPTIndex = m.cptIndex;
      if (pModifyArray) *pModifyArray = m.modifyArray;
      if (pValLen) *pValLen = m.valLen;
      return profiles::deliverValues({{m.dflt, pDflt}, {m.valMin, pValMin}, {m.valMax, pValMax}}, m.valLen););
}

// Tries the CP slots in ascending order and returns the first member whose three attributes all
// equal the wanted ones. With slot 1 unwritten and slots 2 and 3 both matching, *pCPIndex becomes
// 2. appliesTo is compared as a plain 16-bit value, with no special meaning for 0 or bit 15.
extern "C" ResultCode VESKAPI VeskGetFPTCPByAttributes(FileInfo* pInfo, uint16_t FPTIndex, uint16_t appliesTo,
                                                      uint8_t CPTScope, uint16_t CPTIndex, uint16_t* pCPIndex,
                                                      char* pCPName, uint16_t* pCPNameLen, uint32_t* pMandatory,
                                                      uint8_t* pResNmScope, uint32_t* pResNmIndex,
                                                      uint8_t* pResCmtScope, uint32_t* pResCmtIndex,
                                                      uint8_t* pModifyArray, uint16_t* pValLen, uint8_t** pDflt,
                                                      uint8_t** pValMin, uint8_t** pValMax) {
  // groupEntries steps over all NV and CP entries before the search begins, so an entry that runs
  // past the record fails the call even if an earlier slot would match. slot stays 0 as the mark
  // for no match, which works because slots count from 1.
  VESK_GUARDED(
      const profiles::Profile* found = nullptr;
      VESK_TRY(profiles::locateProfile(pInfo, FPTIndex, &found));
      const profiles::Profile& p = *found;
      std::vector<profiles::Entry> list;
      VESK_TRY(profiles::groupEntries(p, Group::CP, p.cpCount(), &list));
      profiles::CpMember m;
      uint32_t slot = 0;
      for (const profiles::Entry& e : list) {
        // An entry of length 0 has no member body to hand to parseCp, and a gap does not end the
        // search.
        if (!e.written()) continue;
        // m is shared by all rounds of the loop; the reset keeps values of the previous slot out
        // of this one.
        m = profiles::CpMember{};
        VESK_TRY(profiles::parseCp(*pInfo, p, e, &m));
        if (m.appliesTo == appliesTo && m.cptScope == CPTScope && m.cptIndex == CPTIndex) {
          slot = e.slot;
          // Stopping here leaves m holding the matching member, from which the outputs below are
          // taken.
          break;
        }
      }
      if (slot == 0) return VeskErrNotFound;
      if (pCPIndex) *pCPIndex = static_cast<uint16_t>(slot);
      VESK_TRY(copyOut(m.text.name, pCPName, pCPNameLen));
      deliverText(m.text, {pMandatory, pResNmScope, pResNmIndex, pResCmtScope, pResCmtIndex});
      if (pModifyArray) *pModifyArray = m.modifyArray;
      if (pValLen) *pValLen = m.valLen;
      return profiles::deliverValues({{m.dflt, pDflt}, {m.valMin, pValMin}, {m.valMax, pValMax}}, m.valLen););
}

// The number goes into a local first, so *pCPMemberNumber is written only when the lookup
// succeeds.
extern "C" ResultCode VESKAPI VeskGetFPTCPMemberNumber(FileInfo* pInfo, uint16_t FPTIndex, uint16_t CPIndex,
                                                      uint16_t* pCPMemberNumber) {
  VESK_GUARDED(
      const profiles::Profile* found = nullptr;
      VESK_TRY(profiles::locateProfile(pInfo, FPTIndex, &found));
      const profiles::Profile& p = *found;
      uint16_t number = 0;
      VESK_TRY(profiles::memberNumberOfSlot(*pInfo, p, Group::CP, CPIndex, &number));
      if (pCPMemberNumber) *pCPMemberNumber = number;
      return VeskOk;);
}

// The reverse of VeskGetFPTCPMemberNumber: the slot found for the number can be passed on as the
// CPIndex of VeskGetFPTCP. As there, the output stays untouched on failure.
extern "C" ResultCode VESKAPI VeskGetFPTCPIndex(FileInfo* pInfo, uint16_t FPTIndex, uint16_t CPMemberNumber,
                                               uint16_t* pCPIndex) {
  VESK_GUARDED(
      const profiles::Profile* found = nullptr;
      VESK_TRY(profiles::locateProfile(pInfo, FPTIndex, &found));
      const profiles::Profile& p = *found;
      uint16_t slot = 0;
      VESK_TRY(profiles::slotOfMemberNumber(*pInfo, p, Group::CP, CPMemberNumber, &slot));
      if (pCPIndex) *pCPIndex = slot;
      return VeskOk;);
}

extern "C" ResultCode VESKAPI VeskChangeFPTCPMemberNumber(FileInfo* pInfo, uint16_t FPTIndex, uint16_t oldMemberNumber,
                                                         uint16_t newMemberNumber) {
  // locateProfile comes first because it validates the handle that the next two checks
  // dereference. The order also decides the result when several checks would fail: a format 2 file
  // that is not modifiable gives VeskErrFormatVersion.
  VESK_GUARDED(
      const profiles::Profile* found = nullptr;
      VESK_TRY(profiles::locateProfile(pInfo, FPTIndex, &found));
      const profiles::Profile& p = *found;
      if (!profiles::hasMemberNumbers(*pInfo)) return VeskErrFormatVersion;
      if (!pInfo->modifiable) return VeskErrNotModifiable;
      return profiles::renumber(*pInfo, p, Group::CP, oldMemberNumber, newMemberNumber););
}
