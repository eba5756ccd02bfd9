// The language table "veskap32.inf": the languages an installation
// supports, one per line, in a small text file beside the library.
//
//   3
//   enu 1 656e7500 409
//   deu 2 64657500 407
//   fra 3 66726100 40c
//
// The first line is the number of entries N (no number reads as 0). Each of
// the next N lines is an entry: exactly three characters (the extension of
// the language's resource files, blanks included), white space, the decimal
// index of the language's name among the standard strings, the locale code
// and the platform's numeric locale identifier, both in hexadecimal. What
// follows the last field is ignored. An entry's key is its line's position
// among the entry lines, 1 to N.
//
// Lines end in LF or CR-LF; a zero byte ends the text of its line. A line
// holds at most 255 characters: a longer one goes on as the next line, so
// reading N entries never takes more than (N + 1) lines of 255 characters
// from the file, whatever the file holds after them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/result.h"

namespace vesk::lang {

constexpr size_t kMaxTableLine = 255;
constexpr uint32_t kMaxLanguages = 0xFFFF;  // keys are 16-bit
constexpr const char kTableName[] = "veskap32.inf";
// Paths the language functions build must fit a buffer of this size with
// their terminator.
constexpr size_t kPathBuffer = 256;

struct LanguageEntry {
  char extension[4] = {};  // three characters and a zero byte
  uint32_t nameIndex = 0;  // read as a signed decimal, kept in 32 bits
  uint32_t locale = 0;
  uint32_t msLocaleID = 0;
};

using LanguageTable = std::vector<LanguageEntry>;  // entry k has key k + 1

// Reads up to n bytes of the text into buffer; *got = 0 at its end. False on
// an I/O failure.
using TextReader = std::function<bool(uint8_t* buffer, size_t n, size_t* got)>;

// Reads a whole table from `read`: VeskErrParameter for a missing entry line,
// an entry that does not yield all six fields, or a count or number out of
// range; VeskErrSystem for a read failure.
ResultCode parseLanguageTable(const TextReader& read, LanguageTable* out);

// Where the table is: `infDirectory` when the caller gives one, otherwise
// the directory of the library's registered in-process server path or, with
// none registered, of the loaded library itself.
ResultCode languageTablePath(const char* infDirectory, std::string* out);

// Finds and reads the table (VeskErrNotFound when it cannot be opened).
ResultCode readLanguageTable(const char* infDirectory, LanguageTable* out);

}  // namespace vesk::lang
