// Program-ID matching, the catalog search and its tie-breaks, and the
// dependency code.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/crc.h"
#include "platform/env.h"
#include "tests/catalog/cat_fixture.h"

namespace {

using namespace vesk::test;
using namespace vesk::test::cat;

// Changing one field of the device's ID (its manufacturer nibble, or one
// byte) breaks a match exactly at the scopes that compare it.
TEST(CatalogMatch, EachScopeComparesItsFields) {
  // The high nibble of byte 0 is the format (9) and the low nibble the manufacturer (5).
  const Id f = {0x95, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};
  // Fields: manufacturer nibble of byte 0, then bytes 1 to 7.
  const bool compared[7][8] = {{},
                               {0, 0, 0, 1, 1, 0, 0, 0},
                               {0, 0, 0, 1, 1, 1, 1, 0},
                               {1, 1, 1, 0, 0, 0, 0, 0},
                               {1, 1, 1, 1, 1, 0, 0, 0},
                               {1, 1, 1, 1, 1, 1, 1, 0},
                               {1, 1, 1, 1, 1, 1, 1, 1}};
  // Row 0 of the table is an empty filler so that the scope can index it directly; scope 0 has its
  // own test below.
  for (uint8_t scope = 1; scope <= 6; ++scope) {
    EXPECT_EQ(VeskMatchProgID(scope, f.data(), f.data()), VeskOk);
    Id format = f;
    format[0] = 0x85;  // the format nibble is never compared
    EXPECT_EQ(VeskMatchProgID(scope, f.data(), format.data()), VeskOk) << int(scope);
    for (int field = 0; field < 8; ++field) {
      Id d = f;
      if (field == 0) {
        // Goes from 0x95 to 0x96, so the manufacturer nibble changes while the format stays 9.
        d[0] = 0x96;
      } else {
        d[field] ^= 0xFF;
      }
      // For example, at scope 1 a change in byte 3 gives VeskErrNotFound, while a changed
      // manufacturer nibble still matches.
      EXPECT_EQ(VeskMatchProgID(scope, f.data(), d.data()), compared[scope][field] ? VeskErrNotFound : VeskOk)
          << "scope " << int(scope) << " field " << field;
    }
    // Format nibble 0xA is refused at these scopes even when both IDs are identical, and also when
    // only the device has it.
    Id nonStandard = f;
    nonStandard[0] = 0xA5;
    EXPECT_EQ(VeskMatchProgID(scope, nonStandard.data(), nonStandard.data()), VeskErrNotFound) << int(scope);
    EXPECT_EQ(VeskMatchProgID(scope, f.data(), nonStandard.data()), VeskErrNotFound) << int(scope);
  }
}

TEST(CatalogMatch, ScopeZeroSixAndRefusals) {
  const Id some = {0x90, 1, 2, 3, 4, 5, 6, 7};
  EXPECT_EQ(VeskMatchProgID(0, kZero.data(), some.data()), VeskOk);
  EXPECT_EQ(VeskMatchProgID(0, kZero.data(), nullptr), VeskOk);  // the device is not read
  // Scope 0 wants an all-zero file ID, so even an ID compared with itself fails.
  EXPECT_EQ(VeskMatchProgID(0, some.data(), some.data()), VeskErrNotFound);
  // An ID whose first byte has a zero high nibble. Its two variants differ from it in the first
  // byte or the last byte only, and scope 6 must notice either.
  const Id low5 = {0x05, 1, 2, 3, 4, 5, 6, 7};
  Id low6 = low5;
  low6[0] = 0x06;
  Id low5b = low5;
  low5b[7] = 8;
  EXPECT_EQ(VeskMatchProgID(6, low5.data(), low5.data()), VeskOk);
  EXPECT_EQ(VeskMatchProgID(6, low5.data(), low6.data()), VeskErrNotFound);
  EXPECT_EQ(VeskMatchProgID(6, low5.data(), low5b.data()), VeskErrNotFound);
  EXPECT_EQ(VeskMatchProgID(5, low5.data(), low5.data()), VeskErrNotFound);  // only scope 6 takes them
  EXPECT_EQ(VeskMatchProgID(7, some.data(), some.data()), VeskErrParameter);
  // 255 is a valid scope for a catalog search, but not for matching a single ID.
  EXPECT_EQ(VeskMatchProgID(255, some.data(), some.data()), VeskErrParameter);
  EXPECT_EQ(VeskMatchProgID(0, nullptr, some.data()), VeskErrParameter);
  EXPECT_EQ(VeskMatchProgID(3, some.data(), nullptr), VeskErrParameter);
}

class CatalogSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    // Opens for writing on an empty directory. A failed ASSERT here makes gtest skip the test
    // body, so the tests can use info without checking it.
    cat = std::make_unique<Catalog>(home.path(), false);
    ASSERT_EQ(cat->rc, VeskOk);
    info = cat->info;
  }
  std::string addFmt(const std::string& name, const Id& id, const std::string& selector) {
    const std::string path = files.file(name);
    makeFmt(path, id, selector);
    // EXPECT and not ASSERT, because gtest's ASSERT macros cannot be used in a function that
    // returns a value.
    EXPECT_EQ(VeskCatalogAddFile(info, path.c_str()), VeskOk);
    return path;
  }
  std::string addLang(const std::string& name, const Id& id, uint8_t scope, uint32_t locale) {
    const std::string path = files.file(name);
    // The trailing 4 and 2 are the major and minor version, which the version and dependency code
    // tests rely on.
    EXPECT_EQ(makeLang(path, id, scope, locale, 4, 2), VeskOk);
    EXPECT_EQ(VeskCatalogAddFile(info, path.c_str()), VeskOk);
    return path;
  }
  // Folds path and result code into one string, so a single comparison covers both and a failure
  // prints the code. Scope 255 searches all scopes, and kind 0 all kinds.
  std::string find(uint8_t scope, uint32_t kind, uint32_t locale = 0, const Id& id = kDevice) {
    ResultCode rc;
    const std::string path = search(info, id, scope, kind, locale, &rc);
    return rc == VeskOk ? path : "rc " + std::to_string(rc);
  }
  const std::string notFound = "rc " + std::to_string(VeskErrNotFound);

  // The added files live apart from the catalog's own directory, so they enter it only through
  // VeskCatalogAddFile, in the order the tests add them.
  TempDir home, files;
  // Declared after the directories and therefore destroyed before them, so the catalog is released
  // while its directory still exists.
  std::unique_ptr<Catalog> cat;
  CatalogInfo* info = nullptr;
};

