// The data-block slide moves the front of the data block up, record by
// record, when the header region grows into it.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/file_info.h"

namespace vesk {

// What the data-block slide knows of the front of the data block: every index
// entry whose offset lies in [start, end), sorted by offset, with where it
// sits. Records are only ever placed at the block's end, so no new entry
// appears inside the window while the block does not shrink; an entry that
// changed is noticed when used, a block that shrank makes the window anew.
struct SlideWindow {
  struct Item {
    uint32_t offset;
    uint32_t array;  // position in KindPart::arrays()
    uint32_t number;  // entry number in that array
  };
  bool valid = false;
  uint32_t start = 0, end = 0;
  uint64_t builtEnd = 0;      // the block's end when the window was made
  uint64_t lowestBeyond = 0;  // lowest entry at or above `end`, or the block's end
  std::vector<Item> items;
  size_t next = 0;
  // A copy of the bytes at the front of the block, from which moved records
  // are taken: one read serves many moves. True while nothing was written
  // below its end (the stream's lowest write says so).
  std::vector<uint8_t> bytes;
  uint64_t bytesStart = 0;
  // The kind's index arrays, asked for once: they live as long as the handle.
  std::vector<IndexArray*> arrays;
};

// Moves the data block up until it starts at or behind the header length:
// records directly behind the data CRC are copied to the block's end (their
// index entries follow them), gaps of unreferenced bytes are skipped.
ResultCode slideDataBlock(FileInfo& info);

}  // namespace vesk
