// The catalog kind's open, create and write routines, registered with the
// engine under VeskFileCatalog: the kind header (stale flag and five
// counts) and the five index arrays that follow it.
#include "catalog/cat_part.h"
#include "engine/container.h"
#include "engine/kinds.h"
#include "engine/record_io.h"

namespace vesk::catalog {
namespace {

constexpr uint32_t kKindHeaderSize = 11;
constexpr uint32_t kOldLayoutHeaderMax = 0xFFFF;

std::unique_ptr<KindPart> makePart() { return std::make_unique<CatPart>(); }

ResultCode open(FileInfo& info) {
  CatPart& p = part(info);
  uint8_t stale = 0;
  uint16_t counts[1 + kFileKinds] = {};
  VESK_TRY(io::readU8(info, &stale));
  for (uint16_t& c : counts) VESK_TRY(io::readU16(info, &c));
  p.stale = stale != 0;
  VESK_TRY(io::readIndex(info, counts[0], counts[0], &p.dirs));
  for (uint32_t k = 0; k < kFileKinds; ++k) VESK_TRY(io::readIndex(info, counts[k + 1], counts[k + 1], &p.files[k]));
  return VeskOk;
}

ResultCode create(FileInfo& info) {
  CatPart& p = part(info);
  p.holdsAddedFiles = false;
  info.headerLength += kKindHeaderSize;
  VESK_TRY(growArray(info, p.dirs, kDirLimit));
  for (IndexArray& a : p.files) VESK_TRY(growArray(info, a, kFileLimit));
  return VeskOk;
}

ResultCode write(FileInfo& info) {
  CatPart& p = part(info);
  VESK_TRY(io::writeU8(info, p.stale ? 1 : 0));
  VESK_TRY(io::writeU16(info, p.dirs.count));
  for (const IndexArray& a : p.files) VESK_TRY(io::writeU16(info, a.count));
  VESK_TRY(io::writeIndex(info, p.dirs));
  for (const IndexArray& a : p.files) VESK_TRY(io::writeIndex(info, a));
  return VeskOk;
}

const KindOps kOps = {VeskFileCatalog, 2, makePart, open, create, write, nullptr, nullptr};
const KindRegistrar kRegistrar(&kOps);

}  // namespace

ResultCode growArray(FileInfo& info, IndexArray& array, uint32_t limit) {
  if (isOldLayout(info)) {
    // What the growth below reserves at most: 44 bytes for a first step,
    // 40 for any other.
    const uint32_t step = array.capacity() == 0 ? 44 : 40;
    if (info.headerLength + step > kOldLayoutHeaderMax) return VeskErrFileFull;
  }
  return growIndexGroup(info, {&array}, limit);
}

}  // namespace vesk::catalog
