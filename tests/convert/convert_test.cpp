// Conversion and purge: the cases each kind's copier must get right, the
// header carried over, standard files, and how the output replaces what was
// at its path.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/fault_env.h"
#include "tests/convert/sources.h"

namespace vesk::test {
namespace {

namespace fs = std::filesystem;

class Convert : public ::testing::Test {
 protected:
  void SetUp() override {
    env.setNow({2031, 7, 8, 9, 10, 11});
    previous = platform::setEnvForTesting(&env);
  }
  void TearDown() override { platform::setEnvForTesting(previous); }
  void superUser(bool on = true) { superUserKey.set(on); }
  std::string stringAt(const std::string& path, uint32_t index, bool emptiesEnabled, ResultCode* rc) {
    FileInfo* f = nullptr;
    EXPECT_EQ(VeskOpenFile(path.c_str(), VeskFileLanguage, 0, 1, &f), VeskOk);
    if (emptiesEnabled) VeskEnableEmptyEntries(f);
    const std::string s = readString(f, index, rc);
    VeskCloseFile(f);
    return s;
  }

  platform::FaultEnv env;
  platform::Env* previous = nullptr;
  TempDir dir, keys, registryDir;
  SuperUserScope superUserKey{registryDir, false};
  std::string in = dir.file("in.deu"), out = dir.file("out.deu");
};

// An empty entry and a removed string, converted and purged into each
// language format: format 3 keeps the entry empty, 1 and 2 write the
// placeholder text with the entry's number.
TEST_F(Convert, LanguageEmptyEntriesAndRemovedStrings) {
  std::vector<std::string> texts = {"a", "b", "c", "d", "e", "f", "has~mark"};
  ASSERT_EQ(makeLangFile(in, 3, texts), VeskOk);
  FileInfo* f = nullptr;
  ASSERT_EQ(VeskEditFile(in.c_str(), VeskFileLanguage, &f), VeskOk);
  ASSERT_EQ(VeskSetFileVersion(f, 1, 0, 3, kUserRefId), VeskOk);
  ASSERT_EQ(VeskDeleteResourceString(f, 5), VeskOk);
  ASSERT_EQ(VeskCloseFile(f), VeskOk);
  struct Case {
    bool purge;
    uint32_t format;
    uint32_t entry;
    ResultCode rc;
    const char* text;
  } cases[] = {
      {false, 2, 5, VeskOk, "empty5~"},        {false, 3, 5, VeskErrEmptyRecord, ""},
      {false, 1, 7, VeskOk, "has~mark"},       {true, 3, 7, VeskErrEmptyRecord, ""},
      {true, 1, 7, VeskOk, "empty7~"},         {true, 1, 6, VeskOk, "f"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.purge) + " " + std::to_string(c.format) + " " + std::to_string(c.entry));
    std::string from = in;
    if (c.purge) {
      ASSERT_EQ(VeskConvertFile(in.c_str(), dir.file("mid").c_str(), c.format, 1), VeskOk);
      from = dir.file("mid");
      ASSERT_EQ(VeskPurgeFile(from.c_str(), out.c_str(), 0), VeskOk);
    } else {
      ASSERT_EQ(VeskConvertFile(in.c_str(), out.c_str(), c.format, 1), VeskOk);
    }
    EXPECT_EQ(formatOf(out, VeskFileLanguage), c.format);
    ResultCode rc = VeskOk;
    EXPECT_EQ(stringAt(out, c.entry, true, &rc), c.text);
    EXPECT_EQ(rc, c.rc);
  }
}

// Placeholder profiles still holding the reserved key get keys counting
// down from it, in profile order.
TEST_F(Convert, PlaceholderProfilesGetNewKeys) {
  FileInfo* f = nullptr;
  ASSERT_EQ(VeskEditFileVer(in.c_str(), VeskFileFpt, 4, &f), VeskErrNewFile);
  ASSERT_EQ(prepareNewFptFile(f), VeskOk);
  ASSERT_EQ(setProfile(f, 1, 10, "real"), VeskOk);
  ASSERT_EQ(setProfile(f, 2, 11, "gone"), VeskOk);
  ASSERT_EQ(setProfile(f, 3, 12, "gone too"), VeskOk);
  ASSERT_EQ(VeskDeleteFPT(f, 2), VeskOk);
  ASSERT_EQ(VeskDeleteFPT(f, 3), VeskOk);
  ASSERT_EQ(VeskCloseFile(f), VeskOk);
  ASSERT_EQ(VeskConvertFile(in.c_str(), out.c_str(), 1, 1), VeskOk);
  ASSERT_EQ(VeskOpenFile(out.c_str(), VeskFileFpt, 0, 1, &f), VeskOk);
  const uint16_t expected[] = {10, 65535, 65534};
  for (uint16_t p = 1; p <= 3; ++p) {
    uint16_t key = 0;
    EXPECT_EQ(VeskGetFPT(f, p, &key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr),
              VeskOk);
    EXPECT_EQ(key, expected[p - 1]);
  }
  EXPECT_EQ(profileName(f, 3), "UFPTempty3~");
  VeskCloseFile(f);
}

// Formats 1 and 2 number members by slot: members numbered 7 and 9 become 1
// and 2, and the CP member that applied to 9 applies to 2.
TEST_F(Convert, MemberNumbersBecomeSlotsBelowFormat3) {
  ASSERT_EQ(makeSource(in, VeskFileFpt), VeskOk);
  ASSERT_EQ(VeskConvertFile(in.c_str(), out.c_str(), 2, 1), VeskOk);
  FileInfo* f = nullptr;
  ASSERT_EQ(VeskOpenFile(out.c_str(), VeskFileFpt, 0, 1, &f), VeskOk);
  uint16_t number = 0, appliesTo = 0;
  EXPECT_EQ(VeskGetFPTNVIndex(f, 1, 2, &number), VeskOk);
  EXPECT_EQ(number, 2);
  EXPECT_EQ(VeskGetFPTCP(f, 1, 1, &appliesTo, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            VeskOk);
  EXPECT_EQ(appliesTo, 2);
  EXPECT_EQ(VeskGetFPTCP(f, 1, 2, &appliesTo, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            VeskOk);
  EXPECT_EQ(appliesTo, 0x8001);  // names no member: kept
  VeskCloseFile(f);
}

// The header: creator, URL, resource references, data version and identity
// carry over; the time stamp is the conversion's and the minor format 0.
TEST_F(Convert, HeaderCarriesOverWithANewTimeStamp) {
  ASSERT_EQ(makeSource(in, VeskFileType), VeskOk);
  env.setNow({2032, 1, 2, 3, 4, 5});
  ASSERT_EQ(VeskConvertFile(in.c_str(), out.c_str(), 3, 1), VeskOk);
  EXPECT_EQ(dumpFile(out, VeskFileType, 1).front(), dumpFile(in, VeskFileType, 1).front());
  FileInfo* f = nullptr;
  ASSERT_EQ(VeskOpenFile(out.c_str(), VeskFileType, 0, 1, &f), VeskOk);
  uint8_t major = 0, minor = 9, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  uint16_t year = 0;
  EXPECT_EQ(VeskGetFileVersion(f, &major, &minor, nullptr, nullptr, &year, &month, &day, &hour, &minute, &second,
                               nullptr, nullptr),
            VeskOk);
  EXPECT_EQ(std::vector<int>({major, minor, year, month, day, hour, minute, second}),
            std::vector<int>({3, 0, 2032, 1, 2, 3, 4, 5}));
  VeskCloseFile(f);
}

TEST_F(Convert, RefusedInputsChangeNothing) {
  ASSERT_EQ(makeLangFile(in, 3, {"x"}), VeskOk);
  writeFileBytes(out, "old output");
  const std::string catDir = dir.file("cat");
  fs::create_directory(catDir);
  CatalogInfo* cat = nullptr;
  ASSERT_EQ(VeskOpenCatalog(catDir.c_str(), 0, &cat), VeskOk);
  ASSERT_EQ(VeskCloseCatalog(cat), VeskOk);
  writeFileBytes(dir.file("short"), "URE");
  std::string damaged = readFileBytes(in);
  damaged[damaged.size() - 2] ^= 1;
  writeFileBytes(dir.file("damaged"), damaged);
  const auto before = fileNames(dir.path());
  struct Case {
    std::string path;
    uint32_t version;
    ResultCode rc;
  } cases[] = {
      {in, 9, VeskErrParameter},  {catDir + "/VESK.CAT", 0, VeskErrFileType},
      {dir.file("short"), 0, VeskErrFileType}, {dir.file("missing"), 0, VeskErrNotFound},
      {dir.file("damaged"), 0, VeskErrCrc},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VeskConvertFile(c.path.c_str(), out.c_str(), c.version, 1), c.rc) << c.path;
    if (c.version == 0) {
      EXPECT_EQ(VeskPurgeFile(c.path.c_str(), out.c_str(), 1), c.rc) << c.path;
    }
  }
  // Purge checks the CRCs whatever it is told.
  EXPECT_EQ(VeskPurgeFile(dir.file("damaged").c_str(), out.c_str(), 0), VeskErrCrc);
  EXPECT_EQ(VeskConvertFile(nullptr, out.c_str(), 0, 1), VeskErrParameter);
  EXPECT_EQ(VeskPurgeFile(in.c_str(), nullptr, 1), VeskErrParameter);
  EXPECT_EQ(readFileBytes(out), "old output");
  EXPECT_EQ(fileNames(dir.path()), before);
}

// The input's data CRC is checked from what the copy reads, and what it
// did not read is read at the end: a flipped bit anywhere in the block is
// refused as at the open, also when the output cannot even be made. In the
// small file string 1 was moved behind the others (the copy jumps, its old
// record is read by no one); the large one ends in the records of deleted
// strings, far behind anything the copy reads.
TEST_F(Convert, DamageAnywhereInTheBlockIsABadCrc) {
  const std::string small = dir.file("small.deu"), large = dir.file("large.deu");
  ASSERT_EQ(makeLangFile(small, 3, {"one", "two", "three", "four"}), VeskOk);
  FileInfo* f = nullptr;
  // The slots reserved first, so that the records lie in index order.
  ASSERT_EQ(VeskEditFileVer(large.c_str(), VeskFileLanguage, 3, &f), VeskErrNewFile);
  ASSERT_EQ(prepareNewLangFile(f), VeskOk);
  for (uint32_t i = 1; i <= 6000; ++i) ASSERT_EQ(VeskDeleteResourceString(f, i), VeskOk);
  for (uint32_t i = 1; i <= 6000; ++i) {
    const std::string text = "string number " + std::to_string(i) + std::string(40, 'x');
    ASSERT_EQ(VeskSetASCIIResource(f, 0, i, text.c_str(), nullptr), VeskOk);
  }
  ASSERT_EQ(VeskCloseFile(f), VeskOk);
  ASSERT_EQ(VeskEditFile(small.c_str(), VeskFileLanguage, &f), VeskOk);
  ASSERT_EQ(VeskSetFileVersion(f, 1, 1, 3, kUserRefId), VeskOk);
  ASSERT_EQ(VeskSetASCIIResource(f, 0, 1, "a longer first string", nullptr), VeskOk);
  ASSERT_EQ(VeskCloseFile(f), VeskOk);
  ASSERT_EQ(VeskEditFile(large.c_str(), VeskFileLanguage, &f), VeskOk);
  ASSERT_EQ(VeskSetFileVersion(f, 1, 1, 3, kUserRefId), VeskOk);
  for (uint32_t i = 1001; i <= 6000; ++i) ASSERT_EQ(VeskDeleteResourceString(f, i), VeskOk);
  ASSERT_EQ(VeskCloseFile(f), VeskOk);

  const std::string damaged = dir.file("damaged.deu"), nowhere = dir.file("missing/out.deu");
  writeFileBytes(out, "old output");
  for (const std::string& path : {small, large}) {
    const std::string bytes = readFileBytes(path);
    ASSERT_GT(bytes.size(), 802u);
    const auto u32At = [&](size_t at) {
      uint32_t v = 0;
      for (size_t k = 0; k < 4; ++k) v = (v << 8) | static_cast<uint8_t>(bytes[at + k]);
      return v;
    };
    const uint32_t dataOffset = u32At(794), dataEnd = dataOffset + u32At(798);
    ASSERT_LT(dataEnd, bytes.size());
    // Every byte of the small block; the ends and the middle of the large one.
    std::vector<uint32_t> places;
    for (uint32_t at = dataOffset; at < dataEnd; at += path == small ? 1 : (dataEnd - dataOffset) / 5) places.push_back(at);
    places.push_back(dataEnd - 1);
    for (uint32_t at : places) {
      std::string copy = bytes;
      copy[at] ^= 0x10;
      writeFileBytes(damaged, copy);
      EXPECT_EQ(VeskConvertFile(damaged.c_str(), out.c_str(), 2, 1), VeskErrCrc) << path << " " << at;
      EXPECT_EQ(VeskPurgeFile(damaged.c_str(), out.c_str(), 1), VeskErrCrc) << path << " " << at;
      EXPECT_EQ(VeskConvertFile(damaged.c_str(), nowhere.c_str(), 2, 1), VeskErrCrc) << path << " " << at;
    }
  }
  EXPECT_EQ(readFileBytes(out), "old output");
  EXPECT_EQ(VeskPurgeFile(large.c_str(), out.c_str(), 1), VeskOk);
  EXPECT_EQ(VeskConvertFile(small.c_str(), out.c_str(), 2, 1), VeskOk);
  EXPECT_EQ(stringAt(out, 1, false, nullptr), "a longer first string");
}

// A standard file stays one only for a super user converting a file named
// "standard.*"; otherwise the conversion is refused and creates nothing. An
// FPT file with an empty slot converts to format 3 although standard files
// refuse the inherit flag its placeholder answers.
TEST_F(Convert, StandardFilesNeedTheSuperUser) {
  superUser();
  const std::string standard = dir.file("standard.fpt");
  ASSERT_EQ(makeSource(standard, VeskFileFpt, true), VeskOk);
  superUser(false);
  const auto before = fileNames(dir.path());
  EXPECT_EQ(VeskConvertFile(standard.c_str(), out.c_str(), 3, 1), VeskErrParameter);
  EXPECT_EQ(VeskPurgeFile(standard.c_str(), standard.c_str(), 1), VeskErrParameter);
  EXPECT_EQ(fileNames(dir.path()), before);
  superUser();
  for (uint32_t format : {3u, 1u, 4u}) {
    ASSERT_EQ(VeskConvertFile(standard.c_str(), out.c_str(), format, 1), VeskOk) << format;
    EXPECT_EQ(dumpFile(out, VeskFileFpt, format), dumpFile(standard, VeskFileFpt, format));
    EXPECT_EQ(readFileBytes(out)[0], 'S');
  }
  FileInfo* f = nullptr;
  ASSERT_EQ(VeskConvertFile(standard.c_str(), out.c_str(), 3, 1), VeskOk);
  ASSERT_EQ(VeskOpenFile(out.c_str(), VeskFileFpt, 0, 1, &f), VeskOk);
  EXPECT_EQ(profileName(f, 2), "SFPTempty2~");
  VeskCloseFile(f);
}

// The output replaces what its path names in one step: an existing file
// (keeping its permissions), the input itself, or the file behind a link;
// nothing else is left in the directory.
TEST_F(Convert, OutputReplacesItsPath) {
#if defined(_WIN32)
  GTEST_SKIP() << "permission bits and symbolic links are POSIX's";
#endif
  ASSERT_EQ(makeSource(in, VeskFileLanguage), VeskOk);
  const Dump expected = dumpFile(in, VeskFileLanguage, 1);
  writeFileBytes(out, "old output");
  ASSERT_EQ(::chmod(out.c_str(), 0640), 0);
  ASSERT_EQ(VeskConvertFile(in.c_str(), out.c_str(), 1, 1), VeskOk);
  EXPECT_EQ(dumpFile(out, VeskFileLanguage, 1), expected);
  struct stat st;
  ASSERT_EQ(::stat(out.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  ASSERT_EQ(VeskConvertFile(in.c_str(), in.c_str(), 2, 1), VeskOk);
  EXPECT_EQ(formatOf(in, VeskFileLanguage), 2);
  EXPECT_EQ(dumpFile(in, VeskFileLanguage, 1), expected);

  const std::string other = keys.file("target.deu"), link = dir.file("link.deu");
  writeFileBytes(other, "old target");
  fs::create_symlink(other, link);
  ASSERT_EQ(VeskConvertFile(in.c_str(), link.c_str(), 3, 1), VeskOk);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(dumpFile(other, VeskFileLanguage, 1), expected);
  EXPECT_EQ(fileNames(dir.path()), std::vector<std::string>({"in.deu", "link.deu", "out.deu"}));
  EXPECT_EQ(fileNames(keys.path()), std::vector<std::string>({"target.deu"}));
}

}  // namespace
}  // namespace vesk::test
