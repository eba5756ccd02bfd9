// Directory records: adding, reading, removing, and what removing does to
// the file entries of the directories involved.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "tests/catalog/cat_fixture.h"

namespace {

using namespace vesk::test;
using namespace vesk::test::cat;

// Starts each test with a new catalog in an empty directory, which is itself directory number 1;
// what a test adds is numbered from 2. home is declared before cat, so the catalog is closed
// before its directory object ends.
class CatalogDirs : public ::testing::Test {
 protected:
  void SetUp() override {
    cat = std::make_unique<Catalog>(home.path(), false);
    ASSERT_EQ(cat->rc, VeskOk);
    // A plain copy of the handle, no longer valid once cat is closed.
    info = cat->info;
  }
  TempDir home;
  std::unique_ptr<Catalog> cat;
  CatalogInfo* info = nullptr;
};

TEST_F(CatalogDirs, DuplicatesAndSeparators) {
  EXPECT_EQ(VeskCatalogAddDir(info, "/res/a"), VeskOk);
  EXPECT_EQ(VeskCatalogAddDir(info, "/res/a"), VeskErrDuplicate);
  EXPECT_EQ(VeskCatalogAddDir(info, ("/res/a" + kSep).c_str()), VeskErrDuplicate);
  EXPECT_EQ(VeskCatalogAddDir(info, "/RES/A"), VeskErrDuplicate);  // letter case does not count
  EXPECT_EQ(VeskCatalogAddDir(info, ("/res/a" + kOtherSep).c_str()), VeskOk);  // "\" and "/" differ
  EXPECT_EQ(VeskCatalogAddDir(info, "c:\\dev"), VeskOk);
  EXPECT_EQ(VeskCatalogAddDir(info, nullptr), VeskErrParameter);
  // Refused names take no number, so the three accepted ones are 2 to 4. A name without a final
  // separator gets kSep, while one that ends in kOtherSep is kept as given.
  EXPECT_EQ(getDir(info, 2), "/res/a" + kSep);
  EXPECT_EQ(getDir(info, 3), "/res/a" + kOtherSep);
  EXPECT_EQ(getDir(info, 4), "c:\\dev" + kSep);
  EXPECT_EQ(counts(info).dirs, 4);
  EXPECT_EQ(VeskCatalogAddDir(info, std::string(255, 'n').c_str()), VeskErrParameter);  // 256 with the separator
  // 254 characters and the separator make 255, the longest name accepted.
  EXPECT_EQ(VeskCatalogAddDir(info, std::string(254, 'n').c_str()), VeskOk);
}

TEST_F(CatalogDirs, GetDirBoundsAndTruncation) {
  ResultCode rc;
  getDir(info, 0, &rc);
  EXPECT_EQ(rc, VeskErrParameter);
  // With one directory in the catalog, 2 is the first number past the end.
  getDir(info, 2, &rc);
  EXPECT_EQ(rc, VeskErrParameter);
  char small[4];
  uint16_t len = sizeof small;
  EXPECT_EQ(VeskCatalogGetDir(info, 1, small, &len), VeskErrTruncated);
  EXPECT_EQ(len, sizeof small);
  // Four bytes hold three characters and the terminating zero.
  EXPECT_EQ(std::string(small), home.path().substr(0, 3));
  EXPECT_EQ(VeskCatalogGetDir(info, 1, small, nullptr), VeskErrParameter);
  // Leaving out the buffer and its length together is allowed; a buffer without a length is not.
  EXPECT_EQ(VeskCatalogGetDir(info, 1, nullptr, nullptr), VeskOk);
}

TEST_F(CatalogDirs, TheTwoHundredFiftyFirstDirectoryIsRefused) {
  // Starts at 2 because the catalog's own directory is number 1; the 249 added here bring the
  // count to 250.
  for (int i = 2; i <= 250; ++i) ASSERT_EQ(VeskCatalogAddDir(info, ("/d/" + std::to_string(i)).c_str()), VeskOk);
  EXPECT_EQ(VeskCatalogAddDir(info, "/d/251"), VeskErrFileFull);
  EXPECT_EQ(counts(info).dirs, 250);
  ASSERT_EQ(cat->close(), VeskOk);
  Catalog again(home.path(), false);  // stale: refreshed over 249 missing directories
  ASSERT_EQ(again.rc, VeskOk);
  EXPECT_EQ(getDir(again.info, 250), "/d/250" + kSep);
  // The limit also counts directories read back from disk, and the missing ones keep their places.
  EXPECT_EQ(VeskCatalogAddDir(again.info, "/d/251"), VeskErrFileFull);
}

TEST_F(CatalogDirs, AddingMarksStaleUntilRefresh) {
  TempDir other;
  ASSERT_EQ(VeskCatalogAddDir(info, other.path().c_str()), VeskOk);
  EXPECT_EQ(counts(info).stale, 1u);
  ResultCode rc;
  search(info, kDevice, 255, 0, 0, &rc);
  // While the flag is set, searches answer with the stale error. The same search after the refresh
  // gets as far as finding nothing.
  EXPECT_EQ(rc, VeskErrStaleCatalog);
  uint32_t code = 0;
  EXPECT_EQ(VeskCatalogDependencyCode(info, kDevice.data(), &code), VeskErrStaleCatalog);
  ASSERT_EQ(VeskCatalogRefresh(info), VeskOk);
  EXPECT_EQ(counts(info).stale, 0u);
  search(info, kDevice, 255, 0, 0, &rc);
  EXPECT_EQ(rc, VeskErrNotFound);
  // Removing a directory leaves the flag alone.
  ASSERT_EQ(VeskCatalogAddDir(info, "/nowhere"), VeskOk);
  ASSERT_EQ(VeskCatalogRmvDir(info, "/nowhere"), VeskOk);
  // The list of directories is again what the last refresh saw, yet the flag set by the adding
  // stays until the next refresh.
  EXPECT_EQ(counts(info).stale, 1u);
}

TEST_F(CatalogDirs, RemoveRefusals) {
  // The name is given without its final separator and is still recognised.
  EXPECT_EQ(VeskCatalogRmvDir(info, home.path().c_str()), VeskErrParameter);  // the catalog's own
  EXPECT_EQ(VeskCatalogRmvDir(info, "/not/listed"), VeskErrNotFound);
  EXPECT_EQ(VeskCatalogRmvDir(info, nullptr), VeskErrParameter);
  EXPECT_EQ(counts(info).dirs, 1);
}

// Removing directory k moves the last directory into number k; the entries
// found in the moved directory follow it at once, so every directory index
// keeps naming the directory its file was found in.
TEST_F(CatalogDirs, RemovingRenumbersTheMovedDirectorysEntries) {
  TempDir b, c, d;
  ASSERT_EQ(makeLang(home.file("h.eng")), VeskOk);
  ASSERT_EQ(makeLang(b.file("b1.eng")), VeskOk);
  ASSERT_EQ(makeLang(b.file("b2.eng")), VeskOk);
  ASSERT_EQ(makeLang(c.file("c.eng")), VeskOk);
  ASSERT_EQ(makeLang(d.file("d.eng")), VeskOk);
  makeFmt(d.file("d.fmt"), kDevice, "standard");
  // The order of adding gives b number 2, c number 3 and d number 4.
  for (const TempDir* t : {&b, &c, &d}) ASSERT_EQ(VeskCatalogAddDir(info, t->path().c_str()), VeskOk);
  ASSERT_EQ(VeskCatalogRefresh(info), VeskOk);
  ASSERT_EQ(counts(info).lang, 5);

  // Removing number 2 drops b1 and b2, leaving three of five language entries. d moves from 4 to
  // 2, and c keeps 3.
  ASSERT_EQ(VeskCatalogRmvDir(info, (b.path() + kSep).c_str()), VeskOk);
  EXPECT_EQ(counts(info).dirs, 3);
  EXPECT_EQ(getDir(info, 2), d.path() + kSep);
  EXPECT_EQ(getDir(info, 3), c.path() + kSep);
  ASSERT_EQ(paths(info, 2).size(), 3u);
  // Checks the index through the names: an entry still carrying d's old number 4, or b's number 2
  // for the wrong file, would not match the start of its path.
  for (uint16_t i = 1; i <= 3; ++i) {
    const FileEntry e = getFile(info, 2, i);
    const std::string dirName = getDir(info, e.dir);
    EXPECT_EQ(e.path.substr(0, dirName.size()), dirName) << e.path;
  }
  // d.fmt shows that the entries in the format array are renumbered as well.
  EXPECT_EQ(getFile(info, 5, 1).dir, 2);

  // The moved directory can be removed under its new number, with its files.
  ASSERT_EQ(VeskCatalogRmvDir(info, d.path().c_str()), VeskOk);
  // d is number 2 by now, so this removal moves c from 3 to 2, as the check of its entry's index
  // below confirms.
  EXPECT_EQ(paths(info, 2), (std::vector<std::string>{home.file("h.eng"), c.file("c.eng")}));
  EXPECT_EQ(counts(info).fmt, 0);
  EXPECT_EQ(getFile(info, 2, 2).dir, 2);

  // The same holds after a close and reopen.
  ASSERT_EQ(cat->close(), VeskOk);
  // cat and info are finished here; the reads go through the new handle.
  Catalog again(home.path(), true);
  ASSERT_EQ(again.rc, VeskOk);
  EXPECT_EQ(paths(again.info, 2), (std::vector<std::string>{home.file("h.eng"), c.file("c.eng")}));
  EXPECT_EQ(VeskCheckDataCRC(again.info), VeskOk);
}

TEST_F(CatalogDirs, VanishedDirectoryStaysAndContributesNothing) {
  const std::string gone = home.file("sub");
  std::filesystem::create_directory(gone);
  ASSERT_EQ(makeLang(gone + kSep + "s.eng"), VeskOk);
  ASSERT_EQ(VeskCatalogAddDir(info, gone.c_str()), VeskOk);
  ASSERT_EQ(VeskCatalogRefresh(info), VeskOk);
  EXPECT_EQ(counts(info).lang, 1);
  std::filesystem::remove_all(gone);
  // A missing directory is no error for the refresh: the file entries found there go, while the
  // directory's record keeps its number.
  ASSERT_EQ(VeskCatalogRefresh(info), VeskOk);
  EXPECT_EQ(counts(info).lang, 0);
  EXPECT_EQ(counts(info).dirs, 2);
  EXPECT_EQ(getDir(info, 2), gone + kSep);
}

}  // namespace
