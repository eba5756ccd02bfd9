// The in-process server's entry points, its registration in the registry
// and the module's load-time set-up.
//
// Registration writes, under HKEY_CLASSES_ROOT, for each class with P its
// version-independent ProgID, V = P + ".1", D the description and G the CLSID:
//   V                 @=D, subkey CLSID @=G
//   P                 @=D, subkey CLSID @=G, subkey CurVer @=V
//   CLSID\G           @=D (the key is first deleted with all below it), ProgID @=V,
//                     VersionIndependentProgID @=P, empty Programmable,
//                     InprocServer32 @=module path and ThreadingModel="Apartment",
//                     TypeLib @=LIBID
// then the type library: TypeLib\LIBID\1.0 @=help string, 0\posix @=module
// path, FLAGS @="0", HELPDIR @=the module's directory.
#include <string>

#include "automation/com.h"
#include "automation/dispatch.h"
#include "automation/handle_table.h"
#include "automation/interfaces.h"
#include "automation/object.h"
#include "platform/module.h"
#include "platform/registry.h"

namespace vesk::automation {
namespace {

constexpr char kProgIdPrefix[] = "IPelmoraDvcRsrc.";
// Registration could not write the registry (the Windows value of "access denied").
constexpr HRESULT kRegistryNotWritten = static_cast<HRESULT>(0x80070005u);

using platform::kClassesRoot;
namespace regfile = platform::regfile;

bool set(std::string* file, const std::string& key, const char* name, const std::string& text) {
  return regfile::setValue(file, kClassesRoot, key, name, text);
}

bool erase(std::string* file, const std::string& key) {
  bool changed = false;
  return regfile::deleteKey(file, kClassesRoot, key, &changed);
}

bool registerClass(std::string* file, const ClassDesc& c, const std::string& module) {
  const std::string p = std::string(kProgIdPrefix) + c.progIdWord;
  const std::string v = p + ".1";
  const std::string d = std::string(c.progIdWord) + " Class";
  const std::string g = c.clsidText;
  const std::string key = "CLSID\\" + g;
  return set(file, v, nullptr, d) && set(file, v + "\\CLSID", nullptr, g) &&  //
         set(file, p, nullptr, d) && set(file, p + "\\CLSID", nullptr, g) && set(file, p + "\\CurVer", nullptr, v) &&
         erase(file, key) && set(file, key, nullptr, d) && set(file, key + "\\ProgID", nullptr, v) &&
         set(file, key + "\\VersionIndependentProgID", nullptr, p) &&
         regfile::createKey(file, kClassesRoot, key + "\\Programmable") &&
         set(file, key + "\\InprocServer32", nullptr, module) &&
         set(file, key + "\\InprocServer32", "ThreadingModel", "Apartment") &&
         set(file, key + "\\TypeLib", nullptr, kLibIdText);
}

bool unregisterClass(std::string* file, const ClassDesc& c) {
  const std::string p = std::string(kProgIdPrefix) + c.progIdWord;
  return erase(file, p + ".1") && erase(file, p) && erase(file, std::string("CLSID\\") + c.clsidText);
}

std::string directoryOf(const std::string& path) {
  const size_t cut = path.find_last_of('/');
  if (cut == std::string::npos) return ".";
  return cut == 0 ? "/" : path.substr(0, cut);
}

}  // namespace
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
    const std::string lib = std::string("TypeLib\\") + kLibIdText + "\\1.0";
    const bool ok = vesk::platform::registryUpdate([&](std::string* file) {
      for (uint32_t i = 0; i < kClassCount; ++i)
        if (!registerClass(file, kClassList[i], module)) return false;
      return set(file, lib, nullptr, kLibraryHelp) && set(file, lib + "\\0\\posix", nullptr, module) &&
             set(file, lib + "\\FLAGS", nullptr, "0") && set(file, lib + "\\HELPDIR", nullptr, directoryOf(module));
    });
    if (!ok) return kRegistryNotWritten;
    noteTypeLibraryRegistered();
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

VESK_EXPORT HRESULT VESK_STDCALL DllUnregisterServer(void) {
  try {
    forgetTypeLibrary();
    const std::string lib = std::string("TypeLib\\") + kLibIdText;
    vesk::platform::registryUpdate([&](std::string* file) {
      for (uint32_t i = 0; i < kClassCount; ++i) unregisterClass(file, kClassList[i]);
      erase(file, lib + "\\1.0");
      if (regfile::keyIsEmpty(*file, kClassesRoot, lib)) erase(file, lib);
      return true;
    });
  } catch (...) {
  }
  return S_OK;
}

}  // extern "C"

// Loading the module: the handle lists of the flat library start empty (they
// are constant-initialized, before any code of the module runs), and so does
// the table of handle numbers.
__attribute__((constructor)) static void veskAutomationLoaded() { resetHandleTable(); }
