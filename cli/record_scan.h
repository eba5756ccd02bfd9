// A fast reader for the records of a language file's strings array in the
// plain forms export writes, {"index":N,"text":"..."} and
// {"index":N,"empty":true}, with any white space between the tokens. It
// reads only what it fully understands: anything else (another member or
// order, an escape it does not decode, a character outside U+0001-U+00FF, a
// number that is not a plain integer, any syntax error) is left to the JSON
// parser, which reads that record and reports its faults as it always does.
#pragma once

#include "cli/record_schema.h"

namespace vesk::cli {

// The first byte at or after `p` that is not JSON white space; `end` is
// where the text ends (a zero byte is there).
inline const char* skipJsonSpace(const char* p, const char* end) {
  while (p < end && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t')) ++p;
  return p;
}

// Reads the record starting at `p` (its '{') into `record`, as the parser's
// events would have filled it, and answers the byte after its '}'; null
// when the record is not in a plain form (`record` may then be changed).
const char* scanPlainRecord(const char* p, const char* end, FlatRecord* record);

}  // namespace vesk::cli
