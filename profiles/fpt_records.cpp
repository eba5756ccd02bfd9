// Reading profiles: by profile index (with the placeholder of an empty slot),
// by name and by key through the sorted arrays, slot validation and the
// search for a free index.
#include <string>

#include "base/copyout.h"
#include "base/guard.h"
#include "profiles/fpt_record.h"

using namespace vesk;
using profiles::FptPart;
using profiles::ProfileHead;

namespace {

// The nine outputs that follow the name in every profile getter.
struct HeadOutputs {
  uint8_t* resNmScope;
  uint32_t* resNmIndex;
  uint8_t* resCmtScope;
  uint32_t* resCmtIndex;
  uint8_t* manNVs;
  uint8_t* optNVs;
  uint8_t* manCPs;
  uint8_t* optCPs;
  uint8_t* principalNV;
};

// Each output is optional: a null pointer is skipped, so callers may ask for just the fields they
// want. The getters call this last, once the lookup and any name copy have succeeded, so an
// earlier failure leaves these nine outputs untouched.
void deliverRest(const ProfileHead& h, const HeadOutputs& o) {
  if (o.resNmScope) *o.resNmScope = h.resNmScope;
  if (o.resNmIndex) *o.resNmIndex = h.resNmIndex;
  if (o.resCmtScope) *o.resCmtScope = h.resCmtScope;
  if (o.resCmtIndex) *o.resCmtIndex = h.resCmtIndex;
  if (o.manNVs) *o.manNVs = h.manNVs;
  if (o.optNVs) *o.optNVs = h.optNVs;
  if (o.manCPs) *o.manCPs = h.manCPs;
  if (o.optCPs) *o.optCPs = h.optCPs;
  if (o.principalNV) *o.principalNV = h.principalNV;
}

// A slot without a profile answers a placeholder: key 0xFFFF, the name
// "SFPTempty<index>~" (standard file) or "UFPTempty<index>~", all else 0.
ProfileHead placeholder(const FileInfo& info, uint32_t index) {
  ProfileHead h;
  h.key = 0xFFFF;
  // Index 3 gives "SFPTempty3~" in a file with scope 0 and "UFPTempty3~" in any other.
  h.name = std::string(info.scope == 0 ? "SFPT" : "UFPT") + "empty" + std::to_string(index) + "~";
  return h;
}

// Finds a profile through a sorted array and reads its record.
ResultCode findProfile(FileInfo& info, const IndexArray& array, const RecordCompare& compare, profiles::Profile* p) {
  uint32_t number = 0;
  // The search yields a position in the sorted array, not a profile index. The array element at
  // that position is the record's offset, which is what loadProfile needs; the index is then known
  // from the record itself.
  VESK_TRY(findSorted(array, compare, &number));
  return profiles::loadProfile(info, array[number], p);
}

}  // namespace

// The slot check's result is passed on unchanged, so an empty slot is reported here as
// VeskErrEmptyRecord, where VeskGetFPT may answer it with a placeholder.
extern "C" ResultCode VESKAPI VeskValidateFPT(FileInfo* pInfo, uint16_t index) {
  VESK_GUARDED(
      VESK_TRY(profiles::validate(pInfo));
      return profiles::checkSlot(*pInfo, index););
}

// An empty slot is not an error by itself: emptyEntryResult decides for this file whether the
// placeholder may be given, and any other failure of the slot check ends the call before an output
// is written.
extern "C" ResultCode VESKAPI VeskGetFPT(FileInfo* pInfo, uint16_t index, uint16_t* pKey, char* pName,
                                        uint16_t* pNameLen, uint8_t* pResNmScope, uint32_t* pResNmIndex,
                                        uint8_t* pResCmtScope, uint32_t* pResCmtIndex, uint8_t* pManNVs,
                                        uint8_t* pOptNVs, uint8_t* pManCPs, uint8_t* pOptCPs, uint8_t* pPrincipalNV) {
  // The key is delivered before the name is copied. If copyOut fails, *pKey is already set while
  // the nine remaining outputs are not.
  VESK_GUARDED(
      VESK_TRY(profiles::validate(pInfo));
      const ResultCode slot = profiles::checkSlot(*pInfo, index);
      if (slot != VeskOk && slot != VeskErrEmptyRecord) return slot;
      if (slot == VeskErrEmptyRecord) VESK_TRY(emptyEntryResult(*pInfo));
      profiles::Profile p;
      if (slot == VeskOk) {
        // The primary array is indexed by profile index and holds record offsets. Reading it is
        // valid here because checkSlot has accepted the index.
        VESK_TRY(profiles::loadProfile(*pInfo, profiles::part(*pInfo).primary[index], &p));
      } else {
        // Only the head is filled for an empty slot; the rest of p keeps its initial state, and
        // nothing below reads it.
        p.head = placeholder(*pInfo, index);
      }
      const ProfileHead& h = p.head;
      if (pKey) *pKey = h.key;
      VESK_TRY(copyOut(h.name, pName, pNameLen));
      deliverRest(h, {pResNmScope, pResNmIndex, pResCmtScope, pResCmtIndex, pManNVs, pOptNVs, pManCPs, pOptCPs,
                      pPrincipalNV});
      return VeskOk;);
}

