/*
 * Allocates and frees byte arrays on the C heap.
 */
#include "engine/byte_array.h"

#include <cstdlib>
#include <cstring>

#include "base/guard.h"
#include "base/result.h"

namespace vesk {

// Zero bytes still allocate one, so null means only exhausted memory.
uint8_t* newByteArray(const uint8_t* bytes, size_t n) {
  auto* p = static_cast<uint8_t*>(std::malloc(n == 0 ? 1 : n));
  if (p != nullptr && n != 0) std::memcpy(p, bytes, n);
  return p;
}

}  // namespace vesk

extern "C" ResultCode VESKAPI VeskFreeByteArray(uint8_t* pByteArray) {
  // Null is fine: free ignores it.
  VESK_GUARDED(
      std::free(pByteArray);
      return VeskOk;);
}
