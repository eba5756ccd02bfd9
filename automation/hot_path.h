// Short paths for the calls scripts make most, taken before the general
// forwarding when the call is the common case; every other case (and any
// doubt) goes the general way, which gives the same answer for it.
#pragma once

#include <cstdint>

#include "automation/com.h"

namespace vesk::automation::hot {

// GetResourceString of a stored string that fits the method's buffer, on a
// valid language handle: reads the text and widens it straight into the
// BSTR. True when it answered (*pString and *returnCode are set).
bool IVeskLangResource_GetResourceString(int32_t pInfo, int32_t index, BSTR* pString, int32_t* returnCode) noexcept;

}  // namespace vesk::automation::hot
