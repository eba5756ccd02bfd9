/*
 * Checks the names of the type kinds and the listing of the kinds a file handle supports. Names
 * are tested in both directions, code to text and text to code, with the buffer limits in between.
 * The listing is tested by stepping from code 0 until it returns to 0, first without a handle,
 * then as awareness of the extended kinds is switched on for one.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/types/type_fixture.h"

namespace {

using namespace vesk::test;

TEST(TypeNames, NamesAndLookup) {
  char buf[32];
  uint16_t len = sizeof buf;
  ASSERT_EQ(VeskGetTypeNameString(16, buf, &len), VeskOk);
  EXPECT_STREQ(buf, "double float");
  // The returned length includes the terminating null: 12 characters and 1.
  EXPECT_EQ(len, 13);
  len = sizeof buf;
  ASSERT_EQ(VeskGetTypeNameString(0, buf, &len), VeskOk);
  EXPECT_STREQ(buf, "Unknown type");
  // Exactly enough for "struct" and its null; one byte less truncates, as the next call shows with
  // 5 characters and the null.
  len = 7;
  EXPECT_EQ(VeskGetTypeNameString(9, buf, &len), VeskOk);
  EXPECT_STREQ(buf, "struct");
  len = 6;
  EXPECT_EQ(VeskGetTypeNameString(1, buf, &len), VeskErrTruncated);
  EXPECT_STREQ(buf, "signe");
  EXPECT_EQ(len, 6);
  for (int32_t bad : {17, -1}) EXPECT_EQ(VeskGetTypeNameString(bad, buf, &len), VeskErrParameter);
  EXPECT_EQ(VeskGetTypeNameString(1, nullptr, &len), VeskErrParameter);
  EXPECT_EQ(VeskGetTypeNameString(1, buf, nullptr), VeskErrParameter);

  // Every name maps back to its code.
  for (int32_t code = 1; code <= 16; ++code) {
    // len is both input and output, so it is reset before each call; otherwise a short name would
    // shrink the buffer for the next.
    len = sizeof buf;
    ASSERT_EQ(VeskGetTypeNameString(code, buf, &len), VeskOk);
    uint32_t found = 0;
    EXPECT_EQ(VeskLookupTypeNameString(buf, &found), VeskOk);
    EXPECT_EQ(found, uint32_t(code));
  }
  uint32_t code = 0;
  EXPECT_EQ(VeskLookupTypeNameString("Signed Char", &code), VeskOk);
  EXPECT_EQ(code, 1u);
  // The text given for code 0 is only a placeholder and cannot be looked up, whatever its case.
  EXPECT_EQ(VeskLookupTypeNameString("unknown type", &code), VeskErrNotFound);
  EXPECT_EQ(VeskLookupTypeNameString("signed char ", &code), VeskErrNotFound);
  EXPECT_EQ(VeskLookupTypeNameString(nullptr, &code), VeskErrParameter);
  EXPECT_EQ(VeskLookupTypeNameString("enum", nullptr), VeskErrParameter);
}

// The codes of one full cycle from 0 back to 0.
std::string cycle(FileInfo* info) {
  std::string out;
  uint32_t code = 0;
  // The longest cycle takes 17 steps, 1 to 16 and back to 0, so 20 is enough and still ends a
  // cycle that never returns.
  for (int i = 0; i < 20; ++i) {
    if (VeskGetNextSupportedNVTType(info, &code) != VeskOk) return out + "error";
    out += std::to_string(code) + " ";
    if (code == 0) break;
  }
  return out;
}

class TypeNamesCycle : public TypeFileTest {};

TEST_F(TypeNamesCycle, SupportedTypesFollowAwareness) {
  const std::string base = "1 2 3 4 5 6 7 8 9 10 11 12 13 14 ";
  // Without a handle nothing limits the list, and both extended kinds appear.
  EXPECT_EQ(cycle(nullptr), base + "15 16 0 ");
  FileInfo* info = create(5);
  EXPECT_EQ(cycle(info), base + "0 ");
  EXPECT_EQ(VeskExtendedDataTypeAware(info, 16), VeskOk);
  EXPECT_EQ(cycle(info), base + "16 0 ");
  EXPECT_EQ(VeskExtendedDataTypeAware(info, 15), VeskOk);
  // The order follows the codes, not the order in which awareness was set: 16 was enabled before
  // 15.
  EXPECT_EQ(cycle(info), base + "15 16 0 ");
  // Only the extended kinds can be switched on; 14 is supported anyway.
  EXPECT_EQ(VeskExtendedDataTypeAware(info, 14), VeskErrParameter);

  uint32_t code = 17;
  EXPECT_EQ(VeskGetNextSupportedNVTType(info, &code), VeskErrParameter);
  EXPECT_EQ(VeskGetNextSupportedNVTType(info, nullptr), VeskErrParameter);
  EXPECT_EQ(VeskGetNextSupportedNVTType(nullptr, nullptr), VeskErrParameter);
  ASSERT_EQ(VeskCloseFile(info), VeskOk);
  code = 3;
  // The code is valid here, so the closed handle is what gets refused.
  EXPECT_EQ(VeskGetNextSupportedNVTType(info, &code), VeskErrHandle);
  EXPECT_EQ(VeskExtendedDataTypeAware(info, 15), VeskErrHandle);

  // Awareness belongs to the handle: a new one starts without it.
  info = reopen();
  EXPECT_EQ(cycle(info), base + "0 ");
  VeskCloseFile(info);

  FileInfo* lang = nullptr;
  ASSERT_EQ(VeskEditFileVer(dir.file("x.deu").c_str(), VeskFileLanguage, 3, &lang), VeskErrNewFile);
  code = 0;
  EXPECT_EQ(VeskGetNextSupportedNVTType(lang, &code), VeskErrNotTypeFile);
  EXPECT_EQ(VeskExtendedDataTypeAware(lang, 15), VeskErrNotTypeFile);
  VeskCloseFile(lang);
}

}  // namespace
