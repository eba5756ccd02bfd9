// The buffered stream of an open file: a window of 4096 bytes (more for a
// stream that walks through a whole file, as a conversion does) that
// mirrors one range of the file, with a single dirty range written back when
// the window moves, on flush and at close. The record codecs do many small
// field reads and writes; they all go through the window. Writes larger
// than the window, and reads larger than 4096 bytes, bypass it.
//
// A writable stream also keeps copies of the 16 KiB blocks of the file it has
// read outside the window (up to kCacheBlocks of them; all are dropped when
// the limit is reached). Every write updates the copies it touches, so a copy
// always holds what the file will hold once the window is written back: an
// editor that searches sorted arrays while appending at the end of the data
// block reads its records from memory instead of from the file each time.
//
// The first failed file operation is kept (the sticky error); from then on
// every seek reports it and nothing more is read or written.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "api/veskap32.h"
#include "engine/stream_crc.h"
#include "platform/env.h"

namespace vesk {

class Stream {
 public:
  static constexpr size_t kDefaultBufferSize = 4096;
  // For streams that read or write a whole file front to back: one system
  // call per 256 KiB instead of per 4 KiB.
  static constexpr size_t kWideBufferSize = 262144;
  static constexpr size_t kBlockSize = 16384;
  static constexpr size_t kCacheBlocks = 2048;  // 32 MiB

