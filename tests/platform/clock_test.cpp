// SOURCE_DATE_EPOCH: the clock reports the time it names, read at each call,
// and ignores values that are not a plain decimal count of seconds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/env.h"
#include "platform/fault_env.h"

namespace {

using vesk::platform::UtcTime;

// The time is compared only when valid is true; rows that must be refused leave it empty.
struct EpochCase {
  const char* text;
  bool valid;
  UtcTime time;
};

// Compares field by field, and the trace adds the text to each failure, since the line number
// alone would not tell which row or step it came from.
void expectTime(const UtcTime& got, const UtcTime& want, const char* text) {
  SCOPED_TRACE(text);
  EXPECT_EQ(got.year, want.year);
  EXPECT_EQ(got.month, want.month);
  EXPECT_EQ(got.day, want.day);
  EXPECT_EQ(got.hour, want.hour);
  EXPECT_EQ(got.minute, want.minute);
  EXPECT_EQ(got.second, want.second);
}

// The accepted range ends with the last second of year 9999, and the next second is refused. The
// row of twenty nines is larger than any 64-bit number, so it checks overflow while the digits are
// read.
const EpochCase kCases[] = {
    {"0", true, {1970, 1, 1, 0, 0, 0}},
    {"951782400", true, {2000, 2, 29, 0, 0, 0}},          // leap day of a century leap year
    {"1709251199", true, {2024, 2, 29, 23, 59, 59}},
    {"4107542400", true, {2100, 3, 1, 0, 0, 0}},         // 2100 has no leap day
    {"253402300799", true, {9999, 12, 31, 23, 59, 59}},
    {"253402300800", false, {}},
    {"", false, {}},
    {"-1", false, {}},
    {"12a", false, {}},
    {" 12", false, {}},
    {"1e9", false, {}},
    {"99999999999999999999", false, {}},
};

TEST(PlatformClock, ParsesOnlyPlainDecimalSeconds) {
  for (const EpochCase& c : kCases) {
    uint64_t seconds = 0;
    EXPECT_EQ(vesk::platform::parseSourceDateEpoch(c.text, &seconds), c.valid) << c.text;
    if (c.valid) expectTime(vesk::platform::utcFromEpoch(seconds), c.time, c.text);
  }
}

TEST(PlatformClock, PosixClockHonoursTheVariableAtEachCall) {
  vesk::platform::Env& posix = vesk::platform::posixEnv();
  ::setenv("SOURCE_DATE_EPOCH", "1709251199", 1);
  expectTime(posix.nowUtc(), {2024, 2, 29, 23, 59, 59}, "set");
  ::setenv("SOURCE_DATE_EPOCH", "0", 1);
  expectTime(posix.nowUtc(), {1970, 1, 1, 0, 0, 0}, "changed");
  ::setenv("SOURCE_DATE_EPOCH", "not a number", 1);
  // The value before this was 0, so a clock that kept it, or read the bad text as 0, would report
  // 1970.
  EXPECT_GE(posix.nowUtc().year, 2020);
  ::unsetenv("SOURCE_DATE_EPOCH");
  EXPECT_GE(posix.nowUtc().year, 2020);
}

TEST(PlatformClock, FaultEnvHonoursItsOwnValueBelowAFixedTime) {
  // Both the override and the fixed time belong to this object, so the process environment is not
  // changed.
  vesk::platform::FaultEnv fe(&vesk::platform::posixEnv());
  fe.setEnvValue("SOURCE_DATE_EPOCH", "951782400");
  expectTime(fe.nowUtc(), {2000, 2, 29, 0, 0, 0}, "fault env");
  fe.setNow({1999, 12, 31, 23, 59, 58});
  EXPECT_EQ(fe.nowUtc().year, 1999);  // a fixed time wins
}

}  // namespace
