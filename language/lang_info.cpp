// VeskGetLangFileInfo and VeskSetLangFileInfo: the file's locale and its
// number of string slots.
#include "base/guard.h"
#include "language/lang_part.h"

using namespace vesk;

// The count includes empty slots, so it can exceed the number of strings held; a null output
// pointer skips that value.
extern "C" ResultCode VESKAPI VeskGetLangFileInfo(FileInfo* pInfo, uint32_t* pLocale, uint32_t* pNumResources) {
  VESK_GUARDED(
      VESK_TRY(lang::validate(pInfo));
      lang::LangPart& p = lang::part(*pInfo);
      if (pLocale) *pLocale = p.locale;
      if (pNumResources) *pNumResources = p.index.count;
      return VeskOk;);
}

// Changes the handle's fields only; the kind's write() takes the locale from there. Clearing
// kindInfoPending ends the state create() set. A handle that is not modifiable is refused before
// any field changes.
extern "C" ResultCode VESKAPI VeskSetLangFileInfo(FileInfo* pInfo, uint32_t locale) {
  VESK_GUARDED(
      VESK_TRY(lang::validate(pInfo));
      if (!pInfo->modifiable) return VeskErrNotModifiable;
      lang::LangPart& p = lang::part(*pInfo);
      p.locale = locale;
      p.kindInfoPending = false;
      pInfo->headerDirty = true;
      return VeskOk;);
}
