#include "engine/stream.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace vesk {

std::unique_ptr<Stream> Stream::open(const std::string& path, platform::OpenMode mode,
                                     platform::OpenError* why, size_t bufferSize) {
  platform::OpenError ignored;
  if (why == nullptr) why = &ignored;
  auto file = platform::env().open(path, mode, why);
  if (!file) return nullptr;
  auto s = adopt(std::move(file), mode != platform::OpenMode::Read, bufferSize);
  if (!s) *why = platform::OpenError::Other;
  return s;
}

std::unique_ptr<Stream> Stream::adopt(std::unique_ptr<platform::File> file, bool writable, size_t bufferSize) {
  uint64_t length = 0;
  if (!file->size(&length)) {
    file->discard();
    return nullptr;
  }
  if (bufferSize == 0) bufferSize = kDefaultBufferSize;
  bufferSize = std::min(bufferSize, kWideBufferSize);
  std::unique_ptr<Stream> s(new Stream(std::move(file), writable, length, bufferSize));
  if (!s->fill(0)) {
    s->abandon();
    return nullptr;
  }
  return s;
}

Stream::Stream(std::unique_ptr<platform::File> file, bool writable, uint64_t length, size_t bufferSize)
    : file_(std::move(file)), writable_(writable), length_(length), buffer_(bufferSize) {}

Stream::~Stream() { abandon(); }

void Stream::watchWrites(uint64_t start, uint64_t end, uint64_t pieceSize) {
  const uint64_t pieces = end > start && pieceSize > 0 ? (end - start + pieceSize - 1) / pieceSize : 0;
  std::vector<bool> marks(static_cast<size_t>(pieces));
  pieceWritten_.swap(marks);
  watchStart_ = start;
  watchEnd_ = pieceWritten_.empty() ? start : end;
  pieceSize_ = pieceSize > 0 ? pieceSize : 1;
  watchLowest_ = UINT64_MAX;
}

// Loads the window at `start`: as many bytes as the file holds there, up to
// the buffer size. The caller has flushed.
bool Stream::fill(uint64_t start) {
  winValid_ = false;
  dirtyLo_ = dirtyHi_ = 0;
  size_t want = 0;
  if (start < length_) want = static_cast<size_t>(std::min<uint64_t>(buffer_.size(), length_ - start));
  size_t got = 0;
  if (want > 0 && !file_->readAt(start, buffer_.data(), want, &got)) {
    fail(VeskErrSystem);
    return false;
  }
  prefix_.take(start, buffer_.data(), got);
  winStart_ = start;
  winLen_ = got;
  winValid_ = true;
  return true;
}

bool Stream::fillGapFor(size_t n) {
  const uint64_t winEnd = winStart_ + winLen_;
  if (!winValid_ || position_ <= winEnd || position_ + n > winStart_ + buffer_.size() || winEnd >= length_) return false;
  // All the window can hold of what follows, as a fill would have read it:
  // later writes with gaps fit as well.
  const size_t want = static_cast<size_t>(std::min(winStart_ + buffer_.size(), length_) - winEnd);
  size_t got = 0;
  if (!file_->readAt(winEnd, buffer_.data() + winLen_, want, &got)) {
    fail(VeskErrSystem);
    return false;
  }
  if (got != want) return false;  // the file ended early: the window moves instead
  prefix_.take(winEnd, buffer_.data() + winLen_, got);
  winLen_ += got;
  return true;
}

void Stream::emptyWindowAt(uint64_t start) {
  dirtyLo_ = dirtyHi_ = 0;
  winStart_ = start;
  winLen_ = 0;
  winValid_ = true;
}

size_t Stream::readDirect(uint8_t* out, size_t n) {
  size_t got = 0;
  if (position_ < length_) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(n, length_ - position_));
    if (!file_->readAt(position_, out, want, &got)) {
      fail(VeskErrSystem);
      return 0;
    }
    prefix_.take(position_, out, got);
  }
  position_ += got;
  return got;
}

const uint8_t* Stream::cachedBlock(uint64_t number, bool* noMemory) {
  if (number < blocks_.size() && blocks_[number]) return blocks_[number].get();
  if (cachedBlocks_ >= kCacheBlocks) {
    blocks_.clear();
    cachedBlocks_ = 0;
  }
  // Without memory for a copy the read is served through the window (see
  // read()): running short of memory never fails a call half done.
  std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[kBlockSize]);
  if (!block || !roomForBlock(number)) {
    *noMemory = true;
    return nullptr;
  }
  const uint64_t start = number * kBlockSize;
  size_t got = 0;
  if (start < length_) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(kBlockSize, length_ - start));
    if (!file_->readAt(start, block.get(), want, &got)) {
      fail(VeskErrSystem);
      return nullptr;
    }
  }
  std::memset(block.get() + got, 0, kBlockSize - got);
  // The window's unwritten bytes are newer than the file's.
  if (winValid_ && dirtyHi_ > dirtyLo_) {
    const uint64_t lo = std::max<uint64_t>(start, winStart_ + dirtyLo_);
    const uint64_t hi = std::min<uint64_t>(start + kBlockSize, winStart_ + dirtyHi_);
    if (lo < hi) std::memcpy(block.get() + (lo - start), buffer_.data() + (lo - winStart_), static_cast<size_t>(hi - lo));
  }
  blocks_[number] = std::move(block);
  ++cachedBlocks_;
  return blocks_[number].get();
}

