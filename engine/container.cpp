#include "engine/container.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/crc.h"
#include "engine/kinds.h"
#include "engine/record_io.h"

namespace vesk {
namespace {

const KindFacts kFacts[5] = {
    {nullptr, nullptr, 0, 0},
    {"CAT", "Catalog of Device Resource Files (CAT)", 1, 2},
    {"RES", "Language Resource (RES)", 1, 3},
    {"TYP", "NV and CP Type and Enum (TYP)", 2, 5},
    {"FPT", "Functional Profile Template (FPT)", 1, 4},
};

constexpr size_t kDescWidth = 252;
constexpr size_t kCreatorWidth = 256;
constexpr size_t kUrlWidth = 256;

uint32_t keyWidthOf(const FileInfo& info) {
  const KindOps* ops = kindOps(info.fileType);
  return ops ? ops->keyWidth : 2;
}

// Finds the records at the front of the data block with one pass over every
// index entry: those whose offsets lie in a window from the data offset, and
// the lowest offset beyond it. A growth then moves records without looking
// at every entry again; the window is made anew only when it is used up or
// an entry in it changed.
ResultCode buildSlideWindow(FileInfo& info, const std::vector<IndexArray*>& arrays, uint32_t wanted) {
  SlideWindow& w = info.slide;
  const uint64_t blockEnd = dataBlockEnd(info);
  w.valid = false;
  w.items.clear();
  w.next = 0;
  w.start = info.dataOffset;
  w.end = static_cast<uint32_t>(std::min<uint64_t>(blockEnd, static_cast<uint64_t>(info.dataOffset) + wanted));
  w.builtEnd = blockEnd;
  w.lowestBeyond = blockEnd;
  for (uint32_t a = 0; a < arrays.size(); ++a) {
    const IndexArray& array = *arrays[a];
    const uint32_t count = std::min<uint32_t>(array.count, array.capacity());
    for (uint32_t i = 1; i <= count; ++i) {
      const uint32_t e = array.entries[i];
      if (e == 0 || e > blockEnd) continue;
      if (e < info.dataOffset) return VeskErrInternal;  // an entry in front of the data block
      if (e < w.end) {
        w.items.push_back({e, a, i});
      } else if (e < w.lowestBeyond) {
        w.lowestBeyond = e;
      }
    }
  }
  std::sort(w.items.begin(), w.items.end(), [](const SlideWindow::Item& x, const SlideWindow::Item& y) {
    return x.offset != y.offset ? x.offset < y.offset : (x.array != y.array ? x.array < y.array : x.number < y.number);
  });
  for (size_t k = 1; k < w.items.size(); ++k) {
    // Two entries of one array naming the same record.
    if (w.items[k].offset == w.items[k - 1].offset && w.items[k].array == w.items[k - 1].array) return VeskErrInternal;
  }
  w.valid = true;
  return VeskOk;
}

bool itemCurrent(const SlideWindow::Item& item, const std::vector<IndexArray*>& arrays) {
  if (item.array >= arrays.size()) return false;
  const IndexArray& a = *arrays[item.array];
  return item.number <= a.count && item.number <= a.capacity() && a.entries[item.number] == item.offset;
}

// The `size` bytes of the record at `offset`, from the copy of the block's
// front, which is read anew (up to 64 KiB at a time) when it does not hold
// them or something was written below its end since it was read.
ResultCode frontBytes(FileInfo& info, uint32_t offset, size_t size, const uint8_t** out) {
  SlideWindow& w = info.slide;
  const uint64_t copyEnd = w.bytesStart + w.bytes.size();
  const bool holds = offset >= w.bytesStart && offset + size <= copyEnd && info.stream->lowestWrite() >= copyEnd;
  if (!holds) {
    // A block whose end was moved over a gap can reach past the last byte
    // written: the copy stops at the stream's end.
    const uint64_t limit = std::min<uint64_t>(dataBlockEnd(info), info.stream->length());
    if (limit < offset + size) return VeskErrInternal;
    const uint64_t avail = limit - offset;
    w.bytes.resize(static_cast<size_t>(std::min<uint64_t>(avail, std::max<size_t>(size, 65536))));
    w.bytesStart = offset;
    VESK_TRY(io::seek(info, offset));
    VESK_TRY(io::read(info, w.bytes.data(), w.bytes.size()));
    info.stream->resetLowestWrite();
  }
  *out = w.bytes.data() + (offset - w.bytesStart);
  return VeskOk;
}

// One step of moving the data block up by one record or one gap, so that the
// header region can grow into the space in front of it.
ResultCode slideOneStep(FileInfo& info, const std::vector<IndexArray*>& arrays) {
  const uint32_t keyWidth = keyWidthOf(info);
  const uint64_t end = dataBlockEnd(info);
  SlideWindow& w = info.slide;

  // The window must cover the data offset and still hold records; the group
  // of entries naming the front record must be as it was. Otherwise one
  // pass over the entries finds the front anew (and refuses entries that lie
  // in front of the data block).
  bool rebuild = !w.valid || end < w.builtEnd || info.dataOffset < w.start || info.dataOffset >= w.end || w.next >= w.items.size() ||
                 w.items[w.next].offset < info.dataOffset;
  size_t groupEnd = w.next;
  for (; !rebuild && groupEnd < w.items.size() && w.items[groupEnd].offset == w.items[w.next].offset; ++groupEnd) {
    if (!itemCurrent(w.items[groupEnd], arrays)) rebuild = true;
  }
  if (rebuild) {
    const uint32_t room = info.headerLength > info.dataOffset ? info.headerLength - info.dataOffset : 0;
    VESK_TRY(buildSlideWindow(info, arrays, std::max<uint32_t>(1u << 20, 4 * room + 131072)));
    for (groupEnd = 0; groupEnd < w.items.size() && w.items[groupEnd].offset == w.items[0].offset;) ++groupEnd;
  }
  const uint64_t lowest = w.next < w.items.size() ? w.items[w.next].offset : w.lowestBeyond;

  if (lowest > static_cast<uint64_t>(info.dataOffset) + 2) {
    // A gap of unreferenced bytes lies in front: skip it.
    info.dataOffset = static_cast<uint32_t>(lowest - 2);
  } else {
    // The record lies directly behind the data CRC: copy it to the end.
    if (groupEnd <= w.next) return VeskErrInternal;  // no entry names it: nothing to move
    const uint32_t oldOffset = static_cast<uint32_t>(lowest);
    const uint8_t* record = nullptr;
    if (!recordInsideDataBlock(info, oldOffset, 0)) return VeskErrInternal;
    VESK_TRY(frontBytes(info, oldOffset, keyWidth + 2, &record));
    const uint32_t bodyLength = (static_cast<uint32_t>(record[keyWidth]) << 8) | record[keyWidth + 1];
    if (!recordInsideDataBlock(info, oldOffset, bodyLength)) return VeskErrInternal;
    const size_t size = keyWidth + 2 + bodyLength;
    if (end + size > 0xFFFFFFFFull) return VeskErrFileFull;
    VESK_TRY(frontBytes(info, oldOffset, size, &record));
    VESK_TRY(io::seek(info, end));
    VESK_TRY(io::write(info, record, size));
    const uint32_t newOffset = static_cast<uint32_t>(end);
    info.dataOffset = oldOffset + keyWidth + bodyLength;
    for (size_t k = w.next; k < groupEnd; ++k) arrays[w.items[k].array]->entries[w.items[k].number] = newOffset;
    w.next = groupEnd;
  }
  info.headerDirty = true;
  info.dataDirty = true;
  return VeskOk;
}

}  // namespace

const KindFacts* kindFacts(uint32_t fileType) {
  return (fileType >= 1 && fileType <= 4) ? &kFacts[fileType] : nullptr;
}

bool isOldLayout(const FileInfo& info) {
  const KindFacts* f = kindFacts(info.fileType);
  return f != nullptr && info.majorFmtVer == f->lowestFmt;
}

ResultCode readCommonHeader(FileInfo& info, bool checkCrc) {
  const KindFacts* facts = kindFacts(info.fileType);
  if (facts == nullptr) return VeskErrFileType;
  const ResultCode mismatch = kindMismatch(info.fileType);

  VESK_TRY(io::seek(info, 0));
  char head[4];
  VESK_TRY(io::read(info, head, 4));
  if (std::memcmp(head + 1, facts->code, 3) != 0) return mismatch;
  if (info.fileType == VeskFileCatalog) {
    if (head[0] != 'S') return mismatch;
    info.user = false;
  } else if (head[0] == 'S' || head[0] == 'U') {
    info.user = head[0] == 'U';
  } else {
    return mismatch;
  }

  VESK_TRY(io::readTextField(info, kDescWidth, &info.descText));
  VESK_TRY(io::readTextField(info, kCreatorWidth, &info.creatorText));
  VESK_TRY(io::readTextField(info, kUrlWidth, &info.urlText));
  VESK_TRY(io::readU8(info, &info.resDescScope));
  VESK_TRY(io::readU24(info, &info.resDescIndex));
  VESK_TRY(io::readU8(info, &info.resCreScope));
  VESK_TRY(io::readU24(info, &info.resCreIndex));
  VESK_TRY(io::readU16(info, &info.majorDataVer));
  VESK_TRY(io::readU16(info, &info.year));
  uint8_t b[8];
  VESK_TRY(io::read(info, b, 8));
  info.month = b[0];
  info.day = b[1];
  info.hour = b[2];
  info.minute = b[3];
  info.second = b[4];
  info.minorDataVer = b[5];
  info.majorFmtVer = b[6];
  info.minorFmtVer = b[7];
  if (info.majorFmtVer < facts->lowestFmt || info.majorFmtVer > facts->highestFmt) return VeskErrFormatVersion;

  if (isOldLayout(info)) {
    uint16_t len = 0;
    VESK_TRY(io::readU16(info, &len));
    info.headerLength = len;
  } else {
    VESK_TRY(io::readU32(info, &info.headerLength));
  }
  VESK_TRY(io::readU16(info, &info.headerCrc));
  VESK_TRY(io::readU32(info, &info.dataOffset));
  VESK_TRY(io::readU32(info, &info.dataLength));

  // Structural checks a damaged file fails before anything is read from
  // these numbers: the header region holds at least the common header, and
  // a data block holds at least its CRC and lies behind the header region.
  const uint32_t minHeader = commonHeaderSize(info) + (hasIdentity(info.fileType) ? 9 : 0);
  if (info.headerLength < minHeader) return VeskErrInternal;
  if (info.dataLength < 2) return VeskErrInternal;
  if (info.dataLength > 2 && info.dataOffset < info.headerLength) return VeskErrInternal;

  if (checkCrc) {
    uint16_t crc = 0;
    VESK_TRY(computeHeaderCrc(info, &crc));
    if (crc != info.headerCrc) return VeskErrCrc;
    VESK_TRY(checkDataCrc(info));
  }

  VESK_TRY(io::seek(info, commonHeaderSize(info)));
  if (hasIdentity(info.fileType)) {
    VESK_TRY(io::read(info, info.refID, 8));
    VESK_TRY(io::readU8(info, &info.scope));
  }
  return VeskOk;
}

void initNewHeader(FileInfo& info, uint8_t format) {
  info.descText.assign(kDescWidth, ' ');
  info.creatorText.assign(kCreatorWidth, ' ');
  info.urlText.assign(kUrlWidth, ' ');
  info.majorFmtVer = format;
  info.user = true;
  info.headerLength = commonHeaderSize(info);
  info.hdrInfoPending = true;
  info.versionPending = true;
  info.headerDirty = true;
}

ResultCode writeHeaderRegion(FileInfo& info) {
  if (info.hdrInfoPending || info.versionPending) return VeskErrIncomplete;
  if (info.kind && info.kind->kindInfoPending) return VeskErrIncomplete;
  const KindFacts* facts = kindFacts(info.fileType);
  const KindOps* ops = kindOps(info.fileType);
  if (facts == nullptr || ops == nullptr) return VeskErrUnimplemented;
  const bool old = isOldLayout(info);

  VESK_TRY(io::seek(info, 0));
  const char marker = info.user ? 'U' : 'S';
  VESK_TRY(io::write(info, &marker, 1));
  VESK_TRY(io::write(info, facts->code, 3));
  VESK_TRY(io::writeTextField(info, info.descText, kDescWidth));
  VESK_TRY(io::writeTextField(info, info.creatorText, kCreatorWidth));
  VESK_TRY(io::writeTextField(info, info.urlText, kUrlWidth));
  VESK_TRY(io::writeU8(info, info.resDescScope));
  VESK_TRY(io::writeU24(info, info.resDescIndex));
  VESK_TRY(io::writeU8(info, info.resCreScope));
  VESK_TRY(io::writeU24(info, info.resCreIndex));
  VESK_TRY(io::writeU16(info, info.majorDataVer));
  VESK_TRY(io::writeU16(info, info.year));
  const uint8_t b[8] = {info.month, info.day, info.hour, info.minute, info.second,
                        info.minorDataVer, info.majorFmtVer, info.minorFmtVer};
  VESK_TRY(io::write(info, b, 8));
  // Provisional length and CRC; both are patched once the region is written.
  VESK_TRY(old ? io::writeU16(info, 800) : io::writeU32(info, 802));
  VESK_TRY(io::writeU16(info, 0x1234));
  VESK_TRY(io::writeU32(info, info.dataOffset));
  VESK_TRY(io::writeU32(info, info.dataLength));
  if (hasIdentity(info.fileType)) {
    VESK_TRY(io::write(info, info.refID, 8));
    VESK_TRY(io::writeU8(info, info.scope));
  }
  VESK_TRY(ops->write(info));

  const uint64_t end = info.stream->tell();
  if (old && end > 0xFFFF) return VeskErrInternal;
  if (end > 0xFFFFFFFFull) return VeskErrInternal;
  info.headerLength = static_cast<uint32_t>(end);
  VESK_TRY(io::seek(info, 788));
  VESK_TRY(old ? io::writeU16(info, info.headerLength) : io::writeU32(info, info.headerLength));
  uint16_t crc = 0;
  VESK_TRY(computeHeaderCrc(info, &crc));
  info.headerCrc = crc;
  VESK_TRY(io::seek(info, headerCrcOffset(info)));
  VESK_TRY(io::writeU16(info, crc));
  return io::seek(info, end);
}

ResultCode crcOfFileRange(FileInfo& info, uint64_t offset, uint64_t count, uint16_t initial, uint16_t* crc) {
  // Chunks larger than the stream's window go straight to the file; the
  // buffer lives on the stack, so a check of any size allocates nothing.
  uint8_t chunk[16384];
  uint16_t value = initial;
  VESK_TRY(io::seek(info, offset));
  while (count > 0) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(count, sizeof chunk));
    VESK_TRY(io::read(info, chunk, n));
    value = crc16(chunk, n, value);
    count -= n;
  }
  *crc = value;
  return VeskOk;
}

