// The two CRCs of a resource file: over the header region (less its own
// field) and over the data block behind its leading CRC field.
#include <algorithm>
#include <memory>
#include <vector>

#include "engine/container.h"
#include "engine/crc.h"
#include "engine/record_io.h"

namespace vesk {

namespace {

// CRC-16 over a range of the file, read through `chunk`.
ResultCode crcThrough(FileInfo& info, uint8_t* chunk, size_t size, uint64_t offset, uint64_t count, uint16_t initial,
                      uint16_t* crc) {
  uint16_t value = initial;
  VESK_TRY(io::seek(info, offset));
  while (count > 0) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(count, size));
    VESK_TRY(io::read(info, chunk, n));
    value = crc16(chunk, n, value);
    count -= n;
  }
  *crc = value;
  return VeskOk;
}

// The CRC of the bytes `value` covers followed by `length` bytes whose own
// CRC is `crc`. Whole pieces use the run made once for them; nothing in
// front (a CRC of 0) stays 0 however far it is run, so the first piece needs
// no run, and a file of one piece none at all.
uint16_t followedBy(uint16_t value, uint16_t crc, uint64_t length) {
  if (value == 0) return crc;
  static const Crc16ZeroRun wholePiece(FileInfo::kCrcPiece);
  const uint16_t shifted = length == FileInfo::kCrcPiece ? wholePiece.apply(value) : Crc16ZeroRun(length).apply(value);
  return static_cast<uint16_t>(shifted ^ crc);
}

// The CRC of [start, end) from CRCs kept of its pieces, `piece` bytes each
// counted from `base`: piece n's CRC is crcOf(n), read again where the range
// starts inside it or stale(n) says it was written since.
template <class CrcOf, class Stale>
ResultCode combinePieces(FileInfo& info, uint64_t base, uint64_t piece, uint64_t start, uint64_t end, CrcOf crcOf,
                         Stale stale, uint16_t* crc) {
  uint16_t value = 0;
  for (uint64_t n = (start - base) / piece; base + n * piece < end; ++n) {
    const uint64_t pieceStart = base + n * piece;
    const uint64_t from = std::max(start, pieceStart);
    const uint64_t to = std::min(end, pieceStart + piece);
    uint16_t part = crcOf(static_cast<size_t>(n));
    if (from != pieceStart || stale(static_cast<size_t>(n))) VESK_TRY(crcOfFileRange(info, from, to - from, 0, &part));
    value = followedBy(value, part, to - from);
  }
  *crc = value;
  return VeskOk;
}

}  // namespace

CheckBuffer::CheckBuffer(const FileInfo& info)
    : size(std::min<size_t>(kMost, std::max<size_t>(kLeast, info.headerLength))), bytes(new uint8_t[size]) {}

ResultCode crcOfFileRange(FileInfo& info, uint64_t offset, uint64_t count, uint16_t initial, uint16_t* crc) {
  // A wide stream reads through its own buffer, bypassing its window.
  if (info.stream->bufferSize() > 16384) {
    uint16_t value = initial;
    if (info.stream->error() != VeskOk) return VeskErrSystem;
    if (!info.stream->scan(offset, count, [&](const uint8_t* p, size_t n) { value = crc16(p, n, value); }))
      return VeskErrSystem;
    *crc = value;
    return VeskOk;
  }
  // Chunks larger than the stream's window go straight to the file; the
  // buffer lives on the stack, so a check of any size allocates nothing.
  uint8_t chunk[16384];
  return crcThrough(info, chunk, sizeof chunk, offset, count, initial, crc);
}

ResultCode computeHeaderCrc(FileInfo& info, uint16_t* crc, CheckBuffer* buffer) {
  const uint32_t p = headerCrcOffset(info);
  if (info.headerLength < p + 2) return VeskErrInternal;
  const uint64_t saved = info.stream->tell();
  uint16_t value = 0;
  if (buffer != nullptr) {
    VESK_TRY(crcThrough(info, buffer->bytes.get(), buffer->size, 0, p, 0, &value));
    VESK_TRY(crcThrough(info, buffer->bytes.get(), buffer->size, p + 2, info.headerLength - p - 2, value, &value));
  } else {
    VESK_TRY(crcOfFileRange(info, 0, p, 0, &value));
    VESK_TRY(crcOfFileRange(info, p + 2, info.headerLength - p - 2, value, &value));
  }
  VESK_TRY(io::seek(info, saved));
  *crc = value;
  return VeskOk;
}