  // Opens a file; null on failure (`why` says what went wrong). A buffer
  // size of 0 gives 4096, one above kWideBufferSize gives that.
  static std::unique_ptr<Stream> open(const std::string& path, platform::OpenMode mode,
                                      platform::OpenError* why, size_t bufferSize = kDefaultBufferSize);
  // Takes over an open file; null (the file closed) when its length or first
  // window cannot be read.
  static std::unique_ptr<Stream> adopt(std::unique_ptr<platform::File> file, bool writable,
                                       size_t bufferSize = kDefaultBufferSize);
  // A stream destroyed without close() keeps nothing: see abandon().
  ~Stream();
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  // Sets the position; VeskErrSystem once the stream is in error.
  ResultCode seek(uint64_t position) {
    if (error_ != VeskOk) return VeskErrSystem;
    position_ = position;
    return VeskOk;
  }
  uint64_t tell() const { return position_; }
  // Reads up to n bytes at the position and advances it by what was read;
  // fewer only at the end of the file or after an error.
  size_t read(void* buffer, size_t n) {
    // Bytes the window holds are copied here; everything else goes the long way.
    if (error_ != VeskOk || n == 0 || n > kDefaultBufferSize || !winValid_ || position_ < winStart_ ||
        position_ + n > winStart_ + winLen_)
      return readOutsideWindow(buffer, n);
    std::memcpy(buffer, buffer_.data() + (position_ - winStart_), n);
    position_ += n;
    return n;
  }
  // The n bytes at `offset` when the window holds them all, as read() would
  // copy them there; else null. The position is left alone.
  const uint8_t* windowBytes(uint64_t offset, size_t n) const {
    if (error_ != VeskOk || n == 0 || n > kDefaultBufferSize || !winValid_ || offset < winStart_ ||
        offset + n > winStart_ + winLen_)
      return nullptr;
    return buffer_.data() + (offset - winStart_);
  }
  // The window's bytes and where they lie in the file, [*start, *start +
  // *length); null when it holds nothing to read (invalid, or the stream in
  // error). Valid until the stream is next read, written or moved.
  const uint8_t* window(uint64_t* start, size_t* length) const {
    if (error_ != VeskOk || !winValid_) return nullptr;
    *start = winStart_;
    *length = winLen_;
    return buffer_.data();
  }
  // The n bytes at `offset` where the stream already holds them all in one
  // piece, the window or one block copy (as read() would take them there);
  // else null. Nothing is read, made or moved: a caller may use it to fetch
  // bytes ahead, or to look at a record without copying it out.
  const uint8_t* heldBytes(uint64_t offset, size_t n) const {
    if (const uint8_t* w = windowBytes(offset, n)) return w;
    if (error_ != VeskOk || n == 0 || cachedBlocks_ == 0 || offset + n > length_) return nullptr;
    const uint64_t number = offset / kBlockSize;
    const size_t at = static_cast<size_t>(offset % kBlockSize);
    if (number >= blocks_.size() || !blocks_[number] || at + n > kBlockSize) return nullptr;
    return blocks_[number].get() + at;
  }
  // Reads [offset, offset + count) straight from the file into the
  // stream's own buffer, a buffer's worth at a time, and hands each piece
  // to take(bytes, n); the window is given up, nothing is allocated. For
  // wide streams (a whole file checked front to back). False after an error
  // or when the file ends first. The position ends behind what was read.
  template <class Take>
  bool scan(uint64_t offset, uint64_t count, Take&& take) {
    if (!flush()) return false;
    winValid_ = false;
    position_ = offset;
    while (count > 0) {
      const size_t want = static_cast<size_t>(std::min<uint64_t>(count, buffer_.size()));
      if (readDirect(buffer_.data(), want) != want) return false;
      take(static_cast<const uint8_t*>(buffer_.data()), want);
      count -= want;
    }
    return true;
  }
  size_t bufferSize() const { return buffer_.size(); }
  // Writes n bytes at the position (extending the file as needed); returns
  // n, or 0 once the stream is in error.
  size_t write(const void* buffer, size_t n) {
    if (error_ != VeskOk || !writable_ || n == 0 || !fitsWindow(n)) return writeOutsideWindow(buffer, n);
    placeInWindow(static_cast<const uint8_t*>(buffer), n);
    noteWrite(static_cast<const uint8_t*>(buffer), n);
    return n;
  }
  // Room in the window for n bytes at the position, for a caller that puts
  // a record together in place instead of in a buffer of its own; null
  // where write() would not place them in the window. The bytes count as
  // written once commitRoom(n) is called, with nothing else done between.
  uint8_t* writeRoom(size_t n) {
    if (error_ != VeskOk || !writable_ || n == 0 || !fitsWindow(n)) return nullptr;
    return roomInWindow();
  }
  void commitRoom(size_t n) {
    const size_t offset = static_cast<size_t>(position_ - winStart_);
    markPlaced(offset, n);
    noteWrite(buffer_.data() + offset, n);
  }
  // The same for n bytes appended at `at`, the file's end, where the window
  // ends there too and has room for them (a file written front to back
  // appends its records so): null otherwise, and then seek() and write()
  // or writeRoom() take the general way. commitAppend(n) counts them as
  // written, the position behind them, exactly as that way would.
  uint8_t* appendRoom(uint64_t at, size_t n) {
    if (error_ != VeskOk || !writable_ || !winValid_ || n == 0 || at != length_ || at != winStart_ + winLen_ ||
        n > buffer_.size() - winLen_)
      return nullptr;
    return buffer_.data() + winLen_;
  }
  void commitAppend(size_t n) {
    position_ = length_;  // where the window ends
    commitRoom(n);
  }
  // Writes the dirty range back.
  bool flush();
  // Changes the file's length; the position becomes 0.
  bool setLength(uint64_t length);
  // Flushes and closes; a writable stream first appends `trailingByte` at
  // the end of the file. False if anything failed, or if the stream was
  // already in error (then nothing more is written and the file is
  // abandoned).
  bool close(uint8_t trailingByte);
  // Closes without writing anything more and discards what the file keeps
  // only until it is closed (used when an editing call fails: the file keeps
  // the bytes it had).
  void abandon();
  // Whether anything was written or the length changed since the open.
  bool wrote() const { return wrote_; }
  // From now on, tracks the lowest offset at or above `start` that a write
  // or a change of length touches, and which pieces of `pieceSize` bytes of
  // [start, end) they touch; lowestWatchedWrite() is 0 while nothing is
  // watched. The pieces' marks are made here, so that writes allocate nothing.
  void watchWrites(uint64_t start, uint64_t end, uint64_t pieceSize);
  uint64_t lowestWatchedWrite() const { return watchLowest_; }
  bool pieceWritten(size_t n) const { return n < pieceWritten_.size() && pieceWritten_[n]; }
  // From now on, keeps the CRC of the bytes the file is given at its end
  // (engine/stream_crc.h); a change of length stops it.
  void trackAppends(uint64_t pieceSize) { appended_.start(pieceSize); }
  const AppendCrc& appended() const { return appended_; }
  // From now on, keeps the CRC of what is read of [from, to) from its start
  // on (engine/stream_crc.h), the window's bytes included, going on from
  // `initial`. For a stream that is only read.
  void trackReads(uint64_t from, uint64_t to, uint16_t initial = 0) {
    prefix_.start(from, to, initial);
    if (winValid_) prefix_.take(winStart_, buffer_.data(), winLen_);
  }
  const PrefixCrc& readPrefix() const { return prefix_; }

  uint64_t length() const { return length_; }
  bool writable() const { return writable_; }
  // 0, VeskErrSystem or VeskErrWrite: the code of the first failure.
  ResultCode error() const { return error_; }

  // The lowest offset written since the last resetLowestWrite(): lets a
  // reader that keeps a copy of some range know whether it is still true.
  uint64_t lowestWrite() const { return lowestWrite_; }
  void resetLowestWrite() { lowestWrite_ = UINT64_MAX; }
  // Counts the writes and changes of length: a reader that keeps a copy of
  // some bytes knows them to be current while it has not changed.
  uint64_t generation() const { return generation_; }

