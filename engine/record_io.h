// Positioned primitives on an open file: every field of the container is read
// and written through these, at the stream's position, big-endian unless said
// otherwise. Failures: VeskErrSystem for seek, tell and read (a short read
// included), VeskErrWrite for write.
#pragma once

#include <cstdint>
#include <string>

#include "engine/file_info.h"

namespace vesk::io {

ResultCode seek(FileInfo& info, uint64_t position);
ResultCode tell(FileInfo& info);  // into info.lastPosition
ResultCode read(FileInfo& info, void* buffer, size_t n);
ResultCode write(FileInfo& info, const void* buffer, size_t n);

ResultCode readU8(FileInfo& info, uint8_t* value);
ResultCode readU16(FileInfo& info, uint16_t* value);
ResultCode readU24(FileInfo& info, uint32_t* value);
ResultCode readU32(FileInfo& info, uint32_t* value);
ResultCode writeU8(FileInfo& info, uint32_t value);
ResultCode writeU16(FileInfo& info, uint32_t value);
ResultCode writeU24(FileInfo& info, uint32_t value);
ResultCode writeU32(FileInfo& info, uint32_t value);

// A big-endian value of n bytes (n <= 8) into host order and back; used for
// floating-point values.
ResultCode readReversed(FileInfo& info, void* value, size_t n);
ResultCode writeReversed(FileInfo& info, const void* value, size_t n);

// A u8 length L and L bytes.
ResultCode readShortString(FileInfo& info, std::string* text);
ResultCode writeShortString(FileInfo& info, const std::string& text);

// A fixed-width text field: the text (cut to width - 1), spaces up to the
// last byte, and a zero byte there.
ResultCode writeTextField(FileInfo& info, const std::string& text, size_t width);
// Reads a fixed-width field: its bytes up to the first zero, never beyond
// width - 1 bytes.
ResultCode readTextField(FileInfo& info, size_t width, std::string* text);

// Index arrays: little-endian entries in the old layout, big-endian in the
// new. readIndex checks the count against what the file can hold before it
// allocates, and reserves max(capacity, count) entries.
ResultCode readIndex(FileInfo& info, uint32_t count, uint32_t capacity, IndexArray* array);
ResultCode writeIndex(FileInfo& info, const IndexArray& array);

}  // namespace vesk::io