TEST_F(CatalogSearch, MoreSpecificScopeWinsAndFirstListedBreaksTies) {
  const std::string standard = addFmt("std.fmt", kZero, "standard");
  const std::string four = addFmt("four.fmt", kDevice, "manufacturer and device_class");
  addFmt("four2.fmt", kDevice, "manufacturer and device_class");
  // A scope 6 file for another device: if it wrongly matched kDevice, it would beat the scope 4
  // file in the searches below.
  const std::string other = addFmt("other.fmt", kOtherDevice, "manufacturer and device_class and sub_class and model");
  EXPECT_EQ(find(255, 5), four);
  EXPECT_EQ(find(255, 0), four);
  EXPECT_EQ(find(4, 5), four);
  EXPECT_EQ(find(0, 5), standard);
  // A definite scope is searched alone: files at scopes 0 and 4 would serve this device, but scope
  // 3 has none.
  EXPECT_EQ(find(3, 5), notFound);
  EXPECT_EQ(find(6, 5), notFound);
  // Scope 7 is accepted by the search and simply finds nothing, whereas VeskMatchProgID refuses it
  // as a parameter.
  EXPECT_EQ(find(7, 5), notFound);
  EXPECT_EQ(find(255, 5, 0, kOtherDevice), other);
}

TEST_F(CatalogSearch, KindsAreSearchedInOrderThroughAllTheirScopes) {
  const std::string fmt = addFmt("six.fmt", kDevice, "manufacturer and device_class and sub_class and model");
  const std::string lang = addLang("one.eng", kDevice, 1, kEnglish);
  EXPECT_EQ(find(255, 0), lang);  // a language file of scope 1 before a format file of scope 6
  // Asking for scope 6 alone rules out the scope 1 language file, so the format file is reached.
  EXPECT_EQ(find(6, 0), fmt);
  EXPECT_EQ(find(255, 3), notFound);
  EXPECT_EQ(find(255, 4), notFound);
}

