// The common header every resource file starts with: kind facts, reading and
// checking it, setting it up for a new file and rewriting the header region.
#include <cstring>

#include "engine/container.h"
#include "engine/kinds.h"
#include "engine/record_io.h"

namespace vesk {
namespace {

// Indexed by file type, so the order of rows matters; row 0 names no kind. The numbers are the
// lowest and highest format accepted on reading, and the lowest also selects the old layout.
const KindFacts kFacts[kKindTableSize] = {
    {nullptr, nullptr, 0, 0},
    {"CAT", "Catalog of Device Resource Files (CAT)", 1, 2},
    {"RES", "Language Resource (RES)", 1, 3},
    {"TYP", "NV and CP Type and Enum (TYP)", 2, 5},
    {"FPT", "Functional Profile Template (FPT)", 1, 4},
};

constexpr size_t kDescWidth = 252;
constexpr size_t kCreatorWidth = 256;
constexpr size_t kUrlWidth = 256;

}  // namespace

// Returns null for a type that is no container kind, so callers test the result before using it.
const KindFacts* kindFacts(uint32_t fileType) {
  return isContainerKind(fileType) ? &kFacts[fileType] : nullptr;
}

// Depends on fileType and majorFmtVer, so both must be set first. For TYP, format 2 is old and 3
// to 5 are new; the old layout stores the header length in two bytes instead of four.
bool isOldLayout(const FileInfo& info) {
  const KindFacts* f = kindFacts(info.fileType);
  return f != nullptr && info.majorFmtVer == f->lowestFmt;
}

// Needs info.fileType set by the caller. On success the stream stands behind the common header and
// any identity, where the kind's own part begins. On failure, fields read so far stay changed in
// info.
ResultCode readCommonHeader(FileInfo& info, CrcCheck check) {
  const KindFacts* facts = kindFacts(info.fileType);
  if (facts == nullptr) return VeskErrFileType;
  const ResultCode mismatch = kindMismatch(info.fileType);

  VESK_TRY(io::seek(info, 0));
  char head[4];
  VESK_TRY(io::read(info, head, 4));
  // The first byte is the marker and the next three the kind's code: "UTYP" is a user type file. A
  // catalog accepts only 'S'.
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
  // Must come before isOldLayout is asked, because the version decides the width of the length
  // field that follows.
  if (info.majorFmtVer < facts->lowestFmt || info.majorFmtVer > facts->highestFmt) return VeskErrFormatVersion;

  if (isOldLayout(info)) {
    uint16_t len = 0;
    VESK_TRY(io::readU16(info, &len));
    info.headerLength = len;
  } else {
    VESK_TRY(io::readU32(info, &info.headerLength));
  }
  VESK_TRY(io::readU16(info, &info.headerCrc));
  if (check == CrcCheck::DataThenHeader) {
    // The CRC of what lies in front of the CRC field (the window holds it),
    // then of every byte read from behind the field to the region's end.
    const uint64_t here = info.stream->tell();
    uint16_t front = 0;
    // Computing the front part moves the stream, so the position is restored before tracking
    // starts. The CRC field itself stays out of the sum.
    VESK_TRY(crcOfFileRange(info, 0, headerCrcOffset(info), 0, &front));
    VESK_TRY(io::seek(info, here));
    info.stream->trackReads(here, info.headerLength, front);
  }
  VESK_TRY(io::readU32(info, &info.dataOffset));
  VESK_TRY(io::readU32(info, &info.dataLength));

  // Structural checks a damaged file fails before anything is read from
  // these numbers: the header region holds at least the common header, and
  // a data block holds at least its CRC and lies behind the header region.
  const uint32_t minHeader = commonHeaderSize(info) + (hasIdentity(info.fileType) ? 9 : 0);
  // The 9 bytes are the eight of refID and the one of scope: a new-layout file with identity needs
  // at least 802 + 9 = 811.
  if (info.headerLength < minHeader) return VeskErrInternal;
  if (info.dataLength < 2) return VeskErrInternal;
  // A length of exactly 2 is a block with only its CRC and no records, so its offset is not
  // checked.
  if (info.dataLength > 2 && info.dataOffset < info.headerLength) return VeskErrInternal;

  if (check == CrcCheck::Header) {
    CheckBuffer buffer(info);
    uint16_t crc = 0;
    VESK_TRY(computeHeaderCrc(info, &crc, &buffer));
    if (crc != info.headerCrc) return VeskErrCrc;
  } else if (check == CrcCheck::DataThenHeader) {
    // The buffer is freed before the kind reads its index.
    CheckBuffer buffer(info);
    // Wrong data offsets in a damaged header can also make this check fail, so the header CRC then
    // decides which error is returned. If the data passes, the header CRC is still open and is
    // left to finishHeaderCrc.
    const ResultCode rc = checkDataCrc(info, nullptr, &buffer);
    if (rc != VeskOk) {
      uint16_t crc = 0;
      VESK_TRY(computeHeaderCrc(info, &crc, &buffer));
      return crc != info.headerCrc ? VeskErrCrc : rc;
    }
  }

  // The stream can stand elsewhere after the checks above, so it is placed at the identity
  // explicitly.
  VESK_TRY(io::seek(info, commonHeaderSize(info)));
  if (hasIdentity(info.fileType)) {
    VESK_TRY(io::read(info, info.refID, 8));
    VESK_TRY(io::readU8(info, &info.scope));
  }
  return VeskOk;
}

// Continues the CRC gathered while the index was read, so only the rest of the region is read
// again: with a header of 2000 bytes and reads up to 1800, the last 200. If tracking is off or its
// position lies outside the region, the whole CRC is computed.
ResultCode finishHeaderCrc(FileInfo& info) {
  const PrefixCrc& read = info.stream->readPrefix();
  const uint64_t start = headerCrcOffset(info) + 2;
  const uint64_t end = info.headerLength;
  uint16_t crc = 0;
  if (read.on() && read.next() >= start && read.next() <= end) {
    const uint64_t saved = info.stream->tell();
    VESK_TRY(crcOfFileRange(info, read.next(), end - read.next(), read.crc(), &crc));
    VESK_TRY(io::seek(info, saved));
  } else {
    VESK_TRY(computeHeaderCrc(info, &crc));
  }
  return crc == info.headerCrc ? VeskOk : VeskErrCrc;
}

void initNewHeader(FileInfo& info, uint8_t format) {
  info.descText.assign(kDescWidth, ' ');
  info.creatorText.assign(kCreatorWidth, ' ');
  info.urlText.assign(kUrlWidth, ' ');
  info.majorFmtVer = format;
  info.user = true;
  // Comes after majorFmtVer is set, since the size depends on the layout: 800 bytes in the old
  // one, 802 in the new.
  info.headerLength = commonHeaderSize(info);
  // Until both pending flags are cleared, writeHeaderRegion refuses to write and returns
  // VeskErrIncomplete.
  info.hdrInfoPending = true;
  info.versionPending = true;
  info.headerDirty = true;
}

// Writes the fields in the order readCommonHeader reads them, so a change to one must be made in
// the other. The region is written from offset 0 and the data block is not moved here.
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
  // The kind must leave the stream at the end of what it wrote, because that position becomes
  // headerLength.
  VESK_TRY(ops->write(info));

  const uint64_t end = info.stream->tell();
  // The old layout has only 16 bits for the length, so a region above 65535 bytes is refused.
  if (old && end > 0xFFFF) return VeskErrInternal;
  if (end > 0xFFFFFFFFull) return VeskErrInternal;
  info.headerLength = static_cast<uint32_t>(end);
  // Offset of the length field: 4 bytes of marker and code, 764 of text, 8 of scopes and indexes,
  // 4 of data version and year, and 8 of date, time and versions make 788.
  VESK_TRY(io::seek(info, 788));
  VESK_TRY(old ? io::writeU16(info, info.headerLength) : io::writeU32(info, info.headerLength));
  uint16_t crc = 0;
  // Must follow the length patch, because the CRC covers the length field. It is stored last, in
  // the two bytes it leaves out.
  VESK_TRY(computeHeaderCrc(info, &crc));
  info.headerCrc = crc;
  VESK_TRY(io::seek(info, headerCrcOffset(info)));
  VESK_TRY(io::writeU16(info, crc));
  return io::seek(info, end);
}

}  // namespace vesk
