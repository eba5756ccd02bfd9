// The schema of one record of a record array, taken from the repository's
// schema and checked against each record as it streams in. Records are flat
// objects, so a small evaluator of the keywords they use (type, minimum,
// maximum, maxLength, enum of one value, required, additionalProperties
// false) replaces the general validator there, which would cost more than
// the library's own work of storing the record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <rapidjson/document.h>

namespace vesk::cli {

class RecordSchema {
 public:
  // Compiles the "items" schema of a record array; false (with `why`) when
  // it uses a keyword the evaluator does not know.
  bool compile(const rapidjson::Value& items, const rapidjson::Value& root, std::string* why);
  // Empty when `record` conforms, else "<member>: what is wrong" with the
  // member's name first ("" for the record itself).
  bool check(const rapidjson::Value& record, std::string* member, std::string* why) const;

 private:
  struct Property {
    std::string name;
    enum Type { Any, Integer, String, Boolean } type = Any;
    bool hasMin = false, hasMax = false, hasMaxLength = false, hasConst = false;
    int64_t min = 0, max = 0;
    uint64_t maxLength = 0;
    rapidjson::Value constant;
  };
  std::vector<Property> properties_;
  std::vector<std::string> required_;
  bool closed_ = false;
  rapidjson::Document store_;  // owns the constants
};

}  // namespace vesk::cli
