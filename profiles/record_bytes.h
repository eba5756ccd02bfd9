// Records and member bodies are parsed and built in memory: ByteCursor is a
// bounded reader over a record's body, ByteSink builds the bytes of a new
// record or member. A cursor read that would pass the end reads nothing and
// leaves the cursor failed; every later read fails too, so a parser checks
// ok() once at its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/coding.h"

namespace vesk::profiles {

class ByteCursor {
 public:
  ByteCursor(const uint8_t* data, size_t end, size_t at = 0) : data_(data), end_(end), at_(at), ok_(at <= end) {}

  bool ok() const { return ok_; }
  size_t at() const { return at_; }

  uint8_t u8() { return take(1) ? data_[at_ - 1] : 0; }
  uint16_t u16() { return take(2) ? getU16(data_ + at_ - 2) : 0; }
  uint32_t u24() { return take(3) ? getU24(data_ + at_ - 3) : 0; }
  // The next n bytes, or null when they are not all there.
  const uint8_t* bytes(size_t n) { return take(n) ? data_ + at_ - n : nullptr; }
  void skip(size_t n) { take(n); }
  // A u8 length and that many characters.
  std::string shortString() {
    const size_t n = u8();
    const uint8_t* p = bytes(n);
    return p ? std::string(reinterpret_cast<const char*>(p), n) : std::string();
  }

 private:
  bool take(size_t n) {
    if (!ok_ || n > end_ - at_) {
      ok_ = false;
      return false;
    }
    at_ += n;
    return true;
  }

  const uint8_t* data_;
  size_t end_;
  size_t at_;
  bool ok_;
};

// Big-endian fields appended to a byte vector.
class ByteSink {
 public:
  void u8(uint32_t v) { bytes_.push_back(static_cast<uint8_t>(v)); }
  void u16(uint32_t v) {
    u8(v >> 8);
    u8(v);
  }
  void u24(uint32_t v) {
    u8(v >> 16);
    u8(v >> 8);
    u8(v);
  }
  void bytes(const uint8_t* p, size_t n) { bytes_.insert(bytes_.end(), p, p + n); }
  void zeros(size_t n) { bytes_.insert(bytes_.end(), n, 0); }
  // A u8 length and the characters; the caller has checked the length.
  void shortString(std::string_view s) {
    u8(static_cast<uint32_t>(s.size()));
    bytes(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  }
  void patchU16(size_t at, uint32_t v) {
    bytes_[at] = static_cast<uint8_t>(v >> 8);
    bytes_[at + 1] = static_cast<uint8_t>(v);
  }
  size_t size() const { return bytes_.size(); }
  const std::vector<uint8_t>& data() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace vesk::profiles