extern "C" ResultCode VESKAPI VeskGetFPTByName(FileInfo* pInfo, const char* name, uint16_t* pIndex, uint16_t* pKey,
                                              uint8_t* pResNmScope, uint32_t* pResNmIndex, uint8_t* pResCmtScope,
                                              uint32_t* pResCmtIndex, uint8_t* pManNVs, uint8_t* pOptNVs,
                                              uint8_t* pManCPs, uint8_t* pOptCPs, uint8_t* pPrincipalNV) {
  // A null name is refused before the comparison is built from it. The index returned comes from
  // the record, because the position in the name array reflects sort order only.
  VESK_GUARDED(
      VESK_TRY(profiles::validate(pInfo));
      if (name == nullptr) return VeskErrParameter;
      profiles::Profile p;
      VESK_TRY(findProfile(*pInfo, profiles::part(*pInfo).byName, profiles::nameCompare(*pInfo, name), &p));
      if (pIndex) *pIndex = p.index;
      if (pKey) *pKey = p.head.key;
      deliverRest(p.head, {pResNmScope, pResNmIndex, pResCmtScope, pResCmtIndex, pManNVs, pOptNVs, pManCPs, pOptCPs,
                           pPrincipalNV});
      return VeskOk;);
}

extern "C" ResultCode VESKAPI VeskGetFPTByKey(FileInfo* pInfo, uint16_t key, uint16_t* pIndex, char* pName,
                                             uint16_t* pNameLen, uint8_t* pResNmScope, uint32_t* pResNmIndex,
                                             uint8_t* pResCmtScope, uint32_t* pResCmtIndex, uint8_t* pManNVs,
                                             uint8_t* pOptNVs, uint8_t* pManCPs, uint8_t* pOptCPs,
                                             uint8_t* pPrincipalNV) {
  // The index is delivered before the name is copied, so a failing copyOut leaves *pIndex set and
  // the other outputs untouched.
  VESK_GUARDED(
      VESK_TRY(profiles::validate(pInfo));
      profiles::Profile p;
      VESK_TRY(findProfile(*pInfo, profiles::part(*pInfo).byKey, profiles::keyCompare(*pInfo, key), &p));
      if (pIndex) *pIndex = p.index;
      VESK_TRY(copyOut(p.head.name, pName, pNameLen));
      deliverRest(p.head, {pResNmScope, pResNmIndex, pResCmtScope, pResCmtIndex, pManNVs, pOptNVs, pManCPs, pOptCPs,
                           pPrincipalNV});
      return VeskOk;);
}

// When validation or the search returns an error, *pIndex receives 0, which is no usable profile
// index, so a caller never mistakes an old value for a result.
extern "C" ResultCode VESKAPI VeskFindEmptyFPT(FileInfo* pInfo, uint16_t* pIndex) {
  VESK_GUARDED(
      uint16_t answer = 0;
      ResultCode rc = profiles::validate(pInfo);
      if (rc == VeskOk) {
        uint32_t number = 0;
        rc = firstEmptyEntry(profiles::part(*pInfo).primary, 0xFFFF, &number);
        // The answer is taken over only on success; whatever a failed search leaves in number does
        // not reach the caller.
        if (rc == VeskOk) answer = static_cast<uint16_t>(number);
      }
      if (pIndex) *pIndex = answer;
      return rc;);
}
