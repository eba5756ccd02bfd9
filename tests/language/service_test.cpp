#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "api/veskap32.h"
#include "language/string_service.h"
#include "platform/fault_env.h"
#include "tests/language/language_fixture.h"

namespace {

using vesk::platform::FaultEnv;
using vesk::test::kEnglish;
using vesk::test::kFrench;
using vesk::test::kGerman;
using vesk::test::kItalian;
using vesk::test::kStandardId;
using vesk::test::makeLanguageFile;
using vesk::test::TempDir;
using vesk::test::TestRegistry;

const uint8_t kDevice[8] = {0x90, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06};

class StringServiceTest : public ::testing::Test {
 protected:
  StringServiceTest() { std::filesystem::create_directory(cat); }
  ~StringServiceTest() override {
    if (service) VeskStopStringService(&service);
    vesk::platform::setEnvForTesting(previousEnv);
  }

  // Device strings at scope 3 in German, French and English, and the
  // standard fallback message in German and English.
  void makeDeviceFiles() {
    ASSERT_EQ(makeLanguageFile(cat + "/dev.deu", kDevice, 3, kGerman, {{1, "Temperatur"}, {2, "Druck~"}, {4, "nur deutsch"}}),
              VeskOk);
    ASSERT_EQ(makeLanguageFile(cat + "/dev.fra", kDevice, 3, kFrench, {{1, "Temperature FR"}}), VeskOk);
    ASSERT_EQ(makeLanguageFile(cat + "/dev.eng", kDevice, 3, kEnglish,
                               {{1, "Temperature"}, {2, "Pressure"}, {3, "Flow"}, {5, "english only"}}),
              VeskOk);
    ASSERT_EQ(makeLanguageFile(cat + "/standard.deu", kStandardId, 0, kGerman, {{1059, "Meldung fehlt"}}), VeskOk);
    ASSERT_EQ(makeLanguageFile(cat + "/standard.eng", kStandardId, 0, kEnglish, {{1059, "Message missing"}}), VeskOk);
  }

  void start(const std::vector<uint32_t>& locales) {
    if (service) {
      ASSERT_EQ(VeskStopStringService(&service), VeskOk);
    }
    ASSERT_EQ(VeskStartStringService(locales[0], cat.c_str(), &service), VeskOk);
    for (size_t i = 1; i < locales.size(); ++i) ASSERT_EQ(VeskAddStringServiceLocale(service, locales[i]), VeskOk);
  }

  std::string request(uint32_t index, ResultCode* rc, uint16_t size = 256, const uint8_t* id = kDevice,
                      uint8_t scope = 3, uint16_t* len = nullptr) {
    char buffer[256];
    std::memset(buffer, '#', sizeof buffer);
    uint16_t n = size;
    *rc = VeskStringServiceRequest(service, id, scope, index, buffer, &n);
    if (len) *len = n;
    return std::string(buffer, strnlen(buffer, sizeof buffer));
  }

  FaultEnv& faultEnv() {
    previousEnv = vesk::platform::setEnvForTesting(&fe);
    return fe;
  }

