// Late binding on Windows goes through the type information of the
// registered type library: GetIDsOfNames and Invoke are the runtime's own
// (ITypeInfo::GetIDsOfNames, ITypeInfo::Invoke on the interface's vtable).
//
// One rule is the server's: script hosts pass variables as
// VT_BYREF|VT_VARIANT, which the runtime's Invoke may refuse for typed
// outputs (long*, BSTR*, float*, double*). Such arguments go through
// temporaries of the declared type: the entry value is read as on POSIX,
// the call made, and on success the results moved back into the caller's
// variants (byref.h holds the rules, shared with the POSIX Invoke).
#include <windows.h>

#include <oleauto.h>

#include <cstring>
#include <mutex>

#include "automation/byref.h"
#include "automation/dispatch.h"
#include "automation/interfaces.h"

namespace vesk::automation {
namespace {

const GUID kNullGuid = {};

// The library and, per interface, its dispatch description (what
// GetTypeInfo hands out) and its vtable description (what Invoke calls
// through), kept until this module unregisters.
struct Described {
  const InterfaceDesc* it;
  ITypeInfo* dispatch;
  ITypeInfo* vtable;
};
std::mutex g_mutex;
ITypeLib* g_lib = nullptr;
Described g_described[16];
size_t g_describedCount = 0;

// The vtable part of a dual interface: Invoke through the dispatch part
// would come back to this IDispatch.
HRESULT vtableOf(ITypeInfo* dispatch, ITypeInfo** out) {
  HREFTYPE ref = 0;
  HRESULT hr = dispatch->GetRefTypeOfImplType(static_cast<UINT>(-1), &ref);
  if (FAILED(hr)) return hr;
  return dispatch->GetRefTypeInfo(ref, out);
}

HRESULT describe(const InterfaceDesc& it, Described* out) {
  std::lock_guard<std::mutex> hold(g_mutex);
  for (size_t i = 0; i < g_describedCount; ++i) {
    if (g_described[i].it != &it) continue;
    *out = g_described[i];
    out->dispatch->AddRef();
    out->vtable->AddRef();
    return S_OK;
  }
  if (g_lib == nullptr) {
    const HRESULT hr = ::LoadRegTypeLib(LIBID_VESKAP32Lib, 1, 0, LOCALE_NEUTRAL, &g_lib);
    if (FAILED(hr)) return TYPE_E_LIBNOTREGISTERED;
  }
  if (g_describedCount == sizeof g_described / sizeof g_described[0]) return E_OUTOFMEMORY;
  Described d{&it, nullptr, nullptr};
  HRESULT hr = g_lib->GetTypeInfoOfGuid(it.iid, &d.dispatch);
  if (FAILED(hr)) return hr;
  hr = vtableOf(d.dispatch, &d.vtable);
  if (FAILED(hr)) {
    d.dispatch->Release();
    return hr;
  }
  g_described[g_describedCount++] = d;
  *out = d;
  d.dispatch->AddRef();
  d.vtable->AddRef();
  return S_OK;
}

class Description {
 public:
  explicit Description(const InterfaceDesc& it) noexcept {
    try {
      hr_ = describe(it, &d_);
    } catch (...) {
      hr_ = E_OUTOFMEMORY;
    }
  }
  Description(const Description&) = delete;
  Description& operator=(const Description&) = delete;
  ~Description() {
    if (hr_ == S_OK) {
      d_.dispatch->Release();
      d_.vtable->Release();
    }
  }
  HRESULT status() const { return hr_; }
  ITypeInfo* dispatch() const { return d_.dispatch; }
  ITypeInfo* vtable() const { return d_.vtable; }

