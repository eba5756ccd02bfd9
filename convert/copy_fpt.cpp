// The FPT copier: every profile in slot order with its flags and members.
// Empty slots (and, when purging, profiles whose name holds "~") stay empty
// in format 4 and become placeholder profiles below it; placeholders that
// still have the reserved key 65535 get keys counting down from it.
//
// Formats 1 and 2 have no member numbers: a member's number is its slot. A
// profile of format 3 or 4 whose members are numbered otherwise is written
// there by slot, and each CP member's appliesTo, which names an NV member by
// number, is translated through the same numbering.
#include <cstdio>
#include <map>

#include "base/result.h"
#include "convert/copiers.h"
#include "convert/handles.h"

namespace vesk::convert {
namespace {

constexpr uint16_t kNameRoom = 258;
constexpr uint16_t kReservedKey = 65535;

struct Profile {
  uint16_t key = 0;
  char name[kNameRoom] = {};
  uint8_t nmScope = 0, cmtScope = 0;
  uint32_t nmIndex = 0, cmtIndex = 0;
  uint8_t manNVs = 0, optNVs = 0, manCPs = 0, optCPs = 0, principalNV = 0;
  uint8_t obsolete = 0, inherit = 0;
};

bool slotNumbered(const CopyJob& job) { return job.target <= 2; }

// Copies the NV members in slot order and records which slot each member
// number had. A slot never written ends the copy: the members after it were
// never written either.
ResultCode copyNvMembers(const CopyJob& job, uint16_t p, const Profile& pr, std::map<uint16_t, uint16_t>* slotOf,
                         bool* complete) {
  char name[kNameRoom];
  const unsigned count = unsigned{pr.manNVs} + pr.optNVs;
  for (uint16_t m = 1; m <= count; ++m) {
    uint16_t nameLen = kNameRoom, nvtIndex = 0, valLen = 0, number = 0;
    uint32_t mandatory = 0, nmIndex = 0, cmtIndex = 0;
    uint8_t nmScope = 0, cmtScope = 0, nvtScope = 0, dirPollServ = 0;
    Bytes min, max;
    const ResultCode rc = VeskGetFPTNV(job.in, p, m, name, &nameLen, &mandatory, &nmScope, &nmIndex, &cmtScope,
                                       &cmtIndex, &nvtScope, &nvtIndex, &dirPollServ, &valLen, min.out(), max.out());
    if (rc == VeskErrEmptyRecord) {
      *complete = false;
      return VeskOk;
    }
    VESK_TRY(rc);
    VESK_TRY(VeskGetFPTNVMemberNumber(job.in, p, m, &number));
    slotOf->emplace(number, m);  // the first member of a number is the one appliesTo finds
    VESK_TRY(VeskSetFPTNV(job.out, p, slotNumbered(job) ? m : number, name, mandatory, nmScope, nmIndex, cmtScope,
                          cmtIndex, nvtScope, nvtIndex, dirPollServ, valLen, min.get(), max.get()));
  }
  return VeskOk;
}

ResultCode copyCpMembers(const CopyJob& job, uint16_t p, const Profile& pr,
                         const std::map<uint16_t, uint16_t>& slotOf) {
  char name[kNameRoom];
  const unsigned count = unsigned{pr.manCPs} + pr.optCPs;
  for (uint16_t c = 1; c <= count; ++c) {
    uint16_t appliesTo = 0, nameLen = kNameRoom, cptIndex = 0, valLen = 0, number = 0, minSize = 0, maxSize = 0;
    uint32_t mandatory = 0, nmIndex = 0, cmtIndex = 0, defaults = 0;
    uint8_t nmScope = 0, cmtScope = 0, cptScope = 0, modifyArray = 0;
    Bytes dflt, min, max;
    const ResultCode rc = VeskGetFPTCP(job.in, p, c, &appliesTo, name, &nameLen, &mandatory, &nmScope, &nmIndex,
                                       &cmtScope, &cmtIndex, &cptScope, &cptIndex, &modifyArray, &valLen, dflt.out(),
                                       min.out(), max.out());
    if (rc == VeskErrEmptyRecord) return VeskOk;
    VESK_TRY(rc);
    VESK_TRY(VeskGetFPTCPMemberNumber(job.in, p, c, &number));
    VESK_TRY(VeskGetFPTCPArrayDetails(job.in, p, c, &minSize, &maxSize, &defaults));
    if (slotNumbered(job)) {
      number = c;
      // 0 and values with bit 15 set name no NV member.
      const auto found = slotOf.find(appliesTo);
      if (appliesTo != 0 && (appliesTo & 0x8000) == 0 && found != slotOf.end()) appliesTo = found->second;
    }
    VESK_TRY(VeskSetFPTCP(job.out, p, number, appliesTo, name, mandatory, nmScope, nmIndex, cmtScope, cmtIndex,
                          cptScope, cptIndex, modifyArray, valLen, dflt.get(), min.get(), max.get()));
    if (job.target == 4 && (minSize != 0 || maxSize != 0))
      VESK_TRY(VeskSetFPTCPArrayDetails(job.out, p, c, minSize, maxSize));
  }
  return VeskOk;
}

// Reads profile p; *empty tells an empty slot (or the placeholder the input
// answers for one).
ResultCode readProfile(const CopyJob& job, uint16_t p, Profile* pr, bool* empty) {
  uint16_t nameLen = kNameRoom;
  const ResultCode rc = VeskGetFPT(job.in, p, &pr->key, pr->name, &nameLen, &pr->nmScope, &pr->nmIndex,
                                   &pr->cmtScope, &pr->cmtIndex, &pr->manNVs, &pr->optNVs, &pr->manCPs, &pr->optCPs,
                                   &pr->principalNV);
  *empty = rc == VeskErrEmptyRecord || VeskValidateFPT(job.in, p) == VeskErrEmptyRecord;
  if (rc == VeskErrEmptyRecord) return VeskOk;
  VESK_TRY(rc);
  VESK_TRY(VeskGetFPTObsolete(job.in, p, &pr->obsolete));
  return VeskGetFPTInherit(job.in, p, &pr->inherit);
}

}  // namespace

ResultCode copyFpt(const CopyJob& job) {
  uint16_t r[7], t[7], count = 0;
  VESK_TRY(VeskGetFPTFileInfo(job.in, &r[0], &r[1], &r[2], &r[3], &r[4], &r[5], &r[6], &t[0], &t[1], &t[2], &t[3],
                              &t[4], &t[5], &t[6], &count));
  VESK_TRY(VeskSetFPTFileInfo(job.out, r[0], r[1], r[2], r[3], r[4], r[5], r[6], t[0], t[1], t[2], t[3], t[4], t[5],
                              t[6]));
  if (job.target == 4) VESK_TRY(VeskEnableEmptyEntries(job.in));
  uint16_t nextKey = kReservedKey;
  uint8_t outScope = 0;
  VESK_TRY(VeskGetFileVersion(job.out, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr, &outScope, nullptr));
  for (uint16_t p = 1; p <= count && p != 0; ++p) {
    Profile pr;
    bool empty = false;
    VESK_TRY(readProfile(job, p, &pr, &empty));
    const bool drop = empty || (job.purge && markedForRemoval(pr.name));
    if (drop && job.target == 4) {
      VESK_TRY(VeskDeleteFPT(job.out, p));
      continue;
    }
    if (drop) {
      // A placeholder has no members and no inherit flag, although an empty
      // slot answers one.
      const uint8_t obsolete = pr.obsolete;
      pr = Profile();
      pr.obsolete = obsolete;
      pr.key = kReservedKey;
      const std::string name = placeholderName(job.standard ? "SFPT" : "UFPT", p);
      std::snprintf(pr.name, sizeof pr.name, "%s", name.c_str());
    }
    if (markedForRemoval(pr.name) && pr.key == kReservedKey) pr.key = nextKey--;
    VESK_TRY(VeskSetFPT(job.out, p, pr.key, pr.name, pr.nmScope, pr.nmIndex, pr.cmtScope, pr.cmtIndex, pr.manNVs,
                        pr.optNVs, pr.manCPs, pr.optCPs, pr.principalNV));
    if (pr.obsolete != 0 && job.target >= 2) VESK_TRY(VeskSetFPTObsolete(job.out, p));
    // Standard files refuse the inherit flag.
    if (pr.inherit != 0 && job.target >= 3 && outScope != 0) VESK_TRY(VeskSetFPTInherit(job.out, p));
    if (drop) continue;
    std::map<uint16_t, uint16_t> slotOf;
    bool complete = true;
    VESK_TRY(copyNvMembers(job, p, pr, &slotOf, &complete));
    if (complete) VESK_TRY(copyCpMembers(job, p, pr, slotOf));
  }
  return VeskOk;
}

}  // namespace vesk::convert
