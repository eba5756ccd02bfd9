#include "engine/stream_crc.h"

#include <algorithm>

#include "engine/crc.h"

namespace vesk {

void AppendCrc::start(uint64_t pieceSize) {
  *this = AppendCrc();
  on_ = pieceSize > 0;
  piece_ = pieceSize > 0 ? pieceSize : 1;
}

// Running out of memory for the pieces throws before anything is taken, as
// any allocation of a write does: the write fails, and taking the same bytes
// again later takes them once.
void AppendCrc::take(uint64_t at, const uint8_t* bytes, size_t n) {
  if (!on_ || n == 0) return;
  if (!begun_) {
    marks_.assign(1, false);
    begun_ = true;
    base_ = end_ = at;
  }
  if (at > end_) {
    on_ = false;  // a hole: its bytes were never seen
    return;
  }
  if (at + n <= end_) return;
  const size_t skip = static_cast<size_t>(end_ - at);
  bytes += skip;
  n -= skip;
  while (n > 0) {
    const size_t part = static_cast<size_t>(std::min<uint64_t>(n, piece_ - tailFill_));
    const bool completes = tailFill_ + part == piece_;
    if (completes && (crcs_.size() == crcs_.capacity() || marks_.size() == marks_.capacity())) {
      crcs_.reserve(std::max<size_t>(16, 2 * crcs_.size()));
      marks_.reserve(crcs_.capacity() + 1);
    }
    tail_ = crc16(bytes, part, tail_);
    tailFill_ += part;
    end_ += part;
    bytes += part;
    n -= part;
    if (completes) {
      crcs_.push_back(tail_);
      marks_.push_back(false);
      tail_ = 0;
      tailFill_ = 0;
    }
  }
}

void AppendCrc::markRewritten(uint64_t from, uint64_t to) {
  from = std::max(from, base_);
  to = std::min(to, end_);
  for (uint64_t n = (from - base_) / piece_; n < marks_.size() && base_ + n * piece_ < to; ++n) marks_[n] = true;
}

void PrefixCrc::take(uint64_t at, const uint8_t* bytes, size_t n) {
  if (!on_ || at > next_ || at + n <= next_ || next_ >= end_) return;
  const size_t skip = static_cast<size_t>(next_ - at);
  const size_t part = static_cast<size_t>(std::min<uint64_t>(at + n, end_) - next_);
  crc_ = crc16(bytes + skip, part, crc_);
  next_ += part;
}

}  // namespace vesk
