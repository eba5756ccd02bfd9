// The string records a handle's stream holds in its window, looked up
// without a call to the stream per string: a reader that walks a whole
// file in index order (a conversion) finds nearly every string there. The
// view is of the window as it stands when made or refreshed: refresh()
// once anything read, wrote or moved the stream.
#pragma once

#include <cstdint>

#include "engine/container.h"
#include "engine/stream.h"
#include "language/lang_part.h"

namespace vesk::lang {

class HeldStrings {
 public:
  explicit HeldStrings(const FileInfo& info) : info_(info) { refresh(); }
  void refresh() {
    window_ = info_.stream->window(&winStart_, &winLength_);
    blockStart_ = info_.dataOffset + 2ull;
    blockEnd_ = dataBlockEnd(info_);
    fileEnd_ = info_.stream->length();
  }
  // The text of the string record at `offset` (*textSize bytes, terminator
  // included) where the window holds the whole record, its head lies in the
  // data block and in the file, and every check of readStringHead passes;
  // else null. No more text than a read takes from the window (4096 bytes).
  const uint8_t* text(uint32_t offset, uint32_t* textSize) const {
    const uint64_t headEnd = static_cast<uint64_t>(offset) + kRecordHeadSize;
    const uint64_t winEnd = winStart_ + winLength_;
    if (window_ == nullptr || offset < winStart_ || headEnd > winEnd) return nullptr;
    if (offset < blockStart_ || headEnd > blockEnd_ || headEnd > fileEnd_) return nullptr;
    const uint8_t* head = window_ + (offset - winStart_);
    uint32_t size = 0;
    if (parseStringHead(blockEnd_, offset, head, &size) != VeskOk) return nullptr;
    if (size > Stream::kDefaultBufferSize || headEnd + size > winEnd) return nullptr;
    *textSize = size;
    return head + kRecordHeadSize;
  }

 private:
  const FileInfo& info_;
  const uint8_t* window_ = nullptr;
  uint64_t winStart_ = 0;
  size_t winLength_ = 0;
  uint64_t blockStart_ = 0, blockEnd_ = 0, fileEnd_ = 0;
};

}  // namespace vesk::lang
