/*
 * Turns 8-bit text into JSON strings and builds long record arrays by hand. Short texts go through
 * the writer and its stream, while records collect in one buffer that is written straight to the
 * same file. The two paths share only the file, so the stream must be empty before the first
 * record bytes go out.
 */
#include "cli/json_out.h"

#include "cli/text.h"

namespace vesk::cli {

void JsonOut::text(const char* s, size_t n) {
  latin1ToUtf8(s, n, &scratch_);
  str(scratch_);
}

void JsonOut::beginRecords(unsigned indent) {
  // Pushes out the array's opening bracket, which would otherwise land after the records.
  stream_.Flush();
  raw_.clear();
  rawIndent_ = indent;
  rawCount_ = 0;
}

std::string& JsonOut::record() {
  // Adds a separator on every call, so call it once per record.
  raw_.append(rawCount_ ? ",\n" : "\n");
  raw_.append(rawIndent_, ' ');
  return raw_;
}

void JsonOut::endRecord() {
  ++rawCount_;
  // The count survives this clearing, so the next chunk still starts with a comma.
  if (raw_.size() >= (1u << 20)) {
    std::fwrite(raw_.data(), 1, raw_.size(), file_);
    raw_.clear();
  }
}

void JsonOut::endRecords() {
  // An empty array stays "[]"; otherwise the indent must be at least 2, or the unsigned
  // subtraction wraps.
  if (rawCount_ > 0) {
    raw_.push_back('\n');
    raw_.append(rawIndent_ - 2, ' ');
  }
  std::fwrite(raw_.data(), 1, raw_.size(), file_);
  raw_.clear();
}

void JsonOut::appendUint(uint64_t v) {
  char b[24];
  char* p = b + sizeof b;
  // Runs once even for 0, giving "0".
  do {
    *--p = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  raw_.append(p, static_cast<size_t>(b + sizeof b - p));
}

void JsonOut::appendText(const char* s, size_t n) {
  // The escapes RapidJSON's writer uses: the short forms where JSON has
  // them, \u00XX for other control characters, nothing else escaped.
  static const char kHex[] = "0123456789ABCDEF";
  raw_.push_back('"');
  for (size_t i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      // Two UTF-8 bytes: 0xE9 becomes 0xC3 0xA9.
      raw_.push_back(static_cast<char>(0xC0 | (c >> 6)));
      raw_.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c >= 0x20 && c != '"' && c != '\\') {
      raw_.push_back(static_cast<char>(c));
    } else {
      raw_.push_back('\\');
      switch (c) {
        case '"': raw_.push_back('"'); break;
        case '\\': raw_.push_back('\\'); break;
        case '\b': raw_.push_back('b'); break;
        case '\f': raw_.push_back('f'); break;
        case '\n': raw_.push_back('n'); break;
        case '\r': raw_.push_back('r'); break;
        case '\t': raw_.push_back('t'); break;
        default:
          raw_.append("u00");
          raw_.push_back(kHex[c >> 4]);
          raw_.push_back(kHex[c & 15]);
      }
    }
  }
  raw_.push_back('"');
}

}  // namespace vesk::cli
