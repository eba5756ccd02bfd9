// Import: builds a resource file from the JSON that export writes. The file
// is built under a temporary name beside the output and renamed over it only
// when it was closed without error, so a refused import writes nothing.
#pragma once

#include <cstdio>
#include <string>

namespace vesk::cli {

struct ImportSource {
  FILE* file = nullptr;        // read as a stream, or
  const char* data = nullptr;  // a buffer of n bytes
  size_t n = 0;
  std::string name;            // for messages
};

// Throws CliError naming the input, the JSON path of the fault and, where
// the library refused, its own text. Never replaces an existing output
// unless `force`.
void importJson(const ImportSource& in, const std::string& outPath, bool force);

}  // namespace vesk::cli
