// The reader of the language table's text (format in lang_table.h). The
// text is outside input anyone can edit: it is taken in chunks, never more
// lines than the count asks for, and every number is range-checked.
#include <cstring>

#include "language/lang_table.h"

namespace vesk::lang {
namespace {

// Splits the text into lines of at most kMaxTableLine characters.
class LineReader {
 public:
  explicit LineReader(const TextReader& read) : read_(read) {}

  // The next line without its line end, or false at the end of the text (or
  // on a read failure, which failed() tells).
  bool next(std::string* line) {
    line->clear();
    bool any = false;
    if (pendingCr_) {
      pendingCr_ = false;
      line->push_back('\r');
      any = true;
    }
    for (;;) {
      int c = peek();
      if (c < 0) return any && !failed_;
      any = true;
      if (line->size() == kMaxTableLine) {
        // A full line still takes the line end that follows it.
        if (c == '\n') {
          advance();
        } else if (c == '\r') {
          advance();
          if (peek() == '\n') {
            advance();
          } else {
            pendingCr_ = true;  // the carriage return starts the next line
          }
        }
        return true;
      }
      advance();
      if (c == '\n') return true;
      if (c == '\r' && peek() == '\n') {
        advance();
        return true;
      }
      line->push_back(static_cast<char>(c));
    }
  }

  bool failed() const { return failed_; }

 private:
  int peek() {
    if (pos_ == end_) {
      if (atEnd_ || failed_) return -1;
      size_t got = 0;
      if (!read_(buffer_, sizeof buffer_, &got)) {
        failed_ = true;
        return -1;
      }
      if (got > sizeof buffer_) got = sizeof buffer_;
      pos_ = 0;
      end_ = got;
      if (got == 0) {
        atEnd_ = true;
        return -1;
      }
    }
    return buffer_[pos_];
  }
  void advance() { ++pos_; }

  const TextReader& read_;
  uint8_t buffer_[4096];
  size_t pos_ = 0, end_ = 0;
  bool atEnd_ = false, failed_ = false, pendingCr_ = false;
};

// A cursor over a line's text, which ends at its first zero byte. The scans
// follow the C library's conversions: white space is skipped before a
// number, a sign may lead it and a hexadecimal one may carry "0x".
class Scanner {
 public:
  explicit Scanner(const std::string& line) : p_(line.data()), end_(line.data() + ::strnlen(line.data(), line.size())) {}

  bool character(char* c) {
    if (p_ == end_) return false;
    *c = *p_++;
    return true;
  }
  void skipSpace() {
    while (p_ != end_ && isSpace(*p_)) ++p_;
  }
  // A decimal number; *value is its magnitude capped above 2^32 and
  // *negative its sign. False when no digit follows.
  bool number(int base, uint64_t* value, bool* negative) {
    skipSpace();
    *negative = false;
    if (p_ != end_ && (*p_ == '+' || *p_ == '-')) *negative = *p_++ == '-';
    if (base == 16 && end_ - p_ >= 3 && p_[0] == '0' && (p_[1] == 'x' || p_[1] == 'X') && digit(p_[2], 16) >= 0)
      p_ += 2;
    if (p_ == end_ || digit(*p_, base) < 0) return false;
    uint64_t v = 0;
    for (int d; p_ != end_ && (d = digit(*p_, base)) >= 0; ++p_) {
      if (v <= 0xFFFFFFFFull) v = v * static_cast<unsigned>(base) + static_cast<unsigned>(d);
    }
    *value = v;
    return true;
  }

 private:
  static bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
  static int digit(char c, int base) {
    int d = -1;
    if (c >= '0' && c <= '9') d = c - '0';
    if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    return d < base ? d : -1;
  }

  const char* p_;
  const char* end_;
};

// "%d": a 32-bit signed decimal, kept as its 32-bit pattern.
bool signedDecimal(Scanner& s, uint32_t* out, bool* inRange) {
  uint64_t v = 0;
  bool negative = false;
  if (!s.number(10, &v, &negative)) return false;
  *inRange = negative ? v <= 0x80000000ull : v <= 0x7FFFFFFFull;
  *out = static_cast<uint32_t>(negative ? 0 - v : v);
  return true;
}

// "%x": a 32-bit hexadecimal; a minus sign negates it modulo 2^32.
bool hexadecimal(Scanner& s, uint32_t* out, bool* inRange) {
  uint64_t v = 0;
  bool negative = false;
  if (!s.number(16, &v, &negative)) return false;
  *inRange = v <= 0xFFFFFFFFull;
  *out = static_cast<uint32_t>(negative ? 0 - v : v);
  return true;
}

// The count on the first line: no number is 0.
ResultCode parseCount(const std::string& line, uint32_t* count) {
  Scanner s(line);
  uint64_t v = 0;
  bool negative = false;
  *count = 0;
  if (!s.number(10, &v, &negative)) return VeskOk;
  if (v == 0) return VeskOk;
  if (negative || v > kMaxLanguages) return VeskErrParameter;
  *count = static_cast<uint32_t>(v);
  return VeskOk;
}

// "%c%c%c %d %x %x".
ResultCode parseEntry(const std::string& line, LanguageEntry* e) {
  Scanner s(line);
  for (int i = 0; i < 3; ++i)
    if (!s.character(&e->extension[i])) return VeskErrParameter;
  e->extension[3] = '\0';
  bool ok1 = false, ok2 = false, ok3 = false;
  if (!signedDecimal(s, &e->nameIndex, &ok1) || !hexadecimal(s, &e->locale, &ok2) ||
      !hexadecimal(s, &e->msLocaleID, &ok3))
    return VeskErrParameter;
  return ok1 && ok2 && ok3 ? VeskOk : VeskErrParameter;
}

}  // namespace

ResultCode parseLanguageTable(const TextReader& read, LanguageTable* out) {
  out->clear();
  LineReader lines(read);
  std::string line;
  uint32_t count = 0;
  if (lines.next(&line)) VESK_TRY(parseCount(line, &count));
  if (lines.failed()) return VeskErrSystem;
  for (uint32_t key = 1; key <= count; ++key) {
    if (!lines.next(&line)) return lines.failed() ? VeskErrSystem : VeskErrParameter;
    LanguageEntry e;
    VESK_TRY(parseEntry(line, &e));
    out->push_back(e);  // grows with the lines read, never from the count
  }
  return VeskOk;
}

}  // namespace vesk::lang
