// A small fixture for FPT files: each test gets a temporary directory, a
// fixed clock (so that two files built the same way are byte-identical) and
// helpers that make profiles and members through the public functions.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "api/veskap32.h"
#include "platform/fault_env.h"
#include "tests/support/temp_dir.h"

namespace vesk::test {

inline const uint8_t kFptRefId[8] = {0x90, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06};

// What a new file needs before it can be closed: header texts, a version
// stamp (scope 3 unless a standard file is made) and the file information.
inline ResultCode prepareNewFptFile(FileInfo* info, uint8_t scope = 3) {
  ResultCode rc = VeskSetFileHdrInfo(info, "Tester", nullptr, nullptr, "http://example.invalid", 0, 0, 0, 0);
  const uint8_t zero[8] = {};
  if (rc == VeskOk) rc = VeskSetFileVersion(info, 1, 0, scope, scope == 0 ? zero : kFptRefId);
  if (rc == VeskOk) rc = VeskSetFPTFileInfo(info, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14);
  return rc;
}

// A profile with nv NV slots and cp CP slots (counted as mandatory; each
// member's own flag says whether it is).
inline ResultCode setProfile(FileInfo* info, uint16_t index, uint16_t key, const std::string& name, uint8_t nv = 0,
                             uint8_t cp = 0) {
  return VeskSetFPT(info, index, key, name.c_str(), 1, 100 + index, 2, 200 + index, nv, 0, cp, 0, 1);
}

// An NV member with the usual fields; `number` is the member number (the
// slot in formats 1 and 2).
inline ResultCode setNV(FileInfo* info, uint16_t fpt, uint16_t number, const char* name = "nvMember",
                        uint32_t mandatory = 1, uint8_t dirPollServ = 0, uint16_t valLen = 0,
                        const uint8_t* valMin = nullptr, const uint8_t* valMax = nullptr) {
  return VeskSetFPTNV(info, fpt, number, name, mandatory, 3, 300 + number, 4, 400 + number, 0, 10 + number,
                      dirPollServ, valLen, valMin, valMax);
}

inline ResultCode setCP(FileInfo* info, uint16_t fpt, uint16_t number, uint16_t appliesTo = 0,
                        const char* name = "cpMember", uint32_t mandatory = 0, uint8_t CPTScope = 0,
                        uint16_t CPTIndex = 20, uint8_t modifyArray = 0, uint16_t valLen = 0,
                        const uint8_t* dflt = nullptr, const uint8_t* valMin = nullptr,
                        const uint8_t* valMax = nullptr) {
  return VeskSetFPTCP(info, fpt, number, appliesTo, name, mandatory, 5, 500 + number, 6, 600 + number, CPTScope,
                      CPTIndex, modifyArray, valLen, dflt, valMin, valMax);
}

// The name of profile `index`, or "" with the result in *rc.
inline std::string profileName(FileInfo* info, uint16_t index, ResultCode* rc = nullptr) {
  char name[300];
  uint16_t len = sizeof name;
  const ResultCode r = VeskGetFPT(info, index, nullptr, name, &len, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, nullptr);
  if (rc) *rc = r;
  return r == VeskOk ? std::string(name) : std::string();
}

inline uint32_t beU32(const std::string& b, size_t at) {
  return (uint32_t(uint8_t(b[at])) << 24) | (uint32_t(uint8_t(b[at + 1])) << 16) |
         (uint32_t(uint8_t(b[at + 2])) << 8) | uint8_t(b[at + 3]);
}
inline uint32_t leU32(const std::string& b, size_t at) {
  return (uint32_t(uint8_t(b[at + 3])) << 24) | (uint32_t(uint8_t(b[at + 2])) << 16) |
         (uint32_t(uint8_t(b[at + 1])) << 8) | uint8_t(b[at]);
}
inline uint16_t beU16(const std::string& b, size_t at) {
  return static_cast<uint16_t>((uint8_t(b[at]) << 8) | uint8_t(b[at + 1]));
}

class FptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env.setNow({2025, 3, 4, 5, 6, 7});
    previous = platform::setEnvForTesting(&env);
  }
  void TearDown() override { platform::setEnvForTesting(previous); }

  // A new file of `format`, ready to close.
  FileInfo* create(uint32_t format, const std::string& at = "") {
    FileInfo* info = nullptr;
    EXPECT_EQ(VeskEditFileVer((at.empty() ? path : at).c_str(), VeskFileFpt, format, &info), VeskErrNewFile);
    EXPECT_EQ(prepareNewFptFile(info), VeskOk);
    return info;
  }
  FileInfo* reopen(const std::string& at = "") {
    FileInfo* info = nullptr;
    EXPECT_EQ(VeskOpenFile((at.empty() ? path : at).c_str(), VeskFileFpt, 0, 1, &info), VeskOk);
    return info;
  }
  FileInfo* edit(const std::string& at = "") {
    FileInfo* info = nullptr;
    EXPECT_EQ(VeskEditFile((at.empty() ? path : at).c_str(), VeskFileFpt, &info), VeskOk);
    EXPECT_EQ(VeskSetFileVersion(info, 1, 0, 3, kFptRefId), VeskOk);
    return info;
  }
  // Lets the library see a super user, which standard (scope 0) files need.
  void superUser() {
#if defined(_WIN32)
    superUserKey = std::make_unique<SuperUserScope>(dir, true);  // the system registry
#else
    const std::string registry = dir.file("registry.reg");
    writeFileBytes(registry, "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Tavrix\\PelmoraSuperUser]\n");
    env.setEnvValue("VESKAP32_REGISTRY", registry);
#endif
  }

  platform::FaultEnv env;
  platform::Env* previous = nullptr;
  TempDir dir;
  std::string path = dir.file("profiles.fpt");
  std::unique_ptr<SuperUserScope> superUserKey;
};

}  // namespace vesk::test
