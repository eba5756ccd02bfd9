// Record frames in the data block: where a record may lie, reading its key
// and body length, extending the block and back-patching a body length.
#include "base/coding.h"
#include "engine/container.h"
#include "engine/kinds.h"
#include "engine/record_io.h"

namespace vesk {

uint32_t keyWidthOf(const FileInfo& info) {
  const KindOps* ops = kindOps(info.fileType);
  // A file type with no entry in the kind table falls back to 2-byte keys.
  return ops ? ops->keyWidth : 2;
}

bool recordInsideDataBlock(const FileInfo& info, uint32_t offset, uint32_t bodyLength) {
  const uint64_t start = static_cast<uint64_t>(info.dataOffset) + 2;
  const uint64_t end = dataBlockEnd(info);
  // Summed in 64 bits so a large offset cannot wrap. With dataOffset 100 and 2-byte keys, an empty
  // record at 102 needs the block to reach 106.
  return offset >= start && static_cast<uint64_t>(offset) + keyWidthOf(info) + 2 + bodyLength <= end;
}

ResultCode readRecordFrame(FileInfo& info, uint32_t offset, uint32_t* key, uint16_t* bodyLength) {
  // Body length 0 tests just the key and length field, before they are read.
  if (!recordInsideDataBlock(info, offset, 0)) return VeskErrInternal;
  const uint32_t keyWidth = keyWidthOf(info);
  VESK_TRY(io::seek(info, offset));
  uint8_t b[5];
  VESK_TRY(io::read(info, b, keyWidth + 2));
  const uint32_t k = static_cast<uint32_t>(getUN(b, keyWidth));
  const uint16_t len = getU16(b + keyWidth);
  // Checked again with the real length; on success the stream stands at the body, where readRecord
  // continues.
  if (!recordInsideDataBlock(info, offset, len)) return VeskErrInternal;
  *key = k;
  *bodyLength = len;
  return VeskOk;
}

ResultCode patchRecordLength(FileInfo& info, uint32_t lengthField) {
  // The stream must stand just past the body: field at 100, position 110 gives length 8.
  const uint64_t end = info.stream->tell();
  if (end < static_cast<uint64_t>(lengthField) + 2) return VeskErrInternal;
  const uint64_t length = end - lengthField - 2;
  if (length > 0xFFFF) return VeskErrInternal;
  VESK_TRY(io::seek(info, lengthField));
  VESK_TRY(io::writeU16(info, static_cast<uint32_t>(length)));
  // Back to the record's end, undoing the move to the length field.
  return io::seek(info, end);
}

}  // namespace vesk
