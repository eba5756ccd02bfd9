// libFuzzer target for type files.
//
// Every input is written to a temporary file and taken through two passes:
//
//  1. Read-only, twice: opened without the CRC check, so that the mutated
//     bytes reach the kind header, the seven index arrays and the record
//     readers directly, once plain and once with both extended types
//     declared. Every NVT, CPT and enumeration set (up to a bound) is read,
//     every tree is scanned to its end, and the types are looked up again by
//     name and the sets by tag and file name.
//  2. Editing: the target recomputes both CRCs of its input (an editing open
//     always checks them) and then replaces, appends, deletes and marks
//     types, changes and creates enumeration sets and closes the file, which
//     drives the encoder, in-place replacement, index growth, the sliding of
//     the data block, the set write-back and the header writer. A file that
//     closed without error is read once more, with its CRCs checked.
//
// The temporary files are named "standard.*" and the process points the
// registry at a file holding the super-user key, so standard files (scope 0)
// can be edited too.
//
// Environment:
//   VESK_WRITE_SEEDS=<dir>  LLVMFuzzerInitialize writes a handful of valid
//                           type files made with the library into <dir> and
//                           the run continues.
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

// Bounds the work on one input: slots read per group, and node visits per
// scan (per-element visits of nested arrays multiply).
constexpr uint32_t kMaxSlots = 64;
constexpr int kMaxVisits = 20000;

using vesk::fuzz::Workspace;

Workspace& workspace() { return vesk::fuzz::workspace("typesfuzz", "typ"); }

using vesk::fuzz::kRefId;
using vesk::fuzz::kZeroId;
using vesk::fuzz::writeInputFile;

// ---------------------------------------------------------------- seeds


// A tree holding most kinds; the extended ones when `extended`.
TypeTree* seedTree(const std::string& name, int variant, bool extended) {
  TypeTree* t = nullptr;
  VeskNewTypeTreeNode(9, name.c_str(), 3, 10 + variant, 0, 0, 3, 20, &t);
  VeskSetStructUnionDetails(t, extended ? 8 : 6);
  VeskNewTypeTreeNode(7, "mode", 0, 0, 0, 0, 0, 0, &t);
  VeskSetEnumDetails(t, 3, 1, 0, 4);
  VeskNewTypeTreeNode(11, "lo", 0, 0, 0, 0, 0, 0, &t);
  VeskSetBitfieldDetails(t, 3, 0, 1, -4, 3, 1, 0, 0);
  VeskNewTypeTreeNode(11, "hi", 0, 0, 0, 0, 0, 0, &t);
  VeskSetBitfieldDetails(t, 4, 3, 0, 0, 15, 2, 1, 0);
  VeskNewTypeTreeNode(8, "values", 0, 0, 0, 0, 0, 0, &t);
  VeskSetArrayDetails(t, 3 + variant % 3);
  VeskNewTypeTreeNode(5, "", 0, 0, 0, 0, 0, 0, &t);
  VeskSetScalarInvalidValue(t, 0x7FFF);
  VeskSetScalarDetails(t, -1000, 1000, 10, 0, 1);
  VeskNewTypeTreeNode(10, "u", 0, 0, 0, 0, 0, 0, &t);
  VeskSetStructUnionDetails(t, 2);
  VeskNewTypeTreeNode(12, "f", 0, 0, 0, 0, 0, 0, &t);
  VeskSetFloatDetails(t, -1.0f, 100.5f);
  VeskNewTypeTreeNode(13, "q", 0, 0, 0, 0, 0, 0, &t);
  VeskSetScalarDetails(t, 0, 1 << 20, 1, 0, 0);
  VeskNewTypeTreeNode(14, "ref", 0, 0, 0, 0, 0, 0, &t);
  VeskSetReferenceDetails(t, 0, 2, 4);
  if (extended) {
    VeskNewTypeTreeNode(16, "d", 0, 0, 0, 0, 0, 0, &t);
    VeskSetDoubleFloatDetails(t, -2.5, 1e300);
    VeskNewTypeTreeNode(15, "uq", 0, 0, 0, 0, 0, 0, &t);
    VeskSetScalarDetails(t, 1, -1, 1, 0, 0);
  }
  return t;
}

