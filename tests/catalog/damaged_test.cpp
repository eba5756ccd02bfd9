// Damaged catalogs (with valid CRCs, so that the damage reaches the
// catalog's own readers) give error codes, never a crash or a wild read.
#include <gtest/gtest.h>

#include <string>

#include "tests/catalog/cat_fixture.h"

namespace {

using namespace vesk::test;
using namespace vesk::test::cat;

constexpr int kDirs = 0, kLang = 1, kFmt = 4;

class CatalogDamaged : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(makeLang(home.file("a.eng")), VeskOk);
    ASSERT_EQ(makeLang(other.file("b.eng")), VeskOk);
    makeFmt(home.file("c.fmt"), kDevice, "manufacturer");
    {
      Catalog c(home.path(), false);
      ASSERT_EQ(c.rc, VeskOk);
      ASSERT_EQ(VeskCatalogAddDir(c.info, other.path().c_str()), VeskOk);
      ASSERT_EQ(VeskCatalogRefresh(c.info), VeskOk);
    }
    good = readFileBytes(catPath());
    layout = layoutOf(good);
  }
  std::string catPath() const { return home.file("VESK.CAT"); }
  // Offset of the record that entry `number` of `array` names.
  uint32_t record(int array, uint32_t number) const { return layout.entry(good, array, number); }
  void setEntry(std::string& b, int array, uint32_t number, uint32_t value) const {
    putBE(b, layout.entryAt(b, array, number), 4, value);
  }
  void install(std::string b) {
    fixCrcs(b);
    writeFileBytes(catPath(), b);
  }
  // Every reader once; none may crash, whatever it answers.
  void readEverything(CatalogInfo* info) {
    const Counts n = counts(info);
    for (uint16_t i = 0; i <= n.dirs + 1; ++i) getDir(info, i);
    for (uint32_t kind = 2; kind <= 5; ++kind) {
      for (uint16_t i = 0; i <= n.of(kind) + 1; ++i) getFile(info, kind, i);
    }
    ResultCode rc;
    for (uint32_t kind : {0u, 2u, 5u}) search(info, kDevice, 255, kind, kEnglish, &rc);
    uint32_t code = 0;
    VeskCatalogDependencyCode(info, kDevice.data(), &code);
  }

  TempDir home, other;
  std::string good;
  Layout layout;
};

TEST_F(CatalogDamaged, EntryOutsideTheDataBlock) {
  std::string b = good;
  setEntry(b, kLang, 1, layout.dataOffset + layout.dataLength - 3);
  install(b);
  Catalog c(home.path(), false);
  ASSERT_EQ(c.rc, VeskOk);
  EXPECT_EQ(getFile(c.info, 2, 1).rc, VeskErrInternal);
  EXPECT_EQ(getFile(c.info, 2, 2).rc, VeskOk);
  ResultCode rc;
  search(c.info, kDevice, 255, 2, kEnglish, &rc);
  EXPECT_EQ(rc, VeskErrInternal);
  uint32_t code = 0;
  EXPECT_EQ(VeskCatalogDependencyCode(c.info, kDevice.data(), &code), VeskErrInternal);
  EXPECT_EQ(VeskCatalogRefresh(c.info), VeskErrInternal);
  EXPECT_EQ(counts(c.info).lang, 2);  // unchanged
  EXPECT_EQ(VeskCatalogAddFile(c.info, home.file("c.fmt").c_str()), VeskErrDuplicate);
  readEverything(c.info);
  // Removing a directory stops at the damaged entry and keeps the entries
  // it has not looked at; the other arrays are processed all the same.
  EXPECT_EQ(VeskCatalogRmvDir(c.info, other.path().c_str()), VeskErrInternal);
  EXPECT_EQ(counts(c.info).dirs, 1);
  EXPECT_EQ(counts(c.info).lang, 2);
  EXPECT_EQ(counts(c.info).fmt, 1);
}

TEST_F(CatalogDamaged, EmptyAndWildEntries) {
  for (uint32_t value : {0u, 1u, 0xFFFFFFF0u, layout.dataOffset, layout.dataOffset + 1}) {
    SCOPED_TRACE(value);
    std::string b = good;
    setEntry(b, kFmt, 1, value);
    setEntry(b, kDirs, 2, value);
    install(b);
    Catalog c(home.path(), true);
    ASSERT_EQ(c.rc, VeskOk);
    EXPECT_EQ(getFile(c.info, 5, 1).rc, VeskErrInternal);
    ResultCode rc;
    getDir(c.info, 2, &rc);
    EXPECT_EQ(rc, VeskErrInternal);
    readEverything(c.info);
  }
}

