// The clock's reproducible-builds override: SOURCE_DATE_EPOCH, when it holds a
// plain decimal number of seconds since 1970, is the time every Env reports,
// so that the same input stamps the same bytes into a file.
#include <cstdint>
#include <string>

#include "platform/env.h"

namespace vesk::platform {

namespace {
// 9999-12-31 23:59:59 UTC: the last second a four-digit year can name.
constexpr uint64_t kLastEpochSecond = 253402300799ULL;
}  // namespace

bool parseSourceDateEpoch(const std::string& text, uint64_t* seconds) {
  if (text.empty() || text.size() > 12) return false;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  if (value > kLastEpochSecond) return false;
  *seconds = value;
  return true;
}

UtcTime utcFromEpoch(uint64_t seconds) {
  // Days since 1970 to a civil date (proleptic Gregorian calendar), counted
  // from 0000-03-01 so that the leap day ends each 400-year era.
  const int64_t days = static_cast<int64_t>(seconds / 86400);
  const uint32_t inDay = static_cast<uint32_t>(seconds % 86400);
  const int64_t z = days + 719468;
  const int64_t era = z / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  UtcTime t;
  t.year = static_cast<uint16_t>(year);
  t.month = static_cast<uint8_t>(month);
  t.day = static_cast<uint8_t>(day);
  t.hour = static_cast<uint8_t>(inDay / 3600);
  t.minute = static_cast<uint8_t>(inDay / 60 % 60);
  t.second = static_cast<uint8_t>(inDay % 60);
  return t;
}

bool sourceDateEpochTime(Env& e, UtcTime* out) {
  uint64_t seconds = 0;
  if (!parseSourceDateEpoch(e.getEnv(kSourceDateEpoch), &seconds)) return false;
  *out = utcFromEpoch(seconds);
  return true;
}

}  // namespace vesk::platform