bool makeSeed(const std::string& path, uint32_t format, bool standard, int types, int sets, bool deletes) {
  FileInfo* info = nullptr;
  ResultCode rc = vesk::fuzz::beginSeedFile(path, VeskFileType, format, standard ? 0 : 3, &info);
  if (rc == VeskOk) rc = VeskSetTypeFileInfo(info, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14);
  const std::string prefix = standard ? "S" : "U";
  for (int i = 1; rc == VeskOk && i <= types; ++i) {
    TypeTree* t = seedTree(prefix + "NVTseed" + std::to_string(i), i, format >= 5 && i % 2 == 0);
    rc = VeskSetNVT(info, static_cast<uint16_t>(i), t);
    TypeTree* c = seedTree(prefix + "CPTseed" + std::to_string(i), i, false);
    uint16_t size = 0;
    VeskScanTypeTree(c, &size, nullptr);
    std::vector<uint8_t> value(size, static_cast<uint8_t>(i));
    if (rc == VeskOk) rc = VeskSetCPT(info, static_cast<uint16_t>(i), c, i % 2, value.data(), nullptr, value.data(), size);
    VeskFreeTypeTree(t);
    VeskFreeTypeTree(c);
  }
  for (int s = 1; rc == VeskOk && s <= sets; ++s) {
    rc = VeskSelectNewEnumSet(info, ("tag" + std::to_string(s)).c_str(), ("File" + std::to_string(s) + ".h").c_str(),
                              nullptr);
    for (int m = 0; rc == VeskOk && m < 3 + s; ++m) {
      rc = VeskSetEnumMember(info, static_cast<uint8_t>(m), ("member" + std::to_string(m)).c_str(), 3,
                             static_cast<uint32_t>(100 + m));
    }
  }
  if (rc == VeskOk && deletes && format >= 4) {
    VeskDeleteNVT(info, 2);
    VeskDeleteCPT(info, static_cast<uint16_t>(types + 1));
    VeskDeleteEnumSet(info, 1);
    VeskSetNVTObsolete(info, 1);
  }
  const ResultCode closed = VeskCloseFile(info);
  return rc == VeskOk && closed == VeskOk;
}

void writeSeeds(const std::string& dir) {
  struct Seed {
    const char* name;
    uint32_t format;
    bool standard;
    int types, sets;
    bool deletes;
  };
  const Seed seeds[] = {
      {"fmt2_empty.typ", 2, false, 0, 0, false}, {"fmt2_few.typ", 2, false, 3, 2, false},
      {"fmt3_few.typ", 3, false, 3, 2, false},   {"fmt4_deleted.typ", 4, false, 4, 3, true},
      {"fmt5_extended.typ", 5, false, 4, 2, true}, {"fmt5_many.typ", 5, false, 24, 12, false},
      {"standard.fmt4.typ", 4, true, 3, 2, true},
  };
  vesk::fuzz::writeSeedFiles("types_fuzz", dir, seeds, [](const std::string& path, const Seed& s) {
    return makeSeed(path, s.format, s.standard, s.types, s.sets, s.deletes);
  });
}

// ---------------------------------------------------------------- passes

// Walks a whole tree: every node read, its kind's details asked for, each
// array visited element by element or once.
void scanTree(TypeTree* t, bool multiple) {
  if (VeskScanTypeTree(t, nullptr, nullptr) != VeskOk) return;
  char name[80];
  for (int i = 0; i < kMaxVisits; ++i) {
    uint32_t kind = 0, index = 0;
    uint16_t offset = 0, size = 0, len = static_cast<uint16_t>(sizeof name - (i % 3) * 35);
    uint8_t scope = 0;
    const ResultCode rc = VeskReadTypeTreeNode(t, &kind, &offset, &size, name, &len, &scope, &index, &scope, &index,
                                               &scope, &index);
    if (rc != VeskErrIncomplete && rc != VeskErrTruncated) break;
    int32_t lo = 0, hi = 0;
    uint16_t a = 0, b = 0, c = 0;
    uint8_t x = 0, y = 0;
    uint32_t s = 0;
    float f = 0, g = 0;
    double d = 0, e = 0;
    switch (kind) {
      case 8: VeskGetArrayDetails(t, multiple ? 1 : 0, &a); break;
      case 9: case 10: VeskGetStructUnionDetails(t, &a); break;
      case 7: VeskGetEnumDetails(t, &x, &a, &lo, &hi); break;
      case 11: VeskGetBitfieldDetails(t, &x, &y, &s, &lo, &hi, &a, &b, &c); break;
      case 12: VeskGetFloatDetails(t, &f, &g); break;
      case 14: VeskGetReferenceDetails(t, &x, &a); break;
      case 16: VeskGetDoubleFloatDetails(t, &d, &e); break;
      default:
        VeskGetScalarDetails(t, &lo, &hi, &a, &b, &c);
        VeskGetScalarInvalidValue(t, &x, &lo);
        break;
    }
  }
}

