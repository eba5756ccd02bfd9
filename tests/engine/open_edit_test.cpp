// Opening, creating, editing and closing; the standard-file permission;
// handle validation.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "api/veskap32.h"
#include "engine/file_info.h"
#include "tests/support/lang_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using vesk::test::makeLangFile;
using vesk::test::readFileBytes;
using vesk::test::TempDir;

TEST(OpenFile, ErrorsByKindAndVersion) {
  TempDir dir;
  const std::string path = dir.file("x.deu");
  // An address that no open hands out. The comparison after the failing calls can so tell an
  // output left alone from one that was set to null.
  FileInfo* info = reinterpret_cast<FileInfo*>(0x1);
  // The file is looked for before the type is judged: even 9, a number validateHandle does not
  // know as a kind, gives "not found" here.
  for (uint32_t type : {0u, 1u, 2u, 5u, 9u})
    EXPECT_EQ(VeskOpenFile(dir.file("missing").c_str(), type, 0, 1, &info), VeskErrNotFound) << type;
  ASSERT_EQ(makeLangFile(path, 3, {"a"}), VeskOk);  // data version 1.0
  EXPECT_EQ(VeskOpenFile(path.c_str(), VeskFileCatalog, 0, 1, &info), VeskErrFileType);
  EXPECT_EQ(VeskOpenFile(path.c_str(), VeskFileFormat, 0, 1, &info), VeskErrUnimplemented);
  // The third argument asks for a data version. The file holds 1.0, so 2 is refused, while 1 opens
  // it further down and 0 makes no demand.
  EXPECT_EQ(VeskOpenFile(path.c_str(), VeskFileLanguage, 2, 1, &info), VeskErrDataVersion);
  EXPECT_EQ(info, reinterpret_cast<FileInfo*>(0x1));  // failures leave the output alone
  EXPECT_EQ(VeskOpenFile(path.c_str(), VeskFileLanguage, 0, 1, nullptr), VeskErrParameter);
  ASSERT_EQ(VeskOpenFile(path.c_str(), VeskFileLanguage, 1, 1, &info), VeskOk);
  EXPECT_EQ(VeskSetFileHdrInfo(info, "x", nullptr, nullptr, nullptr, 0, 0, 0, 0), VeskErrNotModifiable);
  EXPECT_EQ(VeskCloseFile(info), VeskOk);
  // The close gets the pointer by value, so info still holds the old address. That stale address
  // must be answered with VeskErrHandle, just like null.
  EXPECT_EQ(VeskCloseFile(info), VeskErrHandle);
  EXPECT_EQ(VeskEnableEmptyEntries(info), VeskErrHandle);
  EXPECT_EQ(VeskCloseFile(nullptr), VeskErrHandle);
}

TEST(EditFile, CreateFormatsAndRefusals) {
  TempDir dir;
  FileInfo* info = nullptr;
  uint8_t major = 0;
  // VeskErrNewFile is the good outcome for a path that does not exist yet: info is then a live
  // handle that has to be closed like one from VeskOk.
  ASSERT_EQ(VeskEditFile(dir.file("one").c_str(), VeskFileLanguage, &info), VeskErrNewFile);
  VeskGetFileVersion(info, &major, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr, nullptr);
  EXPECT_EQ(major, 1);  // the lowest format
  VeskCloseFile(info);
  ASSERT_EQ(VeskEditFileVer(dir.file("three").c_str(), VeskFileLanguage, 0, &info), VeskErrNewFile);
  VeskGetFileVersion(info, &major, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr, nullptr);
  EXPECT_EQ(major, 3);  // 0 picks the highest
  VeskCloseFile(info);

  // The opposite rule to VeskOpenFile: a refused edit sets the output to null, so the marker
  // address must be gone afterwards.
  info = reinterpret_cast<FileInfo*>(0x1);
  EXPECT_EQ(VeskEditFileVer(dir.file("t").c_str(), VeskFileType, 1, &info), VeskErrParameter);
  EXPECT_EQ(info, nullptr);
  // 0x104 is 260, well above 3, the highest language format.
  EXPECT_EQ(VeskEditFileVer(dir.file("t").c_str(), VeskFileLanguage, 0x104, &info), VeskErrParameter);
  EXPECT_EQ(VeskEditFile(dir.file("f").c_str(), VeskFileFormat, &info), VeskErrParameter);
  EXPECT_EQ(VeskEditFile(dir.file("c").c_str(), VeskFileCatalog, &info), VeskErrFileType);
  EXPECT_EQ(VeskEditFile(nullptr, VeskFileLanguage, &info), VeskErrParameter);
  EXPECT_EQ(VeskEditFile(dir.file("n").c_str(), VeskFileLanguage, nullptr), VeskErrParameter);
  EXPECT_FALSE(vesk::test::readFileBytes(dir.file("c")).size());  // nothing was created
}