ResultCode computeHeaderCrc(FileInfo& info, uint16_t* crc) {
  const uint32_t p = headerCrcOffset(info);
  if (info.headerLength < p + 2) return VeskErrInternal;
  const uint64_t saved = info.stream->tell();
  uint16_t value = 0;
  VESK_TRY(crcOfFileRange(info, 0, p, 0, &value));
  VESK_TRY(crcOfFileRange(info, p + 2, info.headerLength - p - 2, value, &value));
  VESK_TRY(io::seek(info, saved));
  *crc = value;
  return VeskOk;
}

ResultCode checkDataCrc(FileInfo& info) {
  if (info.dataOffset == 0 || info.dataLength < 3) return VeskOk;
  const uint64_t saved = info.stream->tell();
  uint16_t stored = 0, value = 0;
  VESK_TRY(io::seek(info, info.dataOffset));
  VESK_TRY(io::readU16(info, &stored));
  VESK_TRY(crcOfFileRange(info, static_cast<uint64_t>(info.dataOffset) + 2, info.dataLength - 2, 0, &value));
  VESK_TRY(io::seek(info, saved));
  return stored == value ? VeskOk : VeskErrCrc;
}

ResultCode writeDataCrc(FileInfo& info) {
  if (info.dataOffset == 0 || info.dataLength < 2) return VeskErrInternal;
  // Sliding over a gap can leave the block's end beyond the last byte ever
  // written; the file is extended with zeros so that the CRC written now is
  // the CRC a later open computes.
  const uint64_t end = dataBlockEnd(info);
  if (info.stream->length() < end) {
    std::vector<uint8_t> zeros(static_cast<size_t>(std::min<uint64_t>(end - info.stream->length(), 65536)));
    while (info.stream->length() < end) {
      const uint64_t at = info.stream->length();
      const size_t n = static_cast<size_t>(std::min<uint64_t>(end - at, zeros.size()));
      VESK_TRY(io::seek(info, at));
      VESK_TRY(io::write(info, zeros.data(), n));
    }
  }
  uint16_t value = 0;
  VESK_TRY(crcOfFileRange(info, static_cast<uint64_t>(info.dataOffset) + 2, info.dataLength - 2, 0, &value));
  VESK_TRY(io::seek(info, info.dataOffset));
  return io::writeU16(info, value);
}