// The root's name, for the lookups by name.
std::string rootName(TypeTree* t) {
  char name[80] = {};
  uint16_t len = sizeof name;
  VeskScanTypeTree(t, nullptr, nullptr);
  VeskReadTypeTreeNode(t, nullptr, nullptr, nullptr, name, &len, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  return name;
}

void readTypes(FileInfo* info, uint16_t nvts, uint16_t cpts, bool multiple) {
  for (uint32_t i = 0; i <= nvts && i <= kMaxSlots; ++i) {
    VeskValidateNVT(info, static_cast<uint16_t>(i));
    uint8_t obsolete = 0;
    VeskGetNVTObsolete(info, static_cast<uint16_t>(i), &obsolete);
    TypeTree* t = nullptr;
    if (VeskGetNVT(info, static_cast<uint16_t>(i), &t) != VeskOk) continue;
    scanTree(t, multiple);
    const std::string name = rootName(t);
    VeskFreeTypeTree(t);
    t = nullptr;
    uint16_t index = 0;
    if (VeskGetNVTByName(info, name.c_str(), &index, &t) == VeskOk) VeskFreeTypeTree(t);
  }
  for (uint32_t i = 0; i <= cpts && i <= kMaxSlots; ++i) {
    TypeTree* t = nullptr;
    uint8_t* min = nullptr;
    uint8_t* max = nullptr;
    uint8_t* init = nullptr;
    uint16_t len = 0;
    uint32_t inheritable = 0;
    const bool some = (i & 1) != 0;
    if (VeskGetCPT(info, static_cast<uint16_t>(i), &t, &inheritable, some ? nullptr : &min, &max, &init, &len) !=
        VeskOk) {
      continue;
    }
    VeskFreeByteArray(min);
    VeskFreeByteArray(max);
    VeskFreeByteArray(init);
    scanTree(t, multiple);
    const std::string name = rootName(t);
    VeskFreeTypeTree(t);
    t = nullptr;
    min = nullptr;
    uint16_t index = 0;
    if (VeskGetCPTByName(info, name.c_str(), &index, &t, nullptr, &min, nullptr, nullptr, &len) == VeskOk) {
      VeskFreeByteArray(min);
      VeskFreeTypeTree(t);
    }
  }
}

void readSets(FileInfo* info, uint16_t sets) {
  for (uint32_t i = 0; i <= sets + 1u && i <= kMaxSlots; ++i) {
    char tag[300], file[300], text[300];
    uint16_t tagLen = sizeof tag, fileLen = sizeof file;
    if (VeskSelectEnumSet(info, static_cast<uint16_t>(i), tag, &tagLen, file, &fileLen) != VeskOk) continue;
    uint16_t members = 0;
    VeskGetEnumMemberCount(info, &members);
    for (uint16_t m = 0; m <= members + 1; ++m) {
      uint8_t value = 0, scope = 0;
      uint32_t res = 0;
      uint16_t len = static_cast<uint16_t>(m % 4 == 3 ? 2 : sizeof text);
      if (VeskGetEnumMemberByIndex(info, m, &value, text, &len, &scope, &res) == VeskOk) {
        VeskGetEnumValue(info, text, &value);
        len = sizeof text;
        VeskGetEnumMember(info, value, text, &len, &scope, &res);
      }
    }
    uint16_t index = 0;
    VeskSelectEnumSetByTag(info, tag, &index);
    VeskSelectEnumSetByFile(info, file, &index);
  }
}

void readPass(const std::string& path, bool aware, uint32_t checkCrc) {
  FileInfo* info = nullptr;
  if (VeskOpenFile(path.c_str(), 3, 0, checkCrc, &info) != VeskOk) return;
  if (aware) {
    VeskExtendedDataTypeAware(info, 15);
    VeskExtendedDataTypeAware(info, 16);
  }
  uint16_t nvts = 0, cpts = 0, sets = 0, dep = 0;
  VeskGetTypeFileInfo(info, &dep, &dep, &dep, &dep, &dep, &dep, &dep, &dep, &dep, &dep, &dep, &dep, &dep, &dep, &nvts,
                      &cpts, &sets);
  uint32_t code = 0;
  for (int i = 0; i < 18; ++i) VeskGetNextSupportedNVTType(info, &code);
  readTypes(info, nvts, cpts, aware);
  readSets(info, sets);
  VeskEnableEmptyEntries(info);
  readTypes(info, nvts < 4 ? nvts : 4, cpts < 4 ? cpts : 4, false);
  readSets(info, sets < 4 ? sets : 4);
  uint16_t found = 0;
  VeskFindEmptyNVT(info, &found);
  VeskFindEmptyCPT(info, &found);
  VeskCloseFile(info);
}

void editPass(const std::string& path, const uint8_t* data, size_t size) {
  FileInfo* info = vesk::fuzz::openPatchedForEdit(path, data, size, VeskFileType, 2);
  if (info == nullptr) return;
  const uint8_t knob = size > 0 ? data[size - 1] : 0;
  if (knob & 1) {
    VeskExtendedDataTypeAware(info, 15);
    VeskExtendedDataTypeAware(info, 16);
  }
  uint16_t nvts = 0, cpts = 0, sets = 0;
  VeskGetTypeFileInfo(info, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                      nullptr, nullptr, nullptr, nullptr, &nvts, &cpts, &sets);

  // Types: each read type is stored again in its own slot (in place or
  // appended), and the first one once more behind the last slot, where its
  // name is a duplicate unless the placeholder stood in for it.
  for (uint32_t i = 1; i <= nvts && i <= 8; ++i) {
    TypeTree* t = nullptr;
    if (VeskGetNVT(info, static_cast<uint16_t>(i), &t) != VeskOk) continue;
    VeskSetNVT(info, static_cast<uint16_t>(i), t);
    if (i == 1) VeskSetNVT(info, static_cast<uint16_t>(nvts + 1), t);
    VeskFreeTypeTree(t);
  }
  for (uint32_t i = 1; i <= cpts && i <= 8; ++i) {
    TypeTree* t = nullptr;
    uint8_t* init = nullptr;
    uint8_t* max = nullptr;
    uint16_t len = 0;
    uint32_t inheritable = 0;
    if (VeskGetCPT(info, static_cast<uint16_t>(i), &t, &inheritable, nullptr, &max, &init, &len) != VeskOk) continue;
    VeskSetCPT(info, static_cast<uint16_t>(i), t, inheritable ^ (knob & 2), init, max, init, len);
    VeskFreeByteArray(init);
    VeskFreeByteArray(max);
    VeskFreeTypeTree(t);
  }
  VeskSetNVTObsolete(info, 1);
  VeskSetCPTObsolete(info, 2);
  VeskDeleteNVT(info, static_cast<uint16_t>(knob % 4 + 1));
  VeskDeleteCPT(info, static_cast<uint16_t>(cpts + 1));
  uint16_t found = 0;
  if (VeskFindEmptyNVT(info, &found) == VeskOk) {
    TypeTree* t = nullptr;
    VeskNewTypeTreeNode(9, "UNVTfuzzed", 0, 0, 0, 0, 0, 0, &t);
    VeskSetStructUnionDetails(t, 1);
    VeskNewTypeTreeNode(6, "v", 0, 0, 0, 0, 0, 0, &t);
    VeskSetScalarDetails(t, 0, knob, 1, 0, 0);
    VeskSetNVT(info, found, t);
    VeskFreeTypeTree(t);
  }

  // Sets: change the first, make a new one, rename and delete.
  if (VeskSelectEnumSet(info, 1, nullptr, nullptr, nullptr, nullptr) == VeskOk) {
    VeskSetEnumMember(info, knob, "fuzzed", 1, knob);
    VeskDeleteEnumMemberByIndex(info, 1);
    VeskChangeSelectedEnumSetTag(info, (knob & 4) ? "renamed" : "tag1");
  }
  if (VeskSelectNewEnumSet(info, "fuzzTag", "FUZZ.h", nullptr) == VeskOk) {
    VeskSetEnumMember(info, 1, "one", 0, 1);
    VeskChangeSelectedEnumSetFile(info, "fuzz2.h");
  }
  VeskSelectEnumSetByTag(info, "tag2", nullptr);
  VeskSetEnumMember(info, 200, "added", 0, 0);
  VeskDeleteEnumSet(info, static_cast<uint16_t>(knob % 3 + 1));

  // A new version stamp is required before the close; keep the data
  // version and a scope that agrees with the file's marker.
  uint8_t scope = 0, minorData = 0;
  uint16_t majorData = 0;
  uint8_t* refId = nullptr;
  uint32_t user = 0;
  VeskGetFileVersion(info, nullptr, nullptr, &majorData, &minorData, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr, &scope, &refId);
  VeskGetFileHdrInfo(info, &user, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr);
  const uint32_t newScope = user != 0 ? (scope != 0 ? scope : 3) : 0;
  VeskSetFileVersion(info, majorData, minorData, newScope, newScope == 0 ? kZeroId : (refId ? refId : kRefId));
  VeskFreeByteArray(refId);
  VeskSetTypeFileInfo(info, knob, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  if (VeskCloseFile(info) == VeskOk) readPass(path, (knob & 8) != 0, 1);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  workspace();
  if (const char* seeds = vesk::fuzz::seedDirectory()) writeSeeds(seeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Workspace& w = workspace();
  if (writeInputFile(w.path, data, size)) {
    readPass(w.path, false, 0);
    readPass(w.path, true, 0);
  }
  editPass(w.editPath, data, size);
  return 0;
}
