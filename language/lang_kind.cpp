// The language kind's open, create and write routines, registered with the
// engine under VeskFileLanguage.
#include "base/coding.h"
#include "engine/container.h"
#include "engine/kinds.h"
#include "engine/record_io.h"
#include "engine/stream.h"
#include "language/held_strings.h"
#include "language/lang_part.h"

namespace vesk::lang {
namespace {

bool keepsEmptyCount(const FileInfo& info) { return info.majorFmtVer >= 3; }

std::unique_ptr<KindPart> makePart() { return std::make_unique<LangPart>(); }

ResultCode open(FileInfo& info) {
  LangPart& p = part(info);
  uint32_t slots = 0;
  VESK_TRY(io::readU32(info, &p.locale));
  VESK_TRY(io::readU24(info, &slots));
  p.emptyCount = 0;
  if (keepsEmptyCount(info)) VESK_TRY(io::readU24(info, &p.emptyCount));
  return io::readIndex(info, slots, slots, &p.index);
}

ResultCode create(FileInfo& info) {
  LangPart& p = part(info);
  info.headerLength += keepsEmptyCount(info) ? 19 : 16;
  p.kindInfoPending = true;
  p.index.count = 0;
  return growIndexGroup(info, {&p.index}, kIndexLimit);
}

ResultCode write(FileInfo& info) {
  LangPart& p = part(info);
  VESK_TRY(io::writeU32(info, p.locale));
  VESK_TRY(io::writeU24(info, p.index.count));
  if (keepsEmptyCount(info)) VESK_TRY(io::writeU24(info, p.emptyCount));
  return io::writeIndex(info, p.index);
}

// An edit checks every string's head at its open; the duplicate table is
// made when a store first shares texts.
ResultCode afterEditOpen(FileInfo& info) { return part(info).heads.finish(info); }

const KindOps kOps = {VeskFileLanguage, 3, makePart, open, create, write, afterEditOpen, nullptr};
const KindRegistrar kRegistrar(&kOps);

}  // namespace

namespace {

// Whether the string head at `offset` lies whole in the data block and in
// the file, so that it can be read in one piece.
bool headInBlock(const FileInfo& info, uint32_t offset) {
  const uint64_t headEnd = static_cast<uint64_t>(offset) + kRecordHeadSize;
  return offset >= info.dataOffset + 2ull && headEnd <= dataBlockEnd(info) && headEnd <= info.stream->length();
}

}  // namespace

ResultCode readStringHead(FileInfo& info, uint32_t offset, uint32_t* key, uint16_t* hash, uint32_t* textSize) {
  if (headInBlock(info, offset)) {
    uint8_t head[kRecordHeadSize];
    VESK_TRY(io::seek(info, offset));
    VESK_TRY(io::read(info, head, sizeof head));
    VESK_TRY(parseStringHead(dataBlockEnd(info), offset, head, textSize));
    *key = getU24(head);
    *hash = getU16(head + 5);
    return VeskOk;
  }
  uint16_t body = 0;
  VESK_TRY(readRecordFrame(info, offset, key, &body));
  if (body < 4) return VeskErrInternal;  // no room for hash, encoding and a terminator
  uint8_t b[3];
  VESK_TRY(io::read(info, b, 3));
  if (b[2] != 0) return VeskErrUnimplemented;
  *hash = getU16(b);
  *textSize = body - 3u;
  return VeskOk;
}

const uint8_t* stringInWindow(FileInfo& info, uint32_t offset, uint32_t* textSize) {
  const uint8_t* text = HeldStrings(info).text(offset, textSize);
  if (text == nullptr || info.stream->seek(static_cast<uint64_t>(offset) + kRecordHeadSize + *textSize) != VeskOk)
    return nullptr;
  return text;
}

}  // namespace vesk::lang
