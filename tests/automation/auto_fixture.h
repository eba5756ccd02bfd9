// A small fixture for the automation server: a temporary directory with its
// own registry file, a fixed clock, and helpers that make BSTRs, objects and
// late-bound calls the way a client or a script host does.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "api/veskap32_automation.h"
#include "automation/text.h"
#include "platform/fault_env.h"
#include "tests/support/temp_dir.h"

namespace vesk::test {

// UTF-16 literals as OLECHARs (char16_t on POSIX, a 16-bit wchar_t on
// Windows) and BSTRs as UTF-16 strings.
inline const OLECHAR* ole(const char16_t* s) { return reinterpret_cast<const OLECHAR*>(s); }
inline std::u16string utf16(BSTR s) { return std::u16string(reinterpret_cast<const char16_t*>(s), SysStringLen(s)); }

// An owned BSTR made from 8-bit text (Windows-1252).
class Bstr {
 public:
  Bstr() = default;
  explicit Bstr(const std::string& text) : s_(automation::fromCodePage(text)) {}
  explicit Bstr(const std::u16string& text) : s_(SysAllocStringLen(ole(text.data()), static_cast<UINT>(text.size()))) {}
  ~Bstr() { SysFreeString(s_); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  BSTR get() const { return s_; }
  BSTR* out() {
    SysFreeString(s_);
    s_ = nullptr;
    return &s_;
  }
  bool null() const { return s_ == nullptr; }
  std::string text() const { return automation::toCodePage(s_); }

 private:
  BSTR s_ = nullptr;
};

template <class I>
I* createObject(const GUID& clsid, const GUID& iid) {
  IClassFactory* factory = nullptr;
  if (DllGetClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)) != S_OK) return nullptr;
  I* out = nullptr;
  const HRESULT hr = factory->CreateInstance(nullptr, iid, reinterpret_cast<void**>(&out));
  factory->Release();
  return hr == S_OK ? out : nullptr;
}

// Releases an interface pointer at the end of a scope.
template <class I>
class Ptr {
 public:
  explicit Ptr(I* p = nullptr) : p_(p) {}
  ~Ptr() {
    if (p_ != nullptr) p_->Release();
  }
  Ptr(const Ptr&) = delete;
  Ptr& operator=(const Ptr&) = delete;
  I* operator->() const { return p_; }
  I* get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  I* p_;
};

inline VARIANT longArg(int32_t v) {
  VARIANT x;
  VariantInit(&x);
  x.vt = VT_I4;
  x.lVal = v;
  return x;
}
inline VARIANT textArg(BSTR s) {
  VARIANT x;
  VariantInit(&x);
  x.vt = VT_BSTR;
  x.bstrVal = s;
  return x;
}
inline VARIANT refArg(VARTYPE type, void* p) {
  VARIANT x;
  VariantInit(&x);
  x.vt = static_cast<VARTYPE>(VT_BYREF | type);
  x.byref = p;
  return x;
}

// A new German language file through the flat functions, its header set:
// the editing handle, ready for strings, or null.
inline FileInfo* newLanguageFile(const std::string& path) {
  FileInfo* w = nullptr;
  if (VeskEditFileVer(path.c_str(), VeskFileLanguage, 3, &w) != VeskErrNewFile) return nullptr;
  const uint8_t ref[8] = {0x90, 0, 1, 2, 3, 4, 5, 6};
  VeskSetFileHdrInfo(w, "T", nullptr, nullptr, "http://example.invalid", 0, 0, 0, 0);
  VeskSetFileVersion(w, 1, 0, 3, ref);
  VeskSetLangFileInfo(w, 0x64657500);
  return w;
}

class AutoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env.setNow({2025, 3, 4, 5, 6, 7});
    env.setEnvValue("VESKAP32_REGISTRY", registry);
    previous = platform::setEnvForTesting(&env);
  }
  void TearDown() override {
    DllUnregisterServer();
    platform::setEnvForTesting(previous);
  }

  // Names in the script host's order (the arguments are reversed for Invoke).
  HRESULT invoke(IDispatch* d, const char* method, std::vector<VARIANT> args, VARIANT* result = nullptr,
                 UINT* argErr = nullptr) {
    Bstr name{std::string(method)};
    OLECHAR* names[1] = {name.get()};
    DISPID id = 0;
    const HRESULT found = d->GetIDsOfNames(IID_NULL, names, 1, 0x409, &id);
    if (found != S_OK) return found;
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    DISPPARAMS params = {reversed.empty() ? nullptr : reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    return d->Invoke(id, IID_NULL, 0x409, DISPATCH_METHOD, &params, result, nullptr, argErr);
  }

  platform::FaultEnv env;
  platform::Env* previous = nullptr;
  TempDir dir;
  std::string registry = dir.file("registry.reg");
};

}  // namespace vesk::test
