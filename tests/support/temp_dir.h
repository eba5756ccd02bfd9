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

// Points $VESKAP32_REGISTRY at `dir`/registry.reg, holding `text`, for the
// object's life; the variable's earlier value comes back afterwards.
class RegistryFileScope {
 public:
  RegistryFileScope(const TempDir& dir, const std::string& text);
  ~RegistryFileScope();
  RegistryFileScope(const RegistryFileScope&) = delete;
  RegistryFileScope& operator=(const RegistryFileScope&) = delete;
  // Replaces the whole file.
  void write(const std::string& text);

 private:
  std::string path_;
  std::string old_;
  bool hadOld_ = false;
};

// Lets the library see a super user (or none) for the life of the object: on
// POSIX through a registry file in `dir` named by VESKAP32_REGISTRY, on
// Windows through the system registry's key.
class SuperUserScope {
 public:
  SuperUserScope(const TempDir& dir, bool on);
  ~SuperUserScope();
  SuperUserScope(const SuperUserScope&) = delete;
  SuperUserScope& operator=(const SuperUserScope&) = delete;
  void set(bool on);

 private:
#if !defined(_WIN32)
  RegistryFileScope file_;
#endif
};

}  // namespace vesk::test
