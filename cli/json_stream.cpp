#include "cli/json_stream.h"

#include "cli/mapped_file.h"
#include "cli/record_scan.h"
#include "cli/record_schema.h"
#include "cli/text.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include <rapidjson/error/en.h>
#include <rapidjson/filereadstream.h>
#include <rapidjson/reader.h>
#include <rapidjson/schema.h>
#include <rapidjson/stringbuffer.h>

namespace vesk::cli {
namespace {

using rapidjson::SizeType;
using rapidjson::Value;

// Deeper than anything the schema allows; the validator refuses far earlier,
// this only keeps the builder's own stack bounded whatever happens.
constexpr size_t kMaxDepth = 64;

// The compiled schema of the elements of a record array (or null).
const RecordSchema* recordSchema(const std::string& array);
bool isRecordArray(const std::string& key) { return recordSchema(key) != nullptr; }

class Builder {
 public:
  explicit Builder(RecordSink& sink) : sink_(sink) { top_.SetObject(); }

  // The parser reads one text ending at `end` (a zero byte), its position
  // is *cursor: records in their plain form are read straight from there,
  // and the pages of `map` (if given) that the parser has passed are given
  // back as the records stream by.
  void watch(const char** cursor, const char* end, MappedFile* map) {
    cursor_ = cursor;
    end_ = end;
    map_ = map;
  }

  bool Null() { return flat_ ? flatScalar(FlatRecord::Field::Null) : scalar(Value()); }
  bool Bool(bool b) {
    if (!flat_) return scalar(Value(b));
    if (!flatScalar(FlatRecord::Field::Bool)) return false;
    record_.last()->flag = b;
    return true;
  }
  bool Int(int i) { return Int64(i); }
  bool Uint(unsigned u) { return Uint64(u); }
  bool Int64(int64_t i) {
    if (!flat_) return scalar(Value(i));
    if (i >= 0) return Uint64(static_cast<uint64_t>(i));
    if (!flatScalar(FlatRecord::Field::Integer)) return false;
    record_.last()->negative = true;
    record_.last()->magnitude = static_cast<uint64_t>(-(i + 1)) + 1;
    return true;
  }
  bool Uint64(uint64_t u) {
    if (!flat_) return scalar(Value(u));
    if (!flatScalar(FlatRecord::Field::Integer)) return false;
    record_.last()->negative = false;
    record_.last()->magnitude = u;
    return true;
  }
  bool Double(double d) { return flat_ ? fail("has the wrong type") : scalar(Value(d)); }
  bool RawNumber(const char*, SizeType, bool) { return fail("numbers are not read raw"); }
  bool String(const char* s, SizeType n, bool) {
    if (!flat_) return scalar(Value(s, n, top_.GetAllocator()));
    if (!flatScalar(FlatRecord::Field::Text)) return false;
    FlatRecord::Field& f = *record_.last();
    f.eightBit = utf8ToLatin1(s, n, &f.text);
    if (!f.eightBit) f.text.assign(s, n);
    return true;
  }
  bool StartObject() {
    if (flat_) return fail("has the wrong type (a record holds no objects)");
    if (!frames_.empty() && frames_.back().records) {
      flat_ = true;  // a record starts
      record_.clear();
      return true;
    }
    return open(Value(rapidjson::kObjectType));
  }
  bool StartArray() {
    if (flat_) return fail("has the wrong type (a record holds no arrays)");
    return open(Value(rapidjson::kArrayType));
  }
  bool Key(const char* s, SizeType n, bool) {
    if (flat_) {
      if (record_.find(std::string_view(s, n)) != nullptr) return fail("duplicate key \"" + std::string(s, n) + "\"");
      record_.add(s, n);
      return true;
    }
    Frame& f = frames_.back();
    f.key.assign(s, n);
    const Value& obj = f.depth0 ? top_ : f.value;
    if (obj.FindMember(Value(rapidjson::StringRef(s, n))) != obj.MemberEnd() || (f.depth0 && seenRecordArray(f.key)))
      return fail("duplicate key \"" + f.key + "\"");
    return true;
  }
  bool EndObject(SizeType) { return flat_ ? endRecord() : close(); }
  bool EndArray(SizeType) { return close(); }

