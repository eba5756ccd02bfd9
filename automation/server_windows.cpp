// Registration on Windows: the class key table goes into the system
// registry under HKEY_CLASSES_ROOT (which keeps it in HKLM\Software\Classes
// for an administrator, as under Wine), and the runtime registers the type
// library from the module's own TYPELIB resource (TypeLib\LIBID\1.0 with
// 0\win64, FLAGS and HELPDIR, and the interfaces' keys).
#include <windows.h>

#include <oleauto.h>

#include <string>

#include "automation/interfaces.h"
#include "automation/registration.h"
#include "automation/text.h"
#include "platform/registry.h"

namespace vesk::automation {
namespace {

using platform::kClassesRoot;

class LiveKeys final : public KeyStore {
 public:
  bool set(const std::string& key, const char* name, const std::string& text) override {
    return platform::registrySetValue(kClassesRoot, key, name, text);
  }
  bool erase(const std::string& key) override { return platform::registryDeleteKey(kClassesRoot, key); }
  bool create(const std::string& key) override { return platform::registryCreateKey(kClassesRoot, key); }
};

class OwnedBstr {
 public:
  explicit OwnedBstr(BSTR s) : s_(s) {}
  OwnedBstr(const OwnedBstr&) = delete;
  OwnedBstr& operator=(const OwnedBstr&) = delete;
  ~OwnedBstr() { ::SysFreeString(s_); }
  BSTR get() const { return s_; }

 private:
  BSTR s_;
};

}  // namespace

HRESULT registerModule(const std::string& module) {
  LiveKeys keys;
  for (uint32_t i = 0; i < kClassCount; ++i)
    if (!registerClass(keys, kClassList[i], module)) return kRegistryNotWritten;
  const size_t cut = module.find_last_of("\\/");
  const OwnedBstr path(fromCodePage(module));
  const OwnedBstr helpDir(fromCodePage(cut == std::string::npos ? std::string(".") : module.substr(0, cut)));
  if (path.get() == nullptr || helpDir.get() == nullptr) return E_OUTOFMEMORY;
  ITypeLib* lib = nullptr;
  HRESULT hr = ::LoadTypeLibEx(path.get(), REGKIND_NONE, &lib);
  if (FAILED(hr)) return hr;
  hr = ::RegisterTypeLib(lib, path.get(), helpDir.get());
  lib->Release();
  return hr;
}

void unregisterModule() {
  LiveKeys keys;
  for (uint32_t i = 0; i < kClassCount; ++i) unregisterClass(keys, kClassList[i]);
  ::UnRegisterTypeLib(LIBID_VESKAP32Lib, 1, 0, LOCALE_NEUTRAL, SYS_WIN64);
  // The runtime leaves the library's own key behind; it goes when no other
  // version is registered, as on POSIX.
  platform::registryDeleteEmptyKey(kClassesRoot, std::string("TypeLib\\") + kLibIdText);
}

}  // namespace vesk::automation
