/*
 * Checks the functions that answer through the caller's buffers and pointers: error texts, version
 * numbers and the plain string copy. For texts, the length variable carries the buffer size in and
 * the used size out, terminator included. A text that does not fit is cut, still terminated unless
 * the size is 0, and reported as truncated.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "api/veskap32.h"
#include "base/copyout.h"

namespace {

struct ErrorStringCase {
  int32_t code;
  uint16_t size;
  const char* text;
  uint16_t lenAfter;
  ResultCode rc;
};

TEST(ErrorString, TableOfCases) {
  // The text for code 5 has 34 characters and needs 35 bytes with its terminator; at size 34 its
  // last character is lost. For the unlisted code 1000 the number wins over the words where it
  // fits: [VSK#1000] needs 11 of the 12 bytes, but does not fit in 8.
  const ErrorStringCase cases[] = {
      {5, 64, "File info handle not valid [VSK#5]", 35, VeskOk},
      {5, 34, "File info handle not valid [VSK#5", 34, VeskErrTruncated},
      {0, 64, "Unknown error code [VSK#0]", 27, VeskOk},
      {-3, 64, "Unknown error code [VSK#-3]", 28, VeskOk},
      {1000, 12, "[VSK#1000]", 12, VeskErrTruncated},
      {1000, 8, "Unknown", 8, VeskErrTruncated},
      {30, 64, "Unknown error code [VSK#30]", 28, VeskOk},
      {29, 64, "Empty record condition [VSK#29]", 32, VeskOk},
      {1, 1, "", 1, VeskErrTruncated},
  };
  for (const auto& c : cases) {
    char buf[80];
    // The fill leaves no terminator by chance, so the comparison proves that one was written.
    std::memset(buf, 'x', sizeof buf);
    uint16_t len = c.size;
    EXPECT_EQ(VeskGetVSKAPIErrorString(c.code, buf, &len), c.rc) << c.code << "/" << c.size;
    EXPECT_STREQ(buf, c.text) << c.code << "/" << c.size;
    EXPECT_EQ(len, c.lenAfter) << c.code << "/" << c.size;
  }
}

TEST(ErrorString, NullPointersAndZeroSize) {
  char buf[8] = "keep";
  uint16_t len = 8;
  EXPECT_EQ(VeskGetVSKAPIErrorString(1, buf, nullptr), VeskErrParameter);
  EXPECT_EQ(VeskGetVSKAPIErrorString(1, nullptr, &len), VeskErrParameter);
  len = 0;
  EXPECT_EQ(VeskGetVSKAPIErrorString(1, buf, &len), VeskErrTruncated);
  EXPECT_EQ(VeskGetVSKAPIErrorString(77, buf, &len), VeskErrTruncated);
  EXPECT_STREQ(buf, "keep");  // a zero-sized buffer is never written
}

TEST(Version, NumbersAndNullOutputs) {
  uint16_t a = 0, b = 0, c = 0;
  EXPECT_EQ(VeskGetVSKAPIVersion(&a, &b, &c), VeskOk);
  EXPECT_EQ(a, 2);
  EXPECT_EQ(b, 30);
  EXPECT_EQ(c, 14);
  EXPECT_EQ(VeskGetVSKAPIVersion(nullptr, nullptr, nullptr), VeskOk);
  EXPECT_EQ(VeskTestFixture(12345), VeskOk);
}

TEST(CopyOut, Convention) {
  char buf[8];
  uint16_t len = 4;
  EXPECT_EQ(vesk::copyOut("abc", buf, &len), VeskOk);
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(len, 4);
  len = 3;
  EXPECT_EQ(vesk::copyOut("abc", buf, &len), VeskErrTruncated);
  EXPECT_STREQ(buf, "ab");
  EXPECT_EQ(len, 3);
  len = 1;
  EXPECT_EQ(vesk::copyOut("abc", buf, &len), VeskErrTruncated);
  EXPECT_STREQ(buf, "");
  // A null buffer is accepted, a null length is not.
  EXPECT_EQ(vesk::copyOut("abc", nullptr, &len), VeskOk);
  EXPECT_EQ(vesk::copyOut("abc", buf, nullptr), VeskErrParameter);
}

}  // namespace