bool Stream::roomForBlock(uint64_t number) {
  if (number < blocks_.size()) return true;
  try {
    blocks_.resize(static_cast<size_t>(number) + 1);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

size_t Stream::readCached(uint8_t* out, size_t n, bool* noMemory) {
  const uint64_t from = position_;
  size_t got = 0;
  while (got < n && position_ < length_) {
    const uint8_t* block = cachedBlock(position_ / kBlockSize, noMemory);
    if (*noMemory) position_ = from;
    if (block == nullptr) return 0;
    const size_t offset = static_cast<size_t>(position_ % kBlockSize);
    const size_t take = static_cast<size_t>(std::min<uint64_t>(std::min(n - got, kBlockSize - offset), length_ - position_));
    std::memcpy(out + got, block + offset, take);
    got += take;
    position_ += take;
  }
  return got;
}

void Stream::updateCache(uint64_t position, const uint8_t* in, size_t n) {
  if (cachedBlocks_ == 0 || n == 0 || position / kBlockSize >= blocks_.size()) return;
  const uint64_t end = position + n;
  const uint64_t last = std::min<uint64_t>((end - 1) / kBlockSize, blocks_.empty() ? 0 : blocks_.size() - 1);
  for (uint64_t b = position / kBlockSize; b <= last && b < blocks_.size(); ++b) {
    if (!blocks_[b]) continue;
    const uint64_t start = b * kBlockSize;
    const uint64_t lo = std::max(start, position);
    const uint64_t hi = std::min(start + kBlockSize, end);
    std::memcpy(blocks_[b].get() + (lo - start), in + (lo - position), static_cast<size_t>(hi - lo));
  }
}

bool Stream::flush() {
  if (error_ != VeskOk) return false;
  if (!winValid_ || dirtyHi_ <= dirtyLo_) return true;
  if (!file_->writeAt(winStart_ + dirtyLo_, buffer_.data() + dirtyLo_, dirtyHi_ - dirtyLo_)) {
    fail(VeskErrWrite);
    return false;
  }
  appended_.take(winStart_ + dirtyLo_, buffer_.data() + dirtyLo_, dirtyHi_ - dirtyLo_);
  dirtyLo_ = dirtyHi_ = 0;
  return true;
}

size_t Stream::readOutsideWindow(void* buffer, size_t n) {
  if (error_ != VeskOk) return 0;
  if (n == 0) return 0;
  uint8_t* out = static_cast<uint8_t*>(buffer);
  if (n > kDefaultBufferSize) {
    // Large transfers go straight to the file, whatever the window's size.
    if (!flush()) return 0;
    winValid_ = false;
    return readDirect(out, n);
  }
  const bool inside = winValid_ && position_ >= winStart_ && position_ + n <= winStart_ + winLen_;
  if (!inside) {
    // An editor's window stays where it is: appending at the end of the
    // data block while it looks at older records, it keeps one window and
    // reads the rest from its block copies. A reader moves the window (it
    // never holds unwritten bytes).
    if (writable_) {
      bool noMemory = false;
      const size_t got = readCached(out, n, &noMemory);
      if (!noMemory) return got;
    }
    if (!flush() || !fill(position_)) return 0;
  }
  const size_t offset = static_cast<size_t>(position_ - winStart_);
  const size_t avail = winLen_ > offset ? winLen_ - offset : 0;
  const size_t got = std::min(n, avail);
  std::memcpy(out, buffer_.data() + offset, got);
  position_ += got;
  return got;
}

size_t Stream::writeOutsideWindow(const void* buffer, size_t n) {
  if (error_ != VeskOk || !writable_) {
    fail(VeskErrWrite);
    return 0;
  }
  if (n == 0) return 0;
  const uint8_t* in = static_cast<const uint8_t*>(buffer);
  if (n > buffer_.size()) {
    if (!flush()) return 0;
    winValid_ = false;
    if (!file_->writeAt(position_, in, n)) {
      fail(VeskErrWrite);
      return 0;
    }
    // Marked as a rewrite where it lands on bytes taken before, then taken.
    const uint64_t at = position_;
    noteWrite(in, n);
    appended_.take(at, in, n);
    return n;
  } else {
    if (!fitsWindow(n) && !fillGapFor(n)) {
      // The window moves to the write without reading the file there: it
      // mirrors what is written into it from here on, and a read beyond
      // that takes the long way. A region rewritten front to back (the
      // header and index at a close) is so never read just to be
      // overwritten.
      if (!flush()) return 0;
      emptyWindowAt(position_);
    }
    placeInWindow(in, n);
  }
  noteWrite(in, n);
  return n;
}

bool Stream::setLength(uint64_t length) {
  if (!flush()) return false;
  winValid_ = false;
  if (writable_ && !file_->setSize(length)) {
    fail(VeskErrSystem);
    return false;
  }
  wrote_ = true;
  appended_.stop();
  noteWatched(std::min(length, length_), UINT64_MAX);
  length_ = length;
  position_ = 0;
  lowestWrite_ = 0;  // a change of length counts as a write of everything
  ++generation_;
  blocks_.clear();
  cachedBlocks_ = 0;
  return fill(0);
}

bool Stream::close(uint8_t trailingByte) {
  if (!file_) return false;
  bool ok = error_ == VeskOk;
  if (ok) ok = flush();
  if (ok && writable_) ok = file_->writeAt(length_, &trailingByte, 1);
  if (!ok) {
    abandon();
    return false;
  }
  const bool closed = file_->close();
  file_.reset();
  return closed;
}

void Stream::abandon() {
  if (!file_) return;
  file_->discard();
  file_.reset();
}

}  // namespace vesk
