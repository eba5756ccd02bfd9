// Every allocation of the language file calls fails once in turn: the call
// answers an error, the handle reads as before, and the file closed after it
// opens with both CRCs right and holds what was stored before the call (or,
// once the call is repeated and succeeds, after it). The string service's
// calls are swept the same way.
#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "api/veskap32.h"
#include "platform/fault_env.h"
#include "tests/language/language_fixture.h"
#include "tests/support/failing_new.h"
#include "tests/support/lang_fixture.h"
#include "tests/support/temp_dir.h"

namespace vesk::test {
namespace {

constexpr const char* kEmpty = "\x01 empty";  // marks an index without a string

struct LangContent {
  uint32_t locale = kGerman;
  std::string creator = "This file was created & is maintained by Tester.\n";
  std::vector<std::string> strings;  // index 1 first; kEmpty for an empty entry
  uint16_t major = 1;
  uint8_t minor = 0;
};

// The strings and texts an open handle reads.
LangContent readContent(FileInfo* info) {
  LangContent c;
  uint32_t count = 0;
  EXPECT_EQ(VeskGetLangFileInfo(info, &c.locale, &count), VeskOk);
  char creator[300];
  uint16_t creatorLen = sizeof creator;
  EXPECT_EQ(VeskGetFileHdrInfo(info, nullptr, nullptr, nullptr, creator, &creatorLen, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr),
            VeskOk);
  c.creator = creator;
  EXPECT_EQ(VeskGetFileVersion(info, nullptr, nullptr, &c.major, &c.minor, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr),
            VeskOk);
  c.creator.erase(c.creator.find_last_not_of(' ') + 1);  // a stored field keeps its padding
  for (uint32_t i = 1; i <= count; ++i) {
    ResultCode rc = VeskOk;
    const std::string text = readString(info, i, &rc);
    EXPECT_TRUE(rc == VeskOk || rc == VeskErrEmptyRecord) << "index " << i << ": " << rc;
    c.strings.push_back(rc == VeskErrEmptyRecord ? kEmpty : text);
  }
  return c;
}

void expectSame(const LangContent& got, const LangContent& want) {
  EXPECT_EQ(got.locale, want.locale);
  EXPECT_EQ(got.creator, want.creator);
  EXPECT_EQ(got.strings, want.strings);
  EXPECT_EQ(got.major, want.major);
  EXPECT_EQ(got.minor, want.minor);
}

// Opens the closed file with its CRCs checked and compares what it holds.
void expectFile(const std::string& path, const LangContent& want) {
  FileInfo* info = nullptr;
  ASSERT_EQ(VeskOpenFile(path.c_str(), VeskFileLanguage, 0, 1, &info), VeskOk);
  EXPECT_EQ(VeskCheckHeaderCRC(info), VeskOk);
  EXPECT_EQ(VeskCheckDataCRC(info), VeskOk);
  ASSERT_EQ(VeskEnableEmptyEntries(info), VeskOk);
  expectSame(readContent(info), want);
  EXPECT_EQ(VeskCloseFile(info), VeskOk);
}

class LangAllocTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env.setNow({2025, 3, 4, 5, 6, 7});
    previous = platform::setEnvForTesting(&env);
    // Ten strings fill the first index capacity: an eleventh grows it and
    // moves records out of the header's way.
    for (int i = 1; i <= 10; ++i) base.strings.push_back("text number " + std::to_string(i));
    base.strings[3] = "shared";
    base.strings[6] = "shared";
    ASSERT_EQ(makeLangFile(path, 3, base.strings), VeskOk);
    FileInfo* info = nullptr;
    ASSERT_EQ(VeskEditFile(path.c_str(), VeskFileLanguage, &info), VeskOk);
    ASSERT_EQ(VeskDeleteResourceString(info, 5), VeskOk);
    ASSERT_EQ(VeskSetFileVersion(info, 1, 0, 3, kUserRefId), VeskOk);
    ASSERT_EQ(VeskCloseFile(info), VeskOk);
    base.strings[4] = kEmpty;
    baseBytes = readFileBytes(path);
  }
  void TearDown() override { platform::setEnvForTesting(previous); }

