#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>

#include "api/veskap32.h"
#include "tests/support/lang_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using vesk::test::makeLangFile;
using vesk::test::prepareNewLangFile;
using vesk::test::readString;
using vesk::test::TempDir;

class LangStrings : public ::testing::Test {
 protected:
  // Opens a new format-3 file for editing.
  FileInfo* createFile(uint32_t format = 3) {
    FileInfo* info = nullptr;
    EXPECT_EQ(VeskEditFileVer(path.c_str(), VeskFileLanguage, format, &info), VeskErrNewFile);
    EXPECT_EQ(prepareNewLangFile(info), VeskOk);
    return info;
  }
  FileInfo* reopen() {
    FileInfo* info = nullptr;
    EXPECT_EQ(VeskOpenFile(path.c_str(), VeskFileLanguage, 0, 1, &info), VeskOk);
    return info;
  }
  FileInfo* edit() {
    FileInfo* info = nullptr;
    EXPECT_EQ(VeskEditFile(path.c_str(), VeskFileLanguage, &info), VeskOk);
    EXPECT_EQ(VeskSetFileVersion(info, 1, 0, 3, vesk::test::kUserRefId), VeskOk);
    return info;
  }
  uint32_t dataLength() {
    FileInfo* info = reopen();
    // The data length field of the new layout sits at offset 798.
    std::string bytes = vesk::test::readFileBytes(path);
    VeskCloseFile(info);
    return (uint8_t(bytes[798]) << 24) | (uint8_t(bytes[799]) << 16) | (uint8_t(bytes[800]) << 8) |
           uint8_t(bytes[801]);
  }

  TempDir dir;
  std::string path = dir.file("strings.deu");
};

TEST_F(LangStrings, StoreReadAndReopen) {
  FileInfo* info = createFile();
  uint32_t dup = 0;
  EXPECT_EQ(VeskSetASCIIResource(info, 0, 1, "Temperature", &dup), VeskOk);
  EXPECT_EQ(dup, 1u);
  EXPECT_EQ(VeskSetASCIIResource(info, 0, 2, "", nullptr), VeskOk);
  EXPECT_EQ(readString(info, 1), "Temperature");  // readable while editing
  EXPECT_EQ(VeskCloseFile(info), VeskOk);

  info = reopen();
  uint32_t locale = 0, count = 0;
  EXPECT_EQ(VeskGetLangFileInfo(info, &locale, &count), VeskOk);
  EXPECT_EQ(locale, vesk::test::kGerman);
  EXPECT_EQ(count, 2u);
  ResultCode rc;
  EXPECT_EQ(readString(info, 1, &rc), "Temperature");
  EXPECT_EQ(readString(info, 2, &rc), "");
  EXPECT_EQ(rc, VeskOk);
  EXPECT_EQ(VeskCheckHeaderCRC(info), VeskOk);
  EXPECT_EQ(VeskCheckDataCRC(info), VeskOk);
  // A read-only handle refuses every change.
  EXPECT_EQ(VeskSetASCIIResource(info, 0, 3, "x", nullptr), VeskErrNotModifiable);
  EXPECT_EQ(VeskSetLangFileInfo(info, 1), VeskErrNotModifiable);
  EXPECT_EQ(VeskCloseFile(info), VeskOk);
}

TEST_F(LangStrings, RecordBytesOnDisk) {
  ASSERT_EQ(makeLangFile(path, 3, {"Hi"}), VeskOk);
  const std::string b = vesk::test::readFileBytes(path);
  // Header region: 802 common + 9 identity + 10 kind header + 4 index = 825.
  auto u32 = [&](size_t at) {
    return (uint32_t(uint8_t(b[at])) << 24) | (uint8_t(b[at + 1]) << 16) | (uint8_t(b[at + 2]) << 8) |
           uint8_t(b[at + 3]);
  };
  EXPECT_EQ(u32(788), 825u);
  const uint32_t dataOffset = u32(794);
  EXPECT_EQ(dataOffset, 865u);  // 821 + 44 reserved for the first ten entries
  EXPECT_EQ(u32(821), dataOffset + 2);  // index entry 1, big-endian
  const std::string record = b.substr(dataOffset + 2, 11);
  const uint8_t expected[] = {0, 0, 1, 0, 6, 0 /*hash*/, 0 /*hash*/, 0, 'H', 'i', 0};
  const uint8_t text[] = {'H', 'i', 0};
  uint16_t crc = 0;
  for (uint8_t c : text) {  // CRC-16/ARC of the text with its terminator
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
  }
  for (size_t i = 0; i < sizeof expected; ++i) {
    uint8_t want = expected[i];
    if (i == 5) want = uint8_t(crc >> 8);
    if (i == 6) want = uint8_t(crc);
    EXPECT_EQ(uint8_t(record[i]), want) << i;
  }
  EXPECT_EQ(u32(798), 13u);  // data CRC + one 11-byte record
  EXPECT_EQ(b.size(), size_t(dataOffset) + 13 + 1);  // and the zero byte of the close
}

