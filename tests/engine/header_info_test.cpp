// Header texts, description banner and version stamps.
#include <gtest/gtest.h>

#include <string>

#include "api/veskap32.h"
#include "platform/fault_env.h"
#include "tests/support/lang_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using vesk::test::TempDir;

class HeaderInfo : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(VeskEditFileVer(path.c_str(), VeskFileLanguage, 3, &info), VeskErrNewFile);
  }
  void TearDown() override {
    if (info) VeskCloseFile(info);
  }
  std::string creator() {
    char buf[300];
    uint16_t len = sizeof buf;
    EXPECT_EQ(VeskGetFileHdrInfo(info, nullptr, nullptr, nullptr, buf, &len, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, nullptr),
              VeskOk);
    return buf;
  }
  TempDir dir;
  std::string path = dir.file("h.deu");
  FileInfo* info = nullptr;
};

TEST_F(HeaderInfo, CreatorTextPieces) {
  const std::string prefix = "This file was created & is maintained by ";
  const struct {
    const char* phone;
    const char* web;
    std::string tail;
  } rows[] = {
      {nullptr, nullptr, ".\n"},
      {"", nullptr, ".\n"},  // an empty phone counts as absent
      {"555-1", nullptr, ".\nContact us at 555-1.\n"},
      {nullptr, "acme.example", ".\nContact us at acme.example on the internet.\n"},
      {"555-1", "acme.example", ".\nContact us at 555-1,\nor at acme.example on the internet.\n"},
  };
  for (const auto& r : rows) {
    ASSERT_EQ(VeskSetFileHdrInfo(info, "Acme", r.phone, r.web, "u", 1, 2, 3, 4), VeskOk);
    EXPECT_EQ(creator(), prefix + "Acme" + r.tail);
  }
  // A creator that leaves no room ends the text: no contact, no final ".\n".
  const std::string big(215, 'c');
  ASSERT_EQ(VeskSetFileHdrInfo(info, big.c_str(), "555", "web", "u", 0, 0, 0, 0), VeskOk);
  EXPECT_EQ(creator(), prefix + big);
  const std::string fits(213, 'c');
  ASSERT_EQ(VeskSetFileHdrInfo(info, fits.c_str(), nullptr, nullptr, "u", 0, 0, 0, 0), VeskOk);
  EXPECT_EQ(creator(), prefix + fits + ".\n");
  ASSERT_EQ(VeskSetFileHdrInfo(info, nullptr, nullptr, nullptr, nullptr, 0, 0, 0, 0), VeskOk);
  EXPECT_EQ(creator(), prefix + ".\n");  // a null creator reads as an empty one
}

