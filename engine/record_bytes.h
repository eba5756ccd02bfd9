// Records are built and taken apart in memory: a record is at most
// 2 or 3 + 2 + 65535 bytes, so it is read with one transfer and written with
// one, and every field read from it is bounded by the record's own body, not
// only by the data block. Fields are big-endian (base/coding.h) unless named
// otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/coding.h"
#include "engine/container.h"
#include "engine/record_io.h"

namespace vesk {

// Reads fields from bytes held in memory, from `at` up to `end`. A read that
// would pass the end reads nothing (a number reads as 0, bytes as null) and
// leaves the cursor failed; every later read fails too, so a parser checks
// ok() once where its fields are used.
class RecordCursor {
 public:
  RecordCursor(const uint8_t* data, size_t end, size_t at = 0) : data_(data), end_(end), at_(at), ok_(at <= end) {}

  bool ok() const { return ok_; }
  size_t pos() const { return at_; }
  bool skip(size_t n) { return take(n) != nullptr; }

  uint8_t u8() {
    const uint8_t* p = take(1);
    return p ? p[0] : 0;
  }
  uint16_t u16() {
    const uint8_t* p = take(2);
    return p ? getU16(p) : 0;
  }
  uint16_t u16le() {
    const uint8_t* p = take(2);
    return p ? getU16LE(p) : 0;
  }
  uint32_t u24() {
    const uint8_t* p = take(3);
    return p ? getU24(p) : 0;
  }
  uint32_t u32() {
    const uint8_t* p = take(4);
    return p ? getU32(p) : 0;
  }
  // `width` (at most 8) bytes, most significant first.
  uint64_t uN(size_t width) {
    const uint8_t* p = take(width);
    return p ? getUN(p, width) : 0;
  }
  // The next n bytes, or null when they are not all there.
  const uint8_t* bytes(size_t n) { return take(n); }
  // A u8 length and that many characters.
  std::string shortString() {
    const size_t n = u8();
    const uint8_t* p = take(n);
    return p ? std::string(reinterpret_cast<const char*>(p), n) : std::string();
  }

 private:
  const uint8_t* take(size_t n) {
    if (!ok_ || n > end_ - at_) {
      ok_ = false;
      return nullptr;
    }
    const uint8_t* p = data_ + at_;
    at_ += n;
    return p;
  }

  const uint8_t* data_;
  size_t end_;
  size_t at_;
  bool ok_;
};

// Appends fields to a record (or part of one) under construction.
class RecordWriter {
 public:
  explicit RecordWriter(std::vector<uint8_t>* bytes) : bytes_(bytes) {}

  void u8(uint32_t v) { bytes_->push_back(static_cast<uint8_t>(v)); }
  void u16(uint32_t v) { put(putU16, 2, v); }
  void u16le(uint32_t v) { put(putU16LE, 2, v); }
  void u24(uint32_t v) { put(putU24, 3, v); }
  void u32(uint32_t v) { put(putU32, 4, v); }
  // The low `width` (at most 8) bytes of v, most significant first.
  void uN(uint64_t v, size_t width) {
    const size_t at = grow(width);
    putUN(bytes_->data() + at, v, width);
  }
  void bytes(const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    bytes_->insert(bytes_->end(), b, b + n);
  }
  void zeros(size_t n) { bytes_->insert(bytes_->end(), n, 0); }
  // A length byte and the characters; the caller has checked the length.
  void shortString(std::string_view s) {
    u8(static_cast<uint32_t>(s.size()));
    bytes(s.data(), s.size());
  }
  // Rewrites a u16 already appended at `at`.
  void patchU16(size_t at, uint32_t v) { putU16(bytes_->data() + at, v); }
  size_t size() const { return bytes_->size(); }

 private:
  size_t grow(size_t n) {
    const size_t at = bytes_->size();
    bytes_->resize(at + n);
    return at;
  }
  void put(void (*encode)(uint8_t*, uint32_t), size_t n, uint32_t v) {
    const size_t at = grow(n);
    encode(bytes_->data() + at, v);
  }

  std::vector<uint8_t>* bytes_;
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
  putU16(bytes->data() + 2, static_cast<uint32_t>(bytes->size() - 4));
  return VeskOk;
}

// Writes a sealed record at `offset` and extends the data block over it.
inline ResultCode writeRecord(FileInfo& info, uint32_t offset, const std::vector<uint8_t>& bytes) {
  if (static_cast<uint64_t>(offset) + bytes.size() > 0xFFFFFFFFull) return VeskErrFileFull;
  VESK_TRY(io::seek(info, offset));
  VESK_TRY(io::write(info, bytes.data(), bytes.size()));
  return noteRecordWritten(info, static_cast<uint64_t>(offset) + bytes.size());
}

}  // namespace vesk
