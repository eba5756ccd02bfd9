// Byte arrays the library hands to callers (program IDs, reference IDs,
// value images). The caller releases each with VeskFreeByteArray.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vesk {

// A new array holding a copy of n bytes; null when memory is exhausted.
uint8_t* newByteArray(const uint8_t* bytes, size_t n);

}  // namespace vesk
