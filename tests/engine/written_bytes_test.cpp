// Files written by the editors must not change by a single byte when the
// writers are made faster: each builder below makes a file deterministically
// (fixed clock, fixed content) through the public functions, large enough
// that index growth moves many records and the stream's window moves often,
// and the file's hash is compared with the one the writers gave before.
// Reopening and appending is included, so records move in files read back
// from disk too.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "api/veskap32.h"
#include "bench/sample_type.h"
#include "platform/fault_env.h"
#include "tests/support/temp_dir.h"

namespace vesk::test {
namespace {

const uint8_t kRefId[8] = {0x90, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06};

uint64_t fnv1a(const std::string& bytes) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : bytes) h = (h ^ c) * 0x100000001b3ull;
  return h;
}

struct Rng {
  uint64_t s;
  uint32_t below(uint32_t n) {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>((s >> 33) % n);
  }
};

ResultCode header(FileInfo* info) {
  ResultCode rc = VeskSetFileHdrInfo(info, "Bytes", nullptr, nullptr, "http://example.invalid", 0, 0, 0, 0);
  if (rc == VeskOk) rc = VeskSetFileVersion(info, 1, 0, 3, kRefId);
  return rc;
}

ResultCode closeWith(FileInfo* info, ResultCode rc) {
  const ResultCode closed = VeskCloseFile(info);
  return rc != VeskOk ? rc : closed;
}

// Strings of 20 to 80 characters, every third one a repeat of an earlier
// one, stored with sharing; some replaced and (where the format has empty
// slots) some deleted on the way.
ResultCode languageFile(const std::string& path, uint8_t format, uint32_t count) {
  FileInfo* info = nullptr;
  if (VeskEditFileVer(path.c_str(), VeskFileLanguage, format, &info) != VeskErrNewFile) return VeskErrSystem;
  ResultCode rc = header(info);
  if (rc == VeskOk) rc = VeskSetLangFileInfo(info, 0x64657500);
  Rng rng{1};
  std::vector<std::string> texts;
  uint32_t next = 1;  // a shared duplicate takes no index
  for (uint32_t i = 1; rc == VeskOk && i <= count; ++i) {
    std::string t;
    if (i % 3 == 0) {
      t = texts[rng.below(static_cast<uint32_t>(texts.size()))];
    } else {
      t = std::to_string(i) + ":";
      const size_t length = 20 + rng.below(61);
      while (t.size() < length) t.push_back(static_cast<char>('a' + rng.below(26)));
    }
    texts.push_back(t);
    uint32_t dup = 0;
    rc = VeskSetASCIIResource(info, 1, next, t.c_str(), &dup);
    if (rc == VeskOk) ++next;
    if (rc == VeskErrDuplicate && dup != 0) rc = VeskOk;
    if (rc == VeskOk && i % 97 == 0) rc = VeskSetASCIIResource(info, 0, next / 2, "replaced text", nullptr);
    if (rc == VeskOk && format >= 3 && i % 131 == 0) rc = VeskDeleteResourceString(info, next / 3);
  }
  return closeWith(info, rc);
}

// Opens an existing language file for editing, stamps its header and tells
// its slot count; a handle is left only when the open succeeded.
ResultCode reopen(const std::string& path, FileInfo** info, uint32_t* count) {
  ResultCode rc = VeskEditFile(path.c_str(), VeskFileLanguage, info);
  if (rc != VeskOk) return rc;
  rc = header(*info);
  return rc == VeskOk ? VeskGetLangFileInfo(*info, nullptr, count) : rc;
}

// Appends `more` strings behind the last slot of an existing file.
ResultCode appendStrings(const std::string& path, uint32_t more) {
  FileInfo* info = nullptr;
  uint32_t count = 0;
  ResultCode rc = reopen(path, &info, &count);
  if (info == nullptr) return rc;
  for (uint32_t i = count + 1; rc == VeskOk && i <= count + more; ++i) {
    rc = VeskSetASCIIResource(info, 0, i, ("appended string number " + std::to_string(i % 500)).c_str(), nullptr);
  }
  return closeWith(info, rc);
}