TEST(EditFile, NewFileNeedsHeaderVersionAndLocale) {
  TempDir dir;
  const std::string path = dir.file("n.deu");
  // Each row leaves out exactly one of the three calls, which shows that each is required by
  // itself and not just all of them together.
  struct Step {
    bool hdr, version, locale;
  } steps[] = {{false, true, true}, {true, false, true}, {true, true, false}};
  for (const Step& s : steps) {
    FileInfo* info = nullptr;
    ASSERT_EQ(VeskEditFileVer(path.c_str(), VeskFileLanguage, 3, &info), VeskErrNewFile);
    if (s.hdr) VeskSetFileHdrInfo(info, "c", nullptr, nullptr, nullptr, 0, 0, 0, 0);
    if (s.version) VeskSetFileVersion(info, 1, 0, 3, vesk::test::kUserRefId);
    if (s.locale) VeskSetLangFileInfo(info, vesk::test::kGerman);
    EXPECT_EQ(VeskCloseFile(info), VeskErrIncomplete);
    EXPECT_EQ(VeskCloseFile(info), VeskErrHandle);  // released all the same
    // The next round uses the same path and expects VeskErrNewFile again, so nothing may be left
    // there.
    std::remove(path.c_str());
  }
}

TEST(EditFile, ExistingFileNeedsNewVersionAndIsLocked) {
  TempDir dir;
  const std::string path = dir.file("e.deu");
  ASSERT_EQ(makeLangFile(path, 3, {"a", "b"}), VeskOk);
  const std::string before = readFileBytes(path);
  FileInfo* info = nullptr;
  ASSERT_EQ(VeskEditFile(path.c_str(), VeskFileLanguage, &info), VeskOk);
  // A second writer is refused while the first holds the file; readers are not.
  FileInfo* second = nullptr;
  EXPECT_EQ(VeskEditFile(path.c_str(), VeskFileLanguage, &second), VeskErrNotModifiable);
  ASSERT_EQ(VeskOpenFile(path.c_str(), VeskFileLanguage, 0, 1, &second), VeskOk);
  VeskCloseFile(second);
  // No version was stamped since the edit began, and that alone makes the close refuse.
  EXPECT_EQ(VeskCloseFile(info), VeskErrIncomplete);
  EXPECT_EQ(readFileBytes(path), before);  // a refused close changes nothing
  // The lock went with the handle.
  ASSERT_EQ(VeskEditFile(path.c_str(), VeskFileLanguage, &info), VeskOk);
  // The file already carries 1.0. Stamping the same version again is enough: the close asks for a
  // stamp made in this edit, not for a higher number.
  EXPECT_EQ(VeskSetFileVersion(info, 1, 0, 3, vesk::test::kUserRefId), VeskOk);
  EXPECT_EQ(VeskCloseFile(info), VeskOk);
}

// Runs each test with the super user permission under its control, switched off at the start. The
// scope is built on dir, so dir has to exist before it and outlive it; SetUp and TearDown keep
// that order.
class StandardFiles : public ::testing::Test {
 protected:
  void SetUp() override { scope = std::make_unique<vesk::test::SuperUserScope>(dir, false); }
  void TearDown() override { scope.reset(); }
  void superUser(bool on) { scope->set(on); }
  // Makes a standard (scope 0) file, which needs the permission to create.
  ResultCode makeStandard(const std::string& path) {
    FileInfo* info = nullptr;
    ResultCode rc = VeskEditFileVer(path.c_str(), VeskFileLanguage, 3, &info);
    // Every other code ends the helper, VeskOk for an existing file included, so callers pass a
    // path that is not there yet.
    if (rc != VeskErrNewFile) return rc;
    const uint8_t zero[8] = {};
    VeskSetFileHdrInfo(info, "std", nullptr, nullptr, nullptr, 0, 0, 0, 0);
    rc = VeskSetFileVersion(info, 1, 0, 0, zero);
    VeskSetLangFileInfo(info, vesk::test::kGerman);
    ResultCode closed = VeskCloseFile(info);
    // The handle is closed even when the stamp was refused, and the stamp's code wins over the
    // close's. A refused scope 0 so reaches the caller as VeskErrParameter, whatever the close
    // answered.
    return rc != VeskOk ? rc : closed;
  }
  TempDir dir;
  std::unique_ptr<vesk::test::SuperUserScope> scope;
};

