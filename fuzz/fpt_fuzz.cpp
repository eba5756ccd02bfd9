// libFuzzer target for FPT files.
//
// Every input is written to a temporary file and taken through two passes:
//
//  1. Read-only: opened without the CRC check, so that the mutated bytes reach
//     the kind header, the three index arrays and the record and member
//     parsers directly. Every profile is read by index, by name and by key,
//     with its flags, and every NV and CP member of it is read, numbered,
//     looked up by number and by attributes, with its array details.
//  2. Editing: an editing open always checks the CRCs, so the target patches
//     both CRCs of its input first. Then a profile with NV and CP members is
//     appended (which grows the arrays and slides the data block), members
//     are renumbered and sized in place, flags are set, a slot is deleted and
//     one reserved, profile 1 is stored again, and the file is closed.
//
// The temporary files are named "standard.*" and the process points the
// registry at a file holding the super-user key, so standard files (scope 0)
// can be edited too.
//
// Environment:
//   VESK_WRITE_SEEDS=<dir>  LLVMFuzzerInitialize writes a handful of valid
//                           FPT files made with the library into <dir> and
//                           the run continues.
//   VESK_FUZZ_STRICT=1      after a close without error the file must open
//                           again with the CRC check and serve the profile
//                           and members appended; a breach aborts (a logic
//                           fault, not a crash).
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "api/veskap32.h"
#include "engine/crc.h"
#include "fuzz/fuzz_support.h"