ResultCode checkDataCrc(FileInfo& info, DataBlockObserver* observer, CheckBuffer* buffer) {
  if (info.dataOffset == 0 || info.dataLength < 3) return VeskOk;
  const uint64_t saved = info.stream->tell();
  uint16_t stored = 0;
  VESK_TRY(io::seek(info, info.dataOffset));
  VESK_TRY(io::readU16(info, &stored));
  std::unique_ptr<CheckBuffer> own;
  if (buffer == nullptr) {
    own = std::make_unique<CheckBuffer>(info);
    buffer = own.get();
  }
  // An editor keeps the CRC of each piece for its close; the pieces combine
  // into the block's CRC. A reader only needs the CRC.
  const uint64_t start = static_cast<uint64_t>(info.dataOffset) + 2;
  const uint64_t end = dataBlockEnd(info);
  const uint64_t piece = FileInfo::kCrcPiece;
  std::vector<uint16_t> pieces;
  if (info.stream->writable()) pieces.reserve(static_cast<size_t>((end - start + piece - 1) / piece));
  uint16_t value = 0, pieceCrc = 0;
  uint64_t pieceFill = 0;
  auto endPiece = [&] {
    value = followedBy(value, pieceCrc, pieceFill);
    pieces.push_back(pieceCrc);
    pieceCrc = 0;
    pieceFill = 0;
  };
  VESK_TRY(io::seek(info, start));
  for (uint64_t at = start; at < end;) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(end - at, buffer->size));
    uint8_t* chunk = buffer->bytes.get();
    VESK_TRY(io::read(info, chunk, n));
    if (observer != nullptr) observer->see(info, at, chunk, n);
    if (!info.stream->writable()) {
      value = crc16(chunk, n, value);
    } else {
      for (size_t k = 0; k < n;) {
        const size_t take = static_cast<size_t>(std::min<uint64_t>(n - k, piece - pieceFill));
        pieceCrc = crc16(chunk + k, take, pieceCrc);
        pieceFill += take;
        k += take;
        if (pieceFill == piece) endPiece();
      }
    }
    at += n;
  }
  if (pieceFill > 0) endPiece();
  VESK_TRY(io::seek(info, saved));
  if (stored != value) return VeskErrCrc;
  info.stream->watchWrites(start, end, piece);
  info.verifiedDataCrc = {true, info.dataOffset, end, value, std::move(pieces)};
  return VeskOk;
}

void watchDataReads(FileInfo& info) {
  if (info.dataOffset == 0 || info.dataLength < 3) return;
  info.stream->trackReads(static_cast<uint64_t>(info.dataOffset) + 2, dataBlockEnd(info));
}

ResultCode checkWatchedDataCrc(FileInfo& info) {
  if (info.dataOffset == 0 || info.dataLength < 3) return VeskOk;
  const PrefixCrc& read = info.stream->readPrefix();
  const uint64_t start = static_cast<uint64_t>(info.dataOffset) + 2;
  const uint64_t end = dataBlockEnd(info);
  const bool known = read.on() && read.next() >= start && read.next() <= end;
  const uint64_t from = known ? read.next() : start;
  uint16_t value = known ? read.crc() : 0;
  uint16_t stored = 0;
  VESK_TRY(io::seek(info, info.dataOffset));
  VESK_TRY(io::readU16(info, &stored));
  VESK_TRY(crcOfFileRange(info, from, end - from, value, &value));
  return stored == value ? VeskOk : VeskErrCrc;
}

ResultCode writeDataCrc(FileInfo& info) {
  if (info.dataOffset == 0 || info.dataLength < 2) return VeskErrInternal;
  // Sliding over a gap can leave the block's end beyond the last byte ever
  // written; the file is extended with zeros so that the CRC written now is
  // the CRC a later open computes.
  const uint64_t end = dataBlockEnd(info);
  // The zeros come from a constant block: a close allocates nothing.
  static const uint8_t kZeros[16384] = {};
  while (info.stream->length() < end) {
    const uint64_t at = info.stream->length();
    const size_t n = static_cast<size_t>(std::min<uint64_t>(end - at, sizeof kZeros));
    VESK_TRY(io::seek(info, at));
    VESK_TRY(io::write(info, kZeros, n));
  }
  // CRC-16/ARC has no final step: the CRC of a block that only grew goes on
  // from the CRC of its old part. Otherwise the CRC of what is left of the
  // old range (index growth may have moved the block's start up into it) is
  // put together from the pieces verified at the open, reading again only
  // those written since and the one the block now starts in.
  const FileInfo::VerifiedDataCrc& v = info.verifiedDataCrc;
  const uint64_t start = static_cast<uint64_t>(info.dataOffset) + 2;
  const uint64_t verifiedStart = static_cast<uint64_t>(v.dataOffset) + 2;
  const uint64_t piece = FileInfo::kCrcPiece;
  const bool inside = v.known && start >= verifiedStart && start <= v.end && end >= v.end &&
                      v.pieces.size() == (v.end - verifiedStart + piece - 1) / piece;
  uint16_t value = 0;
  if (inside && start == verifiedStart && info.stream->lowestWatchedWrite() >= v.end) {
    VESK_TRY(crcOfFileRange(info, v.end, end - v.end, v.crc, &value));
  } else if (inside) {
    VESK_TRY(combinePieces(
        info, verifiedStart, piece, start, v.end, [&](size_t n) { return v.pieces[n]; },
        [&](size_t n) { return info.stream->pieceWritten(n); }, &value));
    VESK_TRY(crcOfFileRange(info, v.end, end - v.end, value, &value));
  } else if (!v.known && info.stream->flush() && info.stream->appended().covers(start, end)) {
    const AppendCrc& a = info.stream->appended();
    VESK_TRY(combinePieces(
        info, a.base(), a.pieceSize(), start, end, [&](size_t n) { return a.crcOf(n); },
        [&](size_t n) { return a.rewritten(n); }, &value));
  } else {
    VESK_TRY(crcOfFileRange(info, start, info.dataLength - 2, 0, &value));
  }
  VESK_TRY(io::seek(info, info.dataOffset));
  return io::writeU16(info, value);
}

}  // namespace vesk