  std::string path() const {
    std::string p = "$";
    for (const Frame& f : frames_) {
      if (f.value.IsArray()) {
        p += "[" + std::to_string(f.count) + "]";
      } else if (!f.key.empty()) {
        p += "." + f.key;
      }
    }
    if (flat_ && record_.size() > 0) p += "." + record_[record_.size() - 1].key;
    return p;
  }
  const JsonFault& fault() const { return fault_; }
  bool failed() const { return failed_; }
  void setFault(const JsonFault& f) {
    fault_ = f;
    failed_ = true;
  }

 private:
  struct Frame {
    Value value;
    std::string key;   // the current member's name, in an object
    size_t count = 0;  // elements so far, in an array
    bool depth0 = false;
    bool records = false;  // a streamed record array
    const RecordSchema* schema = nullptr;  // of its elements
  };

  rapidjson::MemoryPoolAllocator<>& alloc() { return top_.GetAllocator(); }

  // A scalar member of the record being read.
  bool flatScalar(FlatRecord::Field::Type type) {
    FlatRecord::Field* f = record_.last();
    if (f == nullptr || f->type != FlatRecord::Field::Null) return fail("a member without a key");
    f->type = type;
    return true;
  }

  bool endRecord() {
    flat_ = false;
    return deliverRecord(cursor_ != nullptr ? *cursor_ : nullptr);
  }

  // The record is complete: check it against its schema, hand it over; the
  // input is read up to `readTo`.
  bool deliverRecord(const char* readTo) {
    Frame& parent = frames_.back();
    const RecordPath at{recordArrays_.back(), parent.count};
    std::string member, why;
    if (parent.schema != nullptr && !parent.schema->check(record_, &member, &why)) {
      setFault({at.str() + (member.empty() ? "" : "." + member), why});
      return false;
    }
    try {
      sink_.record(at, record_);
    } catch (const JsonFault& jf) {
      setFault(jf);
      return false;
    }
    ++parent.count;
    if (map_ != nullptr) map_->passed(readTo);
    return true;
  }

  // At the '[' of a record array: the records in their plain form are read
  // here, one after the other, as long as each is followed by a comma and
  // another record or by the array's end. The parser goes on from the first
  // one that is not (reading it as any other, faults and all), or from the
  // ']'. The parser takes the '[' after this returns, so the position is
  // left one byte before where it is to go on.
  bool readPlainRecords() {
    if (**cursor_ != '[') return true;  // a parser that took the '[' first: it reads everything
    const char* p = *cursor_ + 1;
    for (;;) {
      const char* after = scanPlainRecord(skipJsonSpace(p, end_), end_, &record_);
      if (after == nullptr) break;
      const char* next = skipJsonSpace(after, end_);
      const bool last = *next == ']';
      const char* following = last ? next : skipJsonSpace(next + 1, end_);
      if (!last && (*next != ',' || *following != '{')) break;
      if (!deliverRecord(next)) return false;
      p = following;
      if (last) break;
    }
    *cursor_ = p - 1;
    return true;
  }
  bool seenRecordArray(const std::string& key) const {
    for (const std::string& s : recordArrays_)
      if (s == key) return true;
    return false;
  }

  bool fail(const std::string& message) {
    if (!failed_) setFault({path(), message});
    return false;
  }

  bool open(Value v) {
    if (frames_.size() >= kMaxDepth) return fail("nesting too deep");
    Frame f;
    if (frames_.empty()) {
      f.depth0 = true;  // the top-level object lives in top_
      f.value.SetObject();
      frames_.push_back(std::move(f));
      return true;
    }
    Frame& parent = frames_.back();
    if (parent.depth0 && v.IsArray() && isRecordArray(parent.key)) {
      f.records = true;
      f.schema = recordSchema(parent.key);
      recordArrays_.push_back(parent.key);
      try {
        sink_.beginRecords(parent.key, top_);
      } catch (const JsonFault& jf) {
        setFault(jf);
        return false;
      }
    }
    const bool records = f.records;
    f.value = std::move(v);
    frames_.push_back(std::move(f));
    return records && cursor_ != nullptr ? readPlainRecords() : true;
  }

