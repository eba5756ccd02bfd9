// The loaded library as a module on Windows. Paths are ANSI code page text,
// as everywhere in the flat interface, so the ANSI entry points take them
// as they are.
#include <windows.h>

#include "platform/env.h"
#include "platform/module.h"

namespace vesk::platform {
namespace {

// The file's identity (volume and file index), so that two spellings of
// one path (case, 8.3 names, forward slashes) are the same module.
bool identityOf(const std::string& path, BY_HANDLE_FILE_INFORMATION* info) {
  HANDLE h = ::CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const bool ok = ::GetFileInformationByHandle(h, info) != 0;
  ::CloseHandle(h);
  return ok;
}

// A drive path (C:\...) or a UNC path (\\server\share\...); never a bare
// name, which the loader would look for along the search path.
bool isAbsolute(const std::string& path) {
  if (path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/')) return true;
  return path.size() >= 3 && path[0] == '\\' && path[1] == '\\' && path[2] != '.' && path[2] != '?';
}

}  // namespace

std::string thisModulePath() { return systemEnv().modulePath(); }

bool isThisModule(const std::string& path) {
  BY_HANDLE_FILE_INFORMATION a, b;
  const std::string self = thisModulePath();
  if (self.empty() || !isAbsolute(path) || !identityOf(path, &a) || !identityOf(self, &b)) return false;
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

void* moduleSymbol(const std::string& path, const char* name) {
  if (!isAbsolute(path)) return nullptr;
  HMODULE module = ::LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (module == nullptr) return nullptr;
  return reinterpret_cast<void*>(::GetProcAddress(module, name));
}

}  // namespace vesk::platform
