// The by-reference rules of late binding, the same on every platform: an
// output must be VT_BYREF | its type or VT_BYREF|VT_VARIANT; an in/out
// parameter reads its entry value from the same place; a value written into
// a VARIANT goes with its own type after the variant was cleared, and a BSTR
// written by reference replaces the pointer without freeing what it held.
#pragma once

#include "automation/com.h"
#include "automation/dispatch.h"

namespace vesk::automation {

// The VARIANT type of a parameter's declared type (VT_I4, VT_BSTR, VT_R4, VT_R8).
VARTYPE typeOf(ArgType t);
bool isOutRef(const VARIANT& v, VARTYPE type);
// Checks an output's variant and reads an in/out parameter's entry value;
// a null reference leaves `a->present` false (the output is skipped).
HRESULT readOut(const ParamDesc& p, const VARIANT& v, Arg* a);
// Hands an output's value to the caller's variant.
void writeOut(const ParamDesc& p, VARIANT& v, const Arg& a);

}  // namespace vesk::automation
