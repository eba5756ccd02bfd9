// The baselines of the writer and reader figures: the bytes of a file the
// library made, written or read with stdio in record-sized chunks (the
// header region in one piece, then each record of the data block), which is
// what any program producing or consuming those bytes has to do at least.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace vesk::bench {

inline std::vector<uint8_t> fileBytes(const std::string& path) {
  std::vector<uint8_t> bytes;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return bytes;
  std::fseek(f, 0, SEEK_END);
  bytes.resize(static_cast<size_t>(std::ftell(f)));
  std::fseek(f, 0, SEEK_SET);
  if (std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) bytes.clear();
  std::fclose(f);
  return bytes;
}

// The chunk sizes of a resource file: the header region with the data CRC,
// each record frame by frame (key of keyWidth bytes, u16 body length, body),
// and whatever follows the last whole record. Empty for a file too short to
// hold a common header.
inline std::vector<size_t> recordChunks(const std::vector<uint8_t>& b, unsigned keyWidth, bool oldLayout) {
  std::vector<size_t> chunks;
  if (b.size() < 802) return chunks;
  auto u32 = [&](size_t at) {
    return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) | b[at + 3];
  };
  const size_t dataOffset = u32(oldLayout ? 792 : 794);
  const size_t dataLength = u32(oldLayout ? 796 : 798);
  size_t at = std::min(b.size(), dataOffset + 2);
  chunks.push_back(at);
  const size_t end = std::min(b.size(), dataOffset + dataLength);
  while (at + keyWidth + 2 <= end) {
    const size_t size = keyWidth + 2 + ((size_t{b[at + keyWidth]} << 8) | b[at + keyWidth + 1]);
    if (at + size > end) break;
    chunks.push_back(size);
    at += size;
  }
  if (at < b.size()) chunks.push_back(b.size() - at);
  return chunks;
}

// Writes the bytes chunk by chunk with fwrite and makes them durable, as the
// library's close does (fsync of the file); false on a failure.
inline bool writeInChunks(const std::string& path, const std::vector<uint8_t>& bytes,
                          const std::vector<size_t>& chunks) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = true;
  size_t at = 0;
  for (size_t n : chunks) {
    ok = ok && std::fwrite(bytes.data() + at, 1, n, f) == n;
    at += n;
  }
  ok = ok && std::fflush(f) == 0 && ::fsync(::fileno(f)) == 0;
  return std::fclose(f) == 0 && ok;
}

// Reads the file chunk by chunk with fread into one buffer; false on a
// failure.
inline bool readInChunks(const std::string& path, const std::vector<size_t>& chunks, std::vector<uint8_t>* out) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  size_t total = 0;
  for (size_t n : chunks) total += n;
  out->resize(total);
  bool ok = true;
  size_t at = 0;
  for (size_t n : chunks) {
    ok = ok && std::fread(out->data() + at, 1, n, f) == n;
    at += n;
  }
  std::fclose(f);
  return ok;
}

}  // namespace vesk::bench
