// The format-file header reader: a tokenizer over the text and a walk of a
// fixed table of 38 grammar states.
//
// Tokens: runs of blanks, tabs, carriage returns and line feeds separate
// them; ":" and ";" stand alone; "!" at the start of a token opens a comment
// to the end of the line; any other token ends at a zero byte, blank, tab,
// line feed, ":" or ";" and is cut into pieces of at most 39 characters. A
// zero byte ends the rest of its line, as it ends a line read as a C
// string. A carriage return directly before a line feed is dropped, so
// files written on either platform read the same.
#include "catalog/format_file.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace vesk::catalog {
namespace {

constexpr size_t kMaxToken = 39;
constexpr int kEnd = -1;
constexpr int kNone = -2;

class Tokenizer {
 public:
  explicit Tokenizer(const TextReader& read) : read_(read) {}

  // The next token; false at the end of the text.
  bool next(std::string* token) {
    token->clear();
    if (skipLine_) {
      skipLine_ = false;
      if (!skipToLineEnd()) return false;
    }
    for (;;) {
      const int c = get();
      if (c == kEnd) return false;
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
      if (c == '\0' || c == '!') {
        if (!skipToLineEnd()) return false;
        continue;
      }
      token->push_back(static_cast<char>(c));
      if (c == ':' || c == ';') return true;
      while (token->size() < kMaxToken) {
        const int d = get();
        if (d == kEnd || d == ' ' || d == '\t' || d == '\n') break;
        if (d == '\0') {
          skipLine_ = true;
          break;
        }
        if (d == ':' || d == ';') {
          pushed_ = d;
          break;
        }
        token->push_back(static_cast<char>(d));
      }
      return true;
    }
  }

 private:
  // Consumes the rest of the line; false when the text ends first.
  bool skipToLineEnd() {
    for (;;) {
      const int c = get();
      if (c == '\n') return true;
      if (c == kEnd) return false;
    }
  }

  int get() {
    if (pushed_ != kNone) {
      const int c = pushed_;
      pushed_ = kNone;
      return c;
    }
    const int c = raw();
    if (c != '\r') return c;
    const int d = raw();
    if (d == '\n') return '\n';
    rawPushed_ = d;
    return c;
  }

  int raw() {
    if (rawPushed_ != kNone) {
      const int c = rawPushed_;
      rawPushed_ = kNone;
      return c;
    }
    if (pos_ == len_) {
      if (ended_ || total_ >= kMaxHeaderText) return kEnd;
      len_ = read_(buf_, std::min(sizeof buf_, kMaxHeaderText - total_));
      len_ = std::min(len_, sizeof buf_);
      pos_ = 0;
      total_ += len_;
      if (len_ == 0) {
        ended_ = true;
        return kEnd;
      }
    }
    return buf_[pos_++];
  }

  const TextReader& read_;
  uint8_t buf_[4096];
  size_t pos_ = 0, len_ = 0, total_ = 0;
  bool ended_ = false;
  bool skipLine_ = false;
  int pushed_ = kNone;     // a ":" or ";" that ended the previous token
  int rawPushed_ = kNone;  // the byte read after a lone carriage return
};

// One state of the grammar: a keyword, or the demand for a hexadecimal byte
// (null word); the next state (0 ends the walk with `scope`); and whether a
// token that does not match is tried on the following state.
struct State {
  const char* word;
  uint8_t next;
  bool alternative;
  uint8_t scope;
};

constexpr const char* kByte = nullptr;

const State kStates[39] = {
    {"", 0, false, 0},  // unused: states count from 1
    {"set", 2, false, 0},          {"program_id", 3, false, 0},
    {kByte, 4, false, 0},          {":", 5, false, 0},
    {kByte, 6, false, 0},          {":", 7, false, 0},
    {kByte, 8, false, 0},          {":", 9, false, 0},
    {kByte, 10, false, 0},         {":", 11, false, 0},
    {kByte, 12, false, 0},         {":", 13, false, 0},
    {kByte, 14, false, 0},         {":", 15, false, 0},
    {kByte, 16, false, 0},         {":", 17, false, 0},
    {kByte, 18, false, 0},         {";", 19, false, 0},
    {"set", 20, false, 0},         {"selector", 21, false, 0},
    {"standard", 24, true, 0},     {"device_class", 25, true, 0},
    {"manufacturer", 29, false, 0},
    {";", 0, false, 0},            // 24
    {";", 0, true, 1},             // 25
    {"and", 27, false, 0},         {"sub_class", 28, false, 0},
    {";", 0, false, 2},            // 28
    {";", 0, true, 3},             // 29
    {"and", 31, false, 0},         {"device_class", 32, false, 0},
    {";", 0, true, 4},             // 32
    {"and", 34, false, 0},         {"sub_class", 35, false, 0},
    {";", 0, true, 5},             // 35
    {"and", 37, false, 0},         {"model", 38, false, 0},
    {";", 0, false, 6},            // 38
};
constexpr uint32_t kLastState = 38;

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool matches(const State& s, const std::string& token, uint8_t* byte) {
  if (s.word == kByte) {
    if (token.size() != 2 || hexDigit(token[0]) < 0 || hexDigit(token[1]) < 0) return false;
    *byte = static_cast<uint8_t>(hexDigit(token[0]) * 16 + hexDigit(token[1]));
    return true;
  }
  const std::string word = s.word;
  if (token.size() != word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(token[i])) != word[i]) return false;
  }
  return true;
}

}  // namespace

ResultCode readFormatHeader(const TextReader& read, FormatHeader* out) {
  Tokenizer tokens(read);
  std::string token;
  FormatHeader h;
  uint32_t state = 1;
  for (;;) {
    if (!tokens.next(&token)) return VeskErrNotFormatFile;
    uint8_t byte = 0;
    while (!matches(kStates[state], token, &byte)) {
      if (!kStates[state].alternative || state == kLastState) return VeskErrNotFormatFile;
      ++state;
    }
    const State& s = kStates[state];
    if (s.word == kByte) h.progID[(state - 3) / 2] = byte;
    if (s.next == 0) {
      h.scope = s.scope;
      *out = h;
      return VeskOk;
    }
    state = s.next;
  }
}

}  // namespace vesk::catalog
