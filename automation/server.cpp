// The in-process server's entry points, the class key table of its
// registration and the module's load-time set-up.
#include <string>

#include "automation/com.h"
#include "automation/dispatch.h"
#include "automation/handle_table.h"
#include "automation/interfaces.h"
#include "automation/object.h"
#include "automation/registration.h"
#include "platform/module.h"

namespace vesk::automation {

namespace {
constexpr char kProgIdPrefix[] = "IPelmoraDvcRsrc.";
}  // namespace

bool registerClass(KeyStore& keys, const ClassDesc& c, const std::string& module) {
  const std::string p = std::string(kProgIdPrefix) + c.progIdWord;
  const std::string v = p + ".1";
  const std::string d = std::string(c.progIdWord) + " Class";
  const std::string g = c.clsidText;
  const std::string key = "CLSID\\" + g;
  return keys.set(v, nullptr, d) && keys.set(v + "\\CLSID", nullptr, g) &&  //
         keys.set(p, nullptr, d) && keys.set(p + "\\CLSID", nullptr, g) && keys.set(p + "\\CurVer", nullptr, v) &&
         keys.erase(key) && keys.set(key, nullptr, d) && keys.set(key + "\\ProgID", nullptr, v) &&
         keys.set(key + "\\VersionIndependentProgID", nullptr, p) && keys.create(key + "\\Programmable") &&
         keys.set(key + "\\InprocServer32", nullptr, module) &&
         keys.set(key + "\\InprocServer32", "ThreadingModel", "Apartment") &&
         keys.set(key + "\\TypeLib", nullptr, kLibIdText);
}

bool unregisterClass(KeyStore& keys, const ClassDesc& c) {
  const std::string p = std::string(kProgIdPrefix) + c.progIdWord;
  return keys.erase(p + ".1") && keys.erase(p) && keys.erase(std::string("CLSID\\") + c.clsidText);
}

}  // namespace vesk::automation

using namespace vesk::automation;

extern "C" {

VESK_EXPORT HRESULT VESK_STDCALL DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  for (uint32_t i = 0; i < kClassCount; ++i) {
    if (kClassList[i].clsid != rclsid) continue;
    IClassFactory* factory = nullptr;
    try {
      factory = classFactory(kClassList[i]);
    } catch (...) {  // the module's lock could not be taken
    }
    if (factory == nullptr) return E_OUTOFMEMORY;
    return factory->QueryInterface(riid, ppv);
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

VESK_EXPORT HRESULT VESK_STDCALL DllCanUnloadNow(void) { return moduleLockCount() == 0 ? S_OK : S_FALSE; }

VESK_EXPORT HRESULT VESK_STDCALL DllRegisterServer(void) {
  try {
    const std::string module = vesk::platform::thisModulePath();
    if (module.empty()) return E_OUTOFMEMORY;
    const HRESULT hr = registerModule(module);
    if (hr == S_OK) noteTypeLibraryRegistered();
    return hr;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

VESK_EXPORT HRESULT VESK_STDCALL DllUnregisterServer(void) {
  try {
    forgetTypeLibrary();
    unregisterModule();
  } catch (...) {
  }
  return S_OK;
}

}  // extern "C"

// Loading the module: the handle lists of the flat library start empty (they
// are constant-initialized, before any code of the module runs), and so does
// the table of handle numbers.
__attribute__((constructor)) static void veskAutomationLoaded() { resetHandleTable(); }
