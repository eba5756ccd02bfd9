// A JSON file read through a read-only mapping, so that the parser scans one
// contiguous text ended by a zero byte (its fastest form) without the file
// being copied into memory. Pages the parser has passed are given back as
// it goes, so the process holds only a few MiB of the file at any time.
// A file that another process cuts short while it is mapped reads as zeros
// from there on (the parser then stops at the first of them) and cutShort()
// tells it, instead of the process being stopped by SIGBUS. One file is
// mapped at a time.
#pragma once

#include <cstddef>
#include <cstdio>

namespace vesk::cli {

class MappedFile {
 public:
  MappedFile() = default;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();

  // Maps the file `f` reads: a non-empty regular file not read from yet.
  // False, with nothing mapped, for anything else (a pipe, a terminal) or
  // when it cannot be mapped; the caller then reads it as a stream.
  bool map(FILE* f);
  // True when the file became shorter than it was mapped while it was read.
  bool cutShort() const;
  // The file's bytes, followed by a zero byte.
  const char* data() const { return base_; }
  size_t size() const { return size_; }
  // The parser has passed `at`: the whole pages before it are given back
  // (once per MiB read; a page touched again is read from the file anew).
  void passed(const char* at) {
    if (static_cast<size_t>(at - base_) >= released_ + kStep) release(at);
  }

 private:
  static constexpr size_t kStep = size_t{1} << 20;
  void release(const char* at);

  char* base_ = nullptr;
  size_t size_ = 0;
  size_t reserved_ = 0;  // the mapping: the file's pages and at least one zero byte
  size_t released_ = 0;
};

}  // namespace vesk::cli
