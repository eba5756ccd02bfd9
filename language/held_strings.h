// The string records a handle's stream holds in its window, looked up
// without a call to the stream per string: a reader that walks a whole
// file in index order (a conversion) finds nearly every string there. The
// view is of the window as it stands when made or refreshed: refresh()
// once anything read, wrote or moved the stream.
#pragma once

#include <algorithm>
#include <cstdint>

#include "engine/container.h"
#include "engine/stream.h"
#include "language/lang_part.h"

namespace vesk::lang {

class HeldStrings {
 public:
  explicit HeldStrings(const FileInfo& info) : info_(info) { refresh(); }
  void refresh() {
    uint64_t start = 0;
    size_t length = 0;
    window_ = info_.stream->window(&start, &length);
    winStart_ = start;
    winEnd_ = start + length;
    blockEnd_ = dataBlockEnd(info_);
    // A head must lie in the window, in the data block and in the file.
    headFrom_ = window_ == nullptr ? UINT64_MAX : std::max<uint64_t>(start, info_.dataOffset + 2ull);
    headTo_ = std::min({winEnd_, blockEnd_, info_.stream->length()});
  }
  // The text of the string record at `offset` (*textSize bytes, terminator
  // included) where the window holds the whole record, its head lies in the
  // data block and in the file, and every check of readStringHead passes;
  // else null. No more text than a read takes from the window (4096 bytes).
  const uint8_t* text(uint32_t offset, uint32_t* textSize) const {
    const uint64_t headEnd = static_cast<uint64_t>(offset) + kRecordHeadSize;
    if (offset < headFrom_ || headEnd > headTo_) return nullptr;
    const uint8_t* head = window_ + (offset - winStart_);
    uint32_t size = 0;
    if (parseStringHead(blockEnd_, offset, head, &size) != VeskOk) return nullptr;
    if (size > Stream::kDefaultBufferSize || headEnd + size > winEnd_) return nullptr;
    *textSize = size;
    return head + kRecordHeadSize;
  }

 private:
  const FileInfo& info_;
  const uint8_t* window_ = nullptr;
  uint64_t winStart_ = 0, winEnd_ = 0, blockEnd_ = 0;
  uint64_t headFrom_ = UINT64_MAX, headTo_ = 0;
};

}  // namespace vesk::lang
