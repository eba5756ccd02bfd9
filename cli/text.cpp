/*
 * Converts between binary values and their text forms: Latin-1 and UTF-8 characters, hexadecimal
 * bytes, time stamps and locale codes. The functions share no state, and the parsers report bad
 * input by returning false. Several write their output while still checking, so it may be used
 * only after true; parseStamp and parseLocale write theirs only once the whole text is accepted.
 */
#include "cli/text.h"

#include <cstdio>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vesk::cli {

std::string errorText(ResultCode rc) {
  char buf[512];
  uint16_t len = sizeof buf;
  // A code the library has no text for is still shown, by its number.
  if (VeskGetVSKAPIErrorString(rc, buf, &len) != VeskOk) return "result code " + std::to_string(rc);
  return buf;
}

void latin1ToUtf8(const char* text, size_t n, std::string* out) {
  out->clear();
  out->reserve(n + n / 8);
  for (size_t i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out->push_back(static_cast<char>(c));
    } else {
      // Latin-1 values equal their code points, so two bytes are enough: 0xE9 becomes 0xC3 0xA9.
      out->push_back(static_cast<char>(0xC0 | (c >> 6)));
      out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
}

bool utf8ToLatin1(const char* text, size_t n, std::string* out) {
  // The buffer is only grown here and cut to length at the end, since the block stores below need
  // room for n bytes. After a failure it keeps its working size and partial content.
  if (out->size() < n) out->resize(n);
  char* o = out->data();
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  const unsigned char* end = p + n;
  while (p < end) {
#if defined(__SSE2__)
    // Sixteen characters of U+0001 to U+007F at a time, as most texts are;
    // the output never runs ahead of the input, so a block always fits.
    if (end - p >= 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      // One bit for each byte that is 0x80 or above, or zero; bit 0 stands for the first byte.
      const int odd = _mm_movemask_epi8(v) | _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128()));
      if (odd == 0) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v);
        o += 16;
        p += 16;
        continue;
      }
      // odd is not zero here, which the bit count requires. The plain bytes before the first odd
      // one are copied, and that byte then goes through the single-character code below.
      const int plain = __builtin_ctz(static_cast<unsigned>(odd));
      std::memcpy(o, p, static_cast<size_t>(plain));
      o += plain;
      p += plain;
    }
#endif
    const unsigned char c = *p;
    // The unsigned subtraction wraps zero to a huge value, so one comparison refuses both 0 and
    // 0x80 upwards.
    if (c - 1u < 0x7Fu) {  // 0x01 to 0x7F
      *o++ = static_cast<char>(c);
      ++p;
    } else if ((c == 0xC2 || c == 0xC3) && p + 1 < end && (p[1] & 0xC0) == 0x80) {
      *o++ = static_cast<char>(((c & 0x03) << 6) | (p[1] & 0x3F));
      p += 2;
    } else {
      return false;  // U+0000, above U+00FF, or not UTF-8
    }
  }
  out->resize(static_cast<size_t>(o - out->data()));
  return true;
}

std::string hexBytes(const uint8_t* p, size_t n) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s.push_back(kDigits[p[i] >> 4]);
    s.push_back(kDigits[p[i] & 15]);
  }
  return s;
}

std::string hexId(const uint8_t id[8]) { return hexBytes(id, 8); }

static int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Accepts both letter cases, and an empty text gives an empty result.
bool parseHexBytes(const std::string& text, std::vector<uint8_t>* out) {
  out->clear();
  if (text.size() % 2 != 0) return false;
  for (size_t i = 0; i < text.size(); i += 2) {
    const int hi = hexValue(text[i]), lo = hexValue(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out->push_back(static_cast<uint8_t>(hi * 16 + lo));
  }
  return true;
}

bool parseHexId(const std::string& text, uint8_t id[8]) {
  if (text.size() != 16) return false;
  for (int i = 0; i < 8; ++i) {
    const int hi = hexValue(text[2 * i]), lo = hexValue(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    id[i] = static_cast<uint8_t>(hi * 16 + lo);
  }
  return true;
}

std::string formatStamp(const Stamp& s) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04u-%02u-%02uT%02u:%02u:%02uZ", unsigned(s.year), unsigned(s.month),
                unsigned(s.day), unsigned(s.hour), unsigned(s.minute), unsigned(s.second));
  return buf;
}

// Days from 1970-01-01 in the Gregorian calendar. Years are counted from March, which puts the
// leap day last, and grouped in eras of 400 years, or 146097 days. For 1970-01-01, y becomes 1969,
// era 4, yoe 369, doy 306 and doe 135080; 584388 + 135080 - 719468 gives 0.
static int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

bool parseStamp(const std::string& text, Stamp* s, uint64_t* epochSeconds) {
  static const char kShape[] = "dddd-dd-ddTdd:dd:ddZ";
  if (text.size() != sizeof kShape - 1) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    // Checking the shape first lets num take every character it reads as a digit.
    if (kShape[i] == 'd' ? (text[i] < '0' || text[i] > '9') : text[i] != kShape[i]) return false;
  }
  auto num = [&](size_t at, size_t n) {
    unsigned v = 0;
    for (size_t i = 0; i < n; ++i) v = v * 10 + unsigned(text[at + i] - '0');
    return v;
  };
  const unsigned y = num(0, 4), mo = num(5, 2), d = num(8, 2), h = num(11, 2), mi = num(14, 2), se = num(17, 2);
  static const unsigned kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // February passes with 29 days here and is settled by the leap year test below. The lower limit
  // of 1970 keeps the day count from going negative before it is cast to unsigned.
  if (y < 1970 || mo < 1 || mo > 12 || d < 1 || d > kDays[mo - 1] || h > 23 || mi > 59 || se > 59) return false;
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  if (mo == 2 && d == 29 && !leap) return false;
  s->year = static_cast<uint16_t>(y);
  s->month = static_cast<uint8_t>(mo);
  s->day = static_cast<uint8_t>(d);
  s->hour = static_cast<uint8_t>(h);
  s->minute = static_cast<uint8_t>(mi);
  s->second = static_cast<uint8_t>(se);
  *epochSeconds = static_cast<uint64_t>(daysFromCivil(y, mo, d)) * 86400 + h * 3600 + mi * 60 + se;
  return true;
}

bool localeLetters(uint32_t locale, std::string* letters) {
  // The letters fill the upper three bytes, first letter highest, and the lowest byte must be
  // zero: 0x656E6700 gives "eng".
  if ((locale & 0xFF) != 0) return false;
  letters->clear();
  for (int shift = 24; shift >= 8; shift -= 8) {
    const char c = static_cast<char>((locale >> shift) & 0xFF);
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
    letters->push_back(c);
  }
  return true;
}

// The inverse of localeLetters, keeping letter case as given.
bool parseLocale(const std::string& text, uint32_t* locale) {
  if (text.size() != 3) return false;
  uint32_t v = 0;
  for (char c : text) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
    v = (v << 8) | static_cast<unsigned char>(c);
  }
  *locale = v << 8;
  return true;
}

}  // namespace vesk::cli
