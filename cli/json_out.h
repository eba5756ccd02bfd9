// The JSON output of the tool: RapidJSON's pretty writer over a buffered
// FILE*, two-space indent, members in the order they are written, so the
// same data always gives the same bytes.
#pragma once

#include <cstdio>
#include <string>

#include <rapidjson/filewritestream.h>
#include <rapidjson/prettywriter.h>

namespace vesk::cli {

class JsonOut {
 public:
  explicit JsonOut(FILE* f) : file_(f), stream_(f, buffer_, sizeof buffer_), writer_(stream_) {
    writer_.SetIndent(' ', 2);
  }
  ~JsonOut() { stream_.Flush(); }
  JsonOut(const JsonOut&) = delete;
  JsonOut& operator=(const JsonOut&) = delete;

  rapidjson::PrettyWriter<rapidjson::FileWriteStream>& w() { return writer_; }
  void key(const char* k) { writer_.Key(k); }
  void str(const std::string& s) { writer_.String(s.data(), static_cast<rapidjson::SizeType>(s.size())); }
  // An 8-bit text of the files, each byte the character of the same number.
  void text(const char* s, size_t n);
  void text(const std::string& s) { text(s.data(), s.size()); }
  void field(const char* k, const std::string& s) { key(k); str(s); }
  void field(const char* k, uint64_t v) { key(k); writer_.Uint64(v); }
  void field(const char* k, int64_t v) { key(k); writer_.Int64(v); }
  void boolean(const char* k, bool v) { key(k); writer_.Bool(v); }
  void textField(const char* k, const std::string& s) { key(k); text(s); }
  // Long record arrays bypass the writer: after StartArray, beginRecords();
  // then for each record, append its compact JSON to what record() returns
  // and call endRecord(); then endRecords() and EndArray. The bytes are those the pretty writer gives
  // for compact records, one per line, `indent` spaces deep.
  void beginRecords(unsigned indent);
  std::string& record();
  void endRecord();
  void endRecords();
  // Appends to record(): a decimal number, a JSON string of an 8-bit text.
  void appendUint(uint64_t v);
  void appendText(const char* s, size_t n);

  void finish() {
    stream_.Put('\n');
    stream_.Flush();
  }

 private:
  FILE* file_;
  char buffer_[65536];
  rapidjson::FileWriteStream stream_;
  rapidjson::PrettyWriter<rapidjson::FileWriteStream> writer_;
  std::string scratch_;
  std::string raw_;
  unsigned rawIndent_ = 0;
  uint64_t rawCount_ = 0;
};

}  // namespace vesk::cli
