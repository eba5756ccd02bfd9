// Late binding on POSIX: the type library check through the registry,
// names looked up in the dispatch tables, and calls through the methods'
// own table.
#include <string>

#include "automation/dispatch.h"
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

// Whether the type library was found registered: kept from the first time
// it was found, as a loaded type library stays loaded.
bool g_typeLibKnown = false;

}  // namespace

HRESULT callMethod(const InterfaceDesc&, const MethodDesc& m, void* iface, Arg* args, EXCEPINFO*) {
  return m.call(iface, args);
}

HRESULT callExact(const MethodDesc& m, void* iface, DISPPARAMS* params, VARIANT* result, bool* taken) {
  *taken = false;
  return m.exact != nullptr ? m.exact(iface, params, result, taken) : S_OK;
}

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

}  // namespace vesk::automation
