// The argument coercions of late binding. An in parameter takes its value by
// value, by reference (VT_BYREF | the type) or through VT_BYREF|VT_VARIANT.
//   long:          integer types, VT_BOOL, VT_R4/VT_R8 (rounded half to even),
//                  decimal text, VT_EMPTY as 0; outside 32 bits: overflow
//   float, double: the same
//   BSTR:          VT_BSTR, VT_EMPTY (a null BSTR), integers as decimal text
// Anything else is a type mismatch.
#pragma once

#include <cstdint>

#include "automation/com.h"

namespace vesk::automation {

HRESULT toLong(const VARIANT& v, int32_t* out);
HRESULT toDouble(const VARIANT& v, double* out);
HRESULT toFloat(const VARIANT& v, float* out);
// *owned tells whether *out is a new BSTR the caller frees.
HRESULT toText(const VARIANT& v, BSTR* out, bool* owned);

}  // namespace vesk::automation
