// The refresh: what a directory scan catalogues and what it passes over,
// the order of the rebuilt entries, and the space it reclaims.
#include <gtest/gtest.h>
#include <sys/stat.h>
#if defined(_WIN32)
#include <windows.h>
#endif

#include <algorithm>
#include <filesystem>
#include <string>

#include "tests/catalog/cat_fixture.h"

namespace {

#if defined(_WIN32)
void setAttribute(const std::string& path, DWORD attribute) { ::SetFileAttributesA(path.c_str(), attribute); }
#endif

using namespace vesk::test;
using namespace vesk::test::cat;

class CatalogRefresh : public ::testing::Test {
 protected:
  TempDir dir;
};

TEST_F(CatalogRefresh, SkipRules) {
  ASSERT_EQ(makeLang(dir.file("good.eng")), VeskOk);
  const std::string lang = readFileBytes(dir.file("good.eng"));
  // Each of these holds a valid language file, and each is passed over.
  for (const char* name : {"back~up.eng", "x.e~g", "x.en#", "x.$ng", ".hidden.eng", "a.b~c.eng"})
    writeFileBytes(dir.file(name), lang);
  std::filesystem::create_directory(dir.file("sub.eng"));
#if defined(_WIN32)
  // Hidden and system are attributes on Windows; there are no FIFOs.
  writeFileBytes(dir.file("attr.eng"), lang);
  writeFileBytes(dir.file("system.eng"), lang);
  std::filesystem::copy_file(dir.file("good.eng"), dir.file("link.eng"));
  setAttribute(dir.file("attr.eng"), FILE_ATTRIBUTE_HIDDEN);
  setAttribute(dir.file("system.eng"), FILE_ATTRIBUTE_SYSTEM);
#else
  ASSERT_EQ(::mkfifo(dir.file("pipe.eng").c_str(), 0600), 0);
  std::filesystem::create_symlink(dir.file("missing"), dir.file("dangling.eng"));
  std::filesystem::create_symlink(dir.file("good.eng"), dir.file("link.eng"));  // judged by its target
#endif
  // Neither resource nor format files, or damaged ones.
  writeFileBytes(dir.file("notes.txt"), "set program_id 90:00:01:02:03:04:05:06;\nset selector standard;\n");
  writeFileBytes(dir.file("short.eng"), "SRE");
  std::string bad = lang;
  bad[bad.size() - 3] ^= 0x55;  // inside the string record
  writeFileBytes(dir.file("badcrc.eng"), bad);
  writeFileBytes(dir.file("cut.eng"), lang.substr(0, lang.size() - 8));  // a file still being written
  ASSERT_EQ(makeLang(dir.file("v0.eng"), kDevice, 3, kEnglish, 0, 5), VeskOk);
  makeFmt(dir.file("ok.FMT"), kDevice, "device_class");
  writeFileBytes(dir.file("junk.fmt"), std::string("\x01\x02\xff", 3));

  Catalog c(dir.path(), false);
  ASSERT_EQ(c.rc, VeskOk);
  std::vector<std::string> found = paths(c.info, 2);
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{dir.file("good.eng"), dir.file("link.eng")}));
  EXPECT_EQ(paths(c.info, 5), std::vector<std::string>{dir.file("ok.FMT")});
}

TEST_F(CatalogRefresh, FileBeingCreatedIsSkippedUntilClosed) {
  FileInfo* pending = nullptr;
  ASSERT_EQ(VeskEditFileVer(dir.file("new.eng").c_str(), VeskFileLanguage, 3, &pending), VeskErrNewFile);
  Catalog c(dir.path(), false);
  ASSERT_EQ(c.rc, VeskOk);
  EXPECT_EQ(counts(c.info).lang, 0);
  ASSERT_EQ(VeskSetFileHdrInfo(pending, "T", nullptr, nullptr, "", 0, 0, 0, 0), VeskOk);
  ASSERT_EQ(VeskSetFileVersion(pending, 1, 0, 3, kDevice.data()), VeskOk);
  ASSERT_EQ(VeskSetLangFileInfo(pending, kEnglish), VeskOk);
  ASSERT_EQ(VeskCloseFile(pending), VeskOk);
  ASSERT_EQ(VeskCatalogRefresh(c.info), VeskOk);
  EXPECT_EQ(counts(c.info).lang, 1);
}

TEST_F(CatalogRefresh, OverlongPathsAreSkipped) {
  const std::string deep = dir.path() + kSep + std::string(240 - dir.path().size() - 2, 'd');
  std::filesystem::create_directory(deep);
  ASSERT_EQ(makeLang(deep + kSep + "a.eng"), VeskOk);
  ASSERT_EQ(makeLang(deep + kSep + std::string(30, 'l') + ".eng"), VeskOk);
  Catalog c(dir.path(), false);
  ASSERT_EQ(c.rc, VeskOk);
  ASSERT_EQ(VeskCatalogAddDir(c.info, deep.c_str()), VeskOk);
  ASSERT_EQ(VeskCatalogRefresh(c.info), VeskOk);
  EXPECT_EQ(paths(c.info, 2), std::vector<std::string>{deep + kSep + "a.eng"});
}

