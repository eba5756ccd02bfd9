// The library-wide convention for returning a string into a caller's buffer.
//
//  - a null buffer skips the output (VeskOk, nothing written);
//  - a buffer without a length pointer is VeskErrParameter;
//  - *len is the buffer's size; a text that fits is copied with its
//    terminator and *len becomes its length + 1;
//  - a text that does not fit is cut to size - 1 characters, terminated in
//    the last byte, *len is left as it was and the result is VeskErrTruncated.
//  - a size of 0 has no room for a terminator: nothing is written and the
//    result is VeskErrTruncated.
#pragma once

#include <cstddef>
#include <string_view>

#include "base/result.h"

namespace vesk {

ResultCode copyOut(std::string_view text, char* buffer, uint16_t* length);

}  // namespace vesk
