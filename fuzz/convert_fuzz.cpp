// libFuzzer target for conversion and purge.
//
// Each input is taken as a language, type or FPT file (the kind its first
// four bytes name), its CRCs are repaired so that the copy gets past the
// input's checks, and it is converted to every format of its kind and
// purged. The input file must never change; an output that a call reported
// as written must open again with good CRCs; a failed call must leave the
// previous output as it was; and nothing but the input and the output may be
// left in the directory.
//
// Environment:
//   VESK_WRITE_SEEDS=<dir>  LLVMFuzzerInitialize writes valid files of every
//                           kind and format, made with the library, into <dir>.
#include <dirent.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "api/veskap32.h"
#include "fuzz/fuzz_support.h"

namespace {

using vesk::fuzz::Workspace;

constexpr size_t kMaxInput = 1 << 17;

Workspace& workspace() { return vesk::fuzz::workspace("convertfuzz", "res"); }

std::string outputPath() { return workspace().dir + "/standard.output"; }

std::string readFile(const std::string& path) { return vesk::fuzz::readWholeFile(path); }

size_t entriesIn(const std::string& dir) {
  size_t n = 0;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) ++n;  // hidden ones too
    }
    closedir(d);
  }
  return n;
}

[[noreturn]] void breach(const char* what, ResultCode rc) {
  std::fprintf(stderr, "convert_fuzz: %s (result %d)\n", what, rc);
  std::abort();
}

uint32_t kindOf(const uint8_t* data, size_t size) {
  if (size < 4) return VeskFileLanguage;
  if (std::memcmp(data + 1, "TYP", 3) == 0) return VeskFileType;
  if (std::memcmp(data + 1, "FPT", 3) == 0) return VeskFileFpt;
  return VeskFileLanguage;
}

// One call: checks what it must leave behind.
void check(ResultCode rc, const std::string& input, const std::string& inputBytes, std::string* lastOutput) {
  Workspace& w = workspace();
  if (readFile(input) != inputBytes) breach("the input changed", rc);
  const std::string out = outputPath();
  if (rc == VeskOk) {
    FileInfo* f = nullptr;
    for (uint32_t kind = VeskFileLanguage; kind <= VeskFileFpt; ++kind) {
      const ResultCode opened = VeskOpenFile(out.c_str(), kind, 0, 1, &f);
      if (opened == VeskOk) {
        VeskCloseFile(f);
        break;
      }
      if (kind == VeskFileFpt) breach("a written output does not reopen", opened);
    }
    *lastOutput = readFile(out);
  } else if (readFile(out) != *lastOutput) {
    breach("a failed call changed the output", rc);
  }
  // The registry, the input and the output (once written).
  if (entriesIn(w.dir) > 3) breach("something was left behind", rc);
}

// ---------------------------------------------------------------- seeds