TEST_F(CatalogRefresh, RefusedWhileAnAddedFileIsListed) {
  TempDir other;
  ASSERT_EQ(makeLang(other.file("single.eng")), VeskOk);
  ASSERT_EQ(makeLang(dir.file("here.eng")), VeskOk);
  Catalog c(dir.path(), false);
  ASSERT_EQ(c.rc, VeskOk);
  ASSERT_EQ(VeskCatalogAddFile(c.info, other.file("single.eng").c_str()), VeskOk);
  ASSERT_EQ(makeLang(dir.file("later.eng")), VeskOk);
  EXPECT_EQ(VeskCatalogRefresh(c.info), VeskErrUnimplemented);
  EXPECT_EQ(paths(c.info, 2), (std::vector<std::string>{dir.file("here.eng"), other.file("single.eng")}));
  EXPECT_EQ(counts(c.info).stale, 0u);
}

TEST_F(CatalogRefresh, EntriesAreGroupedByDirectory) {
  TempDir b, c2;
  for (int i = 0; i < 12; ++i) {
    ASSERT_EQ(makeLang(b.file("b" + std::to_string(i) + ".eng")), VeskOk);
    ASSERT_EQ(makeLang(c2.file("c" + std::to_string(i) + ".eng")), VeskOk);
    ASSERT_EQ(makeLang(dir.file("a" + std::to_string(i) + ".eng")), VeskOk);
  }
  Catalog c(dir.path(), false);
  ASSERT_EQ(c.rc, VeskOk);
  ASSERT_EQ(VeskCatalogAddDir(c.info, c2.path().c_str()), VeskOk);
  ASSERT_EQ(VeskCatalogAddDir(c.info, b.path().c_str()), VeskOk);
  ASSERT_EQ(VeskCatalogRefresh(c.info), VeskOk);
  ASSERT_EQ(counts(c.info).lang, 36);
  uint16_t previous = 0;
  for (uint16_t i = 1; i <= 36; ++i) {
    const FileEntry e = getFile(c.info, 2, i);
    EXPECT_GE(e.dir, previous);
    previous = e.dir;
    EXPECT_EQ(e.path.substr(0, getDir(c.info, e.dir).size()), getDir(c.info, e.dir));
  }
  EXPECT_EQ(getFile(c.info, 2, 36).dir, 3);
}

// A refresh keeps only the directory records: the furthest one moves into
// the largest gap when it fits there, the data block is cut after the last
// directory record, and the new entries follow. Refreshing again and again
// does not grow the file.
TEST_F(CatalogRefresh, SpaceIsReclaimed) {
  TempDir other;
  for (int i = 0; i < 5; ++i) ASSERT_EQ(makeLang(dir.file("f" + std::to_string(i) + ".eng")), VeskOk);
  {
    Catalog c(dir.path(), false);
    ASSERT_EQ(c.rc, VeskOk);
    ASSERT_EQ(VeskCatalogAddDir(c.info, other.path().c_str()), VeskOk);  // behind the five entries
    ASSERT_EQ(VeskCatalogRefresh(c.info), VeskOk);
  }
  std::string b = readFileBytes(dir.file("VESK.CAT"));
  Layout l = layoutOf(b);
  const uint32_t dir1 = l.entry(b, 0, 1);
  const uint32_t size1 = getBE(b, dir1 + 2, 2) + 4;
  EXPECT_EQ(l.entry(b, 0, 2), dir1 + size1);  // moved into the gap behind directory 1
  const uint32_t size2 = getBE(b, dir1 + size1 + 2, 2) + 4;
  EXPECT_EQ(l.entry(b, 1, 1), dir1 + size1 + size2);  // the entries follow

  const size_t before = b.size();
  for (int round = 0; round < 3; ++round) {
    Catalog c(dir.path(), false);
    ASSERT_EQ(c.rc, VeskOk);
    ASSERT_EQ(VeskCatalogRefresh(c.info), VeskOk);
    ASSERT_EQ(VeskCatalogRefresh(c.info), VeskOk);
  }
  b = readFileBytes(dir.file("VESK.CAT"));
  EXPECT_EQ(b.size(), before);
  Catalog c(dir.path(), true);
  ASSERT_EQ(c.rc, VeskOk);
  EXPECT_EQ(counts(c.info).lang, 5);
  EXPECT_EQ(getDir(c.info, 2), other.path() + kSep);
  EXPECT_EQ(VeskCheckDataCRC(c.info), VeskOk);
}

}  // namespace
