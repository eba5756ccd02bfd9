// The type kind's open, create, write and pre-close routines, registered with
// the engine under VeskFileType. They own the kind header and the seven index
// arrays laid out in type_part.h.
#include "engine/container.h"
#include "engine/kinds.h"
#include "engine/record_io.h"
#include "types/enum_set.h"
#include "types/slots.h"
#include "types/type_part.h"

namespace vesk::types {
namespace {

std::unique_ptr<KindPart> makePart() { return std::make_unique<TypePart>(); }

// A group's arrays start with room for exactly the slots they hold; the
// sorted arrays hold the used slots only.
ResultCode readGroup(FileInfo& info, uint16_t slots, uint16_t empty, std::initializer_list<IndexArray*> sorted,
                     IndexArray* primary) {
  if (empty > slots) return VeskErrInternal;
  VESK_TRY(io::readIndex(info, slots, slots, primary));
  for (IndexArray* a : sorted) VESK_TRY(io::readIndex(info, slots - empty, slots, a));
  return VeskOk;
}

ResultCode open(FileInfo& info) {
  TypePart& p = part(info);
  VESK_TRY(p.deps.read(info));
  uint16_t nvts = 0, cpts = 0, sets = 0;
  VESK_TRY(io::readU16(info, &nvts));
  VESK_TRY(io::readU16(info, &cpts));
  VESK_TRY(io::readU16(info, &sets));
  if (hasEmptyCounts(info)) {
    VESK_TRY(io::readU16(info, &p.nvt.emptyCount));
    VESK_TRY(io::readU16(info, &p.cpt.emptyCount));
    VESK_TRY(io::readU16(info, &p.setEmptyCount));
  }
  VESK_TRY(readGroup(info, nvts, p.nvt.emptyCount, {&p.nvt.names}, &p.nvt.primary));
  VESK_TRY(readGroup(info, cpts, p.cpt.emptyCount, {&p.cpt.names}, &p.cpt.primary));
  return readGroup(info, sets, p.setEmptyCount, {&p.setTags, &p.setFiles}, &p.sets);
}

ResultCode create(FileInfo& info) {
  TypePart& p = part(info);
  info.headerLength += hasEmptyCounts(info) ? kKindPartSizeEmpties : kKindPartSize;
  p.kindInfoPending = true;
  VESK_TRY(growIndexGroup(info, {&p.nvt.primary, &p.nvt.names}, slotLimit(info, Group::NV)));
  VESK_TRY(growIndexGroup(info, {&p.cpt.primary, &p.cpt.names}, slotLimit(info, Group::CP)));
  return growIndexGroup(info, {&p.sets, &p.setTags, &p.setFiles}, kGroupLimit);
}

ResultCode write(FileInfo& info) {
  TypePart& p = part(info);
  if (p.kindInfoPending) return VeskErrIncomplete;
  VESK_TRY(p.deps.write(info));
  VESK_TRY(io::writeU16(info, p.nvt.primary.count));
  VESK_TRY(io::writeU16(info, p.cpt.primary.count));
  VESK_TRY(io::writeU16(info, p.sets.count));
  if (hasEmptyCounts(info)) {
    VESK_TRY(io::writeU16(info, p.nvt.emptyCount));
    VESK_TRY(io::writeU16(info, p.cpt.emptyCount));
    VESK_TRY(io::writeU16(info, p.setEmptyCount));
  }
  // In the order of arrays(), listed here so that the close allocates
  // nothing once it writes.
  for (const IndexArray* a : {&p.nvt.primary, &p.nvt.names, &p.cpt.primary, &p.cpt.names, &p.sets, &p.setTags,
                              &p.setFiles}) {
    VESK_TRY(io::writeIndex(info, *a));
  }
  return VeskOk;
}

// The selected enumeration set lives in memory only; it reaches the file
// before the header is written.
ResultCode preClose(FileInfo& info) { return dropSelection(info); }

const KindOps kOps = {VeskFileType, 2, makePart, open, create, write, nullptr, preClose};
const KindRegistrar kRegistrar(&kOps);

}  // namespace

void insertAt(IndexArray& array, uint32_t number, uint32_t value) {
  for (uint32_t i = array.count; i >= number && i > 0; --i) array[i + 1] = array[i];
  array[number] = value;
  ++array.count;
}

void eraseAt(IndexArray& array, uint32_t number) {
  for (uint32_t i = number; i < array.count; ++i) array[i] = array[i + 1];
  array[array.count] = 0;
  --array.count;
}

uint32_t entryOf(const IndexArray& array, uint32_t value) {
  for (uint32_t i = 1; i <= array.count; ++i) {
    if (array[i] == value) return i;
  }
  return 0;
}

}  // namespace vesk::types
