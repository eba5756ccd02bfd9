// Input files for the conversion tests, made through the public functions at
// a kind's highest format with every feature the format has: empty slots,
// removal marks, obsolete and inherit flags, member numbers unlike their
// slots, array details, extended data types and value blocks.
#pragma once

#include <string>

#include "tests/convert/dump.h"
#include "tests/profiles/fpt_fixture.h"
#include "tests/support/lang_fixture.h"

namespace vesk::test {

inline const uint8_t kNoRefId[8] = {};

// Header texts, version stamp (scope 3, or 0 for a standard file) and the
// kind's file information of a new file.
inline ResultCode prepareAny(FileInfo* f, uint32_t kind, bool standard) {
  ResultCode rc = VeskSetFileHdrInfo(f, "Tester", "555-0100", nullptr, "http://example.invalid", 1, 11, 2, 22);
  if (rc == VeskOk) rc = VeskSetFileVersion(f, 7, 42, standard ? 0 : 3, standard ? kNoRefId : kUserRefId);
  if (rc != VeskOk) return rc;
  if (kind == VeskFileLanguage) return VeskSetLangFileInfo(f, kGerman);
  if (kind == VeskFileType) return VeskSetTypeFileInfo(f, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14);
  return VeskSetFPTFileInfo(f, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14);
}

inline ResultCode fillLanguage(FileInfo* f) {
  const char* texts[] = {"one", "two", "three", "four~removed", "five", nullptr};
  ResultCode rc = VeskOk;
  for (uint32_t i = 0; rc == VeskOk && i < 6; ++i) {
    const std::string text = texts[i] ? texts[i] : std::string(6000, 'z');
    rc = VeskSetASCIIResource(f, 0, i + 1, text.c_str(), nullptr);
  }
  if (rc == VeskOk) rc = VeskDeleteResourceString(f, 3);
  return rc;
}

inline ResultCode fillTypes(FileInfo* f) {
  VeskExtendedDataTypeAware(f, 15);
  VeskExtendedDataTypeAware(f, 16);
  ResultCode rc = VeskSelectNewEnumSet(f, "colour", "colour.h", nullptr);
  if (rc == VeskOk) rc = VeskSetEnumMember(f, 1, "red", 3, 31);
  if (rc == VeskOk) rc = VeskSetEnumMember(f, 2, "green", 3, 32);
  if (rc == VeskOk) rc = VeskSelectNewEnumSet(f, "gone", "gone.h", nullptr);
  if (rc == VeskOk) rc = VeskSelectNewEnumSet(f, "mode", "mode.h", nullptr);
  if (rc == VeskOk) rc = VeskSetEnumMember(f, 0, "off", 0, 0);
  if (rc == VeskOk) rc = VeskDeleteEnumSet(f, 2);
  struct Nvt {
    TypeTree* tree;
  } nvts[] = {{structType("UNVTpair", 2)}, {scalarType("UNVTlost")}, {scalarType("UNVTold~", kSShort, -5, 5)},
              {scalarType("UNVTbig", kUQuad, 0, 0)}};
  for (uint16_t i = 0; i < 4; ++i) {
    if (rc == VeskOk) rc = VeskSetNVT(f, i + 1, nvts[i].tree);
    VeskFreeTypeTree(nvts[i].tree);
  }
  if (rc == VeskOk) rc = VeskDeleteNVT(f, 2);
  if (rc == VeskOk) rc = VeskSetNVTObsolete(f, 3);
  const uint8_t lo[2] = {0, 1}, hi[2] = {0, 200}, init[2] = {0, 7};
  TypeTree* cpt = scalarType("UCPTlevel", kULong, 1, 200);
  if (rc == VeskOk) rc = VeskSetCPT(f, 1, cpt, 1, lo, hi, init, 2);
  VeskFreeTypeTree(cpt);
  cpt = scalarType("UCPTspare");
  if (rc == VeskOk) rc = VeskSetCPT(f, 2, cpt, 0, nullptr, nullptr, init, 2);
  VeskFreeTypeTree(cpt);
  if (rc == VeskOk) rc = VeskDeleteCPT(f, 2);
  cpt = scalarType("UCPTold~");
  if (rc == VeskOk) rc = VeskSetCPT(f, 3, cpt, 0, nullptr, nullptr, init, 2);
  VeskFreeTypeTree(cpt);
  if (rc == VeskOk) rc = VeskSetCPTObsolete(f, 3);
  return rc;
}

// Profile 1: NV members numbered 7 and 9, CP members applying to 9 and to
// nothing, array details; 2: an empty slot; 3: obsolete and inheriting;
// 4: marked for removal.
inline ResultCode fillFpt(FileInfo* f, bool standard) {
  const uint8_t v[2] = {1, 2};
  ResultCode rc = setProfile(f, 1, 100, "pump", 2, 2);
  if (rc == VeskOk) rc = setNV(f, 1, 7, "nvoFlow", 1, 0, 2, v, v);
  if (rc == VeskOk) rc = setNV(f, 1, 9, "nviSpeed", 1, 4);
  if (rc == VeskOk) rc = setCP(f, 1, 3, 9, "cpMax", 1, 0, 20, 0, 2, v, nullptr, v);
  if (rc == VeskOk) rc = setCP(f, 1, 4, 0x8001, "cpAll");
  if (rc == VeskOk) rc = VeskSetFPTCPArrayDetails(f, 1, 1, 2, 5);
  if (rc == VeskOk) rc = setProfile(f, 2, 200, "spare");
  if (rc == VeskOk) rc = VeskDeleteFPT(f, 2);
  if (rc == VeskOk) rc = setProfile(f, 3, 300, "valve");
  if (rc == VeskOk) rc = VeskSetFPTObsolete(f, 3);
  if (rc == VeskOk && !standard) rc = VeskSetFPTInherit(f, 3);
  if (rc == VeskOk) rc = setProfile(f, 4, 400, "old~");
  return rc;
}

// Empties the slots of the records that fillLanguage, fillTypes and fillFpt
// mark for removal: what purging their file should give.
inline ResultCode dropMarked(FileInfo* f, uint32_t kind) {
  if (kind == VeskFileLanguage) return VeskDeleteResourceString(f, 4);
  if (kind == VeskFileFpt) return VeskDeleteFPT(f, 4);
  const ResultCode rc = VeskDeleteNVT(f, 3);
  return rc != VeskOk ? rc : VeskDeleteCPT(f, 3);
}

// Makes the rich input of `kind` at its highest format (already purged when
// asked).
inline ResultCode makeSource(const std::string& path, uint32_t kind, bool standard = false, bool purged = false) {
  FileInfo* f = nullptr;
  ResultCode rc = VeskEditFileVer(path.c_str(), kind, 0, &f);
  if (rc != VeskErrNewFile) return rc;
  rc = prepareAny(f, kind, standard);
  if (rc == VeskOk) {
    if (kind == VeskFileLanguage) rc = fillLanguage(f);
    if (kind == VeskFileType) rc = fillTypes(f);
    if (kind == VeskFileFpt) rc = fillFpt(f, standard);
  }
  if (rc == VeskOk && purged) rc = dropMarked(f, kind);
  const ResultCode closed = VeskCloseFile(f);
  return rc != VeskOk ? rc : closed;
}

}  // namespace vesk::test