 private:
  HRESULT hr_;
  Described d_{};
};

void* slotOf(Arg& a, ArgType t) {
  switch (t) {
    case ArgType::Long:
      return &a.l;
    case ArgType::Text:
      return &a.b;
    case ArgType::Float:
      return &a.f;
    default:
      return &a.d;
  }
}

// The outputs a call moves through temporaries: which argument, as what.
struct Moved {
  UINT at;
  ParamDesc param;
  Arg value;
};

HRESULT invokeMoving(ITypeInfo* info, const MethodDesc& m, void* iface, DISPID id, WORD flags, DISPPARAMS* params,
                     VARIANT* result, EXCEPINFO* excep, UINT* argErr) {
  const UINT given = params->cArgs;
  VARIANT copy[kMaxParams + 1];
  std::memcpy(copy, params->rgvarg, given * sizeof(VARIANT));
  Moved moved[kMaxParams + 1];
  UINT count = 0;
  auto move = [&](UINT at, const ParamDesc& p) -> HRESULT {
    const VARIANT& v = params->rgvarg[at];
    if (v.vt != (VT_BYREF | VT_VARIANT) || v.byref == nullptr) return S_OK;  // the runtime's own case
    Moved& x = moved[count];
    x.at = at;
    x.param = p;
    x.value = Arg{0, nullptr, 0, 0, true};
    const HRESULT hr = readOut(p, v, &x.value);
    if (hr != S_OK) return hr;
    copy[at].vt = static_cast<VARTYPE>(VT_BYREF | typeOf(p.type));
    copy[at].byref = slotOf(x.value, p.type);
    ++count;
    return S_OK;
  };
  for (UINT i = 0; i < m.count; ++i) {
    if (m.params[i].dir == ParamDir::In) continue;
    const UINT at = given - 1 - i;  // arguments come in reverse order
    const HRESULT hr = move(at, m.params[i]);
    if (hr != S_OK) {
      if (argErr != nullptr) *argErr = at;
      return hr;
    }
  }
  if (given == m.count + 1U) {
    const HRESULT hr = move(0, ParamDesc{"returnCode", ParamDir::Out, ArgType::Long});
    if (hr != S_OK) {
      if (argErr != nullptr) *argErr = 0;
      return hr;
    }
  }
  DISPPARAMS inner = {copy, nullptr, given, 0};
  const HRESULT hr = info->Invoke(iface, id, flags, &inner, result, excep, argErr);
  for (UINT k = 0; k < count; ++k) {
    if (hr == S_OK) {
      writeOut(moved[k].param, params->rgvarg[moved[k].at], moved[k].value);
    } else if (moved[k].param.type == ArgType::Text) {
      ::SysFreeString(moved[k].value.b);
    }
  }
  return hr;
}

}  // namespace

bool typeLibraryRegistered() noexcept {
  if (g_lib != nullptr) return true;
  ITypeLib* lib = nullptr;
  if (FAILED(::LoadRegTypeLib(LIBID_VESKAP32Lib, 1, 0, LOCALE_NEUTRAL, &lib))) return false;
  lib->Release();
  return true;
}

void forgetTypeLibrary() {
  std::lock_guard<std::mutex> hold(g_mutex);
  for (size_t i = 0; i < g_describedCount; ++i) {
    g_described[i].dispatch->Release();
    g_described[i].vtable->Release();
  }
  g_describedCount = 0;
  if (g_lib != nullptr) g_lib->Release();
  g_lib = nullptr;
}

void noteTypeLibraryRegistered() {}

HRESULT dispTypeInfoCount(UINT* pctinfo) {
  if (pctinfo == nullptr) return E_INVALIDARG;
  *pctinfo = 1;
  return S_OK;
}

HRESULT dispTypeInfo(const InterfaceDesc& it, UINT iTInfo, LCID, TypeInfoOut* ppTInfo) {
  if (ppTInfo == nullptr) return E_POINTER;
  *ppTInfo = nullptr;
  if (iTInfo != 0) return DISP_E_BADINDEX;
  const Description d(it);
  if (d.status() != S_OK) return d.status();
  *ppTInfo = d.dispatch();
  d.dispatch()->AddRef();
  return S_OK;
}

HRESULT dispIDsOfNames(const InterfaceDesc& it, const GUID& riid, OLECHAR** names, UINT count, DISPID* ids) noexcept {
  if (riid != kNullGuid) return DISP_E_UNKNOWNINTERFACE;
  const Description d(it);
  if (d.status() != S_OK) return d.status();
  if (names == nullptr || ids == nullptr || count == 0) return E_INVALIDARG;
  return d.vtable()->GetIDsOfNames(names, count, ids);
}

HRESULT dispInvoke(const InterfaceDesc& it, void* iface, DISPID id, const GUID& riid, WORD flags, DISPPARAMS* params,
                   VARIANT* result, EXCEPINFO* excep, UINT* argErr) noexcept {
  if (riid != kNullGuid) return DISP_E_UNKNOWNINTERFACE;
  const Description d(it);
  if (d.status() != S_OK) return d.status();
  ITypeInfo* info = d.vtable();
  const bool known = id >= 1 && static_cast<uint32_t>(id) <= it.count;
  if (!known || params == nullptr || params->cNamedArgs != 0 || (params->cArgs != 0 && params->rgvarg == nullptr))
    return info->Invoke(iface, id, flags, params, result, excep, argErr);  // the runtime's answers
  const MethodDesc& m = it.methods[id - 1];
  if (params->cArgs != m.count && params->cArgs != m.count + 1U)
    return info->Invoke(iface, id, flags, params, result, excep, argErr);
  return invokeMoving(info, m, iface, id, flags, params, result, excep, argErr);
}

}  // namespace vesk::automation
