// The array details of a CP member (format 4): minArraySize and
// maxArraySize, 4 and 6 bytes into the member body, read and set in place.
// (0, 0) means no details were given; neither size may be 1 and the minimum
// may not exceed the maximum.
#include "base/guard.h"
#include "engine/record_bytes.h"
#include "engine/record_io.h"
#include "profiles/member_codec.h"

using namespace vesk;

namespace {

constexpr size_t kSizesAt = 4;     // behind appliesTo and the member number
constexpr uint16_t kSizesEnd = 8;  // a member shorter than this cannot hold them

ResultCode readDetails(FileInfo* info, uint16_t fptIndex, uint16_t cpIndex, uint16_t* minSize, uint16_t* maxSize,
                       bool* stored) {
  const profiles::Profile* found = nullptr;
  VESK_TRY(profiles::locateProfile(info, fptIndex, &found));
  const profiles::Profile& p = *found;
  profiles::Entry e;
  VESK_TRY(profiles::slotEntry(p, Group::CP, cpIndex, &e));
  if (!e.written()) return VeskErrEmptyRecord;
  if (!profiles::hasArrayDetails(*info)) return VeskOk;
  if (e.length < kSizesEnd) return VeskErrInternal;
  RecordCursor c(p.body.data(), e.memberAt() + kSizesEnd, e.memberAt() + kSizesAt);
  *minSize = c.u16();
  *maxSize = c.u16();
  *stored = true;
  return VeskOk;
}

}  // namespace

extern "C" ResultCode VESKAPI VeskGetFPTCPArrayDetails(FileInfo* pInfo, uint16_t FPTIndex, uint16_t CPIndex,
                                                      uint16_t* pMinArraySize, uint16_t* pMaxArraySize,
                                                      uint32_t* pDetailsAreDefaults) {
  // The three outputs are written whatever happens: the defaults (0, 0 and
  // 1) unless stored details were read.
  uint16_t minSize = 0, maxSize = 0;
  bool stored = false;
  const ResultCode rc = guarded([&] { return readDetails(pInfo, FPTIndex, CPIndex, &minSize, &maxSize, &stored); });
  const bool read = rc == VeskOk && stored;
  if (pMinArraySize) *pMinArraySize = read ? minSize : 0;
  if (pMaxArraySize) *pMaxArraySize = read ? maxSize : 0;
  if (pDetailsAreDefaults) *pDetailsAreDefaults = read ? 0 : 1;
  return rc;
}

extern "C" ResultCode VESKAPI VeskSetFPTCPArrayDetails(FileInfo* pInfo, uint16_t FPTIndex, uint16_t CPIndex,
                                                      uint16_t minArraySize, uint16_t maxArraySize) {
  VESK_GUARDED(
      const profiles::Profile* found = nullptr;
      VESK_TRY(profiles::locateProfile(pInfo, FPTIndex, &found));
      const profiles::Profile& p = *found;
      if (minArraySize == 1 || maxArraySize == 1 || minArraySize > maxArraySize) return VeskErrParameter;
      if (CPIndex == 0 || CPIndex > p.cpCount()) return VeskErrParameter;
      if (!profiles::hasArrayDetails(*pInfo)) return VeskErrFormatVersion;
      if (!pInfo->modifiable) return VeskErrNotModifiable;
      std::vector<profiles::Entry> list;
      VESK_TRY(profiles::groupEntries(p, Group::CP, CPIndex, &list));
      for (uint32_t i = 0; i + 1 < CPIndex; ++i) {
        if (!list[i].written()) return VeskErrSequence;
      }
      const profiles::Entry& e = list.back();
      if (!e.written()) return VeskErrEmptyRecord;
      if (e.length < kSizesEnd) return VeskErrInternal;
      VESK_TRY(io::seek(*pInfo, p.fileOffset(e.memberAt() + kSizesAt)));
      VESK_TRY(io::writeU16(*pInfo, minArraySize));
      VESK_TRY(io::writeU16(*pInfo, maxArraySize));
      pInfo->dataDirty = true;
      return VeskOk;);
}
