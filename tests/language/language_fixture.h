// What the language table and string service tests share: a registry file of
// the test's own, language files of any scope and locale with gaps left as
// empty slots, and a table file written as text.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "api/veskap32.h"
#include "tests/support/lang_fixture.h"  // kGerman
#include "tests/support/temp_dir.h"

namespace vesk::test {

constexpr uint32_t kEnglish = 0x656E7500;
constexpr uint32_t kFrench = 0x66726100;
constexpr uint32_t kItalian = 0x69746100;
inline const uint8_t kStandardId[8] = {};
inline const char kSuperUser[] = "[HKEY_LOCAL_MACHINE\\Software\\Tavrix\\PelmoraSuperUser]\n";

// A registry file of the test's own, holding the given sections (the header
// line is added).
class TestRegistry : public RegistryFileScope {
 public:
  explicit TestRegistry(const TempDir& dir, const std::string& sections = kSuperUser)
      : RegistryFileScope(dir, "REGEDIT4\n\n" + sections) {}
  // Replaces the registry's keys.
  void set(const std::string& sections) { write("REGEDIT4\n\n" + sections); }
};

// A format-3 language file holding `strings` by index; indexes below the
// highest that the map lacks are empty slots. Scope 0 (a standard file)
// needs the super-user key.
inline ResultCode makeLanguageFile(const std::string& path, const uint8_t* refID, uint8_t scope, uint32_t locale,
                                   const std::map<uint32_t, std::string>& strings) {
  FileInfo* info = nullptr;
  ResultCode rc = VeskEditFileVer(path.c_str(), VeskFileLanguage, 3, &info);
  if (rc != VeskErrNewFile) return rc;
  rc = VeskSetFileHdrInfo(info, "Tester", nullptr, nullptr, "", 0, 0, 0, 0);
  if (rc == VeskOk) rc = VeskSetFileVersion(info, 1, 0, scope, refID);
  if (rc == VeskOk) rc = VeskSetLangFileInfo(info, locale);
  const uint32_t highest = strings.empty() ? 0 : strings.rbegin()->first;
  for (uint32_t i = 1; rc == VeskOk && i <= highest; ++i) {
    auto it = strings.find(i);
    rc = it != strings.end() ? VeskSetASCIIResource(info, 0, i, it->second.c_str(), nullptr)
                             : VeskDeleteResourceString(info, i);
  }
  const ResultCode closed = VeskCloseFile(info);
  return rc != VeskOk ? rc : closed;
}

}  // namespace vesk::test
