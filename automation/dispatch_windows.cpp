// Late binding on Windows goes through the type information of the
// registered type library: names are looked up by ITypeInfo::GetIDsOfNames
// and the call is made by ITypeInfo::Invoke on the interface's vtable.
//
// The arguments reach the runtime only after the server's own Invoke read
// them with the rules of every platform (dispatch.cpp): script hosts pass
// variables as VT_BYREF|VT_VARIANT, which the runtime's Invoke refuses for
// typed outputs (long*, BSTR*), and it answers refusals differently (no
// argument index, a by-value argument taken for an output, NaN taken for a
// long). So the runtime is handed every argument as exactly its declared
// type, outputs pointing at temporaries that Invoke then moves back into the
// caller's variants.
#include <windows.h>

#include <oleauto.h>

#include <mutex>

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

}  // namespace

bool typeLibraryRegistered() noexcept {
  try {
    std::lock_guard<std::mutex> hold(g_mutex);
    if (g_lib != nullptr) return true;
  } catch (...) {
    return false;
  }
  ITypeLib* lib = nullptr;
  if (FAILED(::LoadRegTypeLib(LIBID_VESKAP32Lib, 1, 0, LOCALE_NEUTRAL, &lib))) return false;
  try {
    std::lock_guard<std::mutex> hold(g_mutex);
    if (g_lib == nullptr) {
      g_lib = lib;  // kept for the descriptions, as on POSIX the answer is
      lib = nullptr;
    }
  } catch (...) {
  }
  if (lib != nullptr) lib->Release();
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

// Every call goes through the type information, exactly typed or not.
HRESULT callExact(const MethodDesc&, void*, DISPPARAMS*, VARIANT*, bool* taken) {
  *taken = false;
  return S_OK;
}

HRESULT callMethod(const InterfaceDesc& it, const MethodDesc& m, void* iface, Arg* args, EXCEPINFO*) {
  const Description d(it);
  if (d.status() != S_OK) return d.status();
  // Every argument as exactly its declared type: inputs by value, outputs
  // by reference to Invoke's own temporaries, the last argument first.
  VARIANT typed[kMaxParams];
  const UINT n = m.count;
  for (UINT i = 0; i < n; ++i) {
    const ParamDesc& p = m.params[i];
    VARIANT& v = typed[n - 1 - i];
    VariantInit(&v);
    if (p.dir == ParamDir::In) {
      v.vt = typeOf(p.type);
      switch (p.type) {
        case ArgType::Long:
          v.lVal = args[i].l;
          break;
        case ArgType::Text:
          v.bstrVal = args[i].b;  // lent, not owned: typed[] is never cleared
          break;
        case ArgType::Float:
          v.fltVal = args[i].f;
          break;
        case ArgType::Double:
          v.dblVal = args[i].d;
          break;
      }
    } else {
      v.vt = static_cast<VARTYPE>(VT_BYREF | typeOf(p.type));
      v.byref = args[i].present ? slotOf(args[i], p.type) : nullptr;
    }
  }
  DISPPARAMS params = {n != 0 ? typed : nullptr, nullptr, n, 0};
  VARIANT rc;
  VariantInit(&rc);
  UINT argErr = 0;
  EXCEPINFO failure = {};
  HRESULT hr = d.vtable()->Invoke(iface, m.dispid, DISPATCH_METHOD, &params, &rc, &failure, &argErr);
  if (hr == S_OK && rc.vt == VT_I4) args[n].l = rc.lVal;
  VariantClear(&rc);
  // A method that fails (VeskGeneral2 without its contained object) comes
  // back as DISP_E_EXCEPTION: the caller gets the method's own HRESULT, as
  // on POSIX, and no exception information.
  if (hr == DISP_E_EXCEPTION) {
    if (failure.pfnDeferredFillIn != nullptr) failure.pfnDeferredFillIn(&failure);
    if (FAILED(failure.scode)) hr = failure.scode;
    ::SysFreeString(failure.bstrSource);
    ::SysFreeString(failure.bstrDescription);
    ::SysFreeString(failure.bstrHelpFile);
  }
  return hr;
}

}  // namespace vesk::automation