  bool close() {
    Frame f = std::move(frames_.back());
    frames_.pop_back();
    if (f.depth0) {
      try {
        sink_.end(top_);
      } catch (const JsonFault& jf) {
        setFault(jf);
        return false;
      }
      return true;
    }
    if (f.records) return true;
    return add(std::move(f.value));
  }

  bool scalar(Value v) {
    if (frames_.empty()) return fail("the document must be an object");
    return add(std::move(v));
  }

  bool add(Value v) {
    Frame& parent = frames_.back();
    if (parent.records) return fail("has the wrong type (schema: \"type\")");  // records are objects
    if (parent.value.IsArray()) {
      parent.value.PushBack(v, alloc());
      parent.count++;
    } else {
      Value& obj = parent.depth0 ? top_ : parent.value;
      obj.AddMember(Value(parent.key.c_str(), static_cast<SizeType>(parent.key.size()), alloc()), v, alloc());
    }
    return true;
  }

  RecordSink& sink_;
  rapidjson::Document top_;
  FlatRecord record_;
  bool flat_ = false;  // inside a record
  std::vector<Frame> frames_;
  std::vector<std::string> recordArrays_;
  JsonFault fault_;
  bool failed_ = false;
  const char** cursor_ = nullptr;
  const char* end_ = nullptr;
  MappedFile* map_ = nullptr;
};

// The validator's output handler. Validators of sub-schemas (oneOf,
// dependencies) forward to a default-made one, which forwards nothing.
class Forward {
 public:
  Forward() = default;
  explicit Forward(Builder* b) : b_(b) {}
  bool Null() { return !b_ || b_->Null(); }
  bool Bool(bool v) { return !b_ || b_->Bool(v); }
  bool Int(int v) { return !b_ || b_->Int(v); }
  bool Uint(unsigned v) { return !b_ || b_->Uint(v); }
  bool Int64(int64_t v) { return !b_ || b_->Int64(v); }
  bool Uint64(uint64_t v) { return !b_ || b_->Uint64(v); }
  bool Double(double v) { return !b_ || b_->Double(v); }
  bool RawNumber(const char* s, SizeType n, bool c) { return !b_ || b_->RawNumber(s, n, c); }
  bool String(const char* s, SizeType n, bool c) { return !b_ || b_->String(s, n, c); }
  bool StartObject() { return !b_ || b_->StartObject(); }
  bool Key(const char* s, SizeType n, bool c) { return !b_ || b_->Key(s, n, c); }
  bool EndObject(SizeType n) { return !b_ || b_->EndObject(n); }
  bool StartArray() { return !b_ || b_->StartArray(); }
  bool EndArray(SizeType n) { return !b_ || b_->EndArray(n); }

 private:
  Builder* b_ = nullptr;
};

// Sends the elements of record arrays past the validator, straight to the
// builder, which checks each against its compiled record schema; the
// validator sees each record array as empty. Everything else is validated.
template <typename Validator>
class Router {
 public:
  Router(Validator& v, Builder& b) : v_(v), b_(b) {}
  bool Null() { return direct() ? b_.Null() : v_.Null(); }
  bool Bool(bool x) { return direct() ? b_.Bool(x) : v_.Bool(x); }
  bool Int(int x) { return direct() ? b_.Int(x) : v_.Int(x); }
  bool Uint(unsigned x) { return direct() ? b_.Uint(x) : v_.Uint(x); }
  bool Int64(int64_t x) { return direct() ? b_.Int64(x) : v_.Int64(x); }
  bool Uint64(uint64_t x) { return direct() ? b_.Uint64(x) : v_.Uint64(x); }
  bool Double(double x) { return direct() ? b_.Double(x) : v_.Double(x); }
  bool RawNumber(const char* s, SizeType n, bool c) { return direct() ? b_.RawNumber(s, n, c) : v_.RawNumber(s, n, c); }
  bool String(const char* s, SizeType n, bool c) { return direct() ? b_.String(s, n, c) : v_.String(s, n, c); }
  bool Key(const char* s, SizeType n, bool c) {
    if (direct()) return b_.Key(s, n, c);
    if (depth_ == 1) topKey_.assign(s, n);
    return v_.Key(s, n, c);
  }
  bool StartObject() {
    const bool d = direct();
    ++depth_;
    return d ? b_.StartObject() : v_.StartObject();
  }
  bool EndObject(SizeType n) {
    --depth_;
    return direct() ? b_.EndObject(n) : v_.EndObject(n);
  }
  bool StartArray() {
    const bool d = direct();
    if (!d && depth_ == 1 && recordSchema(topKey_) != nullptr) inRecords_ = true;
    ++depth_;
    return d ? b_.StartArray() : v_.StartArray();
  }
  bool EndArray(SizeType n) {
    if (inRecords_ && depth_ == 2) {
      --depth_;
      inRecords_ = false;
      return v_.EndArray(0);
    }
    --depth_;
    return direct() ? b_.EndArray(n) : v_.EndArray(n);
  }