  TempDir root;
  TestRegistry registry{root};
  std::string cat = root.path() + "/cat";
  StringService* service = nullptr;
  FaultEnv fe;
  vesk::platform::Env* previousEnv = nullptr;
};

TEST_F(StringServiceTest, LookupOrderAndFallbacks) {
  makeDeviceFiles();
  struct Case {
    std::vector<uint32_t> locales;
    uint32_t index;
    uint8_t scope;
    ResultCode rc;
    const char* text;
  };
  const Case cases[] = {
      {{kGerman, kFrench}, 1, 3, VeskOk, "Temperatur"},
      {{kFrench, kGerman}, 1, 3, VeskOk, "Temperature FR"},
      {{kGerman, kFrench}, 2, 3, VeskOk, "Pressure"},        // "~": removed in German
      {{kGerman, kFrench}, 3, 3, VeskOk, "Flow"},            // an empty slot in German
      {{kGerman, kFrench}, 4, 3, VeskOk, "nur deutsch"},
      {{kGerman, kFrench}, 5, 3, VeskOk, "english only"},    // English after the list
      {{kEnglish, kGerman}, 1, 3, VeskOk, "Temperature"},    // English where the list puts it
      {{kEnglish, kGerman}, 4, 3, VeskOk, "nur deutsch"},
      {{kGerman, kFrench}, 9, 3, VeskErrNotFound, "Meldung fehlt"},
      {{kGerman}, 100000, 3, VeskErrNotFound, "Meldung fehlt"},  // beyond every file's slots
      {{kGerman}, 1, 6, VeskErrNotFound, "Meldung fehlt"},       // no file serves the device at scope 6
      {{kItalian}, 9, 3, VeskErrNotFound, "Message missing"},    // the English standard message
  };
  for (const Case& c : cases) {
    start(c.locales);
    ResultCode rc;
    uint16_t len = 0;
    EXPECT_EQ(request(c.index, &rc, 256, kDevice, c.scope, &len), c.text) << c.index;
    EXPECT_EQ(rc, c.rc) << c.index;
    EXPECT_EQ(len, std::strlen(c.text) + 1) << c.index;
  }
}

TEST_F(StringServiceTest, UnavailableMessageByBufferSizeAndRefusedArguments) {
  start({kGerman});  // an empty directory: a catalog without files
  const struct {
    uint16_t size;
    const char* text;
    uint16_t len;
  } cases[] = {{256, "Message string is unavailable", 30}, {30, "Message string is unavailable", 30},
               {29, "unavailable", 12}, {12, "unavailable", 12}, {11, "?", 2}, {2, "?", 2}};
  for (const auto& c : cases) {
    ResultCode rc;
    uint16_t len = 0;
    EXPECT_EQ(request(7, &rc, c.size, kDevice, 3, &len), c.text) << c.size;
    EXPECT_EQ(rc, VeskErrNotFound);
    EXPECT_EQ(len, c.len);
  }
  char buffer[8];
  uint16_t len = 8, one = 1;
  EXPECT_EQ(VeskStringServiceRequest(service, kDevice, 3, 1, nullptr, &len), VeskErrParameter);
  EXPECT_EQ(VeskStringServiceRequest(service, kDevice, 3, 1, buffer, nullptr), VeskErrParameter);
  EXPECT_EQ(VeskStringServiceRequest(service, kDevice, 3, 1, buffer, &one), VeskErrParameter);
  EXPECT_EQ(VeskStringServiceRequest(nullptr, kDevice, 3, 1, buffer, &len), VeskErrParameter);
  EXPECT_EQ(VeskStringServiceRequest(service, nullptr, 3, 1, buffer, &len), VeskErrParameter);
  EXPECT_EQ(VeskStringServiceRequest(service, kDevice, 7, 1, buffer, &len), VeskErrParameter);
  EXPECT_EQ(VeskStringServiceRequest(service, kDevice, 3, 0, buffer, &len), VeskErrParameter);
  EXPECT_EQ(len, 8);
  EXPECT_EQ(one, 1);
}

// A string too long for the buffer is cut the same way whether it comes
// from the file or from the cache; a removed string is recognised whatever
// the buffer's size.
TEST_F(StringServiceTest, TruncationAndRemovedStringsInSmallBuffers) {
  makeDeviceFiles();
  start({kGerman});
  for (int pass = 0; pass < 2; ++pass) {
    ResultCode rc;
    uint16_t len = 0;
    EXPECT_EQ(request(1, &rc, 5, kDevice, 3, &len), "Temp") << pass;
    EXPECT_EQ(rc, VeskErrTruncated);
    EXPECT_EQ(len, 5);
  }
  ResultCode rc;
  EXPECT_EQ(request(2, &rc, 5), "Pres");  // not a piece of the removed "Druck~"
  EXPECT_EQ(rc, VeskErrTruncated);
  EXPECT_EQ(request(1, &rc, 11), "Temperatur");
  EXPECT_EQ(rc, VeskOk);
}

TEST_F(StringServiceTest, CachedRequestsTouchNoFile) {
  makeDeviceFiles();
  FaultEnv& env = faultEnv();
  start({kGerman});
  ResultCode rc;
  EXPECT_EQ(request(4, &rc), "nur deutsch");
  const uint64_t opens = env.count(FaultEnv::Op::Open), reads = env.count(FaultEnv::Op::Read);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(request(4, &rc), "nur deutsch");
  EXPECT_EQ(env.count(FaultEnv::Op::Open), opens);
  EXPECT_EQ(env.count(FaultEnv::Op::Read), reads);
  EXPECT_EQ(request(1, &rc), "Temperatur");  // the open file serves another string
  EXPECT_EQ(env.count(FaultEnv::Op::Open), opens);
}

// Eleven devices, one file each: the eleventh closes a file at position 1
// to 9 as the random source says, the newest moves into its place and the
// new file goes last.
TEST_F(StringServiceTest, OpenFileCacheReplacesOneOfTheFirstNine) {
  uint8_t ids[11][8];
  for (int k = 0; k < 11; ++k) {
    std::memcpy(ids[k], kDevice, 8);
    ids[k][7] = static_cast<uint8_t>(k);
    ASSERT_EQ(makeLanguageFile(cat + "/d" + std::to_string(k) + ".deu", ids[k], 6, kGerman,
                               {{1, "device " + std::to_string(k)}}),
              VeskOk);
  }
  FaultEnv& env = faultEnv();
  for (const uint32_t random : {0u, 8u, 13u, 0xFFFFFFFFu}) {
    start({kGerman});
    ResultCode rc;
    for (int k = 0; k < 10; ++k) ASSERT_EQ(request(1, &rc, 256, ids[k], 6), "device " + std::to_string(k));
    const size_t victim = random % 9;
    const FileInfo* victimFile = service->files[victim].info;
    env.setRandomSequence({random});
    EXPECT_EQ(request(1, &rc, 256, ids[10], 6), "device 10");
    ASSERT_EQ(service->files.size(), 10u);
    EXPECT_EQ(service->files[victim].progID[7], 9) << random;
    EXPECT_EQ(service->files[9].progID[7], 10) << random;
    for (const auto& f : service->files) EXPECT_NE(f.info, victimFile);
    EXPECT_EQ(service->strings.size(), 10u);  // the victim's string went with it
    for (const auto& s : service->strings) EXPECT_NE(s.file, victimFile);
    // A hit moves one place forward.
    EXPECT_EQ(request(1, &rc, 256, ids[10], 6), "device 10");
    EXPECT_EQ(service->files[8].progID[7], 10);
  }
  // A failure closing the victim is the answer; the cache stays whole.
  int absent = 0;
  for (int k = 0; k < 11; ++k) {
    bool cached = false;
    for (const auto& f : service->files) cached = cached || f.progID[7] == k;
    if (!cached) absent = k;
  }
  env.setRandomSequence({0});
  env.failAt(FaultEnv::Op::Close, 1);
  ResultCode rc;
  request(1, &rc, 256, ids[absent], 6);
  EXPECT_EQ(rc, VeskErrSystem);
  EXPECT_EQ(service->files.size(), 10u);
  EXPECT_EQ(service->files[9].progID[7], absent);
  EXPECT_EQ(request(1, &rc, 256, ids[absent], 6), "device " + std::to_string(absent));
}

TEST_F(StringServiceTest, StringCachePromotesHitsAndKeepsTheNewest) {
  std::map<uint32_t, std::string> strings;
  for (uint32_t i = 1; i <= 51; ++i) strings[i] = "s" + std::to_string(i);
  ASSERT_EQ(makeLanguageFile(cat + "/dev.deu", kDevice, 3, kGerman, strings), VeskOk);
  FaultEnv& env = faultEnv();
  start({kGerman});
  ResultCode rc;
  for (uint32_t i = 1; i <= 50; ++i) ASSERT_EQ(request(i, &rc), "s" + std::to_string(i));
  EXPECT_EQ(request(30, &rc), "s30");
  EXPECT_EQ(service->strings[28].text, "s30");
  EXPECT_EQ(service->strings[29].text, "s29");
  env.setRandomSequence({4 + 49});
  EXPECT_EQ(request(51, &rc), "s51");
  ASSERT_EQ(service->strings.size(), 50u);
  EXPECT_EQ(service->strings[4].text, "s50");
  EXPECT_EQ(service->strings[49].text, "s51");
  for (const auto& s : service->strings) EXPECT_NE(s.text, "s5");
}

TEST_F(StringServiceTest, HandleChecksAndStoppingTwice) {
  EXPECT_EQ(VeskStartStringService(kGerman, cat.c_str(), nullptr), VeskErrParameter);
  start({kGerman});
  EXPECT_EQ(VeskAddStringServiceLocale(service, kFrench), VeskOk);
  EXPECT_EQ(VeskAddStringServiceLocale(service, kGerman), VeskErrDuplicate);
  EXPECT_EQ(VeskAddStringServiceLocale(nullptr, kGerman), VeskErrParameter);
  EXPECT_EQ(service->locales, (std::vector<uint32_t>{kGerman, kFrench}));

  StringService* copy = service;
  EXPECT_EQ(VeskStopStringService(&service), VeskOk);
  EXPECT_EQ(service, nullptr);
  EXPECT_EQ(VeskStopStringService(&service), VeskErrStringService);
  EXPECT_EQ(VeskStopStringService(nullptr), VeskErrParameter);
  EXPECT_EQ(VeskAddStringServiceLocale(copy, kItalian), VeskErrStringService);  // only its address is compared
  char buffer[8];
  uint16_t len = 8;
  EXPECT_EQ(VeskStringServiceRequest(copy, kDevice, 3, 1, buffer, &len), VeskErrStringService);
  EXPECT_EQ(VeskStopStringService(&copy), VeskErrStringService);
  EXPECT_EQ(copy, nullptr);
}

// Stopping closes the catalog, then the cached files: a failure of either
// is the result, and everything is released all the same.
TEST_F(StringServiceTest, StopReportsTheFirstCloseFailure) {
  makeDeviceFiles();
  FaultEnv& env = faultEnv();
  for (const uint64_t failingClose : {1u, 2u, 3u}) {
    start({kGerman});
    ResultCode rc;
    EXPECT_EQ(request(1, &rc), "Temperatur");
    EXPECT_EQ(request(2, &rc), "Pressure");  // a second cached file
    env.failAt(FaultEnv::Op::Close, failingClose);
    EXPECT_EQ(VeskStopStringService(&service), VeskErrSystem) << failingClose;
    EXPECT_EQ(service, nullptr);
  }
}

TEST_F(StringServiceTest, StartFailuresLeaveNoService) {
  StringService* s = reinterpret_cast<StringService*>(1);
  EXPECT_EQ(VeskStartStringService(kGerman, nullptr, &s), VeskErrSystem);  // no install path registered
  EXPECT_EQ(s, nullptr);
  s = reinterpret_cast<StringService*>(1);
  EXPECT_NE(VeskStartStringService(kGerman, (root.path() + "/missing").c_str(), &s), VeskOk);
  EXPECT_EQ(s, nullptr);

  // The install path's TYPES folder.
  const std::string types = root.path() + "/TYPES";
  ASSERT_TRUE(std::filesystem::create_directory(types));
  ASSERT_EQ(makeLanguageFile(types + "/dev.deu", kDevice, 3, kGerman, {{1, "installed"}}), VeskOk);
  registry.set(std::string(vesk::test::kSuperUser) + "[HKEY_LOCAL_MACHINE\\Software\\Tavrix]\n\"Tavrix Path\"=\"" +
               root.path() + "/\"\n");
  ASSERT_EQ(VeskStartStringService(kGerman, nullptr, &service), VeskOk);
  ResultCode rc;
  EXPECT_EQ(request(1, &rc), "installed");
}

// A catalog that is stale at start answers every lookup, without fallback.
TEST_F(StringServiceTest, StaleCatalogEndsEveryRequest) {
  makeDeviceFiles();
  TempDir other;
  CatalogInfo* writer = nullptr;
  ASSERT_EQ(VeskOpenCatalog(cat.c_str(), 0, &writer), VeskOk);
  ASSERT_EQ(VeskCatalogAddDir(writer, other.path().c_str()), VeskOk);
  ASSERT_EQ(VeskCloseCatalog(writer), VeskOk);
  start({kGerman});
  ResultCode rc;
  uint16_t len = 0;
  EXPECT_EQ(request(1, &rc, 256, kDevice, 3, &len), std::string(256, '#'));  // nothing written
  EXPECT_EQ(rc, VeskErrStaleCatalog);
  EXPECT_EQ(len, 256);
}

// A service that had to make its catalog holds it read-only like any
// other: a writer can still add to the catalog while the service runs.
TEST_F(StringServiceTest, CatalogMadeAtStartIsNotHeldForWriting) {
  makeDeviceFiles();
  start({kGerman});
  EXPECT_TRUE(vesk::test::readFileBytes(cat + "/VESK.CAT").size() > 0);
  CatalogInfo* writer = nullptr;
  ASSERT_EQ(VeskOpenCatalog(cat.c_str(), 0, &writer), VeskOk);
  EXPECT_EQ(VeskCloseCatalog(writer), VeskOk);
  ResultCode rc;
  EXPECT_EQ(request(1, &rc), "Temperatur");
}

// Files that vanish or are damaged while the service runs give a fallback
// or an error; the service goes on and stops cleanly.
TEST_F(StringServiceTest, VanishedAndDamagedFiles) {
  makeDeviceFiles();
  start({kGerman});
  ASSERT_EQ(unlink((cat + "/dev.deu").c_str()), 0);
  ResultCode rc;
  EXPECT_EQ(request(1, &rc), "Temperature");  // on to English
  EXPECT_EQ(rc, VeskOk);

  // A damaged file answers with its error, without fallback.
  std::string bytes = vesk::test::readFileBytes(cat + "/dev.fra");
  bytes[bytes.size() - 3] ^= 0x55;
  vesk::test::writeFileBytes(cat + "/dev.fra", bytes);
  ASSERT_EQ(VeskAddStringServiceLocale(service, kFrench), VeskOk);
  request(2, &rc, 256, kDevice, 3);  // German is gone, French is next
  EXPECT_EQ(rc, VeskErrCrc);

  // A cached file cut short: what it can no longer read is an error.
  uint8_t other[8];
  std::memcpy(other, kDevice, 8);
  other[7] = 0x77;
  EXPECT_EQ(makeLanguageFile(cat + "/late.deu", other, 6, kGerman, {{1, "first"}, {2, std::string(6000, 'x')}, {3, "third"}}),
            VeskOk);
  CatalogInfo* refresh = nullptr;
  ASSERT_EQ(VeskOpenCatalog(cat.c_str(), 0, &refresh), VeskOk);
  ASSERT_EQ(VeskCatalogRefresh(refresh), VeskOk);
  ASSERT_EQ(VeskCloseCatalog(refresh), VeskOk);
  start({kGerman});  // a service sees the catalog as it was at its start
  EXPECT_EQ(request(1, &rc, 256, other, 6), "first");
  ASSERT_EQ(truncate((cat + "/late.deu").c_str(), 1000), 0);
  request(3, &rc, 256, other, 6);
  EXPECT_NE(rc, VeskOk);
  EXPECT_NE(rc, VeskErrNotFound);
  EXPECT_EQ(request(1, &rc, 256, other, 6), "first");  // from the string cache
  EXPECT_EQ(request(1, &rc), "Temperature");         // other devices are still served
  EXPECT_EQ(VeskStopStringService(&service), VeskOk);
}

}  // namespace
