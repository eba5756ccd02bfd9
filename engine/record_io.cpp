#include "engine/record_io.h"

#include <algorithm>
#include <cstring>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/coding.h"
#include "engine/container.h"

namespace vesk::io {

ResultCode seek(FileInfo& info, uint64_t position) { return info.stream->seek(position); }

ResultCode tell(FileInfo& info) {
  if (info.stream->error() != VeskOk) return VeskErrSystem;
  info.lastPosition = static_cast<uint32_t>(info.stream->tell());
  return VeskOk;
}

ResultCode read(FileInfo& info, void* buffer, size_t n) {
  if (n == 0) return VeskOk;
  if (buffer == nullptr) return VeskErrParameter;
  return info.stream->read(buffer, n) == n ? VeskOk : VeskErrSystem;
}

ResultCode write(FileInfo& info, const void* buffer, size_t n) {
  if (n == 0) return VeskOk;
  if (buffer == nullptr) return VeskErrParameter;
  return info.stream->write(buffer, n) == n ? VeskOk : VeskErrWrite;
}

ResultCode readU8(FileInfo& info, uint8_t* value) { return read(info, value, 1); }

ResultCode readU16(FileInfo& info, uint16_t* value) {
  uint8_t b[2];
  VESK_TRY(read(info, b, 2));
  *value = getU16(b);
  return VeskOk;
}

ResultCode readU24(FileInfo& info, uint32_t* value) {
  uint8_t b[3];
  VESK_TRY(read(info, b, 3));
  *value = getU24(b);
  return VeskOk;
}

ResultCode readU32(FileInfo& info, uint32_t* value) {
  uint8_t b[4];
  VESK_TRY(read(info, b, 4));
  *value = getU32(b);
  return VeskOk;
}

ResultCode writeU8(FileInfo& info, uint32_t value) {
  const uint8_t b = static_cast<uint8_t>(value);
  return write(info, &b, 1);
}

ResultCode writeU16(FileInfo& info, uint32_t value) {
  uint8_t b[2];
  putU16(b, value);
  return write(info, b, 2);
}

ResultCode writeU24(FileInfo& info, uint32_t value) {
  uint8_t b[3];
  putU24(b, value);
  return write(info, b, 3);
}

ResultCode writeU32(FileInfo& info, uint32_t value) {
  uint8_t b[4];
  putU32(b, value);
  return write(info, b, 4);
}

namespace {

// Index entries as the file holds them, put in host order in place:
// big-endian words, or little-endian ones for the old layout.
void entriesToHost(uint32_t* words, size_t n, bool littleEndian) {
  size_t i = 0;
#if defined(__SSE2__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  if (littleEndian) return;
  // Four words at a time: the bytes of each 16-bit half swapped, then the
  // halves.
  for (; i + 4 <= n; i += 4) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(words + i));
    x = _mm_or_si128(_mm_slli_epi16(x, 8), _mm_srli_epi16(x, 8));
    x = _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, 0xB1), 0xB1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(words + i), x);
  }
#endif
  for (; i < n; ++i) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(words + i);
    words[i] = littleEndian ? getU32LE(p) : getU32(p);
  }
}

bool hostIsLittleEndian() {
  const uint16_t probe = 1;
  uint8_t first;
  std::memcpy(&first, &probe, 1);
  return first == 1;
}
}  // namespace

ResultCode readReversed(FileInfo& info, void* value, size_t n) {
  if (n > 8) return VeskErrParameter;
  uint8_t b[8];
  VESK_TRY(read(info, b, n));
  uint8_t* out = static_cast<uint8_t*>(value);
  for (size_t i = 0; i < n; ++i) out[i] = hostIsLittleEndian() ? b[n - 1 - i] : b[i];
  return VeskOk;
}

ResultCode writeReversed(FileInfo& info, const void* value, size_t n) {
  if (n > 8) return VeskErrParameter;
  const uint8_t* in = static_cast<const uint8_t*>(value);
  uint8_t b[8];
  for (size_t i = 0; i < n; ++i) b[i] = hostIsLittleEndian() ? in[n - 1 - i] : in[i];
  return write(info, b, n);
}

ResultCode readShortString(FileInfo& info, std::string* text) {
  uint8_t len = 0;
  VESK_TRY(readU8(info, &len));
  text->assign(len, '\0');
  return read(info, text->data(), len);
}

ResultCode writeShortString(FileInfo& info, const std::string& text) {
  if (text.size() > 255) return VeskErrInternal;
  VESK_TRY(writeU8(info, static_cast<uint32_t>(text.size())));
  return write(info, text.data(), text.size());
}

ResultCode writeTextField(FileInfo& info, const std::string& text, size_t width) {
  // The text, then spaces up to the last byte, which is zero; put together
  // on the stack so that a close allocates nothing.
  uint8_t field[256];
  if (width == 0 || width > sizeof field) return VeskErrInternal;
  std::memset(field, ' ', width);
  const size_t n = text.size() < width - 1 ? text.size() : width - 1;
  std::memcpy(field, text.data(), n);
  field[width - 1] = 0;
  return write(info, field, width);
}

ResultCode readTextField(FileInfo& info, size_t width, std::string* text) {
  std::vector<char> field(width);
  VESK_TRY(read(info, field.data(), width));
  size_t n = 0;
  while (n < width - 1 && field[n] != '\0') ++n;
  text->assign(field.data(), n);
  return VeskOk;
}

ResultCode readIndex(FileInfo& info, uint32_t count, uint32_t capacity, IndexArray* array) {
  // The entries must be in the file: never allocate for a count the file
  // cannot hold.
  const uint64_t here = info.stream->tell();
  const uint64_t length = info.stream->length();
  if (here > length || static_cast<uint64_t>(count) * 4 > length - here) return VeskErrSystem;
  array->entries.assign(static_cast<size_t>(count > capacity ? count : capacity) + 1, 0);
  array->count = count;
  // The entries are read straight into the array and put in host order in
  // place, so a large index is never held twice. They are read a piece at a
  // time and each piece is converted while it is still in the cache.
  constexpr uint32_t kPiece = 16384;
  const bool old = isOldLayout(info);
  uint32_t* first = array->entries.data() + 1;
  for (uint32_t done = 0; done < count;) {
    const uint32_t n = std::min(count - done, kPiece);
    uint32_t* at = first + done;
    VESK_TRY(read(info, at, static_cast<size_t>(n) * 4));
    entriesToHost(at, n, old);
    done += n;
  }
  return VeskOk;
}

ResultCode writeIndex(FileInfo& info, const IndexArray& array) {
  if (array.count == 0) return VeskOk;
  if (array.entries.size() < static_cast<size_t>(array.count) + 1) return VeskErrInternal;
  // Encoded in chunks on the stack (larger than the stream's window, so
  // they go straight to the file): a close allocates nothing.
  uint8_t chunk[16384];
  const bool old = isOldLayout(info);
  for (uint32_t i = 0; i < array.count;) {
    const uint32_t n = std::min<uint32_t>(array.count - i, sizeof chunk / 4);
    for (uint32_t k = 0; k < n; ++k) {
      uint8_t* p = chunk + static_cast<size_t>(k) * 4;
      if (old) {
        putU32LE(p, array.entries[i + k + 1]);
      } else {
        putU32(p, array.entries[i + k + 1]);
      }
    }
    VESK_TRY(write(info, chunk, static_cast<size_t>(n) * 4));
    i += n;
  }
  return VeskOk;
}

}  // namespace vesk::io