 private:
  // Inside a record array, at or below its elements.
  bool direct() const { return inRecords_ && depth_ >= 2; }
  Validator& v_;
  Builder& b_;
  size_t depth_ = 0;
  bool inRecords_ = false;
  std::string topKey_;
};

// In front of the validator: the form has no fractional numbers, so a number
// that is not an integer of 64 bits (a fraction, an exponent, a huge value) is
// refused here, before the validator or the builder converts it.
template <typename Next>
class IntegersOnly {
 public:
  IntegersOnly(Next& next, Builder& builder) : next_(next), builder_(builder) {}
  bool Null() { return next_.Null(); }
  bool Bool(bool v) { return next_.Bool(v); }
  bool Int(int v) { return next_.Int(v); }
  bool Uint(unsigned v) { return next_.Uint(v); }
  bool Int64(int64_t v) { return next_.Int64(v); }
  bool Uint64(uint64_t v) { return next_.Uint64(v); }
  bool Double(double) {
    builder_.setFault({builder_.path(), "must be an integer in the allowed range"});
    return false;
  }
  bool RawNumber(const char* s, SizeType n, bool c) { return next_.RawNumber(s, n, c); }
  bool String(const char* s, SizeType n, bool c) { return next_.String(s, n, c); }
  bool StartObject() { return next_.StartObject(); }
  bool Key(const char* s, SizeType n, bool c) { return next_.Key(s, n, c); }
  bool EndObject(SizeType n) { return next_.EndObject(n); }
  bool StartArray() { return next_.StartArray(); }
  bool EndArray(SizeType n) { return next_.EndArray(n); }

