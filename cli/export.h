// Export: everything a language, type or FPT file holds, as the JSON that
// cli/schema/vesk-resource.schema.json describes. Records are read one at a
// time through the public functions and written as they are read.
#pragma once

#include <cstdio>
#include <string>

#include "cli/json_out.h"
#include "cli/resource_file.h"

namespace vesk::cli {

// Writes the export of `path` to `out`; throws CliError naming the file.
void exportFile(const std::string& path, FILE* out);

// The header members shared by every kind.
void writeHeader(JsonOut& j, Kind k, const Header& h);
// The records of each kind (export_language.cpp, export_types.cpp,
// export_fpt.cpp).
void writeLanguageBody(JsonOut& j, const std::string& path, FileInfo* h);
void writeTypeBody(JsonOut& j, const std::string& path, FileInfo* h);
void writeFptBody(JsonOut& j, const std::string& path, FileInfo* h);
// A value image as hex digits, or null when the library gave none.
void writeImage(JsonOut& j, const char* key, const uint8_t* p, uint16_t n);
// "res_deps" and "typ_deps": the fourteen dependency values.
void writeDependencies(JsonOut& j, const uint16_t deps[14]);

// The JSON format's own version, the first member of every export.
constexpr unsigned kJsonFormat = 1;

}  // namespace vesk::cli