ResultCode growIndexGroup(FileInfo& info, std::initializer_list<IndexArray*> group, uint32_t limit) {
  if (group.size() == 0) return VeskErrInternal;
  const uint32_t oldCapacity = (*group.begin())->capacity();
  if (oldCapacity >= limit) return VeskErrFileFull;
  const bool cutShort = limit - oldCapacity < 10;
  const uint32_t newCapacity = cutShort ? limit : oldCapacity + 10;
  for (IndexArray* a : group) a->reserve(newCapacity);

  const uint32_t perArray = cutShort ? 4 * (newCapacity - oldCapacity) : (oldCapacity == 0 ? 44 : 40);
  info.headerLength += perArray * static_cast<uint32_t>(group.size());

  if ((info.dataOffset == 0 || info.dataLength < 3)) {
    if (info.dataOffset < info.headerLength) {
      info.dataOffset = info.headerLength;
      info.dataLength = std::max<uint32_t>(info.dataLength, 2);
    }
    return VeskOk;
  }
  const std::vector<IndexArray*> arrays = info.kind->arrays();
  while (info.dataOffset < info.headerLength) VESK_TRY(slideOneStep(info, arrays));
  return VeskOk;
}

ResultCode noteRecordWritten(FileInfo& info, uint64_t end) {
  if (end > 0xFFFFFFFFull) return VeskErrFileFull;
  if (end > dataBlockEnd(info)) {
    info.dataLength = static_cast<uint32_t>(end - info.dataOffset);
    info.headerDirty = true;
  }
  info.dataDirty = true;
  return VeskOk;
}

