// Opening, creating, reopening and closing catalogs, in both formats.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "catalog/cat_settings.h"
#include "platform/env.h"
#include "platform/fault_env.h"
#include "tests/catalog/cat_fixture.h"

namespace {

using namespace vesk::test;
using namespace vesk::test::cat;

// These tests drive the catalog calls against fresh temporary directories and compare result
// codes, handle contents and the raw bytes left on disk. Many work in rounds: a Catalog object
// opens the directory in an inner scope, the end of that scope releases it, and a later open or
// byte read sees what was stored. That order matters, since a second writer is refused while the
// first is open. Some tests edit the closed file between rounds, to give it a wrong marker or the
// older format. The second Catalog argument selects read-only access.
class CatalogOpen : public ::testing::Test {
 protected:
  TempDir dir;
  // Must stay declared after dir, because its initializer calls dir.file().
  std::string catPath = dir.file("VESK.CAT");
};

TEST_F(CatalogOpen, ReadOnlyWithoutCatalogCreatesNothing) {
  Catalog c(dir.path(), true);
  EXPECT_EQ(c.rc, VeskErrNotFound);
  EXPECT_EQ(c.info, nullptr);
  // A failed read-only open must leave the directory as it found it, without an empty catalog
  // behind.
  EXPECT_FALSE(std::filesystem::exists(catPath));
}

TEST_F(CatalogOpen, ArgumentsAreChecked) {
  CatalogInfo* info = nullptr;
  EXPECT_EQ(VeskOpenCatalog(nullptr, 0, &info), VeskErrParameter);
  EXPECT_EQ(VeskOpenCatalog(dir.path().c_str(), 0, nullptr), VeskErrParameter);
  EXPECT_EQ(VeskOpenCatalog("", 0, &info), VeskErrParameter);
  // info started as null, so this shows that none of the refused calls stored a handle.
  EXPECT_EQ(info, nullptr);
}

TEST_F(CatalogOpen, CreationListsItsDirectoryAndCataloguesIt) {
  // Both files are in place before the first open, so the counts below come from the scan that
  // creation runs itself; the test never calls VeskCatalogRefresh with success in mind.
  ASSERT_EQ(makeLang(dir.file("a.eng")), VeskOk);
  makeFmt(dir.file("b.fmt"), kDevice, "manufacturer");
  {
    Catalog c(dir.path(), false);
    ASSERT_EQ(c.rc, VeskOk);
    const Counts n = counts(c.info);
    EXPECT_EQ(n.stale, 0u);
    EXPECT_EQ(n.dirs, 1);
    EXPECT_EQ(n.lang, 1);
    EXPECT_EQ(n.fmt, 1);
    EXPECT_EQ(getDir(c.info, 1), dir.path() + kSep);
    // Entries are numbered from 1 within a kind, and kind 2 is the language list. The dir value
    // checked next is the number of the directory entry the file was found under.
    EXPECT_EQ(getFile(c.info, 2, 1).path, dir.file("a.eng"));
    EXPECT_EQ(getFile(c.info, 2, 1).dir, 1);
    EXPECT_EQ(c.close(), VeskOk);
  }
  const std::string bytes = readFileBytes(catPath);
  EXPECT_EQ(bytes.substr(0, 4), "SCAT");
  EXPECT_EQ(static_cast<uint8_t>(bytes[786]), 2);  // new catalogs are format 2

  Catalog c(dir.path(), true);
  ASSERT_EQ(c.rc, VeskOk);
  EXPECT_EQ(VeskCheckHeaderCRC(c.info), VeskOk);
  EXPECT_EQ(VeskCheckDataCRC(c.info), VeskOk);
  // Outputs expected to be zero start at 9 and those expected to be nonzero start at 0, so a call
  // that leaves one unwritten fails the checks below.
  uint32_t user = 9;
  char creator[300];
  // Passes the capacity of the buffer in.
  uint16_t creatorLen = sizeof creator;
  uint8_t descScope = 9, creScope = 9;
  uint32_t descIndex = 0, creIndex = 0;
  ASSERT_EQ(VeskGetFileHdrInfo(c.info, &user, nullptr, nullptr, creator, &creatorLen, nullptr, nullptr, &descScope,
                               &descIndex, &creScope, &creIndex),
            VeskOk);
  EXPECT_EQ(user, 0u);
  EXPECT_NE(std::string(creator).find(vesk::catalog::settings::kDefaultCreator), std::string::npos);
  EXPECT_EQ(descScope, 0);
  EXPECT_EQ(descIndex, 2u);
  EXPECT_EQ(creScope, 0);
  EXPECT_EQ(creIndex, 1u);
  uint16_t major = 0;
  uint8_t minor = 9, scope = 9, fmt = 0;
  ASSERT_EQ(VeskGetFileVersion(c.info, &fmt, nullptr, &major, &minor, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, &scope, nullptr),
            VeskOk);
  EXPECT_EQ(fmt, 2);
  EXPECT_EQ(major, 1);
  EXPECT_EQ(minor, 0);
  EXPECT_EQ(scope, 0);
  EXPECT_EQ(counts(c.info).lang, 1);
  // A read-only catalog refuses every change.
  EXPECT_EQ(VeskCatalogAddDir(c.info, "/x"), VeskErrNotModifiable);
  EXPECT_EQ(VeskCatalogRmvDir(c.info, "/x"), VeskErrNotModifiable);
  EXPECT_EQ(VeskCatalogRefresh(c.info), VeskErrNotModifiable);
  // a.eng is already listed, yet the answer is still VeskErrNotModifiable.
  EXPECT_EQ(VeskCatalogAddFile(c.info, dir.file("a.eng").c_str()), VeskErrNotModifiable);
}

TEST_F(CatalogOpen, SeparatorIsAppendedOnlyWhenMissing) {
  {
    Catalog c(dir.path() + kSep, false);
    ASSERT_EQ(c.rc, VeskOk);
    // The path passed in already ends in kSep, so a second separator here would mean it was
    // appended blindly.
    EXPECT_EQ(getDir(c.info, 1), dir.path() + kSep);
  }
  EXPECT_TRUE(std::filesystem::exists(catPath));
  Catalog c(dir.path(), true);  // the same file, reached without the separator
  EXPECT_EQ(c.rc, VeskOk);
}

TEST_F(CatalogOpen, UnchangedCatalogIsNotRewritten) {
  { Catalog c(dir.path(), false); }
  // Taken after the creating handle has left its scope, so the snapshot holds whatever that close
  // wrote.
  const std::string before = readFileBytes(catPath);
  {
    Catalog c(dir.path(), false);
    ASSERT_EQ(c.rc, VeskOk);
    EXPECT_EQ(c.close(), VeskOk);
  }
  // Not even the zero byte a close appends to a file that was written.
  EXPECT_EQ(readFileBytes(catPath), before);
}

TEST_F(CatalogOpen, SummaryWithNoOutputsAndHandleChecks) {
  Catalog c(dir.path(), false);
  ASSERT_EQ(c.rc, VeskOk);
  // Every output is optional; with all of them null the call still checks the handle and succeeds.
  EXPECT_EQ(VeskGetCatalogInfo(c.info, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), VeskOk);

  ASSERT_EQ(makeLang(dir.file("x.eng")), VeskOk);
  FileInfo* lang = nullptr;
  ASSERT_EQ(VeskOpenFile(dir.file("x.eng").c_str(), VeskFileLanguage, 0, 1, &lang), VeskOk);
  // 7 is a marker: the refused call below must leave it alone.
  uint16_t n = 7;
  EXPECT_EQ(VeskGetCatalogInfo(lang, nullptr, &n, nullptr, nullptr, nullptr, nullptr), VeskErrNotCatalog);
  EXPECT_EQ(n, 7);
  EXPECT_EQ(VeskCatalogRefresh(lang), VeskErrNotCatalog);
  EXPECT_EQ(VeskCloseCatalog(lang), VeskErrNotCatalog);
  // Succeeds only if the refused VeskCloseCatalog above left the language file open.
  EXPECT_EQ(VeskCloseFile(lang), VeskOk);

  // Keeps the pointer in a local, so the checks after close() do not depend on what the wrapper
  // does with its own info.
  CatalogInfo* closed = c.info;
  EXPECT_EQ(c.close(), VeskOk);
  // A closed handle gives VeskErrHandle, as a null one does, while the live language file above
  // gave VeskErrNotCatalog.
  EXPECT_EQ(VeskGetCatalogInfo(closed, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), VeskErrHandle);
  EXPECT_EQ(VeskCloseCatalog(closed), VeskErrHandle);
  EXPECT_EQ(VeskCatalogAddDir(nullptr, "x"), VeskErrHandle);
}

TEST_F(CatalogOpen, OpenFileRefusesCatalogs) {
  { Catalog c(dir.path(), false); }
  FileInfo* info = nullptr;
  // The catalog exists at this point, so the refusal is about the file type and not about a
  // missing file.
  EXPECT_EQ(VeskOpenFile(catPath.c_str(), VeskFileCatalog, 0, 1, &info), VeskErrFileType);
  EXPECT_EQ(VeskEditFile(catPath.c_str(), VeskFileCatalog, &info), VeskErrFileType);
}

TEST_F(CatalogOpen, StaleCatalogReadOnlyStaysStaleWritingRefreshes) {
  TempDir other;
  ASSERT_EQ(makeLang(other.file("o.eng")), VeskOk);
  {
    Catalog c(dir.path(), false);
    ASSERT_EQ(c.rc, VeskOk);
    ASSERT_EQ(VeskCatalogAddDir(c.info, other.path().c_str()), VeskOk);
    // Adding a directory records it and marks the catalog stale; its files are not listed until a
    // refresh.
    EXPECT_EQ(counts(c.info).stale, 1u);
  }
  {
    Catalog c(dir.path(), true);
    ASSERT_EQ(c.rc, VeskOk);
    // The stale mark was stored with the file, and a read-only open cannot clear it.
    EXPECT_EQ(counts(c.info).stale, 1u);
    ResultCode rc;
    // Only the code matters here, so the returned path is dropped.
    search(c.info, kDevice, 255, 0, 0, &rc);
    EXPECT_EQ(rc, VeskErrStaleCatalog);
  }
  // No refresh is called: opening for writing does it, which clears the mark and lists o.eng.
  Catalog c(dir.path(), false);
  ASSERT_EQ(c.rc, VeskOk);
  const Counts n = counts(c.info);
  EXPECT_EQ(n.stale, 0u);
  EXPECT_EQ(n.lang, 1);
  // Directory 1 is the catalog's own, so the added one is number 2.
  EXPECT_EQ(getFile(c.info, 2, 1).dir, 2);
}

// A catalog that holds an individually added file cannot be refreshed; a
// directory added to it leaves it stale, and it must still open for writing
// (for instance to remove that directory again).
TEST_F(CatalogOpen, StaleCatalogWithAddedFileStillOpensForWriting) {
  TempDir other;
  ASSERT_EQ(makeLang(other.file("single.eng")), VeskOk);
  {
    Catalog c(dir.path(), false);
    ASSERT_EQ(c.rc, VeskOk);
    ASSERT_EQ(VeskCatalogAddFile(c.info, other.file("single.eng").c_str()), VeskOk);
    ASSERT_EQ(VeskCatalogAddDir(c.info, other.path().c_str()), VeskOk);
  }
  Catalog c(dir.path(), false);
  ASSERT_EQ(c.rc, VeskOk);
  // The open succeeded although its refresh could not run, so the mark is still set.
  EXPECT_EQ(counts(c.info).stale, 1u);
  EXPECT_EQ(VeskCatalogRmvDir(c.info, other.path().c_str()), VeskOk);
  // single.eng lies in the removed directory but was added on its own, so its entry survives the
  // removal.
  EXPECT_EQ(counts(c.info).lang, 1);
}

TEST_F(CatalogOpen, SecondWriterIsRefused) {
  { Catalog made(dir.path(), false); }
  // Stays open to the end of the test; the catalog was made beforehand, so both writers open an
  // existing file.
  Catalog first(dir.path(), false);
  ASSERT_EQ(first.rc, VeskOk);
  Catalog second(dir.path(), false);
  EXPECT_EQ(second.rc, VeskErrSystem);
  // A reader is let in while the first writer still holds the catalog.
  Catalog reader(dir.path(), true);
  EXPECT_EQ(reader.rc, VeskOk);
}

TEST_F(CatalogOpen, WrongMarkerIsNotCatalog) {
  { Catalog c(dir.path(), false); }
  std::string b = readFileBytes(catPath);
  b[0] = 'U';
  // Recomputes the checksums after the edit, so the open fails on the marker and not on a CRC
  // mismatch.
  fixCrcs(b);
  writeFileBytes(catPath, b);
  Catalog c(dir.path(), true);
  EXPECT_EQ(c.rc, VeskErrNotCatalog);
  Catalog w(dir.path(), false);
  EXPECT_EQ(w.rc, VeskErrNotCatalog);
}

TEST_F(CatalogOpen, FailedCreationLeavesNoFile) {
  vesk::platform::FaultEnv faults;
  faults.failFrom(vesk::platform::FaultEnv::Op::SetSize, 1);  // the refresh cuts the data block
  vesk::platform::Env* previous = vesk::platform::setEnvForTesting(&faults);
  CatalogInfo* info = nullptr;
  const ResultCode rc = VeskOpenCatalog(dir.path().c_str(), 0, &info);
  // Restored before the checks and before faults goes out of scope. No ASSERT stands between the
  // two calls, so an early return cannot leave the faulty environment installed.
  vesk::platform::setEnvForTesting(previous);
  EXPECT_EQ(rc, VeskErrSystem);
  EXPECT_EQ(info, nullptr);
  EXPECT_FALSE(std::filesystem::exists(catPath));
}

// Format 1 catalogs (old layout: 16-bit header length, little-endian index
// entries) are read and written in their own format.
TEST_F(CatalogOpen, FormatOneIsReadAndKeptOnWrite) {
  TempDir other;
  ASSERT_EQ(makeLang(dir.file("a.eng")), VeskOk);
  ASSERT_EQ(makeLang(other.file("b.eng"), kOtherDevice), VeskOk);
  { Catalog c(dir.path(), false); }
  // Converts the closed file in place; the opens that follow start from format 1.
  writeFileBytes(catPath, toFormat1(readFileBytes(catPath)));
  {
    Catalog c(dir.path(), true);
    ASSERT_EQ(c.rc, VeskOk);
    EXPECT_EQ(getFile(c.info, 2, 1).path, dir.file("a.eng"));
    EXPECT_EQ(getDir(c.info, 1), dir.path() + kSep);
  }
  {
    Catalog c(dir.path(), false);
    ASSERT_EQ(c.rc, VeskOk);
    ASSERT_EQ(VeskCatalogAddDir(c.info, other.path().c_str()), VeskOk);
    ASSERT_EQ(VeskCatalogRefresh(c.info), VeskOk);
    EXPECT_EQ(c.close(), VeskOk);
  }
  const std::string b = readFileBytes(catPath);
  const Layout l = layoutOf(b);
  ASSERT_TRUE(l.old);
  // The layout helper numbers its tables from 0 with directories first, so table 1 here is the
  // list getFile calls kind 2.
  EXPECT_EQ(l.count(b, 0), 2u);
  EXPECT_EQ(l.count(b, 1), 2u);
  // The last term covers two directory and two language entries at four bytes each: 800 + 11 + 16
  // = 827.
  EXPECT_EQ(l.headerLength, 800u + 11 + 4 * 4);
  // Reads the path length byte in the record of the second language entry. The position comes from
  // the index, so an entry stored in the wrong byte order would lead elsewhere.
  EXPECT_EQ(getBE(b, l.entry(b, 1, 2) + 4 + 19, 1), other.file("b.eng").size());  // little-endian entries

  Catalog c(dir.path(), true);
  ASSERT_EQ(c.rc, VeskOk);
  EXPECT_EQ(VeskCheckHeaderCRC(c.info), VeskOk);
  EXPECT_EQ(VeskCheckDataCRC(c.info), VeskOk);
  EXPECT_EQ(getDir(c.info, 2), other.path() + kSep);
  const FileEntry e = getFile(c.info, 2, 2);
  EXPECT_EQ(e.path, other.file("b.eng"));
  EXPECT_EQ(e.id, kOtherDevice);
  EXPECT_EQ(e.dir, 2);
}

// A format-1 header stores its length in 16 bits. Entries that would carry
// the header past that are refused as a full catalog, and what was added
// before is written back intact.
TEST_F(CatalogOpen, FormatOneIsFullBeforeItsHeaderOverflows) {
  TempDir files;
  { Catalog c(dir.path(), false); }
  writeFileBytes(catPath, toFormat1(readFileBytes(catPath)));
  Catalog c(dir.path(), false);
  ASSERT_EQ(c.rc, VeskOk);
  const std::string text = fmtText(kDevice, "standard");
  ResultCode rc = VeskOk;
  int added = 0;
  // 20000 is only a stop for a catalog that never fills: at four bytes an entry, 80000 bytes would
  // not fit a 16-bit length, so the refusal must come earlier. The counter also advances after the
  // refused file, so added ends one above the number listed.
  for (; added < 20000 && rc == VeskOk; ++added) {
    const std::string path = files.file(std::to_string(added) + ".fmt");
    writeFileBytes(path, text);
    rc = VeskCatalogAddFile(c.info, path.c_str());
  }
  EXPECT_EQ(rc, VeskErrFileFull);
  const uint16_t count = counts(c.info).fmt;
  // 65535 / 4 leaves room for at most 16383 entries, so more than 16000 shows that the limit is
  // not applied much too early.
  EXPECT_GT(count, 16000);
  // The refused entry must not spoil the catalog: closing still writes it out.
  ASSERT_EQ(c.close(), VeskOk);

  Catalog again(dir.path(), true);
  ASSERT_EQ(again.rc, VeskOk);
  EXPECT_EQ(VeskCheckHeaderCRC(again.info), VeskOk);
  EXPECT_EQ(VeskCheckDataCRC(again.info), VeskOk);
  EXPECT_EQ(counts(again.info).fmt, count);
  // Files are named from 0 and entries numbered from 1, so with 16100 entries the last one would
  // be 16099.fmt.
  EXPECT_EQ(getFile(again.info, 5, count).path, files.file(std::to_string(count - 1) + ".fmt"));
}

}  // namespace