// Reopens an existing file and edits it: strings rewritten over their old
// records and appended, some stored with sharing (found as duplicates of
// strings from before the reopening and of strings stored since), one
// deleted, one replaced before a shared store finds its new text.
ResultCode editStrings(const std::string& path) {
  FileInfo* info = nullptr;
  uint32_t count = 0;
  ResultCode rc = reopen(path, &info, &count);
  if (info == nullptr) return rc;
  char text[256];
  uint16_t len = sizeof text;
  if (rc == VeskOk) rc = VeskGetResourceString(info, 40, text, &len);
  const std::string old40 = text;
  if (rc == VeskOk) rc = VeskSetASCIIResource(info, 0, 7, "short", nullptr);
  if (rc == VeskOk) rc = VeskSetASCIIResource(info, 0, 11, old40.c_str(), nullptr);
  if (rc == VeskOk) rc = VeskDeleteResourceString(info, 12);
  uint32_t next = count + 1;
  for (uint32_t i = 1; rc == VeskOk && i <= 400; ++i) {
    uint32_t dup = 0;
    const std::string t = i % 4 == 0 ? "edited text " + std::to_string(i % 50) : "appended " + std::to_string(i);
    const bool over = i % 5 == 0;
    rc = VeskSetASCIIResource(info, i % 3 != 1, over ? i * 3 : next, t.c_str(), &dup);
    if (rc == VeskOk && !over) ++next;
    if (rc == VeskErrDuplicate && dup != 0) rc = VeskOk;
  }
  uint32_t dup = 0;
  if (rc == VeskOk) rc = VeskSetASCIIResource(info, 1, next, old40.c_str(), &dup);
  if (rc == VeskErrDuplicate && dup == 11) rc = VeskOk;
  return closeWith(info, rc);
}

// Profiles of 10 NV and 10 CP members.
ResultCode fptFile(const std::string& path, uint8_t format, uint16_t count) {
  FileInfo* info = nullptr;
  if (VeskEditFileVer(path.c_str(), VeskFileFpt, format, &info) != VeskErrNewFile) return VeskErrSystem;
  ResultCode rc = header(info);
  if (rc == VeskOk) rc = VeskSetFPTFileInfo(info, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14);
  const uint8_t v[4] = {1, 2, 3, 4};
  for (uint16_t p = 1; rc == VeskOk && p <= count; ++p) {
    const std::string name = "Profile_" + std::to_string((p * 7919u) % 100000u);
    rc = VeskSetFPT(info, p, static_cast<uint16_t>(p * 40503u), name.c_str(), 3, p, 3, p, 5, 5, 5, 5, 1);
    for (uint16_t m = 1; rc == VeskOk && m <= 10; ++m) {
      const std::string nv = "nv" + std::to_string(m);
      rc = VeskSetFPTNV(info, p, m, nv.c_str(), m <= 5, 3, m, 3, m, 0, 100 + m, 0x04, 2, v, v);
    }
    for (uint16_t m = 1; rc == VeskOk && m <= 10; ++m) {
      const std::string cp = "cp" + std::to_string(m);
      rc = VeskSetFPTCP(info, p, m, m, cp.c_str(), m <= 5, 3, m, 3, m, 0, 200 + m, 0, 4, v, nullptr, nullptr);
    }
  }
  return closeWith(info, rc);
}

// NVTs, every fifth index also a CPT, a few enumeration sets, and some
// types stored twice (the second time in place or appended).
ResultCode typeFile(const std::string& path, uint8_t format, int count) {
  FileInfo* info = nullptr;
  if (VeskEditFileVer(path.c_str(), VeskFileType, format, &info) != VeskErrNewFile) return VeskErrSystem;
  ResultCode rc = header(info);
  if (rc == VeskOk) rc = VeskSetTypeFileInfo(info, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14);
  const uint8_t v[4] = {0, 1, 2, 3};
  for (int i = 1; rc == VeskOk && i <= count; ++i) {
    TypeTree* t = vesk::bench::buildSampleType(i);
    rc = VeskSetNVT(info, static_cast<uint16_t>(i), t);
    VeskFreeTypeTree(t);
    if (rc == VeskOk && i % 5 == 0) {
      TypeTree* c = nullptr;
      VeskNewTypeTreeNode(6, ("SCPT_c" + std::to_string(i)).c_str(), 0, 0, 0, 0, 0, 0, &c);
      VeskSetScalarDetails(c, 0, 4000, 1, 0, 0);
      rc = VeskSetCPT(info, static_cast<uint16_t>(i / 5), c, 1, v, v, v, 2);
      VeskFreeTypeTree(c);
    }
    if (rc == VeskOk && i % 50 == 0) {
      uint16_t set = 0;
      rc = VeskSelectNewEnumSet(info, ("tag" + std::to_string(i)).c_str(), ("file" + std::to_string(i)).c_str(), &set);
      for (uint8_t m = 0; rc == VeskOk && m < 6; ++m) {
        rc = VeskSetEnumMember(info, m, ("member" + std::to_string(m)).c_str(), 0, m);
      }
    }
    if (rc == VeskOk && i % 37 == 0) {
      TypeTree* again = vesk::bench::buildSampleType(i / 2, 1 + i % 7);
      rc = VeskSetNVT(info, static_cast<uint16_t>(i / 2), again);
      VeskFreeTypeTree(again);
    }
  }
  return closeWith(info, rc);
}

