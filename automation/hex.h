// Byte arrays (program IDs, reference IDs, CRC blocks, type and member
// values) travel through the interfaces as hexadecimal text.
//
// Text to bytes, left to right: a character that is not a hexadecimal digit
// is skipped; a digit starts a byte; when the next character is a digit too
// it is the low digit, otherwise the byte is the single digit's value and
// that next character is consumed as well. "12 3 ab" gives 12 03 AB, "123"
// gives 12 03. Bytes to text: two upper-case digits a byte, one space
// between bytes ("0A FF 12").
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "automation/com.h"

namespace vesk::automation {

std::vector<uint8_t> hexToBytes(const OLECHAR* s, size_t n);
// A new BSTR; null for no bytes, and when memory is exhausted (*failed set).
BSTR bytesToHex(const uint8_t* bytes, size_t n, bool* failed);

// The largest value a type can have, in bytes (type sizes are 16-bit).
inline constexpr size_t kMaxValueBytes = 65535;

// A hexadecimal input: no digits give no array (a null pointer).
class Hex {
 public:
  explicit Hex(BSTR s) : bytes_(s == nullptr ? std::vector<uint8_t>() : hexToBytes(s, SysStringLen(s))) {}
  const uint8_t* data() const { return bytes_.empty() ? nullptr : bytes_.data(); }
  size_t size() const { return bytes_.size(); }
  uint32_t size32() const { return static_cast<uint32_t>(bytes_.size()); }
  bool empty() const { return bytes_.empty(); }
  // For a flat function that reads as many bytes as it needs: the bytes,
  // followed by zeros up to n, so that no read goes past the array.
  std::vector<uint8_t> padded(size_t n) const;

 private:
  std::vector<uint8_t> bytes_;
};

// The common value length of several value texts: those that give bytes
// must all give the same count (at most kMaxValueBytes). 0 when all are empty.
bool commonLength(std::initializer_list<const Hex*> values, uint16_t* length);

// A byte array the flat function allocates; released with VeskFreeByteArray.
class ByteArrayOut {
 public:
  ByteArrayOut() = default;
  ByteArrayOut(const ByteArrayOut&) = delete;
  ByteArrayOut& operator=(const ByteArrayOut&) = delete;
  ~ByteArrayOut();
  uint8_t** arg() { return &bytes_; }
  // Hands the first n bytes out as text (null for none); false when the BSTR
  // could not be allocated.
  bool put(BSTR* out, size_t n);

 private:
  uint8_t* bytes_ = nullptr;
};

}  // namespace vesk::automation
