// The JSON output of the tool: RapidJSON's pretty writer over a buffered
// FILE*, two-space indent, members in the order they are written, so the
// same data always gives the same bytes.
#pragma once

#include <cstdio>
#include <string>

#include <rapidjson/filewritestream.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace vesk::cli {

class JsonOut {
 public:
  explicit JsonOut(FILE* f) : stream_(f, buffer_, sizeof buffer_), writer_(stream_) { writer_.SetIndent(' ', 2); }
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
  // A record on one line of its own: line() gives a compact writer; endLine()
  // puts what it wrote into the document as one value.
  rapidjson::Writer<rapidjson::StringBuffer>& line() {
    lineBuffer_.Clear();
    lineWriter_.Reset(lineBuffer_);
    return lineWriter_;
  }
  void lineText(const char* s, size_t n);
  void endLine() {
    writer_.RawValue(lineBuffer_.GetString(), lineBuffer_.GetSize(), rapidjson::kObjectType);
  }
  void finish() {
    stream_.Put('\n');
    stream_.Flush();
  }

 private:
  char buffer_[65536];
  rapidjson::FileWriteStream stream_;
  rapidjson::PrettyWriter<rapidjson::FileWriteStream> writer_;
  std::string scratch_;
  rapidjson::StringBuffer lineBuffer_;
  rapidjson::Writer<rapidjson::StringBuffer> lineWriter_;
};

}  // namespace vesk::cli
