// Late binding over the dispatch tables made from the one description of
// the interfaces. The rules are the same on every platform (the checks of a
// call, the coercions of inputs, the by-reference rules of outputs); only
// the call itself is the platform's (callMethod: the method table here, the
// type information's Invoke on Windows).
#include "automation/dispatch.h"

#include <string>

#include "automation/coerce.h"

namespace vesk::automation {
namespace {

const GUID kNullGuid = {};

// The BSTRs Invoke made from integer arguments, freed after the call.
class OwnedTexts {
 public:
  ~OwnedTexts() {
    for (uint32_t i = 0; i < count_; ++i) SysFreeString(texts_[i]);
  }
  void add(BSTR s) { texts_[count_++] = s; }

 private:
  BSTR texts_[kMaxParams + 1];  // the first count_ are set
  uint32_t count_ = 0;
};

HRESULT readIn(const ParamDesc& p, const VARIANT& v, Arg* a, OwnedTexts* owned) {
  // What scripts pass most, a value of the declared type, needs no coercion.
  if (p.type == ArgType::Long && v.vt == VT_I4) {
    a->l = v.lVal;
    return S_OK;
  }
  if (p.type == ArgType::Text && v.vt == VT_BSTR) {
    a->b = v.bstrVal;
    return S_OK;
  }
  switch (p.type) {
    case ArgType::Long:
      return toLong(v, &a->l);
    case ArgType::Float:
      return toFloat(v, &a->f);
    case ArgType::Double:
      return toDouble(v, &a->d);
    case ArgType::Text: {
      bool own = false;
      const HRESULT hr = toText(v, &a->b, &own);
      if (own) owned->add(a->b);
      return hr;
    }
  }
  return DISP_E_TYPEMISMATCH;
}

// The method a call names, after the checks made before any argument is
// read; null, with *hr set, when one fails.
const MethodDesc* methodToCall(const InterfaceDesc& it, DISPID id, const GUID& riid, WORD flags,
                               const DISPPARAMS* params, HRESULT* hr) {
  *hr = S_OK;
  if (riid != kNullGuid) {
    *hr = DISP_E_UNKNOWNINTERFACE;
  } else if (!typeLibraryRegistered()) {
    *hr = TYPE_E_LIBNOTREGISTERED;
  } else if (id < 1 || static_cast<uint32_t>(id) > it.count || (flags & DISPATCH_METHOD) == 0) {
    *hr = DISP_E_MEMBERNOTFOUND;
  } else if (params == nullptr) {
    *hr = E_INVALIDARG;
  } else if (params->cNamedArgs != 0) {
    *hr = DISP_E_NONAMEDARGS;
  } else if (params->cArgs != it.methods[id - 1].count && params->cArgs != it.methods[id - 1].count + 1U) {
    *hr = DISP_E_BADPARAMCOUNT;
  } else if (params->cArgs != 0 && params->rgvarg == nullptr) {
    *hr = E_INVALIDARG;
  }
  return *hr == S_OK ? &it.methods[id - 1] : nullptr;
}

bool isOutRef(const VARIANT& v, VARTYPE type) { return v.vt == (VT_BYREF | type) || v.vt == (VT_BYREF | VT_VARIANT); }

// Checks an output's variant, and reads an in/out parameter's entry value.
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
  return p.dir == ParamDir::Keep ? S_OK : hr;
}

// Hands an output's value to the caller's variant.
void writeOut(const ParamDesc& p, VARIANT& v, const Arg& a) {
  if (!a.present) return;
  if (v.vt == (VT_BYREF | VT_VARIANT)) {
    VARIANT& target = *v.pvarVal;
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

HRESULT invoke(const InterfaceDesc& it, void* iface, DISPID id, const GUID& riid, WORD flags, DISPPARAMS* params,
               VARIANT* result, EXCEPINFO* excep, UINT* argErr) {
  HRESULT refused = S_OK;
  const MethodDesc* method = methodToCall(it, id, riid, flags, params, &refused);
  if (method == nullptr) return refused;
  const MethodDesc& m = *method;
  bool taken = false;
  const HRESULT exact = callExact(m, iface, params, result, &taken);
  if (taken) return exact;
  const UINT n = m.count;
  const UINT given = params->cArgs;

  Arg args[kMaxParams + 1];  // only the first n + 1 are used, and set
  OwnedTexts owned;
  for (UINT i = 0; i <= n; ++i) args[i] = Arg{0, nullptr, 0, 0, true};
  for (UINT i = 0; i < n; ++i) {
    const UINT at = given - 1 - i;  // arguments come in reverse order
    const VARIANT& v = params->rgvarg[at];
    const ParamDesc& p = m.params[i];
    const HRESULT hr = p.dir == ParamDir::In ? readIn(p, v, &args[i], &owned) : readOut(p, v, &args[i]);
    if (hr != S_OK) {
      if (argErr != nullptr) *argErr = at;
      return hr;
    }
  }
  Arg& rc = args[n];
  if (given == n + 1) {
    const VARIANT& v = params->rgvarg[0];
    if (!isOutRef(v, VT_I4)) {
      if (argErr != nullptr) *argErr = 0;
      return DISP_E_TYPEMISMATCH;
    }
  }

  const HRESULT hr = callMethod(it, m, iface, args, excep);
  if (hr == S_OK) {  // a delegating method without its object leaves every output alone
    for (UINT i = 0; i < n; ++i)
      if (m.params[i].dir != ParamDir::In) writeOut(m.params[i], params->rgvarg[given - 1 - i], args[i]);
    if (given == n + 1 && params->rgvarg[0].vt == (VT_BYREF | VT_VARIANT)) {
      VARIANT& v = params->rgvarg[0];
      if (v.byref != nullptr) writeOut(ParamDesc{"returnCode", ParamDir::Out, ArgType::Long}, v, rc);
    } else {
      putReturnCode(params, n, result, rc.l);
    }
  }
  return hr;
}

}  // namespace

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

HRESULT dispInvoke(const InterfaceDesc& it, void* iface, DISPID id, const GUID& riid, WORD flags, DISPPARAMS* params,
                   VARIANT* result, EXCEPINFO* excep, UINT* argErr) noexcept {
  try {  // only the coercions allocate (decimal text, the type library lookup)
    return invoke(it, iface, id, riid, flags, params, result, excep, argErr);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace vesk::automation
