// A fresh temporary directory per test, removed with everything in it.
#pragma once

#include <string>
#include <vector>

namespace vesk::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path(), the platform's separator, name: the form the library itself
  // builds when it joins a directory and a file name.
  std::string file(const std::string& name) const { return path_ + kSeparator + name; }

#if defined(_WIN32)
  static constexpr char kSeparator = '\\';
#else
  static constexpr char kSeparator = '/';
#endif

 private:
  std::string path_;
};

// The separator the library appends to a directory name, as a string, and
// the other one (which the library keeps as it is given).
inline const std::string kSep(1, TempDir::kSeparator);
inline const std::string kOtherSep(1, TempDir::kSeparator == '/' ? '\\' : '/');

// The names in a directory (hidden ones too), sorted.
std::vector<std::string> fileNames(const std::string& dir);

// Whole-file helpers for byte-level checks.
std::string readFileBytes(const std::string& path);
void writeFileBytes(const std::string& path, const std::string& bytes);

// Environment variables of this process, on every platform.
void setEnvVar(const char* name, const std::string& value);
void unsetEnvVar(const char* name);

// A registry of the test's own holding `text` (registry export format, as
// platform/registry.h describes it) for the object's life. On POSIX it is a
// file in `dir` named by $VESKAP32_REGISTRY (whose earlier value comes back
// afterwards). On Windows the system registry serves: HKEY_LOCAL_MACHINE and
// HKEY_CLASSES_ROOT of this process are mapped to a private key of the
// current user, which receives the text's keys and values and is removed
// afterwards, so that tests running at once never see each other's keys.
class RegistryFileScope {
 public:
  RegistryFileScope(const TempDir& dir, const std::string& text);
  ~RegistryFileScope();
  RegistryFileScope(const RegistryFileScope&) = delete;
  RegistryFileScope& operator=(const RegistryFileScope&) = delete;
  // Replaces the whole registry.
  void write(const std::string& text);

 private:
#if defined(_WIN32)
  void mapRoots() const;
  std::string privateKey_;
  void* machine_ = nullptr;  // HKEYs of the private key's two roots
  void* classes_ = nullptr;
  RegistryFileScope* outer_ = nullptr;  // the scope in force before this one
#else
  std::string path_;
  std::string old_;
  bool hadOld_ = false;
#endif
};

// Lets the library see a super user (or none) for the life of the object,
// through a registry of the test's own.
class SuperUserScope {
 public:
  SuperUserScope(const TempDir& dir, bool on);
  void set(bool on);

 private:
  RegistryFileScope registry_;
};

}  // namespace vesk::test
