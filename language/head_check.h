// The check an edit makes of every string's head at its open: each string in
// use must have a record inside the data block with room for its hash,
// encoding and terminator, in 8-bit encoding, or the edit is refused with
// what readStringHead answers for the first such string (ascending index).
//
// The heads are checked from the bytes the open's data CRC check reads, so
// that the block is read once. While offsets ascend with the index (as in
// any file written by appending) each head is taken from those bytes as they
// pass; the strings whose record lies before one already seen are checked
// afterwards, one read each.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/file_info.h"

namespace vesk::lang {

class HeadCheck final : public DataBlockObserver {
 public:
  explicit HeadCheck(const IndexArray& index) : index_(index) {}
  void see(const FileInfo& info, uint64_t offset, const uint8_t* bytes, size_t n) override;
  // The answer: the first fault in index order, with the heads the pass did
  // not reach read now.
  ResultCode finish(FileInfo& info);

 private:
  // Checks the entry `next_` from its 8 head bytes and moves on.
  void checkNext(const FileInfo& info, uint32_t offset, const uint8_t* head);
  void fail(ResultCode code) {
    failed_ = next_;
    failCode_ = code;
  }

  const IndexArray& index_;
  uint32_t next_ = 1;        // the next entry to look at
  uint64_t previous_ = 0;    // the highest offset checked so far
  std::vector<uint32_t> later_;  // entries checked by finish()
  uint32_t failed_ = 0;      // the first entry found faulty, 0 while none
  ResultCode failCode_ = VeskOk;
  uint8_t carry_[8] = {};    // the start of a head that continues in the next chunk
  size_t carried_ = 0;
};

}  // namespace vesk::lang