  FileInfo* editBase() {
    writeFileBytes(path, baseBytes);
    FileInfo* info = nullptr;
    EXPECT_EQ(VeskEditFile(path.c_str(), VeskFileLanguage, &info), VeskOk);
    EXPECT_EQ(VeskSetFileVersion(info, 1, 0, 3, kUserRefId), VeskOk);
    EXPECT_EQ(VeskEnableEmptyEntries(info), VeskOk);
    return info;
  }

  // Sweeps the allocations of `call` on a handle editing the base file;
  // `after` is what the file holds once the call succeeded. A failed call
  // must leave the handle reading as before; every other failed call is
  // repeated, to show the handle still works. Three more strings are added
  // before the close, so that the index outgrows what the call left.
  void sweepEdit(const std::function<ResultCode(FileInfo*)>& call, const LangContent& after) {
    forEachAllocation([&](uint64_t n) {
      SCOPED_TRACE("allocation " + std::to_string(n));
      FileInfo* info = editBase();
      const ArmedResult r = withFailingAllocation(n, [&] { return call(info); });
      LangContent want = after;
      if (r.failed) {
        EXPECT_EQ(r.rc, VeskErrSystem);
        expectSame(readContent(info), base);
        if (n % 2 == 0) {
          EXPECT_EQ(call(info), VeskOk);
        } else {
          want = base;
        }
      } else {
        EXPECT_EQ(r.rc, VeskOk);
      }
      for (int k = 0; k < 3; ++k) {
        want.strings.push_back("more " + std::to_string(k));
        const uint32_t index = static_cast<uint32_t>(want.strings.size());
        EXPECT_EQ(VeskSetASCIIResource(info, 0, index, want.strings.back().c_str(), nullptr), VeskOk);
      }
      EXPECT_EQ(VeskCloseFile(info), VeskOk);
      expectFile(path, want);
      return r.failed && !HasFailure();
    });
  }

  platform::FaultEnv env;
  platform::Env* previous = nullptr;
  TempDir dir;
  std::string path = dir.file("strings.deu");
  LangContent base;
  std::string baseBytes;
};

TEST_F(LangAllocTest, OpenAndReadFailCleanly) {
  forEachAllocation([&](uint64_t n) {
    FileInfo* info = nullptr;
    const ArmedResult r =
        withFailingAllocation(n, [&] { return VeskOpenFile(path.c_str(), VeskFileLanguage, 0, 1, &info); });
    if (r.failed) {
      EXPECT_EQ(r.rc, VeskErrSystem) << n;
      EXPECT_EQ(info, nullptr);
      return !HasFailure();
    }
    EXPECT_EQ(r.rc, VeskOk);
    // A string and the placeholder of an empty entry.
    for (uint32_t index : {2u, 5u}) {
      forEachAllocation([&](uint64_t m) {
        char buf[100];
        uint16_t len = sizeof buf;
        const ArmedResult g =
            withFailingAllocation(m, [&] { return VeskGetResourceString(info, index, buf, &len); });
        EXPECT_TRUE(!g.failed || g.rc == VeskErrSystem) << g.rc;
        return g.failed;
      });
    }
    EXPECT_EQ(VeskEnableEmptyEntries(info), VeskOk);
    expectSame(readContent(info), base);
    EXPECT_EQ(VeskCloseFile(info), VeskOk);
    return false;
  });
  EXPECT_EQ(readFileBytes(path), baseBytes);
}

TEST_F(LangAllocTest, EditAndCreateFailCleanly) {
  // Opening for editing: a failure leaves no handle and the file's bytes,
  // but for the zero byte that closing a writable stream appends.
  forEachAllocation([&](uint64_t n) {
    writeFileBytes(path, baseBytes);
    FileInfo* info = nullptr;
    const ArmedResult r =
        withFailingAllocation(n, [&] { return VeskEditFile(path.c_str(), VeskFileLanguage, &info); });
    EXPECT_EQ(r.rc, r.failed ? VeskErrSystem : VeskOk) << n;
    if (!r.failed) {
      EXPECT_EQ(VeskCloseFile(info), VeskErrIncomplete);  // no new version stamp: nothing written
    }
    const std::string bytes = readFileBytes(path);
    EXPECT_TRUE(bytes == baseBytes || bytes == baseBytes + '\0') << n;
    return r.failed;
  });
  // Creating: a failure leaves no file behind.
  const std::string fresh = dir.file("fresh.deu");
  forEachAllocation([&](uint64_t n) {
    FileInfo* info = nullptr;
    const ArmedResult r = withFailingAllocation(
        n, [&] { return VeskEditFileVer(fresh.c_str(), VeskFileLanguage, 3, &info); });
    if (r.failed) {
      EXPECT_EQ(r.rc, VeskErrSystem) << n;
      EXPECT_FALSE(platform::env().exists(fresh)) << n;
      return true;
    }
    EXPECT_EQ(r.rc, VeskErrNewFile);
    EXPECT_EQ(prepareNewLangFile(info), VeskOk);
    EXPECT_EQ(VeskCloseFile(info), VeskOk);
    expectFile(fresh, LangContent{});
    return false;
  });
}

