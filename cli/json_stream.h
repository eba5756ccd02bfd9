// A streaming reader for the import JSON. RapidJSON's SAX reader (iterative,
// so nesting costs no stack) feeds the schema validator, which forwards each
// event to a small builder. The builder keeps the top-level members as a
// document, but reads each element of a record array into one reused flat
// record, checks it against the record schema and hands it to a sink, so
// memory stays bounded by the largest record, not by the file.
#pragma once

#include <cstddef>
#include <string>

#include <rapidjson/document.h>

#include "cli/record_schema.h"

namespace vesk::cli {

// Where a record sits: element `position` of the top-level array `array`.
struct RecordPath {
  const std::string& array;
  size_t position;
  std::string str() const { return "$." + array + "[" + std::to_string(position) + "]"; }
};

// What a failed import reports: "$.strings[3].text: what is wrong".
struct JsonFault {
  std::string path;
  std::string message;
};

class RecordSink {
 public:
  virtual ~RecordSink() = default;
  // The record array named `member` starts; `top` holds the top-level
  // members read so far.
  virtual void beginRecords(const std::string& member, const rapidjson::Value& top) = 0;
  // One complete element of it, already checked against the schema.
  virtual void record(const RecordPath& at, const FlatRecord& element) = 0;
  // The document ended; `top` holds every top-level member except the
  // record arrays.
  virtual void end(const rapidjson::Value& top) = 0;
};

// Parses and validates `data` against the tool's schema, feeding `sink`.
// Texts are not checked for valid UTF-8 here: every text the import uses
// is decoded to 8 bits, which refuses anything else.
// The sink reports its own faults by throwing JsonFault. Returns false and
// fills `fault` on the first problem of any kind.
bool readJson(const char* data, size_t n, RecordSink& sink, JsonFault* fault);
bool readJsonFile(FILE* f, RecordSink& sink, JsonFault* fault);

// The schema text kept in the repository, built into the tool.
extern const char kResourceSchema[];

}  // namespace vesk::cli