namespace {

// Bounds the work on one input: profiles visited, and member calls overall
// (a damaged primary array may point every slot at one large record).
constexpr uint32_t kMaxProfiles = 2000;
constexpr uint32_t kMemberBudget = 20000;

using vesk::fuzz::Workspace;

Workspace& workspace() { return vesk::fuzz::workspace("fptfuzz", "fpt"); }

using vesk::fuzz::kRefId;
using vesk::fuzz::kZeroId;
using vesk::fuzz::writeInputFile;

// ---------------------------------------------------------------- seeds


struct SeedShape {
  uint32_t profiles;  // profiles stored at indexes 1..profiles
  uint8_t nvs, cps;   // member slots of each; all but the last CP slot written
  bool withDeletes;   // format 4: delete profile 2 and reserve one slot
};

bool makeSeed(const std::string& path, uint32_t format, bool standard, const SeedShape& shape) {
  FileInfo* info = nullptr;
  ResultCode rc = vesk::fuzz::beginSeedFile(path, VeskFileFpt, format, standard ? 0 : 3, &info);
  if (rc == VeskOk) rc = VeskSetFPTFileInfo(info, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14);
  const uint8_t lo[4] = {0, 1, 2, 3}, hi[4] = {9, 8, 7, 6};
  for (uint32_t p = 1; rc == VeskOk && p <= shape.profiles; ++p) {
    const std::string name = "Profile" + std::to_string(p * 7919 % 1000);
    rc = VeskSetFPT(info, static_cast<uint16_t>(p), static_cast<uint16_t>(20000 + p * 37), name.c_str(), 3, p, 3,
                    p + 1, shape.nvs, 0, shape.cps > 0 ? 1 : 0, shape.cps > 0 ? shape.cps - 1 : 0, 1);
    const bool numbered = format >= 3;
    for (uint16_t s = 1; rc == VeskOk && s <= shape.nvs; ++s) {
      const uint16_t number = numbered ? static_cast<uint16_t>(s * 10) : s;
      rc = VeskSetFPTNV(info, static_cast<uint16_t>(p), number, ("nv" + std::to_string(s)).c_str(), s == 1, 3, s, 3,
                        s, 0, 100 + s, s == 1 ? 0x04 : 0x20, 4, s % 2 ? lo : nullptr, hi);
    }
    for (uint16_t s = 1; rc == VeskOk && s < shape.cps; ++s) {
      const uint16_t number = s;
      const uint16_t appliesTo = shape.nvs > 0 && s == 1 ? (numbered ? 10 : 1) : 0;
      rc = VeskSetFPTCP(info, static_cast<uint16_t>(p), number, appliesTo, ("cp" + std::to_string(s)).c_str(), s == 1,
                        3, s, 3, s, 0, 200 + s, 0x80, 4, lo, s == 2 ? lo : nullptr, hi);
      if (rc == VeskOk && format >= 4) rc = VeskSetFPTCPArrayDetails(info, static_cast<uint16_t>(p), s, 2, 16);
    }
  }
  // Format 1 has no obsolete flag.
  if (rc == VeskOk && shape.profiles >= 2 && format >= 2) rc = VeskSetFPTObsolete(info, 1);
  if (rc == VeskOk && shape.profiles >= 2 && format >= 3 && !standard) rc = VeskSetFPTInherit(info, 2);
  if (rc == VeskOk && shape.withDeletes) rc = VeskDeleteFPT(info, 2);
  if (rc == VeskOk && shape.withDeletes) rc = VeskDeleteFPT(info, static_cast<uint16_t>(shape.profiles + 1));
  const ResultCode closed = VeskCloseFile(info);
  return rc == VeskOk && closed == VeskOk;
}

void writeSeeds(const std::string& dir) {
  struct Seed {
    const char* name;
    uint32_t format;
    bool standard;
    SeedShape shape;
  };
  const Seed seeds[] = {
      {"fmt1_empty.fpt", 1, false, {0, 0, 0, false}},   {"fmt1_few.fpt", 1, false, {3, 2, 3, false}},
      {"fmt2_few.fpt", 2, false, {3, 2, 3, false}},     {"fmt2_many.fpt", 2, false, {25, 0, 0, false}},
      {"fmt3_few.fpt", 3, false, {3, 3, 3, false}},     {"fmt3_members.fpt", 3, false, {1, 8, 8, false}},
      {"fmt4_empty.fpt", 4, false, {0, 0, 0, false}},   {"fmt4_few.fpt", 4, false, {3, 2, 3, false}},
      {"fmt4_deleted.fpt", 4, false, {4, 1, 2, true}},  {"fmt4_many.fpt", 4, false, {25, 1, 1, false}},
      {"standard.fmt4_few.fpt", 4, true, {3, 2, 3, true}},
  };
  vesk::fuzz::writeSeedFiles("fpt_fuzz", dir, seeds, [](const std::string& path, const Seed& s) {
    return makeSeed(path, s.format, s.standard, s.shape);
  });
}

// ---------------------------------------------------------------- reading

char gName[300];

struct ProfileFacts {
  bool ok = false;
  uint16_t key = 0;
  uint8_t man = 0, opt = 0, manCP = 0, optCP = 0;
};

ProfileFacts readProfile(FileInfo* info, uint16_t index) {
  ProfileFacts f;
  uint16_t len = sizeof gName;
  uint8_t nmScope = 0, cmtScope = 0, principal = 0;
  uint32_t nmIndex = 0, cmtIndex = 0;
  f.ok = VeskGetFPT(info, index, &f.key, gName, &len, &nmScope, &nmIndex, &cmtScope, &cmtIndex, &f.man, &f.opt,
                    &f.manCP, &f.optCP, &principal) == VeskOk;
  uint16_t small = 3;
  char tiny[3];
  VeskGetFPT(info, index, nullptr, tiny, &small, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
             nullptr, nullptr);
  VeskValidateFPT(info, index);
  uint8_t flag = 0;
  VeskGetFPTObsolete(info, index, &flag);
  VeskGetFPTInherit(info, index, &flag);
  if (f.ok) {
    uint16_t found = 0;
    const std::string name = gName;
    VeskGetFPTByName(info, name.c_str(), &found, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr, nullptr, nullptr);
    len = sizeof gName;
    VeskGetFPTByKey(info, f.key, &found, gName, &len, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                    nullptr, nullptr);
  }
  return f;
}

void readMembers(FileInfo* info, uint16_t index, const ProfileFacts& f, uint32_t* budget) {
  const uint32_t n = uint32_t{f.man} + f.opt, m = uint32_t{f.manCP} + f.optCP;
  for (uint32_t s = 1; s <= n + 1 && *budget > 0; ++s, --*budget) {
    uint16_t len = sizeof gName, valLen = 0, nvtIndex = 0, number = 0, slot = 0;
    uint32_t mandatory = 0, nm = 0, cmt = 0;
    uint8_t nmScope = 0, cmtScope = 0, nvtScope = 0, dps = 0;
    uint8_t *lo = nullptr, *hi = nullptr;
    VeskGetFPTNV(info, index, static_cast<uint16_t>(s), gName, &len, &mandatory, &nmScope, &nm, &cmtScope, &cmt,
                 &nvtScope, &nvtIndex, &dps, &valLen, &lo, &hi);
    VeskFreeByteArray(lo);
    VeskFreeByteArray(hi);
    if (VeskGetFPTNVMemberNumber(info, index, static_cast<uint16_t>(s), &number) == VeskOk)
      VeskGetFPTNVIndex(info, index, number, &slot);
  }
  for (uint32_t s = 1; s <= m + 1 && *budget > 0; ++s, --*budget) {
    uint16_t len = sizeof gName, valLen = 0, cptIndex = 0, appliesTo = 0, number = 0, slot = 0, lo16 = 0, hi16 = 0;
    uint32_t mandatory = 0, nm = 0, cmt = 0, defaults = 0;
    uint8_t nmScope = 0, cmtScope = 0, cptScope = 0, modify = 0;
    uint8_t *d = nullptr, *lo = nullptr, *hi = nullptr;
    const ResultCode rc =
        VeskGetFPTCP(info, index, static_cast<uint16_t>(s), &appliesTo, gName, &len, &mandatory, &nmScope, &nm,
                     &cmtScope, &cmt, &cptScope, &cptIndex, &modify, &valLen, &d, &lo, &hi);
    VeskFreeByteArray(d);
    VeskFreeByteArray(lo);
    VeskFreeByteArray(hi);
    if (rc == VeskOk) {
      d = lo = hi = nullptr;
      len = sizeof gName;
      VeskGetFPTCPByAttributes(info, index, appliesTo, cptScope, cptIndex, &slot, gName, &len, &mandatory, nullptr,
                               nullptr, nullptr, nullptr, &modify, &valLen, &d, &lo, &hi);
      VeskFreeByteArray(d);
      VeskFreeByteArray(lo);
      VeskFreeByteArray(hi);
    }
    if (VeskGetFPTCPMemberNumber(info, index, static_cast<uint16_t>(s), &number) == VeskOk)
      VeskGetFPTCPIndex(info, index, number, &slot);
    VeskGetFPTCPArrayDetails(info, index, static_cast<uint16_t>(s), &lo16, &hi16, &defaults);
  }
}

uint16_t profileCount(FileInfo* info) {
  uint16_t deps[14] = {}, count = 0;
  VeskGetFPTFileInfo(info, &deps[0], &deps[1], &deps[2], &deps[3], &deps[4], &deps[5], &deps[6], &deps[7], &deps[8],
                     &deps[9], &deps[10], &deps[11], &deps[12], &deps[13], &count);
  return count;
}

void readAll(FileInfo* info, uint16_t count) {
  uint32_t budget = kMemberBudget;
  for (uint32_t i = 1; i <= count && i <= kMaxProfiles; ++i) {
    const ProfileFacts f = readProfile(info, static_cast<uint16_t>(i));
    if (f.ok) readMembers(info, static_cast<uint16_t>(i), f, &budget);
  }
}

void readOnlyPass(const std::string& path) {
  FileInfo* info = nullptr;
  if (VeskOpenFile(path.c_str(), VeskFileFpt, 0, /*CheckCRC*/ 0, &info) != VeskOk) return;
  const uint16_t count = profileCount(info);
  readAll(info, count);
  // Indexes just outside the range, and searches that find nothing.
  for (uint16_t i : {uint16_t{0}, static_cast<uint16_t>(count + 1), uint16_t{0xFFFF}}) readProfile(info, i);
  VeskGetFPTByName(info, "", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                   nullptr, nullptr);
  VeskGetFPTByName(info, "\xFF\xFF", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                   nullptr, nullptr, nullptr);
  uint16_t found = 0;
  VeskFindEmptyFPT(info, &found);
  VeskEnableEmptyEntries(info);
  for (uint32_t i = 1; i <= count && i <= 16; ++i) readProfile(info, static_cast<uint16_t>(i));
  VeskCheckHeaderCRC(info);
  VeskCheckDataCRC(info);
  VeskCloseFile(info);
}

// ---------------------------------------------------------------- editing

// A name for the appended profile, taken from the input so that its length
// and bytes vary.
std::string nameFrom(const uint8_t* data, size_t size) {
  std::string t = "fz";
  const size_t length = size > 0 ? data[size / 3] % 40 : 0;
  for (size_t i = 0; i < length && size > 0; ++i) {
    const char c = static_cast<char>(data[(size / 2 + i) % size]);
    t.push_back(c == '\0' ? 'z' : c);
  }
  return t;
}

[[noreturn]] void strictFailure(const char* what, ResultCode rc) {
  std::fprintf(stderr, "fpt_fuzz: strict check failed: %s (result %d)\n", what, static_cast<int>(rc));
  std::abort();
}

// After a close without error the file must open with its CRCs intact and
// serve the profile appended, with its members. (The name array of a damaged
// input may be out of order, so the search by name is not checked.)
void strictReopen(const std::string& path, uint16_t index, const std::string& name, bool membersWritten) {
  FileInfo* info = nullptr;
  const ResultCode rc = VeskOpenFile(path.c_str(), VeskFileFpt, 0, /*CheckCRC*/ 1, &info);
  if (rc != VeskOk) strictFailure("reopen after a successful close", rc);
  uint16_t len = sizeof gName;
  ResultCode r = VeskGetFPT(info, index, nullptr, gName, &len, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr, nullptr);
  if (r != VeskOk || name != gName) strictFailure("the appended profile", r);
  if (membersWritten) {
    len = sizeof gName;
    r = VeskGetFPTCP(info, index, 2, nullptr, gName, &len, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (r != VeskOk || std::strcmp(gName, "cpB") != 0) strictFailure("the appended CP member", r);
  }
  VeskCloseFile(info);
}

void editPass(const std::string& path, const uint8_t* data, size_t size, bool strict) {
  FileInfo* info = vesk::fuzz::openPatchedForEdit(path, data, size, VeskFileFpt, 1);
  if (info == nullptr) return;
  const uint16_t count = profileCount(info);
  readAll(info, count < 64 ? count : 64);

  // Append a profile with two NV and two CP members.
  uint8_t format = 0;
  VeskGetFileVersion(info, &format, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr, nullptr);
  const bool numbered = format >= 3;
  const uint16_t index = static_cast<uint16_t>(count + 1);
  const std::string name = nameFrom(data, size);
  const uint16_t key = size > 1 ? static_cast<uint16_t>((data[0] << 8) | data[size - 1]) : 1;
  const uint8_t v[3] = {1, 2, 3};
  ResultCode appended = VeskSetFPT(info, index, key, name.c_str(), 1, 2, 3, 4, 1, 1, 1, 1, 0);
  ResultCode members = appended;
  if (members == VeskOk)
    members = VeskSetFPTNV(info, index, numbered ? 7 : 1, "nvA", 1, 0, 1, 0, 1, 0, 5, 0x04, 3, v, v);
  if (members == VeskOk) members = VeskSetFPTNV(info, index, numbered ? 9 : 2, "nvB", 0, 0, 1, 0, 1, 0, 6, 0, 0, nullptr, nullptr);
  if (members == VeskOk)
    members = VeskSetFPTCP(info, index, 1, numbered ? 7 : 1, "cpA", 1, 0, 1, 0, 1, 0, 7, 0x80, 3, v, nullptr, v);
  if (members == VeskOk) members = VeskSetFPTCP(info, index, 2, 0, "cpB", 0, 0, 1, 0, 1, 0, 8, 0, 0, nullptr, nullptr, nullptr);
  VeskSetFPTCPArrayDetails(info, index, 1, 2, 8);
  VeskChangeFPTNVMemberNumber(info, index, 9, 11);
  VeskChangeFPTCPMemberNumber(info, index, 2, 3);

  // In-place changes of profile 1 and of a profile taken from the input,
  // then deletes, a reservation and a store over profile 1.
  const uint16_t other = count > 0 && size > 0 ? static_cast<uint16_t>(1 + data[size / 4] % count) : 1;
  for (uint16_t p : {uint16_t{1}, other}) {
    VeskSetFPTObsolete(info, p);
    VeskSetFPTInherit(info, p);
    VeskClearFPTInherit(info, p);
    VeskSetFPTCPArrayDetails(info, p, 1, 0, 4);
    VeskChangeFPTNVMemberNumber(info, p, 1, 2);
    VeskChangeFPTCPMemberNumber(info, p, 1, 2);
  }
  if (other != 1 && other != index) VeskDeleteFPT(info, other);
  uint16_t now = 0;
  VeskGetFPTFileInfo(info, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr, nullptr, nullptr, nullptr, &now);
  VeskDeleteFPT(info, static_cast<uint16_t>(now + 1));
  if (index != 1) VeskSetFPT(info, 1, static_cast<uint16_t>(key ^ 0x5555), "replaced", 0, 0, 0, 0, 0, 0, 0, 1, 0);
  uint16_t empty = 0;
  if (VeskFindEmptyFPT(info, &empty) == VeskOk && empty <= now && empty != index)
    VeskSetFPT(info, empty, static_cast<uint16_t>(key ^ 0x0F0F), "filled", 0, 0, 0, 0, 0, 0, 0, 0, 0);

  // A new version stamp is required before the close; keep the data version
  // and a scope that agrees with the file's marker.
  uint8_t scope = 0, minorData = 0;
  uint16_t majorData = 0;
  uint8_t* refId = nullptr;
  uint32_t user = 0;
  VeskGetFileVersion(info, nullptr, nullptr, &majorData, &minorData, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr, &scope, &refId);
  VeskGetFileHdrInfo(info, &user, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr);
  const uint32_t newScope = user != 0 ? (scope != 0 ? scope : 3) : 0;
  const ResultCode versioned = VeskSetFileVersion(info, majorData, minorData, newScope, refId ? refId : kRefId);
  VeskFreeByteArray(refId);
  const ResultCode closed = VeskCloseFile(info);

  // The appended profile survives unless a later call of this pass replaced
  // it (index 1) or filled over it.
  if (strict && closed == VeskOk && versioned == VeskOk && appended == VeskOk && index != 1)
    strictReopen(path, index, name, members == VeskOk);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  workspace();
  if (const char* seeds = vesk::fuzz::seedDirectory()) writeSeeds(seeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Workspace& w = workspace();
  if (writeInputFile(w.path, data, size)) readOnlyPass(w.path);
  editPass(w.editPath, data, size, w.strict);
  return 0;
}