// Marks every 41st string for removal and every 53rd as an empty slot
// (format 3), so that a purge and a conversion have both to carry over.
ResultCode markStrings(const std::string& path) {
  FileInfo* info = nullptr;
  uint32_t count = 0;
  ResultCode rc = reopen(path, &info, &count);
  if (info == nullptr) return rc;
  for (uint32_t i = 41; rc == VeskOk && i <= count; i += 41) rc = VeskSetASCIIResource(info, 0, i, "gone~", nullptr);
  for (uint32_t i = 53; rc == VeskOk && i <= count; i += 53) {
    rc = VeskDeleteResourceString(info, i);
    if (rc == VeskErrEmptyRecord) rc = VeskOk;
  }
  return closeWith(info, rc);
}

struct Case {
  const char* name;
  std::function<ResultCode(const std::string&)> build;
  uint64_t hash;
};

class WrittenBytes : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::UtcTime now;
    now.year = 2024;
    now.month = 5;
    now.day = 17;
    now.hour = 12;
    now.minute = 34;
    now.second = 56;
    env.setNow(now);
    previous = platform::setEnvForTesting(&env);
  }
  void TearDown() override { platform::setEnvForTesting(previous); }

  platform::FaultEnv env;
  platform::Env* previous = nullptr;
  TempDir dir;
};

TEST_F(WrittenBytes, EditorsWriteTheSameBytes) {
  const Case cases[] = {
      {"language, format 3", [](const std::string& p) { return languageFile(p, 3, 30000); }, 0xf57c1cb78954c8eaull},
      {"language, format 2", [](const std::string& p) { return languageFile(p, 2, 4000); }, 0x2091122dcaa7d803ull},
      {"language, appended after reopening",
       [](const std::string& p) {
         const ResultCode rc = languageFile(p, 3, 6000);
         return rc != VeskOk ? rc : appendStrings(p, 3000);
       },
       0x03d41d57928ca4fdull},
      {"language, edited in place and shared after reopening",
       [](const std::string& p) {
         const ResultCode rc = languageFile(p, 3, 6000);
         return rc != VeskOk ? rc : editStrings(p);
       },
       0xc5bcbdf78031312dull},
      {"profiles, format 4", [](const std::string& p) { return fptFile(p, 4, 600); }, 0x957df23ae2461ebbull},
      {"profiles, format 1", [](const std::string& p) { return fptFile(p, 1, 200); }, 0x2d631139f3a2965eull},
      {"types, format 5", [](const std::string& p) { return typeFile(p, 5, 1500); }, 0x09ffd45e7df786b3ull},
      {"types, format 2", [](const std::string& p) { return typeFile(p, 2, 240); }, 0x0ccdaf429d0f3633ull},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file("file" + std::to_string(n++));
    ASSERT_EQ(c.build(path), VeskOk);
    const uint64_t hash = fnv1a(readFileBytes(path));
    EXPECT_EQ(hash, c.hash) << std::hex << "0x" << hash;
  }
}

// Conversion and purge write their outputs through the same editors; each
// output of these deterministic inputs keeps the bytes it had.
TEST_F(WrittenBytes, ConvertedAndPurgedFilesKeepTheirBytes) {
  const std::string lang = dir.file("lang"), fpt = dir.file("fpt"), types = dir.file("types");
  ASSERT_EQ(languageFile(lang, 3, 20000), VeskOk);
  ASSERT_EQ(markStrings(lang), VeskOk);
  ASSERT_EQ(fptFile(fpt, 4, 300), VeskOk);
  ASSERT_EQ(typeFile(types, 5, 600), VeskOk);
  struct Output {
    const char* name;
    const std::string& in;
    int format;  // -1: purge
    uint64_t hash;
  };
  const Output outputs[] = {
      {"language to 1", lang, 1, 0xda7362c7b23a8b9bull},
      {"language to 2", lang, 2, 0x9b5cd5354774d330ull},
      {"language to 3", lang, 3, 0x0e4c729f20418dcfull},
      {"language purged", lang, -1, 0xbc1056e46a3596b9ull},
      {"profiles to 1", fpt, 1, 0x8a09df4915b9bbc1ull},
      {"profiles to 3", fpt, 3, 0x7bb6eb3fd87aa5eeull},
      {"profiles purged", fpt, -1, 0x67bba3cf2c14c37full},
      {"types to 2", types, 2, 0xa1d786fe0709c8edull},
      {"types to 4", types, 4, 0x6d3fdabaf9d9a492ull},
      {"types purged", types, -1, 0x0e5f8d13ca8a0582ull},
  };
  const std::string out = dir.file("out");
  for (const Output& o : outputs) {
    SCOPED_TRACE(o.name);
    const ResultCode rc = o.format < 0 ? VeskPurgeFile(o.in.c_str(), out.c_str(), 1)
                                       : VeskConvertFile(o.in.c_str(), out.c_str(), static_cast<uint32_t>(o.format), 1);
    ASSERT_EQ(rc, VeskOk);
    const uint64_t hash = fnv1a(readFileBytes(out));
    EXPECT_EQ(hash, o.hash) << std::hex << "0x" << hash;
  }
}

}  // namespace
}  // namespace vesk::test
