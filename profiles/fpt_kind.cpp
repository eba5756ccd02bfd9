// The FPT kind's open, create and write routines, registered with the engine
// under VeskFileFpt: the kind header (fourteen dependency values, the profile
// count and, from format 4 on, the empty count) and the primary, name and key
// arrays that follow it.
#include "engine/container.h"
#include "engine/kinds.h"
#include "engine/record_io.h"
#include "profiles/fpt_part.h"

namespace vesk::profiles {
namespace {

std::unique_ptr<KindPart> makePart() { return std::make_unique<FptPart>(); }

ResultCode open(FileInfo& info) {
  FptPart& p = part(info);
  VESK_TRY(p.deps.read(info));
  uint16_t profiles = 0, empty = 0;
  VESK_TRY(io::readU16(info, &profiles));
  if (hasEmptySlots(info)) VESK_TRY(io::readU16(info, &empty));
  if (empty > profiles) return VeskErrInternal;
  p.emptyCount = empty;
  // The three arrays share one capacity, which starts at the profile count.
  VESK_TRY(io::readIndex(info, profiles, profiles, &p.primary));
  VESK_TRY(io::readIndex(info, profiles - empty, profiles, &p.byName));
  VESK_TRY(io::readIndex(info, profiles - empty, profiles, &p.byKey));
  p.profileWritten = false;
  return VeskOk;
}

ResultCode create(FileInfo& info) {
  FptPart& p = part(info);
  info.headerLength += kindHeaderSize(info);
  p.kindInfoPending = true;
  return growIndexGroup(info, {&p.primary, &p.byName, &p.byKey}, kArrayLimit);
}

ResultCode write(FileInfo& info) {
  FptPart& p = part(info);
  VESK_TRY(p.deps.write(info));
  VESK_TRY(io::writeU16(info, p.primary.count));
  if (hasEmptySlots(info)) VESK_TRY(io::writeU16(info, p.emptyCount));
  VESK_TRY(io::writeIndex(info, p.primary));
  VESK_TRY(io::writeIndex(info, p.byName));
  return io::writeIndex(info, p.byKey);
}

const KindOps kOps = {VeskFileFpt, 2, makePart, open, create, write, nullptr, nullptr};
const KindRegistrar kRegistrar(&kOps);

}  // namespace
}  // namespace vesk::profiles