// The records of a seed of `kind`, some of them marked for removal.
ResultCode fillSeed(FileInfo* f, uint32_t kind) {
  ResultCode rc = VeskOk;
  if (kind == VeskFileLanguage) {
    rc = VeskSetLangFileInfo(f, 0x656E7500);
    if (rc == VeskOk) rc = VeskSetASCIIResource(f, 0, 1, "one", nullptr);
    if (rc == VeskOk) rc = VeskSetASCIIResource(f, 0, 2, "gone~", nullptr);
    if (rc == VeskOk) rc = VeskSetASCIIResource(f, 0, 3, "three", nullptr);
    return rc;
  }
  if (kind == VeskFileType) {
    rc = VeskSetTypeFileInfo(f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    if (rc == VeskOk) rc = VeskSelectNewEnumSet(f, "colour", "colour.h", nullptr);
    if (rc == VeskOk) rc = VeskSetEnumMember(f, 1, "red", 0, 0);
    TypeTree* t = nullptr;
    if (rc == VeskOk && VeskNewTypeTreeNode(6, "UNVTlevel", 0, 0, 0, 0, 0, 0, &t) == VeskErrIncomplete)
      rc = VeskSetScalarDetails(t, 0, 100, 1, 0, 0);
    if (rc == VeskOk) rc = VeskSetNVT(f, 1, t);
    const uint8_t init[2] = {0, 5};
    if (rc == VeskOk) rc = VeskSetCPT(f, 1, t, 0, nullptr, nullptr, init, 2);
    if (t != nullptr) VeskFreeTypeTree(t);
    return rc;
  }
  rc = VeskSetFPTFileInfo(f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  if (rc == VeskOk) rc = VeskSetFPT(f, 1, 10, "pump", 0, 0, 0, 0, 2, 0, 1, 0, 1);
  if (rc == VeskOk) rc = VeskSetFPTNV(f, 1, 1, "nvoA", 1, 0, 0, 0, 0, 0, 1, 0, 0, nullptr, nullptr);
  if (rc == VeskOk) rc = VeskSetFPTNV(f, 1, 2, "nviB", 1, 0, 0, 0, 0, 0, 1, 0, 0, nullptr, nullptr);
  if (rc == VeskOk) rc = VeskSetFPTCP(f, 1, 1, 2, "cpC", 1, 0, 0, 0, 0, 0, 1, 0, 0, nullptr, nullptr, nullptr);
  if (rc == VeskOk) rc = VeskSetFPT(f, 2, 65535, "old~", 0, 0, 0, 0, 0, 0, 0, 0, 0);
  return rc;
}

struct Seed {
  const char* name;
  uint32_t kind;
  uint32_t format;
};

// One seed of every kind in every format.
void writeSeeds(const char* dir) {
  static const Seed kSeeds[] = {{"lang-1", VeskFileLanguage, 1}, {"lang-2", VeskFileLanguage, 2},
                                {"lang-3", VeskFileLanguage, 3}, {"type-2", VeskFileType, 2},
                                {"type-3", VeskFileType, 3},     {"type-4", VeskFileType, 4},
                                {"type-5", VeskFileType, 5},     {"fpt-1", VeskFileFpt, 1},
                                {"fpt-2", VeskFileFpt, 2},       {"fpt-3", VeskFileFpt, 3},
                                {"fpt-4", VeskFileFpt, 4}};
  vesk::fuzz::writeSeedFiles("convert_fuzz", dir, kSeeds, [](const std::string& path, const Seed& s) {
    FileInfo* f = nullptr;
    ResultCode rc = vesk::fuzz::beginSeedFile(path, s.kind, s.format, 3, &f);
    if (rc == VeskOk) rc = fillSeed(f, s.kind);
    const ResultCode closed = f != nullptr ? VeskCloseFile(f) : VeskErrSystem;
    return rc == VeskOk && closed == VeskOk;
  });
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  workspace();
  if (const char* seeds = vesk::fuzz::seedDirectory()) writeSeeds(seeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  Workspace& w = workspace();
  const uint32_t kind = kindOf(data, size);
  std::vector<uint8_t> bytes(data, data + size);
  // The old layout is the lowest format of each kind: 1 for language and FPT
  // files, 2 for type files.
  if (!vesk::fuzz::patchContainerCrcs(bytes, kind == VeskFileType ? 2 : 1)) return 0;
  if (!vesk::fuzz::writeInputFile(w.path, bytes.data(), bytes.size())) return 0;
  const std::string input(bytes.begin(), bytes.end());
  const std::string out = outputPath();
  std::remove(out.c_str());
  std::string lastOutput;
  uint8_t low = 0, high = 0;
  VeskSupportedFormats(kind, &low, &high);
  for (uint32_t format = low; format <= high; ++format)
    check(VeskConvertFile(w.path.c_str(), out.c_str(), format, 1), w.path, input, &lastOutput);
  check(VeskPurgeFile(w.path.c_str(), out.c_str(), 1), w.path, input, &lastOutput);
  std::remove(out.c_str());
  return 0;
}
