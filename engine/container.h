// The common container of catalogs, language, type and FPT files.
//
//   0    marker "S" (standard) or "U" (user), kind code "CAT"/"RES"/"TYP"/"FPT"
//   4    description text (252 bytes), 256 creator text (256), 512 URL text (256)
//   768  resDescScope u8, resDescIndex u24, resCreScope u8, resCreIndex u24
//   776  majorDataVer u16, year u16, month, day, hour, minute, second,
//        minorDataVer, majorFmtVer, minorFmtVer (u8 each)
//   788  header length: u16 in the old layout, u32 in the new
//   790/792  header CRC u16, then data offset u32 and data length u32
//   800/802  end of the common header; language, type and FPT files follow it
//            with their resource identity (refID, 8 bytes, and scope, u8),
//            then every kind with its kind header and index arrays.
//
// The header region runs from 0 to the end of the last index array (the
// header length). The data block starts at the data offset with its CRC
// (u16) and holds the records: key (3 bytes in language files, 2 elsewhere),
// body length u16, body. Index entries hold the offsets of record keys.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>

#include "engine/file_info.h"

namespace vesk {

struct KindFacts {
  const char* code;    // stored kind code
  const char* banner;  // description used in the banner text
  uint8_t lowestFmt;   // the lowest format is the one in the old layout
  uint8_t highestFmt;
};

// Facts of the container kinds; null for any other code.
const KindFacts* kindFacts(uint32_t fileType);

bool isOldLayout(const FileInfo& info);
// Offset of the header CRC field, and the size of the common header.
inline uint32_t headerCrcOffset(const FileInfo& info) { return isOldLayout(info) ? 790 : 792; }
inline uint32_t commonHeaderSize(const FileInfo& info) { return isOldLayout(info) ? 800 : 802; }

// Which CRCs readCommonHeader checks.
enum class CrcCheck {
  None,
  // The header CRC, now. The data CRC is the caller's: an edit checks it
  // after the kind's header, a reader that copies the block from what it
  // reads (see openKind).
  Header,
  // The data CRC, now. The header CRC is kept from here on from the bytes
  // read of the header region, so that the kind's open reads the region (in
  // a large file mostly its index) once; finishHeaderCrc checks it after.
  // A failure of the data CRC check is answered by a bad header CRC first.
  DataThenHeader,
};

// Reads and checks the common header (and the resource identity of kinds
// that have one), with the CRC checks asked for.
ResultCode readCommonHeader(FileInfo& info, CrcCheck check);
// For CrcCheck::DataThenHeader: the header CRC from what was read of the
// header region and the rest of it, read now. The position is left alone.
ResultCode finishHeaderCrc(FileInfo& info);

// Sets up the header of a new file in memory at the given format.
void initNewHeader(FileInfo& info, uint8_t format);

// Rewrites the header region from memory: the common header, the identity,
// the kind's header and arrays, the final header length and the header CRC.
ResultCode writeHeaderRegion(FileInfo& info);
// Computes the data CRC and stores it at the data offset.
ResultCode writeDataCrc(FileInfo& info);

// CRC-16 over a range of the file, read through the stream in chunks on the
// stack (a close allocates nothing).
ResultCode crcOfFileRange(FileInfo& info, uint64_t offset, uint64_t count, uint16_t initial, uint16_t* crc);

// The chunk the checks of an open read through: larger reads make fewer
// calls into the system. Its size follows the header region's (from 16 KiB
// to 512 KiB), so that a reader's open, which frees it before reading its
// index, never holds much more than that index.
struct CheckBuffer {
  static constexpr size_t kLeast = 16384, kMost = 512 * 1024;
  explicit CheckBuffer(const FileInfo& info);
  size_t size;
  std::unique_ptr<uint8_t[]> bytes;
};

// The header CRC and the data CRC as the file holds them now, read through
// `buffer` when given. A data CRC that matches is remembered (by an editor
// piece by piece, for its close); an observer sees the block's bytes as they
// are read.
ResultCode computeHeaderCrc(FileInfo& info, uint16_t* crc, CheckBuffer* buffer = nullptr);
ResultCode checkDataCrc(FileInfo& info, DataBlockObserver* observer = nullptr, CheckBuffer* buffer = nullptr);
// For a reader opened with the data CRC check put off (openForReading):
// starts keeping the CRC of the block's bytes as they are read, and checks
// the data CRC from them and what was not read, which is read now.
void watchDataReads(FileInfo& info);
ResultCode checkWatchedDataCrc(FileInfo& info);

// Grows the index arrays of one group together by 10 entries (or up to the
// limit), reserving header room and moving the data block up when the
// header region would reach into it. VeskErrFileFull at the limit.
ResultCode growIndexGroup(FileInfo& info, std::initializer_list<IndexArray*> group, uint32_t limit);

// Width of a record's key field in this file: 3 in language files, 2 elsewhere.
uint32_t keyWidthOf(const FileInfo& info);
// Where a new record goes: the end of the data block.
inline uint32_t dataBlockEnd(const FileInfo& info) { return info.dataOffset + info.dataLength; }
// Records that a record was written up to `end`: extends the data block
// (marking the header dirty) if needed and marks the data dirty.
inline ResultCode noteRecordWritten(FileInfo& info, uint64_t end) {
  if (end > 0xFFFFFFFFull) return VeskErrFileFull;
  if (end > dataBlockEnd(info)) {
    info.dataLength = static_cast<uint32_t>(end - info.dataOffset);
    info.headerDirty = true;
  }
  info.dataDirty = true;
  return VeskOk;
}

// Reads the frame of the record at `offset` (key and body length) and checks
// that the whole record lies inside the data block; the stream is left at
// the start of the body. A record outside the block is VeskErrInternal.
ResultCode readRecordFrame(FileInfo& info, uint32_t offset, uint32_t* key, uint16_t* bodyLength);
// Checks that a record of bodyLength bytes can start at offset.
bool recordInsideDataBlock(const FileInfo& info, uint32_t offset, uint32_t bodyLength);

// Back-patches the body length of a record whose length field is at
// `lengthField`, the body ending at the stream position.
ResultCode patchRecordLength(FileInfo& info, uint32_t lengthField);

}  // namespace vesk