bool recordInsideDataBlock(const FileInfo& info, uint32_t offset, uint32_t bodyLength) {
  const uint64_t start = static_cast<uint64_t>(info.dataOffset) + 2;
  const uint64_t end = dataBlockEnd(info);
  return offset >= start && static_cast<uint64_t>(offset) + keyWidthOf(info) + 2 + bodyLength <= end;
}

ResultCode readRecordFrame(FileInfo& info, uint32_t offset, uint32_t* key, uint16_t* bodyLength) {
  if (!recordInsideDataBlock(info, offset, 0)) return VeskErrInternal;
  const uint32_t keyWidth = keyWidthOf(info);
  VESK_TRY(io::seek(info, offset));
  uint8_t b[5];
  VESK_TRY(io::read(info, b, keyWidth + 2));
  uint32_t k = 0;
  for (uint32_t i = 0; i < keyWidth; ++i) k = (k << 8) | b[i];
  const uint16_t len = static_cast<uint16_t>((b[keyWidth] << 8) | b[keyWidth + 1]);
  if (!recordInsideDataBlock(info, offset, len)) return VeskErrInternal;
  *key = k;
  *bodyLength = len;
  return VeskOk;
}

ResultCode patchRecordLength(FileInfo& info, uint32_t lengthField) {
  const uint64_t end = info.stream->tell();
  if (end < static_cast<uint64_t>(lengthField) + 2) return VeskErrInternal;
  const uint64_t length = end - lengthField - 2;
  if (length > 0xFFFF) return VeskErrInternal;
  VESK_TRY(io::seek(info, lengthField));
  VESK_TRY(io::writeU16(info, static_cast<uint32_t>(length)));
  return io::seek(info, end);
}

}  // namespace vesk
