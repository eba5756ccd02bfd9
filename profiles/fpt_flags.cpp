// The obsolete flag (record offset 6, format 2 on) and the inherit flag
// (record offset 7, format 3 on) of a profile, read and set in place. An
// empty slot reads as flagged unless empty entries are enabled.
#include "base/guard.h"
#include "engine/record_io.h"
#include "profiles/fpt_record.h"

using namespace vesk;

namespace {

constexpr uint32_t kObsoleteAt = 2;  // body positions, behind the profile key
constexpr uint32_t kInheritAt = 3;

// Checks that the record at `offset` holds the flag byte and seeks to it.
ResultCode seekFlag(FileInfo& info, uint32_t offset, uint32_t at) {
  uint32_t index = 0;
  uint16_t bodyLength = 0;
  VESK_TRY(readRecordFrame(info, offset, &index, &bodyLength));
  if (bodyLength <= at) return VeskErrInternal;
  return io::seek(info, uint64_t{offset} + profiles::kRecordFrame + at);
}

ResultCode getFlag(FileInfo* info, uint32_t index, uint8_t* out, uint8_t minFormat, uint32_t at) {
  VESK_TRY(profiles::validate(info));
  const profiles::FptPart& p = profiles::part(*info);
  if (index == 0 || index > p.primary.count || out == nullptr) return VeskErrParameter;
  if (info->majorFmtVer < minFormat) {
    *out = 0;
    return VeskOk;
  }
  if (!p.primary.intact()) return VeskErrInternal;
  const uint32_t offset = p.primary[index];
  if (offset == 0) {
    VESK_TRY(emptyEntryResult(*info));
    *out = 1;
    return VeskOk;
  }
  uint8_t value = 0;
  VESK_TRY(seekFlag(*info, offset, at));
  VESK_TRY(io::readU8(*info, &value));
  *out = value;
  return VeskOk;
}

ResultCode setFlag(FileInfo* info, uint32_t index, uint8_t value, uint8_t minFormat, uint32_t at,
                   bool refuseStandard) {
  VESK_TRY(profiles::validate(info));
  if (!info->modifiable) return VeskErrNotModifiable;
  if (refuseStandard && info->scope == 0) return VeskErrParameter;
  const profiles::FptPart& p = profiles::part(*info);
  if (index == 0 || index > p.primary.count) return VeskErrParameter;
  if (info->majorFmtVer < minFormat) return VeskErrFormatVersion;
  if (!p.primary.intact()) return VeskErrInternal;
  const uint32_t offset = p.primary[index];
  if (offset == 0) return emptyEntryResult(*info);
  VESK_TRY(seekFlag(*info, offset, at));
  VESK_TRY(io::writeU8(*info, value));
  info->dataDirty = true;
  return VeskOk;
}

}  // namespace

extern "C" ResultCode VESKAPI VeskGetFPTObsolete(FileInfo* pInfo, uint16_t index, uint8_t* pObsolete) {
  VESK_GUARDED(return getFlag(pInfo, index, pObsolete, 2, kObsoleteAt););
}

extern "C" ResultCode VESKAPI VeskSetFPTObsolete(FileInfo* pInfo, uint16_t index) {
  VESK_GUARDED(return setFlag(pInfo, index, 1, 2, kObsoleteAt, false););
}

extern "C" ResultCode VESKAPI VeskGetFPTInherit(FileInfo* pInfo, uint16_t index, uint8_t* pInherit) {
  VESK_GUARDED(return getFlag(pInfo, index, pInherit, 3, kInheritAt););
}

extern "C" ResultCode VESKAPI VeskSetFPTInherit(FileInfo* pInfo, uint16_t index) {
  VESK_GUARDED(return setFlag(pInfo, index, 1, 3, kInheritAt, true););
}

extern "C" ResultCode VESKAPI VeskClearFPTInherit(FileInfo* pInfo, uint16_t index) {
  VESK_GUARDED(return setFlag(pInfo, index, 0, 3, kInheritAt, true););
}
