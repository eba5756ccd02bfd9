// VeskGetTypeFileInfo and VeskSetTypeFileInfo: the fourteen dependency
// values of the kind header and the slot counts of the three groups.
#include "base/guard.h"
#include "types/type_part.h"

using namespace vesk;

// Works on a read-only handle too, since nothing here looks at modifiable. The fourteen separate
// pointers are gathered into two arrays in parameter order, so position n of each array has to
// stay dependency n for deliver to fill the right variable. A null count pointer skips that count
// alone. A group with 10 slots, 3 of them empty, reports 10.
extern "C" ResultCode VESKAPI VeskGetTypeFileInfo(
    FileInfo* pInfo, uint16_t* pResDep0, uint16_t* pResDep1, uint16_t* pResDep2, uint16_t* pResDep3,
    uint16_t* pResDep4, uint16_t* pResDep5, uint16_t* pResDep6, uint16_t* pTypDep0, uint16_t* pTypDep1,
    uint16_t* pTypDep2, uint16_t* pTypDep3, uint16_t* pTypDep4, uint16_t* pTypDep5, uint16_t* pTypDep6,
    uint16_t* pNumNVTs, uint16_t* pNumCPTs, uint16_t* pNumEnumSets) {
  VESK_GUARDED(
      VESK_TRY(types::validate(pInfo));
      const types::TypePart& p = types::part(*pInfo);
      uint16_t* const resDep[7] = {pResDep0, pResDep1, pResDep2, pResDep3, pResDep4, pResDep5, pResDep6};
      uint16_t* const typDep[7] = {pTypDep0, pTypDep1, pTypDep2, pTypDep3, pTypDep4, pTypDep5, pTypDep6};
      p.deps.deliver(resDep, typDep);
      // The counts include the empty slots.
      if (pNumNVTs != nullptr) *pNumNVTs = static_cast<uint16_t>(p.nvt.primary.count);
      if (pNumCPTs != nullptr) *pNumCPTs = static_cast<uint16_t>(p.cpt.primary.count);
      if (pNumEnumSets != nullptr) *pNumEnumSets = static_cast<uint16_t>(p.sets.count);
      return VeskOk;);
}

// Replaces all fourteen dependency values in one go; the slot counts cannot be set here. On a file
// just made by create this call is required even when every value is 0: create sets
// kindInfoPending, and write answers VeskErrIncomplete until it is cleared here.
extern "C" ResultCode VESKAPI VeskSetTypeFileInfo(FileInfo* pInfo, uint16_t resDep0, uint16_t resDep1,
                                                 uint16_t resDep2, uint16_t resDep3, uint16_t resDep4,
                                                 uint16_t resDep5, uint16_t resDep6, uint16_t typDep0,
                                                 uint16_t typDep1, uint16_t typDep2, uint16_t typDep3,
                                                 uint16_t typDep4, uint16_t typDep5, uint16_t typDep6) {
  // Both refusals come before the first change, so a refused call leaves the old values and the
  // pending flag as they were.
  VESK_GUARDED(
      VESK_TRY(types::validate(pInfo));
      if (!pInfo->modifiable) return VeskErrNotModifiable;
      types::TypePart& p = types::part(*pInfo);
      const uint16_t resDep[7] = {resDep0, resDep1, resDep2, resDep3, resDep4, resDep5, resDep6};
      const uint16_t typDep[7] = {typDep0, typDep1, typDep2, typDep3, typDep4, typDep5, typDep6};
      p.deps.set(resDep, typDep);
      p.kindInfoPending = false;
      pInfo->headerDirty = true;
      return VeskOk;);
}