TEST_F(CatalogDamaged, TextsLongerThanTheirRecords) {
  std::string b = good;
  b[record(kLang, 1) + 4 + 19] = static_cast<char>(0xFF);  // the path's length byte
  b[record(kDirs, 1) + 4] = static_cast<char>(0xFF);       // the name's length byte
  install(b);
  Catalog c(home.path(), false);
  ASSERT_EQ(c.rc, VeskOk);
  EXPECT_EQ(getFile(c.info, 2, 1).rc, VeskErrInternal);
  ResultCode rc;
  getDir(c.info, 1, &rc);
  EXPECT_EQ(rc, VeskErrInternal);
  EXPECT_EQ(VeskCatalogAddDir(c.info, "/new"), VeskErrInternal);  // the duplicate check reads every name
  EXPECT_EQ(VeskCatalogRefresh(c.info), VeskErrInternal);
  readEverything(c.info);
}

TEST_F(CatalogDamaged, RecordTooShortForAnEntry) {
  std::string b = good;
  putBE(b, record(kLang, 2) + 2, 2, 10);  // body length below the fixed fields
  install(b);
  Catalog c(home.path(), true);
  ASSERT_EQ(c.rc, VeskOk);
  EXPECT_EQ(getFile(c.info, 2, 2).rc, VeskErrInternal);
  readEverything(c.info);
}

TEST_F(CatalogDamaged, DirectoryIndexNamingNoDirectory) {
  std::string b = good;
  putBE(b, record(kLang, 1) + 4 + 10, 2, 77);
  b[record(kFmt, 1) + 4 + 1] = 7;  // a scope no file can have
  install(b);
  Catalog c(home.path(), false);
  ASSERT_EQ(c.rc, VeskOk);
  EXPECT_EQ(getFile(c.info, 2, 1).dir, 77);
  ResultCode rc;
  getDir(c.info, 77, &rc);
  EXPECT_EQ(rc, VeskErrParameter);
  search(c.info, kDevice, 7, 5, 0, &rc);
  EXPECT_EQ(rc, VeskErrNotFound);  // an entry of scope 7 never qualifies
  readEverything(c.info);
  ASSERT_EQ(VeskCatalogRmvDir(c.info, other.path().c_str()), VeskOk);
  ASSERT_EQ(VeskCatalogRefresh(c.info), VeskOk);  // the refresh repairs it
  EXPECT_EQ(paths(c.info, 2), std::vector<std::string>{home.file("a.eng")});
  EXPECT_EQ(getFile(c.info, 2, 1).dir, 1);
}

TEST_F(CatalogDamaged, CountsBeyondTheArrays) {
  for (uint32_t count : {3u, 1000u, 65535u}) {
    SCOPED_TRACE(count);
    std::string b = good;
    putBE(b, layout.kindHeader + 1 + 2 * kLang, 2, count);
    install(b);
    Catalog ro(home.path(), true);
    EXPECT_NE(ro.rc, VeskOk);
    Catalog rw(home.path(), false);
    EXPECT_NE(rw.rc, VeskOk);
  }
  // With a header length that agrees, the arrays reach into the data block.
  std::string b = good;
  putBE(b, layout.kindHeader + 1 + 2 * kLang, 2, 2000);
  putBE(b, 788, 4, layout.headerLength + 4 * 1998);
  install(b);
  Catalog c(home.path(), true);
  EXPECT_NE(c.rc, VeskOk);
}

TEST_F(CatalogDamaged, CutFileAndBrokenCrc) {
  writeFileBytes(catPath(), good.substr(0, good.size() - 10));
  Catalog cut(home.path(), true);
  EXPECT_NE(cut.rc, VeskOk);
  std::string b = good;
  b[record(kLang, 1) + 30] ^= 1;
  writeFileBytes(catPath(), b);  // CRC not repaired
  Catalog bad(home.path(), true);
  EXPECT_EQ(bad.rc, VeskErrCrc);
  Catalog badRw(home.path(), false);
  EXPECT_EQ(badRw.rc, VeskErrCrc);
  writeFileBytes(catPath(), good.substr(0, 500));
  Catalog tiny(home.path(), false);
  EXPECT_EQ(tiny.rc, VeskErrSystem);
}

}  // namespace