TEST_F(LangAllocTest, WritersFailWithoutChange) {
  struct Case {
    const char* what;
    std::function<ResultCode(FileInfo*)> call;
    std::function<void(LangContent&)> change;
  };
  const std::string longText(600, 'x');  // too long for a record built on the stack
  const std::vector<Case> cases = {
      {"append beyond the index capacity",
       [](FileInfo* i) { return VeskSetASCIIResource(i, 0, 11, "eleven", nullptr); },
       [](LangContent& c) { c.strings.push_back("eleven"); }},
      {"shared store of a new text", [](FileInfo* i) { return VeskSetASCIIResource(i, 1, 11, "new", nullptr); },
       [](LangContent& c) { c.strings.push_back("new"); }},
      {"replace in place", [](FileInfo* i) { return VeskSetASCIIResource(i, 0, 4, "short", nullptr); },
       [](LangContent& c) { c.strings[3] = "short"; }},
      {"replace by a longer text",
       [&](FileInfo* i) { return VeskSetASCIIResource(i, 0, 2, longText.c_str(), nullptr); },
       [&](LangContent& c) { c.strings[1] = longText; }},
      {"fill an empty entry", [](FileInfo* i) { return VeskSetASCIIResource(i, 0, 5, "five", nullptr); },
       [](LangContent& c) { c.strings[4] = "five"; }},
      {"delete", [](FileInfo* i) { return VeskDeleteResourceString(i, 7); },
       [](LangContent& c) { c.strings[6] = kEmpty; }},
      {"reserve the next index", [](FileInfo* i) { return VeskDeleteResourceString(i, 11); },
       [](LangContent& c) { c.strings.push_back(kEmpty); }},
      {"header texts",
       [](FileInfo* i) { return VeskSetFileHdrInfo(i, "Someone", nullptr, nullptr, "http://x.invalid", 0, 0, 0, 0); },
       [](LangContent& c) { c.creator = "This file was created & is maintained by Someone.\n"; }},
      {"version stamp", [](FileInfo* i) { return VeskSetFileVersion(i, 2, 5, 3, kUserRefId); },
       [](LangContent& c) {
         c.major = 2;
         c.minor = 5;
       }},
      {"locale", [](FileInfo* i) { return VeskSetLangFileInfo(i, 0x656E7500); },
       [](LangContent& c) { c.locale = 0x656E7500; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LangContent after = base;
    c.change(after);
    sweepEdit(c.call, after);
  }
}

TEST_F(LangAllocTest, FailedCloseKeepsTheOldFile) {
  LangContent after = base;
  after.strings.push_back("eleven");
  forEachAllocation([&](uint64_t n) {
    FileInfo* info = editBase();
    EXPECT_EQ(VeskSetASCIIResource(info, 0, 11, "eleven", nullptr), VeskOk);
    const ArmedResult r = withFailingAllocation(n, [&] { return VeskCloseFile(info); });
    EXPECT_EQ(VeskCloseFile(info), VeskErrHandle);  // released whatever the result
    EXPECT_EQ(r.rc, r.failed ? VeskErrSystem : VeskOk) << n;
    expectFile(path, r.failed ? base : after);
    return r.failed;
  });
}

// The string service: starting it, adding a locale and answering requests
// (a hit, a string found in the fallback language, the standard message)
// each fail at every allocation in turn; a failed call leaves no service
// behind or one that still answers as before.
class ServiceAllocTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(cat);
    const uint8_t device[8] = {0x90, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
    ASSERT_EQ(makeLanguageFile(cat + "/dev.deu", device, 3, kGerman, {{1, "Temperatur"}}), VeskOk);
    ASSERT_EQ(makeLanguageFile(cat + "/dev.eng", device, 3, kEnglish, {{1, "Temperature"}, {2, "Pressure"}}), VeskOk);
    ASSERT_EQ(makeLanguageFile(cat + "/standard.eng", kStandardId, 0, kEnglish, {{1059, "Message missing"}}), VeskOk);
    std::memcpy(id, device, 8);
    // The first start makes the catalog; the sweeps start from it.
    StringService* s = nullptr;
    ASSERT_EQ(VeskStartStringService(kGerman, cat.c_str(), &s), VeskOk);
    ASSERT_EQ(VeskStopStringService(&s), VeskOk);
  }

  ResultCode request(StringService* s, uint32_t index, std::string* text) {
    char buf[256];
    uint16_t len = sizeof buf;
    const ResultCode rc = VeskStringServiceRequest(s, id, 3, index, buf, &len);
    *text = rc == VeskOk || rc == VeskErrNotFound ? buf : "";
    return rc;
  }

  TempDir root;
  TestRegistry registry{root};
  std::string cat = root.path() + "/cat";
  uint8_t id[8] = {};
};

TEST_F(ServiceAllocTest, StartAndAddLocaleFailCleanly) {
  forEachAllocation([&](uint64_t n) {
    StringService* s = nullptr;
    const ArmedResult r = withFailingAllocation(n, [&] { return VeskStartStringService(kGerman, cat.c_str(), &s); });
    if (r.rc != VeskOk) {
      EXPECT_TRUE(r.failed) << n;
      EXPECT_EQ(s, nullptr) << n;
      return r.failed && s == nullptr;
    }
    // A start that gets over the failure works as any other.
    std::string text;
    EXPECT_EQ(request(s, 1, &text), VeskOk) << n;
    EXPECT_EQ(text, "Temperatur") << n;
    EXPECT_EQ(VeskStopStringService(&s), VeskOk);
    return r.failed;
  });
  forEachAllocation([&](uint64_t n) {
    StringService* s = nullptr;
    EXPECT_EQ(VeskStartStringService(kItalian, cat.c_str(), &s), VeskOk);
    const ArmedResult r = withFailingAllocation(n, [&] { return VeskAddStringServiceLocale(s, kGerman); });
    EXPECT_EQ(r.rc, r.failed ? VeskErrSystem : VeskOk) << n;
    if (r.failed) {
      EXPECT_EQ(VeskAddStringServiceLocale(s, kGerman), VeskOk) << n;
    }
    std::string text;
    EXPECT_EQ(request(s, 1, &text), VeskOk) << n;
    EXPECT_EQ(text, "Temperatur") << n;
    EXPECT_EQ(VeskStopStringService(&s), VeskOk);
    return r.failed;
  });
}

TEST_F(ServiceAllocTest, RequestsFailWithoutChange) {
  const std::vector<std::pair<uint32_t, std::string>> requests = {
      {1, "Temperatur"}, {2, "Pressure"}, {7, "Message missing"}};
  for (const auto& req : requests) {
    const uint32_t index = req.first;
    const std::string& want = req.second;
    SCOPED_TRACE(index);
    const ResultCode answer = want == "Message missing" ? VeskErrNotFound : VeskOk;
    // Asked once before, so that the request may come from the cache, and
    // not asked before.
    for (const bool warm : {false, true}) {
      forEachAllocation([&](uint64_t n) {
        StringService* s = nullptr;
        EXPECT_EQ(VeskStartStringService(kGerman, cat.c_str(), &s), VeskOk);
        std::string text;
        if (warm) {
          EXPECT_EQ(request(s, index, &text), answer);
        }
        const ArmedResult r = withFailingAllocation(n, [&] { return request(s, index, &text); });
        if (r.failed && r.rc != answer) {
          EXPECT_EQ(r.rc, VeskErrSystem) << n;
        } else {
          EXPECT_EQ(text, want) << n;
        }
        EXPECT_EQ(request(s, index, &text), answer) << n;
        EXPECT_EQ(text, want) << n;
        EXPECT_EQ(VeskStopStringService(&s), VeskOk);
        return r.failed && !HasFailure();
      });
    }
  }
}

}  // namespace
}  // namespace vesk::test
