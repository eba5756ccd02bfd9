// The two CRCs of a resource file: over the header region (less its own
// field) and over the data block behind its leading CRC field.
#include <algorithm>
#include <memory>
#include <vector>

#include "engine/container.h"
#include "engine/crc.h"
#include "engine/record_io.h"

namespace vesk {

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

ResultCode checkDataCrc(FileInfo& info, DataBlockObserver* observer) {
  if (info.dataOffset == 0 || info.dataLength < 3) return VeskOk;
  const uint64_t saved = info.stream->tell();
  uint16_t stored = 0;
  VESK_TRY(io::seek(info, info.dataOffset));
  VESK_TRY(io::readU16(info, &stored));
  // Read in large chunks (fewer calls into the system than the stream's own
  // chunks), each piece's CRC on its own; the pieces combine into the CRC.
  const uint64_t start = static_cast<uint64_t>(info.dataOffset) + 2;
  const uint64_t end = dataBlockEnd(info);
  constexpr size_t kChunk = 8 * FileInfo::kCrcPiece;
  std::unique_ptr<uint8_t[]> chunk(new uint8_t[kChunk]);
  std::vector<uint16_t> pieces(static_cast<size_t>((end - start + FileInfo::kCrcPiece - 1) / FileInfo::kCrcPiece));
  const Crc16ZeroRun wholePiece(FileInfo::kCrcPiece);
  uint16_t value = 0;
  size_t piece = 0;
  for (uint64_t at = start; at < end;) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(end - at, kChunk));
    VESK_TRY(io::read(info, chunk.get(), n));
    if (observer != nullptr) observer->see(info, at, chunk.get(), n);
    for (size_t k = 0; k < n; k += FileInfo::kCrcPiece, ++piece) {
      const size_t len = static_cast<size_t>(std::min<uint64_t>(n - k, FileInfo::kCrcPiece));
      pieces[piece] = crc16(chunk.get() + k, len);
      value = static_cast<uint16_t>((len == FileInfo::kCrcPiece ? wholePiece.apply(value) : Crc16ZeroRun(len).apply(value)) ^
                                    pieces[piece]);
    }
    at += n;
  }
  VESK_TRY(io::seek(info, saved));
  if (stored != value) return VeskErrCrc;
  info.stream->watchWrites(start, end, FileInfo::kCrcPiece);
  info.verifiedDataCrc = {true, info.dataOffset, end, value, std::move(pieces)};
  return VeskOk;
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
    const Crc16ZeroRun wholePiece(piece);
    for (size_t n = static_cast<size_t>((start - verifiedStart) / piece); n < v.pieces.size(); ++n) {
      const uint64_t pieceStart = verifiedStart + n * piece;
      const uint64_t from = std::max(start, pieceStart);
      const uint64_t to = std::min(v.end, pieceStart + piece);
      uint16_t crc = v.pieces[n];
      if (from != pieceStart || info.stream->pieceWritten(n)) VESK_TRY(crcOfFileRange(info, from, to - from, 0, &crc));
      value = static_cast<uint16_t>((to - from == piece ? wholePiece.apply(value) : Crc16ZeroRun(to - from).apply(value)) ^ crc);
    }
    VESK_TRY(crcOfFileRange(info, v.end, end - v.end, value, &value));
  } else {
    VESK_TRY(crcOfFileRange(info, start, info.dataLength - 2, 0, &value));
  }
  VESK_TRY(io::seek(info, info.dataOffset));
  return io::writeU16(info, value);
}

}  // namespace vesk