TEST_F(LangStrings, ShareDuplicates) {
  FileInfo* info = createFile();
  uint32_t dup = 0;
  EXPECT_EQ(VeskSetASCIIResource(info, 1, 1, "On", &dup), VeskOk);
  EXPECT_EQ(VeskSetASCIIResource(info, 1, 2, "Off", &dup), VeskOk);
  // Sharing finds the text anywhere, the same index included; nothing is stored.
  EXPECT_EQ(VeskSetASCIIResource(info, 1, 3, "On", &dup), VeskErrDuplicate);
  EXPECT_EQ(dup, 1u);
  EXPECT_EQ(VeskSetASCIIResource(info, 1, 1, "On", &dup), VeskErrDuplicate);
  uint32_t count = 0;
  VeskGetLangFileInfo(info, nullptr, &count);
  EXPECT_EQ(count, 2u);
  // Without sharing, equal texts live at several indexes; the newest is found first.
  EXPECT_EQ(VeskSetASCIIResource(info, 0, 3, "On", &dup), VeskOk);
  EXPECT_EQ(VeskSetASCIIResource(info, 1, 4, "On", &dup), VeskErrDuplicate);
  EXPECT_EQ(dup, 3u);
  // A deleted string is never offered; neither is a replaced one.
  EXPECT_EQ(VeskDeleteResourceString(info, 3), VeskOk);
  EXPECT_EQ(VeskSetASCIIResource(info, 0, 1, "Auto", nullptr), VeskOk);
  EXPECT_EQ(VeskSetASCIIResource(info, 1, 4, "On", &dup), VeskOk);
  EXPECT_EQ(dup, 4u);
  EXPECT_EQ(VeskCloseFile(info), VeskOk);

  // The table is rebuilt when the file is edited again.
  info = edit();
  EXPECT_EQ(VeskSetASCIIResource(info, 1, 5, "Off", &dup), VeskErrDuplicate);
  EXPECT_EQ(dup, 2u);
  EXPECT_EQ(VeskCloseFile(info), VeskOk);
}

TEST_F(LangStrings, SharingStillFindsRecordsMovedByIndexGrowth) {
  // Each growth of the index moves the records at the front of the data
  // block to its end; sharing, replacing and deleting must follow them.
  FileInfo* info = createFile();
  for (uint32_t i = 1; i <= 60; ++i)
    ASSERT_EQ(VeskSetASCIIResource(info, 1, i, ("text " + std::to_string(i)).c_str(), nullptr), VeskOk) << i;
  uint32_t dup = 0;
  for (uint32_t i = 1; i <= 60; ++i) {
    ASSERT_EQ(VeskSetASCIIResource(info, 1, 61, ("text " + std::to_string(i)).c_str(), &dup), VeskErrDuplicate);
    EXPECT_EQ(dup, i);
  }
  EXPECT_EQ(VeskSetASCIIResource(info, 0, 1, "replaced", nullptr), VeskOk);
  EXPECT_EQ(VeskDeleteResourceString(info, 2), VeskOk);
  EXPECT_EQ(VeskSetASCIIResource(info, 1, 61, "text 1", &dup), VeskOk);
  EXPECT_EQ(dup, 61u);
  EXPECT_EQ(VeskSetASCIIResource(info, 1, 62, "text 2", &dup), VeskOk);
  EXPECT_EQ(VeskCloseFile(info), VeskOk);
  info = reopen();
  EXPECT_EQ(readString(info, 1), "replaced");
  EXPECT_EQ(readString(info, 60), "text 60");
  EXPECT_EQ(readString(info, 62), "text 2");
  EXPECT_EQ(VeskCloseFile(info), VeskOk);
}

