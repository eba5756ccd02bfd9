#include "engine/stream_crc.h"

#include <algorithm>
#include <new>

#include "engine/crc.h"

namespace vesk {

void AppendCrc::start(uint64_t pieceSize) {
  *this = AppendCrc();
  on_ = pieceSize > 0;
  piece_ = pieceSize > 0 ? pieceSize : 1;
}

void AppendCrc::take(uint64_t at, const uint8_t* bytes, size_t n) {
  if (!on_ || n == 0) return;
  if (!begun_) {
    begun_ = true;
    base_ = end_ = at;
    marks_.assign(1, false);
  }
  if (at > end_) {
    on_ = false;  // a hole: its bytes were never seen
    return;
  }
  if (at + n <= end_) return;
  const size_t skip = static_cast<size_t>(end_ - at);
  bytes += skip;
  n -= skip;
  try {
    while (n > 0) {
      const size_t part = static_cast<size_t>(std::min<uint64_t>(n, piece_ - tailFill_));
      tail_ = crc16(bytes, part, tail_);
      tailFill_ += part;
      end_ += part;
      bytes += part;
      n -= part;
      if (tailFill_ == piece_) {
        crcs_.push_back(tail_);
        marks_.push_back(false);
        tail_ = 0;
        tailFill_ = 0;
      }
    }
  } catch (const std::bad_alloc&) {
    on_ = false;  // without memory for the pieces the close reads the block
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
