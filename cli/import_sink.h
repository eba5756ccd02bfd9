// The pieces of an import that each kind shares: reading typed members of
// the JSON, the temporary output and the common header.
#pragma once

#include <cstdint>
#include <string>

#include <rapidjson/document.h>

#include "cli/json_stream.h"
#include "cli/resource_file.h"

namespace vesk::cli {

// Typed access to members the schema has already checked; a missing member
// or an out-of-range number still throws a JsonFault rather than trusting it.
uint64_t uintMember(const rapidjson::Value& obj, const char* key, const std::string& path, uint64_t max);
std::string textMember(const rapidjson::Value& obj, const char* key, const std::string& path);
const rapidjson::Value& member(const rapidjson::Value& obj, const char* key, const std::string& path);
[[noreturn]] void libraryFault(const std::string& path, const std::string& what, ResultCode rc);

// Creates the file at `tmpPath` with the kind and major format of `top`.
void createFromHeader(const rapidjson::Value& top, const std::string& tmpPath, Kind* kind, Handle* h);
// Sets header texts, references and the version stamp (at the JSON's time)
// from `top`.
void applyHeader(const rapidjson::Value& top, Kind kind, FileInfo* h);

}  // namespace vesk::cli