 private:
  Stream(std::unique_ptr<platform::File> file, bool writable, uint64_t length, size_t bufferSize);
  size_t readOutsideWindow(void* buffer, size_t n);
  size_t writeOutsideWindow(const void* buffer, size_t n);
  // A write fits the window if it lies within the buffer's reach from the
  // window start and does not leave a hole of unknown bytes: bytes between
  // the window's end and the write are only known (as zeros) when the
  // window already reaches the end of the file.
  bool fitsWindow(size_t n) const {
    const uint64_t winEnd = winStart_ + winLen_;
    return n <= buffer_.size() && winValid_ && position_ >= winStart_ && position_ + n <= winStart_ + buffer_.size() &&
           (position_ <= winEnd || winEnd >= length_);
  }
  // Puts n bytes at the position into the window (which fits them).
  void placeInWindow(const uint8_t* in, size_t n) {
    std::memcpy(roomInWindow(), in, n);
    markPlaced(static_cast<size_t>(position_ - winStart_), n);
  }
  // Where bytes at the position go in the window (which fits them); the
  // bytes between the window's end and there become zeros.
  uint8_t* roomInWindow() {
    const size_t offset = static_cast<size_t>(position_ - winStart_);
    if (offset > winLen_) std::memset(buffer_.data() + winLen_, 0, offset - winLen_);
    return buffer_.data() + offset;
  }
  // The window's dirty range and length once n bytes were put at `offset`.
  void markPlaced(size_t offset, size_t n) {
    if (dirtyHi_ <= dirtyLo_) {
      dirtyLo_ = offset;
      dirtyHi_ = offset + n;
    } else {
      dirtyLo_ = std::min(dirtyLo_, offset);
      dirtyHi_ = std::max(dirtyHi_, offset + n);
    }
    winLen_ = std::max(winLen_, offset + n);
  }
  // What every write of n bytes at the position records; the position moves
  // behind them.
  void noteWrite(const uint8_t* in, size_t n) {
    if (cachedBlocks_ != 0) updateCache(position_, in, n);
    appended_.rewrite(position_, position_ + n);
    wrote_ = true;
    noteWatched(position_, position_ + n);
    lowestWrite_ = std::min(lowestWrite_, position_);
    ++generation_;
    position_ += n;
    length_ = std::max(length_, position_);
  }
  bool fill(uint64_t start);
  // For a write of n bytes at the position that lies beyond the window's
  // end, within the buffer's reach, where the file goes on behind the
  // window: reads what the file holds behind the window, as far as the
  // buffer reaches, so that the write fits. False when that is not the
  // case, or the read failed (the stream is then in error).
  bool fillGapFor(size_t n);
  // Makes the window hold nothing at `start` (the caller has flushed): it
  // mirrors [start, start) of the file, which is always true.
  void emptyWindowAt(uint64_t start);
  // Reads at the position straight from the file, past the window.
  size_t readDirect(uint8_t* out, size_t n);
  // Reads at the position from the block copies, making those missing; sets
  // *noMemory (and reads nothing) when a copy cannot be made.
  size_t readCached(uint8_t* out, size_t n, bool* noMemory);
  // The copy of block `number` (made from the file and the window's unwritten
  // bytes if missing); null after a failed read or, with *noMemory set, when
  // there is no memory for it.
  const uint8_t* cachedBlock(uint64_t number, bool* noMemory);
  bool roomForBlock(uint64_t number);
  // Brings the copies that overlap a write of n bytes at `position` up to date.
  void updateCache(uint64_t position, const uint8_t* in, size_t n);
  void fail(ResultCode code) {
    if (error_ == VeskOk) error_ = code;
  }

  std::unique_ptr<platform::File> file_;
  bool writable_;
  bool wrote_ = false;
  uint64_t length_;
  uint64_t position_ = 0;
  // The window mirrors [winStart_, winStart_ + winLen_); winValid_ is false
  // after an invalidation. Bytes of the window beyond the file's length are
  // zeros that have not been written yet.
  bool winValid_ = false;
  uint64_t winStart_ = 0;
  size_t winLen_ = 0;
  // Dirty range inside the window: [dirtyLo_, dirtyHi_), empty when equal.
  size_t dirtyLo_ = 0;
  size_t dirtyHi_ = 0;
  ResultCode error_ = VeskOk;
  uint64_t lowestWrite_ = UINT64_MAX;
  uint64_t generation_ = 0;
  uint64_t watchStart_ = UINT64_MAX;
  uint64_t watchLowest_ = 0;
  uint64_t watchEnd_ = 0;
  uint64_t pieceSize_ = 1;
  std::vector<bool> pieceWritten_;
  AppendCrc appended_;
  PrefixCrc prefix_;
  void noteWatched(uint64_t from, uint64_t to) {
    if (to <= watchStart_) return;
    from = std::max(from, watchStart_);
    watchLowest_ = std::min(watchLowest_, from);
    const uint64_t last = std::min(to, watchEnd_);
    for (uint64_t at = from; at < last; at += pieceSize_ - (at - watchStart_) % pieceSize_) {
      pieceWritten_[static_cast<size_t>((at - watchStart_) / pieceSize_)] = true;
    }
  }
  std::vector<uint8_t> buffer_;
  // Block copies by block number (writable streams only); bytes of a block
  // beyond the file's end are zeros, as the file reads there once extended.
  std::vector<std::unique_ptr<uint8_t[]>> blocks_;
  size_t cachedBlocks_ = 0;
};

}  // namespace vesk
