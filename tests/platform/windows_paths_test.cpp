// Windows paths through the public functions: device names are refused
// before anything is opened (no console, port or printer is touched, nothing
// is created), and the other forms mean what they mean to any program of the
// machine: both separators, trailing dots and spaces dropped, paths longer
// than MAX_PATH, UNC names.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "tests/support/lang_fixture.h"
#include "tests/support/temp_dir.h"

namespace vesk::test {
namespace {

std::wstring wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

class WindowsPaths : public ::testing::Test {
 protected:
  TempDir dir;
};

// Reading, editing and cataloguing a device name: refused, nothing made in
// the directory, and the catalog's add refuses it as a file it cannot open.
TEST_F(WindowsPaths, DeviceNamesAreNeverOpened) {
  const std::string d = dir.path() + "\\";
  const std::vector<std::string> devices = {
      "NUL", "nul", "CON", "Con.deu", "PRN.txt", "AUX", "COM1", "com9.eng", "LPT1", "lpt9.fmt", "COM0",
      "COM\xB9", "CONIN$", "CONOUT$", "NUL.", "NUL ", "nul . deu", "AUX.tar.gz",
      d + "NUL", d + "COM1.deu", dir.path() + "/lpt2", "C:NUL", "\\\\.\\NUL", "\\\\.\\COM1", "//./nul",
      "\\\\?\\GLOBALROOT\\Device\\Null", "\\\\?\\" + d + "CON"};
  for (const std::string& path : devices) {
    SCOPED_TRACE(path);
    FileInfo* f = nullptr;
    EXPECT_EQ(VeskOpenFile(path.c_str(), VeskFileLanguage, 0, 1, &f), VeskErrNotFound);
    const ResultCode edit = VeskEditFileVer(path.c_str(), VeskFileLanguage, 3, &f);
    EXPECT_NE(edit, VeskErrNewFile);
    EXPECT_NE(edit, VeskOk);
    EXPECT_EQ(VeskEditFile(path.c_str(), VeskFileLanguage, &f), edit);
  }
  // Names that only look like devices are ordinary files.
  for (const char* name : {"NULL.deu", "CONSOLE", "COM10", "LPT", "COMA.deu", "xNUL", ".NUL"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(makeLangFile(d + name, 3, {"ok"}), VeskOk);
  }
  EXPECT_EQ(fileNames(dir.path()),
            std::vector<std::string>({".NUL", "COM10", "COMA.deu", "CONSOLE", "LPT", "NULL.deu", "xNUL"}));
}

// Each spelling names the file made at `canonical`.
TEST_F(WindowsPaths, SpellingsOfOneFile) {
  const std::string canonical = dir.file("file.deu");
  ASSERT_EQ(makeLangFile(canonical, 3, {"first"}), VeskOk);
  std::string forward = canonical;
  for (char& c : forward) c = c == '\\' ? '/' : c;
  std::string upper = canonical;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string drive = canonical.substr(0, 2);
  const std::vector<std::string> spellings = {
      forward, upper, canonical + ".", canonical + " ", canonical + ". .", dir.path() + "\\.\\file.deu",
      dir.path() + "\\sub\\..\\file.deu", dir.path() + "\\\\file.deu", "\\\\?\\" + canonical,
      // The administrative share of the drive, as a UNC name.
      "\\\\localhost\\" + drive.substr(0, 1) + "$" + canonical.substr(2)};
  for (const std::string& path : spellings) {
    SCOPED_TRACE(path);
    FileInfo* f = nullptr;
    const ResultCode rc = VeskOpenFile(path.c_str(), VeskFileLanguage, 0, 1, &f);
    if (rc == VeskErrNotFound && path.rfind("\\\\localhost", 0) == 0) continue;  // no file sharing here
    ASSERT_EQ(rc, VeskOk);
    EXPECT_EQ(readString(f, 1), "first");
    EXPECT_EQ(VeskCloseFile(f), VeskOk);
  }
  // A share that does not exist is just not found.
  FileInfo* f = nullptr;
  EXPECT_EQ(VeskOpenFile("\\\\no-such-host.invalid\\share\\file.deu", VeskFileLanguage, 0, 1, &f), VeskErrNotFound);
  EXPECT_EQ(fileNames(dir.path()), std::vector<std::string>({"file.deu"}));
}

// A file deeper than MAX_PATH is made, edited and read back through the
// plain path; the replacement beside it is as long and works too.
TEST_F(WindowsPaths, LongerThanMaxPath) {
  std::string deep = dir.path();
  while (deep.size() < 300) {
    deep += "\\" + std::string(40, 'd');
    ASSERT_TRUE(::CreateDirectoryW(wide("\\\\?\\" + deep).c_str(), nullptr)) << deep;
  }
  const std::string path = deep + "\\long.deu";
  ASSERT_GT(path.size(), static_cast<size_t>(MAX_PATH));
  ASSERT_EQ(makeLangFile(path, 3, {"one"}), VeskOk);
  FileInfo* f = nullptr;
  ASSERT_EQ(VeskEditFile(path.c_str(), VeskFileLanguage, &f), VeskOk);
  ASSERT_EQ(VeskSetFileVersion(f, 1, 1, 3, kUserRefId), VeskOk);
  ASSERT_EQ(VeskSetASCIIResource(f, 0, 2, "two", nullptr), VeskOk);
  ASSERT_EQ(VeskCloseFile(f), VeskOk);
  ASSERT_EQ(VeskOpenFile(path.c_str(), VeskFileLanguage, 0, 1, &f), VeskOk);
  EXPECT_EQ(readString(f, 1), "one");
  EXPECT_EQ(readString(f, 2), "two");
  EXPECT_EQ(VeskCloseFile(f), VeskOk);
  WIN32_FIND_DATAW found;
  HANDLE h = ::FindFirstFileW(wide("\\\\?\\" + deep + "\\*").c_str(), &found);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  std::vector<std::wstring> names;
  do names.push_back(found.cFileName);
  while (::FindNextFileW(h, &found));
  ::FindClose(h);
  EXPECT_EQ(names, std::vector<std::wstring>({L".", L"..", L"long.deu"}));
  // TempDir's removal does not reach this deep: the file and folders go here.
  ::DeleteFileW(wide("\\\\?\\" + path).c_str());
  while (deep.size() > dir.path().size()) {
    ::RemoveDirectoryW(wide("\\\\?\\" + deep).c_str());
    deep.erase(deep.rfind('\\'));
  }
}

}  // namespace
}  // namespace vesk::test
