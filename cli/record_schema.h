// The schema of one record of a record array, taken from the repository's
// schema and checked against each record as it streams in. Records are flat
// objects, so a small evaluator of the keywords they use (type, minimum,
// maximum, maxLength, enum of one value, required, additionalProperties
// false) replaces the general validator there, which would cost more than
// the library's own work of storing the record.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <rapidjson/document.h>

namespace vesk::cli {

// One record of a record array as it streams in: a flat object of scalar
// members. The object is reused from record to record, so that storing a
// million records allocates almost nothing.
class FlatRecord {
 public:
  struct Field {
    enum Type { Null, Bool, Integer, Text } type = Null;
    std::string key;
    bool flag = false;
    bool negative = false;   // integers: the sign and the magnitude
    uint64_t magnitude = 0;
    // Texts are decoded to the files' 8-bit form as they are read; a text
    // that has no such form (a character above U+00FF, U+0000, or bytes
    // that are not UTF-8) keeps eightBit false and is refused by its user.
    std::string text;
    bool eightBit = false;
    // The schema property this key was last found to be (the key stays in
    // its place from record to record, so each is looked up once).
    mutable const void* matchedBy = nullptr;
    mutable const void* matched = nullptr;
  };
  void clear() { n_ = 0; }
  Field& add(const char* key, size_t n) {
    if (n_ == fields_.size()) fields_.emplace_back();
    Field& f = fields_[n_++];
    // Records of one array have the same keys in the same places.
    if (f.key.size() != n || std::memcmp(f.key.data(), key, n) != 0) {
      f.key.assign(key, n);
      f.matchedBy = nullptr;
    }
    f.type = Field::Null;
    return f;
  }
  Field* last() { return n_ ? &fields_[n_ - 1] : nullptr; }
  const Field* find(std::string_view key) const {
    for (size_t i = 0; i < n_; ++i)
      if (fields_[i].key.size() == key.size() && std::string_view(fields_[i].key) == key) return &fields_[i];
    return nullptr;
  }
  size_t size() const { return n_; }
  const Field& operator[](size_t i) const { return fields_[i]; }

 private:
  std::vector<Field> fields_;
  size_t n_ = 0;
};

class RecordSchema {
 public:
  // Compiles the "items" schema of a record array; false (with `why`) when
  // it uses a keyword the evaluator does not know.
  bool compile(const rapidjson::Value& items, const rapidjson::Value& root, std::string* why);
  // Empty when `record` conforms, else "<member>: what is wrong" with the
  // member's name first ("" for the record itself).
  bool check(const FlatRecord& record, std::string* member, std::string* why) const;

 private:
  struct Property {
    std::string name;
    enum Type { Any, Integer, String, Boolean } type = Any;
    bool hasMin = false, hasMax = false, hasMaxLength = false, hasConst = false;
    int64_t min = 0, max = 0;
    uint64_t maxLength = 0;
    bool constantFlag = false;  // enum of one boolean: the value it must have
  };
  std::vector<Property> properties_;
  std::vector<std::string> required_;
  bool closed_ = false;
};

}  // namespace vesk::cli
