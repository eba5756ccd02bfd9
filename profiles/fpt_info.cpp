// VeskGetFPTFileInfo and VeskSetFPTFileInfo: the fourteen dependency values
// of the kind header and the profile count.
#include "base/guard.h"
#include "profiles/fpt_part.h"

using namespace vesk;

// The profile count is that of the primary array, so empty slots are included.
extern "C" ResultCode VESKAPI VeskGetFPTFileInfo(FileInfo* pInfo, uint16_t* pResDep0, uint16_t* pResDep1,
                                                uint16_t* pResDep2, uint16_t* pResDep3, uint16_t* pResDep4,
                                                uint16_t* pResDep5, uint16_t* pResDep6, uint16_t* pTypDep0,
                                                uint16_t* pTypDep1, uint16_t* pTypDep2, uint16_t* pTypDep3,
                                                uint16_t* pTypDep4, uint16_t* pTypDep5, uint16_t* pTypDep6,
                                                uint16_t* pNumFPTs) {
  // Position i of each array must hold the pointer for dependency value i, as deliver matches them
  // by position. The count fits the 16-bit output: it is read from a u16 on opening, and
  // kArrayLimit is 65000.
  VESK_GUARDED(
      VESK_TRY(profiles::validate(pInfo));
      const profiles::FptPart& p = profiles::part(*pInfo);
      uint16_t* const res[7] = {pResDep0, pResDep1, pResDep2, pResDep3, pResDep4, pResDep5, pResDep6};
      uint16_t* const typ[7] = {pTypDep0, pTypDep1, pTypDep2, pTypDep3, pTypDep4, pTypDep5, pTypDep6};
      p.deps.deliver(res, typ);
      if (pNumFPTs) *pNumFPTs = static_cast<uint16_t>(p.primary.count);
      return VeskOk;);
}

// Replaces all fourteen values at once; there is no way to keep a single one except by reading it
// first and passing it back.
extern "C" ResultCode VESKAPI VeskSetFPTFileInfo(FileInfo* pInfo, uint16_t resDep0, uint16_t resDep1,
                                                uint16_t resDep2, uint16_t resDep3, uint16_t resDep4,
                                                uint16_t resDep5, uint16_t resDep6, uint16_t typDep0,
                                                uint16_t typDep1, uint16_t typDep2, uint16_t typDep3,
                                                uint16_t typDep4, uint16_t typDep5, uint16_t typDep6) {
  // Both refusals come before the first change, so a refused call leaves the handle as it was.
  // Clearing kindInfoPending undoes the mark that the kind's create routine sets, and headerDirty
  // is needed because the values live in the kind header, not in the data block.
  VESK_GUARDED(
      VESK_TRY(profiles::validate(pInfo));
      if (!pInfo->modifiable) return VeskErrNotModifiable;
      profiles::FptPart& p = profiles::part(*pInfo);
      const uint16_t res[7] = {resDep0, resDep1, resDep2, resDep3, resDep4, resDep5, resDep6};
      const uint16_t typ[7] = {typDep0, typDep1, typDep2, typDep3, typDep4, typDep5, typDep6};
      p.deps.set(res, typ);
      p.kindInfoPending = false;
      pInfo->headerDirty = true;
      return VeskOk;);
}