TEST_F(HeaderInfo, DescriptionAndVersionRulesSurviveReopen) {
  vesk::platform::FaultEnv clock;
  clock.setNow({2026, 12, 22, 17, 5, 9});
  vesk::platform::Env* previous = vesk::platform::setEnvForTesting(&clock);
  ASSERT_EQ(VeskSetFileHdrInfo(info, "Acme", nullptr, nullptr, "http://acme.example", 3, 0x1234567, 4, 9), VeskOk);
  EXPECT_EQ(VeskSetFileVersion(info, 3, 5, 0, vesk::test::kUserRefId), VeskErrParameter);  // a user file
  EXPECT_EQ(VeskSetFileVersion(info, 3, 5, 3, nullptr), VeskErrParameter);
  ASSERT_EQ(VeskSetFileVersion(info, 3, 5, 3, vesk::test::kUserRefId), VeskOk);
  EXPECT_EQ(VeskSetFileVersion(info, 3, 5, 3, vesk::test::kUserRefId), VeskOk);  // the same again
  EXPECT_EQ(VeskSetFileVersion(info, 3, 4, 3, vesk::test::kUserRefId), VeskErrDataVersion);
  EXPECT_EQ(VeskSetFileVersion(info, 2, 9, 3, vesk::test::kUserRefId), VeskErrDataVersion);
  char desc[300];
  uint16_t len = sizeof desc;
  ASSERT_EQ(VeskGetFileHdrInfo(info, nullptr, desc, &len, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr),
            VeskOk);
  EXPECT_STREQ(desc,
               "\r\nLanguage Resource (RES) file, Data version 3.05.\r\n"
               "This file is a binary (non-ASCII) file - DO NOT EDIT!\r\n");
  VeskSetLangFileInfo(info, vesk::test::kGerman);
  ASSERT_EQ(VeskCloseFile(info), VeskOk);
  info = nullptr;
  vesk::platform::setEnvForTesting(previous);

  ASSERT_EQ(VeskOpenFile(path.c_str(), VeskFileLanguage, 3, 1, &info), VeskOk);
  uint32_t user = 9, descIndex = 0, creIndex = 0;
  uint8_t descScope = 0, creScope = 0;
  char cre[300], url[300];
  uint16_t creLen = sizeof cre, urlLen = sizeof url;
  len = sizeof desc;
  ASSERT_EQ(VeskGetFileHdrInfo(info, &user, desc, &len, cre, &creLen, url, &urlLen, &descScope, &descIndex,
                               &creScope, &creIndex),
            VeskOk);
  EXPECT_EQ(user, 1u);
  EXPECT_EQ(len, 252);  // the stored field: 251 characters, padding included
  EXPECT_EQ(std::string(desc).find("3.05."), 45u);
  EXPECT_EQ(std::string(desc).find('\x1A'), std::string::npos);
  EXPECT_EQ(creLen, 256);
  EXPECT_EQ(std::string(url).substr(0, 19), "http://acme.example");
  EXPECT_EQ(descScope, 3);
  EXPECT_EQ(descIndex, 0x234567u);  // the index fields keep 24 bits
  EXPECT_EQ(creIndex, 9u);

  uint8_t fmt = 0, minor = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, scope = 0, minorFmt = 9;
  uint16_t major = 0, year = 0;
  uint8_t* ref = nullptr;
  ASSERT_EQ(VeskGetFileVersion(info, &fmt, &minorFmt, &major, &minor, &year, &month, &day, &hour, &minute, &second,
                               &scope, &ref),
            VeskOk);
  EXPECT_EQ(fmt, 3);
  EXPECT_EQ(minorFmt, 0);
  EXPECT_EQ(major, 3);
  EXPECT_EQ(minor, 5);
  EXPECT_EQ(year, 2026);
  EXPECT_EQ(month, 12);
  EXPECT_EQ(day, 22);
  EXPECT_EQ(hour, 17);
  EXPECT_EQ(minute, 5);
  EXPECT_EQ(second, 9);
  EXPECT_EQ(scope, 3);
  ASSERT_NE(ref, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(ref), 8), std::string(reinterpret_cast<const char*>(vesk::test::kUserRefId), 8));
  EXPECT_EQ(VeskFreeByteArray(ref), VeskOk);
  EXPECT_EQ(VeskFreeByteArray(nullptr), VeskOk);
  EXPECT_EQ(VeskSetFileVersion(info, 4, 0, 3, vesk::test::kUserRefId), VeskErrNotModifiable);
}

TEST_F(HeaderInfo, TruncationStopsLaterStringsButNotNumbers) {
  char desc[8], cre[300];
  uint16_t len = sizeof desc, creLen = sizeof cre;
  uint8_t scope = 0;
  ASSERT_EQ(VeskSetFileHdrInfo(info, "Acme", nullptr, nullptr, nullptr, 7, 1, 0, 0), VeskOk);
  cre[0] = 'k';
  cre[1] = 0;
  EXPECT_EQ(VeskGetFileHdrInfo(info, nullptr, desc, &len, cre, &creLen, nullptr, nullptr, &scope, nullptr, nullptr,
                               nullptr),
            VeskErrTruncated);  // 252 spaces of a new file's description
  EXPECT_STREQ(cre, "k");
  EXPECT_EQ(scope, 7);
  EXPECT_EQ(VeskGetFileHdrInfo(info, nullptr, desc, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr),
            VeskErrParameter);
}

}  // namespace