TEST_F(StandardFiles, NeedSuperUserAndStandardName) {
  superUser(true);
  // Upper case on purpose: the check on the name ignores case.
  const std::string path = dir.file("STANDARD.deu");
  ASSERT_EQ(makeStandard(path), VeskOk);
  // The first byte tells the two sorts apart: 'S' here, 'U' in a user file, whose marker reads
  // "URES".
  EXPECT_EQ(readFileBytes(path)[0], 'S');
  FileInfo* info = nullptr;
  ASSERT_EQ(VeskEditFile(path.c_str(), VeskFileLanguage, &info), VeskOk);
  VeskCloseFile(info);

  superUser(false);  // the registry is read at every call
  EXPECT_EQ(VeskEditFile(path.c_str(), VeskFileLanguage, &info), VeskErrParameter);
  // Without the permission a new file is a user file and takes no scope 0.
  EXPECT_EQ(makeStandard(dir.file("standard.eng")), VeskErrParameter);

  superUser(true);
  EXPECT_EQ(makeStandard(dir.file("standar.deu")), VeskErrParameter);  // the name must begin "standard."
  // A user file can be edited whatever the registry says.
  ASSERT_EQ(makeLangFile(dir.file("user.deu"), 3, {"u"}), VeskOk);
  superUser(false);
  ASSERT_EQ(VeskEditFile(dir.file("user.deu").c_str(), VeskFileLanguage, &info), VeskOk);
  VeskCloseFile(info);
}

TEST(Handles, KindMismatchCodes) {
  TempDir dir;
  ASSERT_EQ(makeLangFile(dir.file("h"), 3, {}), VeskOk);
  FileInfo* info = nullptr;
  ASSERT_EQ(VeskOpenFile(dir.file("h").c_str(), VeskFileLanguage, 0, 1, &info), VeskOk);
  EXPECT_EQ(vesk::validateHandle(info, VeskFileLanguage), VeskOk);
  // The code names the kind that was asked for, not the kind the handle has. A number that is no
  // kind at all is an internal error instead.
  EXPECT_EQ(vesk::validateHandle(info, VeskFileCatalog), VeskErrNotCatalog);
  EXPECT_EQ(vesk::validateHandle(info, VeskFileType), VeskErrNotTypeFile);
  EXPECT_EQ(vesk::validateHandle(info, VeskFileFpt), VeskErrNotFptFile);
  EXPECT_EQ(vesk::validateHandle(info, VeskFileFormat), VeskErrNotFormatFile);
  EXPECT_EQ(vesk::validateHandle(info, 9), VeskErrInternal);
  VeskCloseFile(info);
  EXPECT_EQ(vesk::validateHandle(info, 0), VeskErrHandle);
}

TEST(SupportedFormats, Table) {
  const struct {
    uint32_t type;
    uint8_t low, high;
    ResultCode rc;
  } rows[] = {{1, 1, 2, VeskOk}, {2, 1, 3, VeskOk}, {3, 2, 5, VeskOk}, {4, 1, 4, VeskOk},
              {0, 0, 0, VeskErrParameter}, {5, 0, 0, VeskErrParameter}};
  for (const auto& r : rows) {
    // 99 occurs in no row, so a call that leaves an output unwritten is noticed. The refused types
    // 0 and 5 must set both to 0.
    uint8_t low = 99, high = 99;
    EXPECT_EQ(VeskSupportedFormats(r.type, &low, &high), r.rc);
    EXPECT_EQ(low, r.low);
    EXPECT_EQ(high, r.high);
  }
  EXPECT_EQ(VeskSupportedFormats(2, nullptr, nullptr), VeskOk);
}

}  // namespace
