/*
 * Carries values between the caller's VARIANTs and the Arg slots of a method call. readOut belongs
 * before the call: it checks the variant's type, then clears `present` or loads an entry value.
 * writeOut belongs after it and repeats no type check, so its variant must have passed readOut for
 * the same parameter.
 */
#include "automation/byref.h"

#include "automation/coerce.h"

namespace vesk::automation {

bool isOutRef(const VARIANT& v, VARTYPE type) { return v.vt == (VT_BYREF | type) || v.vt == (VT_BYREF | VT_VARIANT); }

VARTYPE typeOf(ArgType t) {
  switch (t) {
    case ArgType::Long:
      return VT_I4;
    case ArgType::Text:
      return VT_BSTR;
    case ArgType::Float:
      return VT_R4;
    default:
      return VT_R8;
  }
}

HRESULT readOut(const ParamDesc& p, const VARIANT& v, Arg* a) {
  if (!isOutRef(v, typeOf(p.type))) return DISP_E_TYPEMISMATCH;
  if (v.byref == nullptr) {
    a->present = false;
    return S_OK;
  }
  if (p.dir == ParamDir::Out) return S_OK;
  if (v.vt == (VT_BYREF | VT_I4)) {
    a->l = *v.plVal;
    return S_OK;
  }
  const HRESULT hr = toLong(*v.pvarVal, &a->l);
  // toLong stores only on success, so a Keep slot whose value will not convert retains what the
  // Arg held before.
  return p.dir == ParamDir::Keep ? S_OK : hr;
}

void writeOut(const ParamDesc& p, VARIANT& v, const Arg& a) {
  if (!a.present) return;
  if (v.vt == (VT_BYREF | VT_VARIANT)) {
    VARIANT& target = *v.pvarVal;
    // The clear releases by the old vt, so it must precede storing the new one.
    VariantClear(&target);
    target.vt = typeOf(p.type);
    switch (p.type) {
      case ArgType::Long:
        target.lVal = a.l;
        break;
      case ArgType::Text:
        target.bstrVal = a.b;
        break;
      case ArgType::Float:
        target.fltVal = a.f;
        break;
      case ArgType::Double:
        target.dblVal = a.d;
        break;
    }
    return;
  }
  switch (p.type) {  // a BSTR by reference is replaced, not freed
    case ArgType::Long:
      *v.plVal = a.l;
      break;
    case ArgType::Text:
      *v.pbstrVal = a.b;
      break;
    case ArgType::Float:
      *v.pfltVal = a.f;
      break;
    case ArgType::Double:
      *v.pdblVal = a.d;
      break;
  }
}

}  // namespace vesk::automation
