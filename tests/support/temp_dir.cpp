#include "tests/support/temp_dir.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "platform/registry.h"

namespace vesk::test {

TempDir::TempDir() {
  static std::mt19937_64 rng{std::random_device{}()};
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path candidate = base / ("vesktest." + std::to_string(rng() % 100000000));
    std::error_code ec;
    if (std::filesystem::create_directory(candidate, ec)) {
      path_ = candidate.string();
      return;
    }
  }
  throw std::runtime_error("no temporary directory could be made");
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::vector<std::string> fileNames(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string readFileBytes(const std::string& path) {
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
  _putenv_s(name, "");
#else
  ::unsetenv(name);
#endif
}

RegistryFileScope::RegistryFileScope(const TempDir& dir, const std::string& text) : path_(dir.file("registry.reg")) {
  write(text);
  const char* old = std::getenv("VESKAP32_REGISTRY");
  hadOld_ = old != nullptr;
  if (hadOld_) old_ = old;
  setEnvVar("VESKAP32_REGISTRY", path_);
}

RegistryFileScope::~RegistryFileScope() {
  if (hadOld_)
    setEnvVar("VESKAP32_REGISTRY", old_);
  else
    unsetEnvVar("VESKAP32_REGISTRY");
}

void RegistryFileScope::write(const std::string& text) { writeFileBytes(path_, text); }

#if defined(_WIN32)
namespace {
constexpr char kSuperUserKey[] = "Software\\Tavrix\\PelmoraSuperUser";
}  // namespace

// The system registry serves on Windows (a private Wine prefix in tests).
SuperUserScope::SuperUserScope(const TempDir&, bool on) { set(on); }
SuperUserScope::~SuperUserScope() { set(false); }
void SuperUserScope::set(bool on) {
  if (on)
    platform::registrySetValue(platform::kLocalMachine, kSuperUserKey, "", "");
  else
    platform::registryDeleteKey(platform::kLocalMachine, kSuperUserKey);
}
#else
namespace {
std::string superUserFile(bool on) {
  return on ? "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Tavrix\\PelmoraSuperUser]\n" : "REGEDIT4\n";
}
}  // namespace

SuperUserScope::SuperUserScope(const TempDir& dir, bool on) : file_(dir, superUserFile(on)) {}
SuperUserScope::~SuperUserScope() = default;
void SuperUserScope::set(bool on) { file_.write(superUserFile(on)); }
#endif

}  // namespace vesk::test