TEST_F(LangStrings, ReplaceReusesPlaceOrMoves) {
  ASSERT_EQ(makeLangFile(path, 3, {"abcdef", "z"}), VeskOk);
  const uint32_t before = dataLength();
  FileInfo* info = edit();
  EXPECT_EQ(VeskSetASCIIResource(info, 0, 1, "abc", nullptr), VeskOk);     // shorter: in place
  EXPECT_EQ(VeskSetASCIIResource(info, 0, 2, "z", nullptr), VeskOk);       // as long: in place
  EXPECT_EQ(VeskCloseFile(info), VeskOk);
  EXPECT_EQ(dataLength(), before);
  info = edit();
  EXPECT_EQ(VeskSetASCIIResource(info, 0, 2, "longer", nullptr), VeskOk);  // longer: moved to the end
  EXPECT_EQ(VeskCloseFile(info), VeskOk);
  EXPECT_EQ(dataLength(), before + 8 + 7);
  info = reopen();
  EXPECT_EQ(readString(info, 1), "abc");
  EXPECT_EQ(readString(info, 2), "longer");
  EXPECT_EQ(VeskCloseFile(info), VeskOk);
}

TEST_F(LangStrings, EmptyEntriesDeleteAndFindEmpty) {
  FileInfo* info = createFile();
  uint32_t idx = 99;
  EXPECT_EQ(VeskFindEmptyResourceString(info, &idx), VeskOk);
  EXPECT_EQ(idx, 1u);
  ASSERT_EQ(VeskSetASCIIResource(info, 0, 1, "one", nullptr), VeskOk);
  ASSERT_EQ(VeskSetASCIIResource(info, 0, 2, "two", nullptr), VeskOk);
  EXPECT_EQ(VeskDeleteResourceString(info, 2), VeskOk);
  EXPECT_EQ(VeskDeleteResourceString(info, 2), VeskErrEmptyRecord);
  EXPECT_EQ(VeskDeleteResourceString(info, 3), VeskOk);  // reserves index 3 without a string
  EXPECT_EQ(VeskDeleteResourceString(info, 5), VeskErrParameter);
  EXPECT_EQ(VeskDeleteResourceString(info, 0), VeskErrParameter);
  EXPECT_EQ(VeskFindEmptyResourceString(info, &idx), VeskOk);
  EXPECT_EQ(idx, 2u);
  EXPECT_EQ(VeskCloseFile(info), VeskOk);

  info = reopen();
  uint32_t count = 0;
  VeskGetLangFileInfo(info, nullptr, &count);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(VeskValidateResourceString(info, 1), VeskOk);
  EXPECT_EQ(VeskValidateResourceString(info, 2), VeskErrEmptyRecord);
  EXPECT_EQ(VeskValidateResourceString(info, 4), VeskErrNotFound);
  EXPECT_EQ(VeskValidateResourceString(info, 0), VeskErrParameter);
  ResultCode rc;
  EXPECT_EQ(readString(info, 3, &rc), "empty3~");
  EXPECT_EQ(rc, VeskOk);
  EXPECT_EQ(VeskEnableEmptyEntries(info), VeskOk);
  char buf[16] = "keep";
  uint16_t len = sizeof buf;
  EXPECT_EQ(VeskGetResourceString(info, 3, buf, &len), VeskErrEmptyRecord);
  EXPECT_STREQ(buf, "keep");
  EXPECT_EQ(VeskCloseFile(info), VeskOk);

  // An emptied entry can be filled again; the empty count follows.
  info = edit();
  EXPECT_EQ(VeskSetASCIIResource(info, 0, 2, "again", nullptr), VeskOk);
  EXPECT_EQ(VeskCloseFile(info), VeskOk);
  info = reopen();
  EXPECT_EQ(readString(info, 2), "again");
  EXPECT_EQ(VeskCloseFile(info), VeskOk);
}

TEST_F(LangStrings, OldFormatsCannotDelete) {
  for (uint32_t format : {1u, 2u}) {
    TempDir d;
    const std::string p = d.file("old.deu");
    ASSERT_EQ(makeLangFile(p, format, {"a"}), VeskOk);
    FileInfo* info = nullptr;
    ASSERT_EQ(VeskEditFile(p.c_str(), VeskFileLanguage, &info), VeskOk);
    EXPECT_EQ(VeskDeleteResourceString(info, 1), VeskErrFormatVersion);
    VeskCloseFile(info);
  }
}

