// Registration on POSIX: the class key table and the type library's key go
// into the registry file as one change. The type library key:
//   TypeLib\LIBID\1.0 @=help string, 0\posix @=module path, FLAGS @="0",
//   HELPDIR @=the module's directory.
#include <string>

#include "automation/interfaces.h"
#include "automation/registration.h"
#include "platform/registry.h"

namespace vesk::automation {
namespace {

using platform::kClassesRoot;
namespace regfile = platform::regfile;

// The keys of one registry file's text, edited in memory.
class FileKeys final : public KeyStore {
 public:
  explicit FileKeys(std::string* file) : file_(file) {}
  bool set(const std::string& key, const char* name, const std::string& text) override {
    return regfile::setValue(file_, kClassesRoot, key, name, text);
  }
  bool erase(const std::string& key) override {
    bool changed = false;
    return regfile::deleteKey(file_, kClassesRoot, key, &changed);
  }
  bool create(const std::string& key) override { return regfile::createKey(file_, kClassesRoot, key); }

 private:
  std::string* file_;
};

std::string directoryOf(const std::string& path) {
  const size_t cut = path.find_last_of('/');
  if (cut == std::string::npos) return ".";
  return cut == 0 ? "/" : path.substr(0, cut);
}

}  // namespace

HRESULT registerModule(const std::string& module) {
  const std::string lib = std::string("TypeLib\\") + kLibIdText + "\\1.0";
  const bool ok = platform::registryUpdate([&](std::string* file) {
    FileKeys keys(file);
    for (uint32_t i = 0; i < kClassCount; ++i)
      if (!registerClass(keys, kClassList[i], module)) return false;
    return keys.set(lib, nullptr, kLibraryHelp) && keys.set(lib + "\\0\\posix", nullptr, module) &&
           keys.set(lib + "\\FLAGS", nullptr, "0") && keys.set(lib + "\\HELPDIR", nullptr, directoryOf(module));
  });
  return ok ? S_OK : kRegistryNotWritten;
}

void unregisterModule() {
  const std::string lib = std::string("TypeLib\\") + kLibIdText;
  platform::registryUpdate([&](std::string* file) {
    FileKeys keys(file);
    for (uint32_t i = 0; i < kClassCount; ++i) unregisterClass(keys, kClassList[i]);
    keys.erase(lib + "\\1.0");
    if (regfile::keyIsEmpty(*file, kClassesRoot, lib)) keys.erase(lib);
    return true;
  });
}

}  // namespace vesk::automation
