// Records are built and taken apart in memory: a record is at most
// 2 + 2 + 65535 bytes, so it is read with one transfer and written with one,
// and every field read from it is bounded by the record's own body, not only
// by the data block.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/container.h"
#include "engine/record_io.h"

namespace vesk::types {

// Appends big-endian fields to a record under construction.
class RecordWriter {
 public:
  explicit RecordWriter(std::vector<uint8_t>* bytes) : bytes_(bytes) {}
  void u8(uint32_t v) { bytes_->push_back(static_cast<uint8_t>(v)); }
  void u16(uint32_t v) {
    u8(v >> 8);
    u8(v);
  }
  void u24(uint32_t v) {
    u8(v >> 16);
    u16(v);
  }
  void u32(uint32_t v) {
    u16(v >> 16);
    u16(v);
  }
  // The low `width` bytes of v, most significant first.
  void uN(uint64_t v, size_t width) {
    for (size_t i = width; i > 0; --i) u8(static_cast<uint32_t>(v >> (8 * (i - 1))));
  }
  void bytes(const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    bytes_->insert(bytes_->end(), b, b + n);
  }
  // A length byte and the characters; the caller has checked the length.
  void shortString(const std::string& s) {
    u8(static_cast<uint32_t>(s.size()));
    bytes(s.data(), s.size());
  }
  size_t size() const { return bytes_->size(); }

 private:
  std::vector<uint8_t>* bytes_;
};

// Reads fields from a record held in memory. A read past the end fails and
// every later read fails too.
class RecordCursor {
 public:
  RecordCursor(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  size_t pos() const { return pos_; }
  size_t left() const { return size_ - pos_; }
  bool ok() const { return ok_; }
  bool seek(size_t pos) {
    if (pos > size_) ok_ = false;
    if (ok_) pos_ = pos;
    return ok_;
  }
  bool skip(size_t n) { return take(n) != nullptr; }
  bool u8(uint8_t* v) { return uN(1, v); }
  bool u16(uint16_t* v) { return uN(2, v); }
  bool u16le(uint16_t* v) {
    const uint8_t* p = take(2);
    if (p != nullptr) *v = static_cast<uint16_t>(p[0] | (p[1] << 8));
    return p != nullptr;
  }
  bool u24(uint32_t* v) { return uN(3, v); }
  bool u32(uint32_t* v) { return uN(4, v); }
  template <class T>
  bool uN(size_t width, T* v) {
    const uint8_t* p = take(width);
    if (p == nullptr) return false;
    uint64_t x = 0;
    for (size_t i = 0; i < width; ++i) x = (x << 8) | p[i];
    *v = static_cast<T>(x);
    return true;
  }
  bool shortString(std::string* s) {
    uint8_t n = 0;
    if (!u8(&n)) return false;
    const uint8_t* p = take(n);
    if (p != nullptr) s->assign(reinterpret_cast<const char*>(p), n);
    return p != nullptr;
  }

 private:
  const uint8_t* take(size_t n) {
    if (!ok_ || n > size_ - pos_) {
      ok_ = false;
      return nullptr;
    }
    const uint8_t* p = data_ + pos_;
    pos_ += n;
    return p;
  }

  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  bool ok_ = true;
};

// A whole record read from the file: its key and its body. The frame is
// checked to lie inside the data block first.
struct Record {
  uint32_t key = 0;
  std::vector<uint8_t> body;
};

inline ResultCode readRecord(FileInfo& info, uint32_t offset, Record* out) {
  uint16_t length = 0;
  VESK_TRY(readRecordFrame(info, offset, &out->key, &length));
  out->body.resize(length);
  return io::read(info, out->body.data(), length);
}

// Fills in the body length of a record built in memory (bytes 2 and 3, after
// the 2-byte key); a body above 65535 bytes does not fit the frame.
inline ResultCode sealRecord(std::vector<uint8_t>* bytes) {
  if (bytes->size() < 4 || bytes->size() - 4 > 0xFFFF) return VeskErrInternal;
  const size_t body = bytes->size() - 4;
  (*bytes)[2] = static_cast<uint8_t>(body >> 8);
  (*bytes)[3] = static_cast<uint8_t>(body);
  return VeskOk;
}

// Writes a sealed record at `offset` and extends the data block over it.
inline ResultCode writeRecord(FileInfo& info, uint32_t offset, const std::vector<uint8_t>& bytes) {
  if (static_cast<uint64_t>(offset) + bytes.size() > 0xFFFFFFFFull) return VeskErrFileFull;
  VESK_TRY(io::seek(info, offset));
  VESK_TRY(io::write(info, bytes.data(), bytes.size()));
  return noteRecordWritten(info, static_cast<uint64_t>(offset) + bytes.size());
}

}  // namespace vesk::types
