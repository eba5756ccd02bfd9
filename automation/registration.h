// Registration of the in-process server: the class key table, written to a
// store of keys (the registry file on POSIX, the system registry on
// Windows), and the platform's own part for the type library.
//
// For each class with P its version-independent ProgID, V = P + ".1", D the
// description and G the CLSID, under HKEY_CLASSES_ROOT:
//   V                 @=D, subkey CLSID @=G
//   P                 @=D, subkey CLSID @=G, subkey CurVer @=V
//   CLSID\G           @=D (the key is first deleted with all below it), ProgID @=V,
//                     VersionIndependentProgID @=P, empty Programmable,
//                     InprocServer32 @=module path and ThreadingModel="Apartment",
//                     TypeLib @=LIBID
#pragma once

#include <string>

#include "automation/com.h"
#include "automation/object.h"

namespace vesk::automation {

class KeyStore {
 public:
  virtual bool set(const std::string& key, const char* name, const std::string& text) = 0;
  virtual bool erase(const std::string& key) = 0;
  virtual bool create(const std::string& key) = 0;

 protected:
  ~KeyStore() = default;
};

bool registerClass(KeyStore& keys, const ClassDesc& c, const std::string& module);
bool unregisterClass(KeyStore& keys, const ClassDesc& c);

// The platform's part: every class and the type library, for the module at
// `module`; and their removal.
HRESULT registerModule(const std::string& module);
void unregisterModule();

// Registration could not write the registry (the Windows value of "access denied").
inline constexpr HRESULT kRegistryNotWritten = static_cast<HRESULT>(0x80070005u);

}  // namespace vesk::automation
