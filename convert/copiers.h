// Conversion copies a language, type or FPT file record by record into a
// new file of another format (or of its own, dropping removed records),
// through the library's exported functions; only the language copier reads
// its input's strings through the primitives those functions use.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "api/veskap32.h"

namespace vesk::convert {

struct CopyJob {
  FileInfo* in = nullptr;
  FileInfo* out = nullptr;
  uint8_t target = 0;   // the output's major format
  bool purge = false;   // drop records marked for removal
  bool standard = false;  // the input's scope is 0: placeholders say "S", else "U"
};

// A name holding "~" marks its record as removed; every placeholder has one.
inline bool markedForRemoval(const char* name) { return std::strchr(name, '~') != nullptr; }

// "<prefix>empty<n>~", the form of every placeholder's name.
inline std::string placeholderName(const char* prefix, uint32_t n) {
  return std::string(prefix) + "empty" + std::to_string(n) + "~";
}

ResultCode copyLanguage(const CopyJob& job);
ResultCode copyTypes(const CopyJob& job);
ResultCode copyFpt(const CopyJob& job);

}  // namespace vesk::convert