TEST_F(CatalogSearch, LocaleCountsOnlyForLanguageSearches) {
  const std::string german = addLang("s.deu", kDevice, 3, kGerman);
  EXPECT_EQ(find(255, 2, kEnglish), notFound);
  EXPECT_EQ(find(255, 2, kGerman), german);
  // Kind 0 ignores the locale, so the German file answers a request for English; the same request
  // with kind 2 failed above.
  EXPECT_EQ(find(255, 0, kEnglish), german);
  EXPECT_EQ(find(3, 0, 0x12345678), german);
  const std::string english = addLang("s.eng", kDevice, 3, kEnglish);
  EXPECT_EQ(find(255, 2, kEnglish), english);
  EXPECT_EQ(find(255, 0, kEnglish), german);  // first listed
}

TEST_F(CatalogSearch, VersionsAndTruncation) {
  const std::string lang = addLang("v.eng", kDevice, 3, kEnglish);
  char buf[300];
  // Capacity on the way in; on return, the path length including its zero byte.
  uint16_t len = sizeof buf;
  uint16_t major = 0;
  uint8_t minor = 0;
  ASSERT_EQ(VeskSearchCatalog(info, kDevice.data(), 3, 2, kEnglish, buf, &len, &major, &minor), VeskOk);
  EXPECT_EQ(std::string(buf), lang);
  EXPECT_EQ(len, lang.size() + 1);
  EXPECT_EQ(major, 4);
  EXPECT_EQ(minor, 2);
  char small[5];
  len = sizeof small;
  // Markers that differ from the real version 4.2, to show whether a truncated result still writes
  // them.
  major = 77;
  minor = 77;
  EXPECT_EQ(VeskSearchCatalog(info, kDevice.data(), 3, 2, kEnglish, small, &len, &major, &minor), VeskErrTruncated);
  EXPECT_EQ(major, 77);  // not written with a cut path
  EXPECT_EQ(minor, 77);
  // The five-byte buffer receives four characters of the path and a terminating zero.
  EXPECT_EQ(std::string(small), lang.substr(0, 4));
}

TEST_F(CatalogSearch, ArgumentsThenStaleness) {
  addFmt("std.fmt", kZero, "standard");
  char buf[300];
  uint16_t len = sizeof buf;
  // Varies only the arguments under test; locale is fixed at 0 and the version outputs are null.
  auto run = [&](const uint8_t* id, uint8_t scope, uint32_t kind, char* out, uint16_t* outLen) {
    return VeskSearchCatalog(info, id, scope, kind, 0, out, outLen, nullptr, nullptr);
  };
  const uint8_t* d = kDevice.data();
  // Kinds 1 and 6 are refused, as are scopes 8 and 254 below, although 7 and 255 are valid.
  EXPECT_EQ(run(d, 255, 1, buf, &len), VeskErrParameter);
  EXPECT_EQ(run(d, 255, 6, buf, &len), VeskErrParameter);
  EXPECT_EQ(run(d, 8, 0, buf, &len), VeskErrParameter);
  EXPECT_EQ(run(d, 254, 0, buf, &len), VeskErrParameter);
  EXPECT_EQ(run(nullptr, 3, 0, buf, &len), VeskErrParameter);
  EXPECT_EQ(run(d, 0, 0, nullptr, &len), VeskErrParameter);
  EXPECT_EQ(run(d, 0, 0, buf, nullptr), VeskErrParameter);
  EXPECT_EQ(run(nullptr, 0, 0, buf, &len), VeskOk);  // scope 0 needs no device
  EXPECT_EQ(VeskSearchCatalog(nullptr, d, 0, 0, 0, buf, &len, nullptr, nullptr), VeskErrHandle);

  // Makes the catalog stale, so calls that worked above now fail.
  ASSERT_EQ(VeskCatalogAddDir(info, "/elsewhere"), VeskOk);
  EXPECT_EQ(run(d, 255, 1, buf, &len), VeskErrParameter);  // arguments are checked first
  // The same call succeeded before the directory was added, so staleness is the only cause.
  EXPECT_EQ(run(nullptr, 0, 0, buf, &len), VeskErrStaleCatalog);
  EXPECT_EQ(run(d, 255, 5, buf, &len), VeskErrStaleCatalog);
}

