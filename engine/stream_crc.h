// CRCs a stream keeps of the bytes that pass through it, so that a file
// written or read front to back needs no second pass for its data CRC.
//
// AppendCrc: the CRC-16 of the bytes a new file is given at its end, taken
// as they reach the file, in pieces of a fixed size counted from the first
// byte taken. A file written front to back (a conversion's output) then
// needs no second pass over its data block at close: the pieces combine into
// the block's CRC, and only a piece written again after it was taken, or
// the one the block starts inside, is read once more.
//
// A write that lands beyond the bytes taken so far leaves a hole whose
// bytes were never seen: the tracking stops, and the close reads the block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vesk {

class AppendCrc {
 public:
  // Starts taking bytes with the next write that reaches the file.
  void start(uint64_t pieceSize);
  void stop() { on_ = false; }
  bool on() const { return on_; }

  // Bytes written to the file at `at`: those behind the bytes taken so far
  // are taken.
  void take(uint64_t at, const uint8_t* bytes, size_t n);
  // A write of [from, to), made before its bytes reach the file: pieces it
  // changes that were already taken are marked.
  void rewrite(uint64_t from, uint64_t to) {
    if (on_ && begun_ && from < end_ && to > base_) markRewritten(from, to);
  }

  // True when the bytes taken are [start.., end) exactly, from a point at
  // or before `start`.
  bool covers(uint64_t start, uint64_t end) const { return on_ && begun_ && start >= base_ && end == end_; }
  uint64_t base() const { return base_; }
  uint64_t pieceSize() const { return piece_; }
  // The CRC of piece n (the last may be partial) and whether it was written
  // again since it was taken.
  uint16_t crcOf(size_t n) const { return n < crcs_.size() ? crcs_[n] : tail_; }
  bool rewritten(size_t n) const { return n < marks_.size() && marks_[n]; }

 private:
  void markRewritten(uint64_t from, uint64_t to);

  bool on_ = false;
  bool begun_ = false;
  uint64_t piece_ = 1;
  uint64_t base_ = 0;
  uint64_t end_ = 0;
  uint64_t tailFill_ = 0;
  uint16_t tail_ = 0;
  std::vector<uint16_t> crcs_;  // whole pieces
  std::vector<bool> marks_;     // one per whole piece and one for the tail
};

// PrefixCrc: the CRC-16 of [from, x) of a file being read, where x grows
// while reads reach it: a reader that reads the data block front to back
// has its CRC when done, one that jumps has it for the part up to the
// first byte it skipped, and the rest is read once at the end.
class PrefixCrc {
 public:
  // `initial` is the CRC of what comes before `from`, where the CRC covers
  // more than [from, to).
  void start(uint64_t from, uint64_t to, uint16_t initial = 0) {
    on_ = true;
    next_ = from;
    end_ = to;
    crc_ = initial;
  }
  bool on() const { return on_; }
  // Bytes read from the file at `at`.
  void take(uint64_t at, const uint8_t* bytes, size_t n);
  // The prefix covered, [from, next()), and its CRC.
  uint64_t next() const { return next_; }
  uint16_t crc() const { return crc_; }

 private:
  bool on_ = false;
  uint64_t next_ = 0;
  uint64_t end_ = 0;
  uint16_t crc_ = 0;
};

}  // namespace vesk
