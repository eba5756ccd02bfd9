// Edits reach the file only through a replacement that takes its place at a
// successful close: readers that have the file open keep the old content,
// a crash's leftover is never the file and is taken over by the next
// writer, a new file appears only when it is complete, and the file keeps
// its permissions and the link that names it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/support/lang_fixture.h"
#include "tests/support/temp_dir.h"

namespace vesk::test {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> texts(const std::string& tag, int n) {
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) out.push_back(tag + " " + std::to_string(i) + std::string(300, '.'));
  return out;
}

// Rewrites every string of the file with `tag`.
ResultCode rewrite(const std::string& path, const std::string& tag, int n) {
  FileInfo* f = nullptr;
  ResultCode rc = VeskEditFile(path.c_str(), VeskFileLanguage, &f);
  if (rc != VeskOk) return rc;
  rc = VeskSetFileVersion(f, 1, 1, 3, kUserRefId);
  const std::vector<std::string> t = texts(tag, n);
  for (int i = 0; rc == VeskOk && i < n; ++i) rc = VeskSetASCIIResource(f, 0, i + 1, t[i].c_str(), nullptr);
  const ResultCode closed = VeskCloseFile(f);
  return rc != VeskOk ? rc : closed;
}

class Replacement : public ::testing::Test {
 protected:
  TempDir dir;
  std::string path = dir.file("f.deu");
};

// Two commits while the reader holds the first content; afterwards nothing
// but the file is left (where the old file had to be moved aside for its
// readers, it goes away with the last of them).
TEST_F(Replacement, ReaderKeepsTheFileItOpened) {
  ASSERT_EQ(makeLangFile(path, 3, texts("old", 40)), VeskOk);
  FileInfo* reader = nullptr;
  ASSERT_EQ(VeskOpenFile(path.c_str(), VeskFileLanguage, 0, 1, &reader), VeskOk);
  EXPECT_EQ(readString(reader, 1), texts("old", 1)[0]);
  ASSERT_EQ(rewrite(path, "new", 40), VeskOk);
  ASSERT_EQ(rewrite(path, "newer", 40), VeskOk);
  const std::vector<std::string> old = texts("old", 40);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(readString(reader, i + 1), old[i]);
  EXPECT_EQ(VeskCheckDataCRC(reader), VeskOk);
  EXPECT_EQ(VeskCloseFile(reader), VeskOk);
  EXPECT_EQ(fileNames(dir.path()), std::vector<std::string>({"f.deu"}));
  ASSERT_EQ(VeskOpenFile(path.c_str(), VeskFileLanguage, 0, 1, &reader), VeskOk);
  EXPECT_EQ(readString(reader, 40), texts("newer", 40)[39]);
  VeskCloseFile(reader);
}

// What a writer killed mid-edit leaves: its replacement, beside the file.
TEST_F(Replacement, LeftoverOfACrashIsNeverTheFile) {
  ASSERT_EQ(makeLangFile(path, 3, texts("old", 5)), VeskOk);
  const std::string leftover = dir.file(".f.deu.vesk-new");
  writeFileBytes(leftover, std::string(5000, 'x'));
  FileInfo* f = nullptr;
  ASSERT_EQ(VeskOpenFile(path.c_str(), VeskFileLanguage, 0, 1, &f), VeskOk);
  EXPECT_EQ(readString(f, 5), texts("old", 5)[4]);
  VeskCloseFile(f);
  // The next writer takes it over and removes it: a refused edit too.
  ASSERT_EQ(VeskEditFile(path.c_str(), VeskFileLanguage, &f), VeskOk);
  EXPECT_EQ(VeskCloseFile(f), VeskErrIncomplete);
  EXPECT_EQ(fileNames(dir.path()), std::vector<std::string>({"f.deu"}));
  writeFileBytes(leftover, "x");
  ASSERT_EQ(rewrite(path, "new", 5), VeskOk);
  EXPECT_EQ(fileNames(dir.path()), std::vector<std::string>({"f.deu"}));
}

#if defined(_WIN32)
// Where readers hold the file, a commit moves the old file aside before it
// moves the new one in. A writer that stops between the two moves leaves the
// name missing: the next reader or writer finds the old content at its name.
TEST_F(Replacement, OldFileMovedAsideComesBackAfterACrash) {
  for (const bool edit : {false, true}) {
    SCOPED_TRACE(edit ? "edit" : "read");
    ASSERT_EQ(makeLangFile(path, 3, texts("old", 5)), VeskOk);
    fs::rename(path, dir.file(".f.deu.0badf00d.vesk-old"));
    writeFileBytes(dir.file(".f.deu.vesk-new"), std::string(5000, 'x'));
    FileInfo* f = nullptr;
    if (edit) {
      ASSERT_EQ(VeskEditFile(path.c_str(), VeskFileLanguage, &f), VeskOk);
    } else {
      ASSERT_EQ(VeskOpenFile(path.c_str(), VeskFileLanguage, 0, 1, &f), VeskOk);
    }
    EXPECT_EQ(readString(f, 5), texts("old", 5)[4]);
    VeskCloseFile(f);
    ASSERT_EQ(rewrite(path, "new", 5), VeskOk);
    EXPECT_EQ(fileNames(dir.path()), std::vector<std::string>({"f.deu"}));
    fs::remove(path);
  }
}
#endif

TEST_F(Replacement, NewFileAppearsWhenComplete) {
  FileInfo* f = nullptr;
  ASSERT_EQ(VeskEditFileVer(path.c_str(), VeskFileLanguage, 3, &f), VeskErrNewFile);
  EXPECT_FALSE(fs::exists(path));
  // A second creator of the same file waits for the first.
  FileInfo* second = nullptr;
  EXPECT_EQ(VeskEditFileVer(path.c_str(), VeskFileLanguage, 3, &second), VeskErrNotModifiable);
  EXPECT_EQ(VeskCloseFile(f), VeskErrIncomplete);  // no header texts yet
  EXPECT_EQ(fileNames(dir.path()), std::vector<std::string>());
  ASSERT_EQ(VeskEditFileVer(path.c_str(), VeskFileLanguage, 3, &f), VeskErrNewFile);
  ASSERT_EQ(prepareNewLangFile(f), VeskOk);
  ASSERT_EQ(VeskCloseFile(f), VeskOk);
  EXPECT_EQ(fileNames(dir.path()), std::vector<std::string>({"f.deu"}));
}

TEST_F(Replacement, EditKeepsPermissionsAndTheLink) {
#if defined(_WIN32)
  GTEST_SKIP() << "permission bits and symbolic links are POSIX's";
#endif
  TempDir elsewhere;
  const std::string target = elsewhere.file("real.deu"), link = dir.file("link.deu");
  ASSERT_EQ(makeLangFile(target, 3, texts("old", 3)), VeskOk);
  ASSERT_EQ(::chmod(target.c_str(), 0604), 0);
  fs::create_symlink(target, link);
  ASSERT_EQ(rewrite(link, "new", 3), VeskOk);
  EXPECT_TRUE(fs::is_symlink(link));
  struct stat st;
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
  FileInfo* f = nullptr;
  ASSERT_EQ(VeskOpenFile(target.c_str(), VeskFileLanguage, 0, 1, &f), VeskOk);
  EXPECT_EQ(readString(f, 3), texts("new", 3)[2]);
  VeskCloseFile(f);
  EXPECT_EQ(fileNames(dir.path()), std::vector<std::string>({"link.deu"}));
  EXPECT_EQ(fileNames(elsewhere.path()), std::vector<std::string>({"real.deu"}));
}

}  // namespace
}  // namespace vesk::test