class CatalogDepCode : public CatalogSearch {
 protected:
  uint32_t code(const Id& device = kDevice) {
    uint32_t c = 0;
    EXPECT_EQ(VeskCatalogDependencyCode(info, device.data(), &c), VeskOk);
    return c;
  }
  // Moves the modification time relative to the current one, so the stored value changes without
  // waiting for the clock.
  static void touch(const std::string& path, int seconds) {
    const auto t = std::filesystem::last_write_time(path);
    std::filesystem::last_write_time(path, t + std::chrono::seconds(seconds));
  }
};

TEST_F(CatalogDepCode, ChangesOnlyWithAServingFile) {
  const std::string three = addLang("three.eng", kDevice, 3, kEnglish);
  const std::string one = addLang("one.deu", kDevice, 1, kGerman);  // another locale counts too
  const std::string other = addLang("other.eng", kOtherDevice, 3, kEnglish);
  const std::string fmt = addFmt("f.fmt", kDevice, "manufacturer");  // format files take no part
  // Taken after the four files are added, as the baseline; two files serve kDevice, three.eng at
  // scope 3 and one.deu at scope 1.
  const uint32_t start = code();
  touch(other, 100);
  touch(fmt, 100);
  EXPECT_EQ(code(), start);
  touch(one, 100);
  const uint32_t afterOne = code();
  EXPECT_NE(afterOne, start);
  // Compared with afterOne and not with start, so this change is proved on its own.
  touch(three, 100);
  EXPECT_NE(code(), afterOne);
  EXPECT_NE(code(kOtherDevice), code());
}

// A = CRC over each path and its zero byte; B = CRC over the version (major
// low byte first, minor) and the file's size, modification and creation
// times as 32-bit little-endian values.
TEST_F(CatalogDepCode, ExactValue) {
  const std::string path = addLang("exact.eng", kDevice, 3, kEnglish);
  // Only one file serves the device, so the path CRC covers a single path; size() + 1 takes in its
  // zero byte.
  const uint16_t a = vesk::crc16(path.c_str(), path.size() + 1);
  // Version 4.2 from addLang: major 4 as the bytes 4 and 0, then minor 2.
  const uint8_t version[3] = {4, 0, 2};
  uint16_t b = vesk::crc16(version, 3);
  vesk::platform::FileTimes t;
  ASSERT_TRUE(vesk::platform::env().fileTimes(path, &t));
  for (uint64_t v : {t.size, static_cast<uint64_t>(t.modified), static_cast<uint64_t>(t.created)}) {
    const uint8_t le[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    // Passing b back in continues the same CRC, so the order size, modified, created matters. Only
    // the low 32 bits of each value are used.
    b = vesk::crc16(le, 4, b);
  }
  // The path CRC fills the upper half: a = 0x1234 and b = 0xABCD would give 0x1234ABCD.
  EXPECT_EQ(code(), (uint32_t(a) << 16) | b);
  EXPECT_EQ(code(kOtherDevice), 0u);  // nothing serves it
  // The output may be null, but the device ID may not.
  EXPECT_EQ(VeskCatalogDependencyCode(info, kDevice.data(), nullptr), VeskOk);
  EXPECT_EQ(VeskCatalogDependencyCode(info, nullptr, nullptr), VeskErrParameter);
  std::filesystem::remove(path);
  uint32_t c = 0;
  // The catalog still lists the deleted file, whose size and times can no longer be read, so the
  // call fails instead of leaving the file out.
  EXPECT_EQ(VeskCatalogDependencyCode(info, kDevice.data(), &c), VeskErrSystem);
}

}  // namespace
