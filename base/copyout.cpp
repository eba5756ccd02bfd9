/*
 * Copies text into a caller-sized buffer, settling the argument checks before the first write.
 */
#include "base/copyout.h"

#include <cstring>

namespace vesk {

ResultCode copyOut(std::string_view text, char* buffer, uint16_t* length) {
  if (buffer == nullptr) return VeskOk;
  if (length == nullptr) return VeskErrParameter;
  const size_t size = *length;
  if (size == 0) return VeskErrTruncated;
  // The zero check above keeps size - 1 from wrapping; size 8 admits 7 characters.
  if (text.size() <= size - 1) {
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    *length = static_cast<uint16_t>(text.size() + 1);
    return VeskOk;
  }
  std::memcpy(buffer, text.data(), size - 1);
  buffer[size - 1] = '\0';
  return VeskErrTruncated;
}

}  // namespace vesk
