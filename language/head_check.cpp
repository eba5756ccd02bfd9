#include "language/head_check.h"

#include <algorithm>
#include <cstring>

#include "base/coding.h"
#include "engine/container.h"
#include "language/lang_part.h"

namespace vesk::lang {
namespace {

constexpr uint32_t kFrame = 3 + 2;  // key and body length

// Whether a record with this body length lies inside the data block, as
// recordInsideDataBlock answers for the 3-byte keys of language files.
bool inside(const FileInfo& info, uint64_t offset, uint32_t body) {
  return offset >= uint64_t{info.dataOffset} + 2 && offset + kFrame + body <= dataBlockEnd(info);
}

}  // namespace

void HeadCheck::checkNext(const FileInfo& info, uint32_t offset, const uint8_t* head) {
  const uint16_t body = getU16(head + 3);
  if (!inside(info, offset, body) || body < 4) {
    fail(VeskErrInternal);
  } else if (head[7] != 0) {
    fail(VeskErrUnimplemented);
  } else {
    previous_ = offset;
    ++next_;
  }
}

void HeadCheck::see(const FileInfo& info, uint64_t offset, const uint8_t* bytes, size_t n) {
  const uint64_t end = offset + n;
  const uint64_t blockEnd = dataBlockEnd(info);
  if (carried_ > 0 && failed_ == 0) {
    // The head of entry next_ began in the last chunk.
    const size_t take = std::min(n, sizeof carry_ - carried_);
    std::memcpy(carry_ + carried_, bytes, take);
    carried_ += take;
    if (carried_ < sizeof carry_) return;
    carried_ = 0;
    checkNext(info, index_[next_], carry_);
  }
  while (failed_ == 0 && next_ <= index_.count) {
    const uint32_t at = index_[next_];
    if (at == 0) {
      ++next_;
      continue;
    }
    if (at < previous_ || at < offset) {
      later_.push_back(next_++);
      continue;
    }
    if (!inside(info, at, 0)) {
      fail(VeskErrInternal);
      return;
    }
    if (at >= end) return;  // in a later chunk
    if (at + uint64_t{8} > end) {
      // Fewer than 8 bytes left in the block: no body length can be sound.
      if (end >= blockEnd) {
        fail(VeskErrInternal);
        return;
      }
      carried_ = static_cast<size_t>(end - at);
      std::memcpy(carry_, bytes + (at - offset), carried_);
      return;
    }
    checkNext(info, at, bytes + (at - offset));
  }
}

ResultCode HeadCheck::finish(FileInfo& info) {
  // Entries the pass did not reach follow every entry it put aside, so the
  // whole list ascends; past a fault found in the pass nothing matters.
  if (failed_ == 0) {
    for (uint32_t i = next_; i <= index_.count; ++i) later_.push_back(i);
  }
  std::vector<uint32_t> later;
  later.swap(later_);  // nothing is kept once the check is over
  for (uint32_t i : later) {
    if (failed_ != 0 && i > failed_) break;
    const uint32_t offset = index_[i];
    if (offset == 0) continue;
    uint32_t key = 0, size = 0;
    uint16_t hash = 0;
    VESK_TRY(readStringHead(info, offset, &key, &hash, &size));
  }
  return failCode_;
}

}  // namespace vesk::lang