 private:
  Next& next_;
  Builder& builder_;
};

// "/strings/3/text" as "$.strings[3].text".
std::string jsonPath(const std::string& pointer) {
  std::string out = "$";
  size_t i = 0;
  while (i < pointer.size()) {
    size_t j = pointer.find('/', i + 1);
    if (j == std::string::npos) j = pointer.size();
    const std::string token = pointer.substr(i + 1, j - i - 1);
    const bool numeric = !token.empty() && token.find_first_not_of("0123456789") == std::string::npos;
    out += numeric ? "[" + token + "]" : "." + token;
    i = j;
  }
  return out;
}

// A sentence for the schema keyword that refused a value.
std::string schemaMessage(const std::string& keyword) {
  static const std::pair<const char*, const char*> kWords[] = {
      {"type", "has the wrong type"},
      {"maximum", "is too large"},
      {"minimum", "is too small"},
      {"maxLength", "is too long"},
      {"maxItems", "has too many elements"},
      {"required", "lacks a required member"},
      {"additionalProperties", "holds a member that does not belong there"},
      {"enum", "is not one of the allowed values"},
      {"pattern", "does not have the required form"},
      {"oneOf", "does not match exactly one of the allowed forms"},
      {"dependencies", "does not go with the file's kind or lacks a member that must come with it"},
  };
  for (const auto& [word, text] : kWords)
    if (keyword == word) return std::string(text) + " (schema: \"" + keyword + "\")";
  return "breaks the schema (\"" + keyword + "\")";
}

// The schema's source document must outlive the compiled schema, which keeps
// pointers into it; both live until the process ends.
const rapidjson::Document& schemaSource() {
  static const rapidjson::Document source = [] {
    rapidjson::Document d;
    d.Parse(kResourceSchema);
    return d;
  }();
  return source;
}

const rapidjson::SchemaDocument& schema() {
  static const rapidjson::SchemaDocument compiled(schemaSource());
  return compiled;
}

// The record arrays that are streamed (the long ones: a language file's
// strings); their item schemas are compiled once. Type records are nested
// trees and are validated with the rest of the document.
const RecordSchema* recordSchema(const std::string& array) {
  static const std::vector<std::pair<std::string, RecordSchema>>* all = [] {
    auto* list = new std::vector<std::pair<std::string, RecordSchema>>;
    const rapidjson::Value& root = schemaSource();
    const rapidjson::Value& props = root["properties"];
    for (auto m = props.MemberBegin(); m != props.MemberEnd(); ++m) {
      auto items = m->value.FindMember("items");
      if (items == m->value.MemberEnd() || std::strcmp(m->name.GetString(), "strings") != 0) continue;
      list->emplace_back(m->name.GetString(), RecordSchema());
      std::string why;
      if (!list->back().second.compile(items->value, root, &why)) std::abort();  // a schema the tool cannot read
    }
    return list;
  }();
  for (const auto& [name, s] : *all)
    if (name == array) return &s;
  return nullptr;
}

template <typename Stream>
bool readStream(Stream& is, RecordSink& sink, JsonFault* fault, const char* end = nullptr, MappedFile* map = nullptr) {
  Builder builder(sink);
  if constexpr (std::is_same_v<Stream, rapidjson::StringStream>) builder.watch(&is.src_, end, map);
  Forward forward(&builder);
  using Validator = rapidjson::GenericSchemaValidator<rapidjson::SchemaDocument, Forward>;
  Validator validator(schema(), forward);
  Router<Validator> router(validator, builder);
  IntegersOnly<Router<Validator>> guard(router, builder);
  rapidjson::Reader reader;
  const rapidjson::ParseResult ok =
      reader.Parse<rapidjson::kParseIterativeFlag>(is, guard);
  if (ok) return true;
  if (builder.failed()) {
    *fault = builder.fault();
  } else if (!validator.IsValid()) {
    rapidjson::StringBuffer where;
    validator.GetInvalidDocumentPointer().Stringify(where);
    std::string pointer = where.GetString();
    if (!pointer.empty() && pointer[0] == '#') pointer.erase(0, 1);
    *fault = {jsonPath(pointer), schemaMessage(validator.GetInvalidSchemaKeyword())};
  } else {
    *fault = {builder.path(), std::string(rapidjson::GetParseError_En(ok.Code())) + " (at byte " +
                                  std::to_string(ok.Offset()) + ")"};
  }
  return false;
}

}  // namespace

// Texts are parsed fastest from one contiguous text ended by a zero byte (the
// string and white-space scans then run 16 bytes at a time); a zero byte in
// the input ends it there as it ends a stream. The copy of a buffer is padded
// so that those scans, which read whole aligned blocks, stay inside it.
bool readJson(const char* data, size_t n, RecordSink& sink, JsonFault* fault) {
  std::string text(data, n);
  text.append(16, '\0');
  rapidjson::StringStream is(text.c_str());
  return readStream(is, sink, fault, text.c_str() + n);
}

bool readJsonFile(FILE* f, RecordSink& sink, JsonFault* fault) {
  MappedFile map;
  if (map.map(f)) {
    rapidjson::StringStream is(map.data());
    const bool ok = readStream(is, sink, fault, map.data() + map.size(), &map);
    if (map.cutShort()) *fault = {"$", "the file became shorter while it was read"};
    return ok && !map.cutShort();
  }
  char buffer[65536];
  rapidjson::FileReadStream is(f, buffer, sizeof buffer);
  return readStream(is, sink, fault);
}

}  // namespace vesk::cli
