#include "automation/dispatch.h"

#include <string>

#include "automation/byref.h"
#include "automation/coerce.h"
#include "platform/registry.h"

namespace vesk::automation {
namespace {

bool sameNameNoCase(const OLECHAR* a, const char* b) {
  if (a == nullptr) return false;
  for (;; ++a, ++b) {
    OLECHAR x = *a;
    char y = *b;
    if (x >= 'A' && x <= 'Z') x = static_cast<OLECHAR>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != static_cast<unsigned char>(y)) return false;
    if (y == '\0') return true;
  }
}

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

// Whether the type library was found registered: kept from the first time
// it was found, as a loaded type library stays loaded.
bool g_typeLibKnown = false;

}  // namespace

bool typeLibraryRegistered() noexcept {
  if (g_typeLibKnown) return true;
  try {
    g_typeLibKnown = platform::registryKeyExists(platform::kClassesRoot, kTypeLibVersionKey);
  } catch (...) {
    return false;  // the registry could not be read: as if the key were missing
  }
  return g_typeLibKnown;
}

void forgetTypeLibrary() { g_typeLibKnown = false; }

void noteTypeLibraryRegistered() { g_typeLibKnown = true; }

HRESULT dispTypeInfoCount(UINT* pctinfo) {
  if (pctinfo == nullptr) return E_INVALIDARG;
  *pctinfo = 0;
  return S_OK;
}

HRESULT dispTypeInfo(const InterfaceDesc&, UINT, LCID, TypeInfoOut* ppTInfo) {
  if (ppTInfo != nullptr) *ppTInfo = nullptr;
  return DISP_E_BADINDEX;
}

HRESULT dispIDsOfNames(const InterfaceDesc& it, const GUID& riid, OLECHAR** names, UINT count, DISPID* ids) noexcept {
  if (riid != kNullGuid) return DISP_E_UNKNOWNINTERFACE;
  if (!typeLibraryRegistered()) return TYPE_E_LIBNOTREGISTERED;
  if (names == nullptr || ids == nullptr || count == 0) return E_INVALIDARG;
  const MethodDesc* m = nullptr;
  for (uint32_t i = 0; i < it.count && m == nullptr; ++i)
    if (sameNameNoCase(names[0], it.methods[i].name)) m = &it.methods[i];
  HRESULT hr = S_OK;
  ids[0] = m != nullptr ? m->dispid : DISPID_UNKNOWN;
  if (m == nullptr) hr = DISP_E_UNKNOWNNAME;
  for (UINT n = 1; n < count; ++n) {
    ids[n] = DISPID_UNKNOWN;
    if (m != nullptr) {
      for (uint32_t k = 0; k < m->count; ++k)
        if (sameNameNoCase(names[n], m->params[k].name)) ids[n] = static_cast<DISPID>(k);
      if (sameNameNoCase(names[n], "returnCode")) ids[n] = m->count;
    }
    if (ids[n] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
  }
  return hr;
}

namespace {

HRESULT invoke(const InterfaceDesc& it, void* iface, DISPID id, const GUID& riid, WORD flags, DISPPARAMS* params,
               VARIANT* result, UINT* argErr) {
  if (riid != kNullGuid) return DISP_E_UNKNOWNINTERFACE;
  if (!typeLibraryRegistered()) return TYPE_E_LIBNOTREGISTERED;
  if (id < 1 || static_cast<uint32_t>(id) > it.count || (flags & DISPATCH_METHOD) == 0) return DISP_E_MEMBERNOTFOUND;
  const MethodDesc& m = it.methods[id - 1];
  if (params == nullptr) return E_INVALIDARG;
  if (params->cNamedArgs != 0) return DISP_E_NONAMEDARGS;
  const UINT n = m.count;
  const UINT given = params->cArgs;
  if (given != n && given != n + 1) return DISP_E_BADPARAMCOUNT;
  if (given != 0 && params->rgvarg == nullptr) return E_INVALIDARG;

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

  const HRESULT hr = m.call(iface, args);
  if (hr == S_OK) {  // a delegating method without its object leaves every output alone
    for (UINT i = 0; i < n; ++i)
      if (m.params[i].dir != ParamDir::In) writeOut(m.params[i], params->rgvarg[given - 1 - i], args[i]);
    if (given == n + 1) {
      VARIANT& v = params->rgvarg[0];
      if (v.byref != nullptr) writeOut(ParamDesc{"returnCode", ParamDir::Out, ArgType::Long}, v, rc);
    } else if (result != nullptr) {
      VariantInit(result);
      result->vt = VT_I4;
      result->lVal = rc.l;
    }
  }
  return hr;
}

}  // namespace

HRESULT dispInvoke(const InterfaceDesc& it, void* iface, DISPID id, const GUID& riid, WORD flags, DISPPARAMS* params,
                   VARIANT* result, EXCEPINFO*, UINT* argErr) noexcept {
  try {  // only the coercions allocate (decimal text, the registry lookup)
    return invoke(it, iface, id, riid, flags, params, result, argErr);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace vesk::automation