TEST_F(LangStrings, ArgumentErrorsAndLimits) {
  FileInfo* info = createFile();
  EXPECT_EQ(VeskSetASCIIResource(info, 0, 0, "x", nullptr), VeskErrParameter);
  EXPECT_EQ(VeskSetASCIIResource(info, 0, 2, "x", nullptr), VeskErrParameter);  // slot count + 2
  EXPECT_EQ(VeskSetASCIIResource(info, 0, 1, nullptr, nullptr), VeskErrParameter);
  std::string big(65530, 'x');  // 65531 with the terminator: the largest text
  EXPECT_EQ(VeskSetASCIIResource(info, 0, 1, big.c_str(), nullptr), VeskOk);
  big += 'y';
  EXPECT_EQ(VeskSetASCIIResource(info, 0, 2, big.c_str(), nullptr), VeskErrParameter);
  ASSERT_EQ(VeskSetASCIIResource(info, 0, 2, "hello", nullptr), VeskOk);

  char buf[8];
  uint16_t len = 5;  // one byte short
  EXPECT_EQ(VeskGetResourceString(info, 2, buf, &len), VeskErrTruncated);
  EXPECT_STREQ(buf, "hell");
  EXPECT_EQ(len, 5);
  len = 0;
  EXPECT_EQ(VeskGetResourceString(info, 2, buf, &len), VeskErrTruncated);
  EXPECT_EQ(VeskGetResourceString(info, 2, nullptr, &len), VeskErrParameter);
  EXPECT_EQ(VeskGetResourceString(info, 2, buf, nullptr), VeskErrParameter);
  EXPECT_EQ(VeskGetResourceString(info, 3, buf, &len), VeskErrNotFound);
  EXPECT_EQ(VeskCloseFile(info), VeskOk);

  // Stale and foreign handles.
  EXPECT_EQ(VeskGetResourceString(info, 1, buf, &len), VeskErrHandle);
  EXPECT_EQ(VeskGetLangFileInfo(nullptr, nullptr, nullptr), VeskErrHandle);
  uint32_t idx = 7;
  EXPECT_EQ(VeskFindEmptyResourceString(info, &idx), VeskErrHandle);
  EXPECT_EQ(idx, 0u);
}

TEST_F(LangStrings, IndexGrowthAcrossManyStrings) {
  // 250 strings grow the index 25 times; every growth after the first
  // moves the data block behind the header region.
  FileInfo* info = createFile();
  for (uint32_t i = 1; i <= 250; ++i)
    ASSERT_EQ(VeskSetASCIIResource(info, 0, i, ("s" + std::to_string(i)).c_str(), nullptr), VeskOk) << i;
  for (uint32_t i = 1; i <= 250; ++i) ASSERT_EQ(readString(info, i), "s" + std::to_string(i));
  EXPECT_EQ(VeskCloseFile(info), VeskOk);
  info = reopen();
  for (uint32_t i = 1; i <= 250; ++i) ASSERT_EQ(readString(info, i), "s" + std::to_string(i));
  EXPECT_EQ(VeskCloseFile(info), VeskOk);
}

TEST_F(LangStrings, LargeIndexReadsBackInBothByteOrders) {
  // An open reads its index a piece of 16,384 entries at a time and puts
  // each piece in host order: in the big-endian index, more than two pieces
  // and a few entries over; in the old layout's little-endian one, as many as
  // its 16-bit header length allows.
  for (const auto& [format, count] : {std::pair{3u, 2u * 16384 + 7}, std::pair{1u, 16003u}}) {
    SCOPED_TRACE(format);
    TempDir d;
    path = d.file("large.deu");
    FileInfo* info = createFile(format);
    for (uint32_t i = 1; i <= count; ++i)
      ASSERT_EQ(VeskSetASCIIResource(info, 0, i, ("s" + std::to_string(i)).c_str(), nullptr), VeskOk) << i;
    ASSERT_EQ(VeskCloseFile(info), VeskOk);
    info = reopen();
    for (uint32_t i = 1; i <= count; ++i) ASSERT_EQ(readString(info, i), "s" + std::to_string(i)) << i;
    EXPECT_EQ(VeskCloseFile(info), VeskOk);
  }
}

}  // namespace
