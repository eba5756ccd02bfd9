// The header of a format file: a text file whose first statements give the
// program ID and the selector (scope) of the devices it serves.
//
//   set program_id 80:00:01:02:03:04:05:06;
//   set selector manufacturer and device_class;
//
// Words compare without regard to letter case; each byte is exactly two
// hexadecimal digits; "!" starts a comment that runs to the end of the line.
// Only the text up to the selector's ";" is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "api/veskap32.h"

namespace vesk::catalog {

struct FormatHeader {
  uint8_t progID[8] = {};
  uint8_t scope = 0;
};

// Delivers the next bytes of the text: up to n into buffer, 0 at its end
// (or when it cannot be read further).
using TextReader = std::function<size_t(uint8_t* buffer, size_t n)>;

// At most this much text is read looking for the two statements; a file
// whose header lies further in is no format file.
constexpr size_t kMaxHeaderText = 64 * 1024;

// VeskOk with the program ID and scope, or VeskErrNotFormatFile.
ResultCode readFormatHeader(const TextReader& read, FormatHeader* out);

}  // namespace vesk::catalog
