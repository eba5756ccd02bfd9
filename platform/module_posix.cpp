/*
 * Compares modules by the file behind a path, not its spelling, and finds functions through the
 * dynamic loader.
 */
#include <dlfcn.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>

#include "platform/env.h"
#include "platform/module.h"

namespace vesk::platform {

std::string thisModulePath() {
  const std::string loaded = posixEnv().modulePath();
  if (loaded.empty()) return loaded;
  char resolved[PATH_MAX];
  // If realpath fails, the loader's own spelling is returned, possibly relative.
  return ::realpath(loaded.c_str(), resolved) != nullptr ? std::string(resolved) : loaded;
}

bool isThisModule(const std::string& path) {
  struct stat a, b;
  const std::string self = thisModulePath();
  if (self.empty() || ::stat(path.c_str(), &a) != 0 || ::stat(self.c_str(), &b) != 0) return false;
  // Inode numbers are unique only within one device; stat follows links, so a symlink matches too.
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void* moduleSymbol(const std::string& path, const char* name) {
  if (path.empty() || path[0] != '/') return nullptr;  // only absolute paths, never a search
  // RTLD_NOW makes unresolved functions fail here, not at a later call.
  void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  return module != nullptr ? ::dlsym(module, name) : nullptr;
}

}  // namespace vesk::platform
