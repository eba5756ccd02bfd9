/*
 * Gives tests a scratch directory, raw file access, environment variables and a registry of their
 * own. On Windows the registry is a pair of scratch keys under HKEY_CURRENT_USER, onto which the
 * predefined roots are mapped; elsewhere it is a text file named by VESKAP32_REGISTRY.
 * SuperUserScope is built on that registry and works the same on both. Mapping and environment
 * belong to the whole process, so nested scopes must end in reverse order of their creation.
 */
#include "tests/support/temp_dir.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "platform/registry.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace vesk::test {

TempDir::TempDir() {
  static std::mt19937_64 rng{std::random_device{}()};
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path candidate = base / ("vesktest." + std::to_string(rng() % 100000000));
    std::error_code ec;
    // True only when this call made the directory, so a name already taken leads to another
    // attempt and the destructor never deletes a directory that was there before.
    if (std::filesystem::create_directory(candidate, ec)) {
      path_ = candidate.string();
      return;
    }
  }
  throw std::runtime_error("no temporary directory could be made");
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code form reports a failed removal without throwing, which a destructor must not do.
  std::filesystem::remove_all(path_, ec);
}

std::vector<std::string> fileNames(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  // Directory iteration has no defined order; sorting lets tests compare the list directly.
  std::sort(names.begin(), names.end());
  return names;
}

std::string readFileBytes(const std::string& path) {
  // Binary mode keeps line ends as stored. A file that cannot be opened reads as an empty string.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void setEnvVar(const char* name, const std::string& value) {
#if defined(_WIN32)
  _putenv_s(name, value.c_str());
#else
  ::setenv(name, value.c_str(), 1);
#endif
}

void unsetEnvVar(const char* name) {
#if defined(_WIN32)
  // On Windows an empty value removes the variable, so setEnvVar() with an empty string does the
  // same there.
  _putenv_s(name, "");
#else
  ::unsetenv(name);
#endif
}

#if defined(_WIN32)
namespace {

// The innermost scope alive: its keys serve until it ends.
RegistryFileScope* g_innermost = nullptr;

HKEY privateRoot(const std::string& privateKey, const char* name) {
  HKEY key = nullptr;
  const std::string path = privateKey + "\\" + name;
  if (::RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    throw std::runtime_error("cannot make the test's registry key " + path);
  return key;
}

// "HKEY_LOCAL_MACHINE\a\b" -> the private root and "a\b".
HKEY splitKey(std::string_view name, std::string* subKey) {
  const size_t cut = name.find('\\');
  const std::string_view root = name.substr(0, cut);
  *subKey = cut == std::string_view::npos ? std::string() : std::string(name.substr(cut + 1));
  if (root == platform::kLocalMachine) return HKEY_LOCAL_MACHINE;
  if (root == platform::kClassesRoot) return HKEY_CLASSES_ROOT;
  throw std::runtime_error("a test registry holds only HKEY_LOCAL_MACHINE and HKEY_CLASSES_ROOT");
}

}  // namespace

RegistryFileScope::RegistryFileScope(const TempDir&, const std::string& text) : outer_(g_innermost) {
  static int count = 0;
  // The process id separates test programs running side by side, the counter the scopes within
  // one: the second scope of process 4321 gets 4321-2.
  privateKey_ = "Software\\VeskapTests\\" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(++count);
  machine_ = privateRoot(privateKey_, "machine");
  classes_ = privateRoot(privateKey_, "classes");
  g_innermost = this;
  // Mapping has to precede write(), which creates keys through the predefined roots and would
  // otherwise reach the real registry.
  mapRoots();
  write(text);
}

RegistryFileScope::~RegistryFileScope() {
  g_innermost = outer_;
  // The roots are mapped back before the private handles close. The scratch tree is then deleted
  // through HKEY_CURRENT_USER, which is never remapped.
  if (outer_ != nullptr) {
    outer_->mapRoots();
  } else {
    ::RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
    ::RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);
  }
  ::RegCloseKey(static_cast<HKEY>(machine_));
  ::RegCloseKey(static_cast<HKEY>(classes_));
  ::RegDeleteTreeA(HKEY_CURRENT_USER, privateKey_.c_str());
  ::RegDeleteKeyA(HKEY_CURRENT_USER, privateKey_.c_str());
}

void RegistryFileScope::mapRoots() const {
  ::RegOverridePredefKey(HKEY_LOCAL_MACHINE, static_cast<HKEY>(machine_));
  ::RegOverridePredefKey(HKEY_CLASSES_ROOT, static_cast<HKEY>(classes_));
}

// Replaces the whole content. Deleting with a null subkey empties each private root but keeps the
// key itself, so the open handles and the mapping stay valid.
void RegistryFileScope::write(const std::string& text) {
  ::RegDeleteTreeA(static_cast<HKEY>(machine_), nullptr);
  ::RegDeleteTreeA(static_cast<HKEY>(classes_), nullptr);
  auto open = [](std::string_view name) {
    std::string subKey;
    HKEY root = splitKey(name, &subKey);
    HKEY key = nullptr;
    if (!subKey.empty() && ::RegCreateKeyExA(root, subKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                              nullptr) != ERROR_SUCCESS)
      throw std::runtime_error("cannot make the test's registry key " + subKey);
    return key;
  };
  // The key callback creates a key even if it has no values, which is all the super user entry
  // consists of.
  platform::regfile::visit(
      text, [&](std::string_view key) { ::RegCloseKey(open(key)); },
      [&](std::string_view key, const std::string& name, const std::string& value) {
        // An empty name selects the key's default value; the size passed counts the terminating
        // zero that belongs to REG_SZ data.
        HKEY k = open(key);
        ::RegSetValueExA(k, name.empty() ? nullptr : name.c_str(), 0, REG_SZ,
                         reinterpret_cast<const BYTE*>(value.c_str()), static_cast<DWORD>(value.size() + 1));
        ::RegCloseKey(k);
      });
}
#else
RegistryFileScope::RegistryFileScope(const TempDir& dir, const std::string& text) : path_(dir.file("registry.reg")) {
  write(text);
  const char* old = std::getenv("VESKAP32_REGISTRY");
  hadOld_ = old != nullptr;
  // Copied because changing the environment may invalidate the pointer from getenv. hadOld_ keeps
  // a variable set to empty apart from one not set.
  if (hadOld_) old_ = old;
  setEnvVar("VESKAP32_REGISTRY", path_);
}

RegistryFileScope::~RegistryFileScope() {
  if (hadOld_)
    setEnvVar("VESKAP32_REGISTRY", old_);
  else
    unsetEnvVar("VESKAP32_REGISTRY");
}

// The path stays the same, so the environment variable needs no update.
void RegistryFileScope::write(const std::string& text) { writeFileBytes(path_, text); }
#endif

namespace {
// The switch is the mere presence of the key; "off" is a registry with no keys at all.
std::string superUserFile(bool on) {
  return on ? "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Tavrix\\PelmoraSuperUser]\n" : "REGEDIT4\n";
}
}  // namespace

SuperUserScope::SuperUserScope(const TempDir& dir, bool on) : registry_(dir, superUserFile(on)) {}
// Since write() replaces everything, turning it off drops the key without an explicit delete.
void SuperUserScope::set(bool on) { registry_.write(superUserFile(on)); }

}  // namespace vesk::test
