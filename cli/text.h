// Small text conversions of the tool: the library's 8-bit texts to and from
// JSON's UTF-8, hex forms of program IDs, time stamps, and the library's own
// message for a result code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "veskap32.h"

namespace vesk::cli {

// The library's message text for a result code ("... [VSK#n]").
std::string errorText(ResultCode rc);

// Each byte of an 8-bit text is the Unicode character of the same number
// (ISO 8859-1), so every text the files can hold has exactly one JSON form.
void latin1ToUtf8(const char* text, size_t n, std::string* out);
// The reverse; false when the text holds a character above U+00FF or U+0000
// (a file's texts end at their first zero byte) or is not valid UTF-8.
bool utf8ToLatin1(const char* text, size_t n, std::string* out);

// 8 bytes as 16 upper-case hex digits, and back (false unless exactly 16 hex
// digits).
std::string hexId(const uint8_t id[8]);
bool parseHexId(const std::string& text, uint8_t id[8]);

// Bytes as upper-case hex digits, and back (false unless pairs of hex digits).
std::string hexBytes(const uint8_t* p, size_t n);
bool parseHexBytes(const std::string& text, std::vector<uint8_t>* out);

struct Stamp {
  uint16_t year = 0;
  uint8_t month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
// "YYYY-MM-DDTHH:MM:SSZ", whatever the fields hold.
std::string formatStamp(const Stamp& s);
// Parses that form into a valid UTC time and its seconds since 1970; false
// for any other text or an impossible date.
bool parseStamp(const std::string& text, Stamp* s, uint64_t* epochSeconds);

// Locales are three letters in the upper bytes: "enu" for 0x656E7500.
// Anything else is shown as a number.
bool localeLetters(uint32_t locale, std::string* letters);
bool parseLocale(const std::string& text, uint32_t* locale);

}  // namespace vesk::cli
