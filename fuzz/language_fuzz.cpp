// libFuzzer target for language resource files.
//
// Every input is written to a temporary file and taken through two passes:
//
//  1. Read-only: opened without the CRC check, so that the mutated bytes reach
//     the header and index parsers and the string reader directly; every
//     entry is validated and read (with a large and with small buffers), the
//     header texts, version stamp and both CRC checks are queried.
//  2. Editing: mutated bytes almost never carry valid CRCs, and an editing
//     open always checks them, so the target recomputes both CRCs of its
//     input and patches them in first. Then every entry is read again,
//     strings are stored (appended, replaced, shared as duplicates), one is
//     deleted, the version and locale are set and the file is closed, which
//     drives the duplicate table, index growth, the sliding of the data
//     block and the header writer.
//
// The temporary file is named "standard.*" and the process points the
// registry at a file holding the super-user key, so standard files (scope 0)
// can be edited too.
//
// Environment:
//   VESK_WRITE_SEEDS=<dir>  LLVMFuzzerInitialize writes a handful of valid
//                           language files made with the library into <dir>
//                           and the run continues.
//   VESK_FUZZ_STRICT=1      after a close without error the file must open
//                           again with the CRC check and serve the string
//                           appended; a breach aborts (a logic fault, not a
//                           crash).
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

// Bounds the work on one input: a 4-byte entry per index, so only a large
// input reaches the cap.
constexpr uint32_t kMaxEntries = 100000;

using vesk::fuzz::Workspace;

Workspace& workspace() { return vesk::fuzz::workspace("langfuzz", "res"); }

using vesk::fuzz::kRefId;
using vesk::fuzz::kZeroId;
using vesk::fuzz::writeInputFile;

// ---------------------------------------------------------------- seeds

constexpr uint32_t kGerman = 0x64657500;

struct SeedString {
  uint32_t index;
  std::string text;  // empty with deleteIt: delete the index
  bool deleteIt = false;
};

bool makeSeed(const std::string& path, uint32_t format, bool standard, const std::vector<SeedString>& ops) {
  FileInfo* info = nullptr;
  ResultCode rc = vesk::fuzz::beginSeedFile(path, VeskFileLanguage, format, standard ? 0 : 3, &info);
  if (rc == VeskOk) rc = VeskSetLangFileInfo(info, kGerman);
  for (const SeedString& s : ops) {
    if (rc != VeskOk) break;
    if (s.deleteIt) {
      rc = VeskDeleteResourceString(info, s.index);
    } else {
      rc = VeskSetASCIIResource(info, 0, s.index, s.text.c_str(), nullptr);
    }
  }
  const ResultCode closed = VeskCloseFile(info);
  return rc == VeskOk && closed == VeskOk;
}

void writeSeeds(const std::string& dir) {
  std::vector<SeedString> few = {{1, "Temperature"}, {2, "Pressure"}, {3, ""}, {4, "Temperature"}};
  std::vector<SeedString> many;
  for (uint32_t i = 1; i <= 25; ++i) many.push_back({i, "Entry number " + std::to_string(i * 7919)});
  std::vector<SeedString> deleted = few;
  deleted.push_back({2, "", true});
  deleted.push_back({5, "", true});  // reserves index 5 without a string
  deleted.push_back({6, "After the reserved slot"});
  std::vector<SeedString> replaced = {{1, "short"}, {2, "second"}, {1, "a longer text that moves"}, {2, "2nd"}};
  std::vector<SeedString> longText = {{1, std::string(5000, 'L')}, {2, "tail"}};

  struct Seed {
    const char* name;
    uint32_t format;
    bool standard;
    const std::vector<SeedString>* ops;
  };
  const std::vector<SeedString> none;
  const Seed seeds[] = {
      {"fmt1_empty.res", 1, false, &none},          {"fmt1_few.res", 1, false, &few},
      {"fmt1_many.res", 1, false, &many},           {"fmt2_empty.res", 2, false, &none},
      {"fmt2_few.res", 2, false, &few},             {"fmt2_replaced.res", 2, false, &replaced},
      {"fmt3_empty.res", 3, false, &none},          {"fmt3_few.res", 3, false, &few},
      {"fmt3_deleted.res", 3, false, &deleted},     {"fmt3_many.res", 3, false, &many},
      {"fmt3_long.res", 3, false, &longText},       {"standard.fmt3_few.res", 3, true, &few},
  };
  vesk::fuzz::writeSeedFiles("language_fuzz", dir, seeds, [](const std::string& path, const Seed& s) {
    return makeSeed(path, s.format, s.standard, *s.ops);
  });
}

// ---------------------------------------------------------------- passes

char gBuffer[65536];

void readAll(FileInfo* info, uint32_t count) {
  for (uint32_t i = 1; i <= count; ++i) {
    VeskValidateResourceString(info, i);
    uint16_t len = 65535;
    VeskGetResourceString(info, i, gBuffer, &len);
    uint16_t small = 5;
    VeskGetResourceString(info, i, gBuffer, &small);
  }
}

void readOnlyPass(const std::string& path) {
  FileInfo* info = nullptr;
  if (VeskOpenFile(path.c_str(), VeskFileLanguage, 0, /*CheckCRC*/ 0, &info) != VeskOk) return;
  uint32_t locale = 0, count = 0;
  VeskGetLangFileInfo(info, &locale, &count);
  const uint32_t n = count < kMaxEntries ? count : kMaxEntries;
  readAll(info, n);
  // Indexes just outside the range, and buffers of one and of no byte.
  for (uint32_t i : {0u, count + 1, 0xFFFFFFFFu}) {
    VeskValidateResourceString(info, i);
    uint16_t len = 65535;
    VeskGetResourceString(info, i, gBuffer, &len);
  }
  uint16_t one = 1, zero = 0;
  VeskGetResourceString(info, 1, gBuffer, &one);
  VeskGetResourceString(info, 1, gBuffer, &zero);

  VeskEnableEmptyEntries(info);
  for (uint32_t i = 1; i <= n && i <= 16; ++i) {
    uint16_t len = 65535;
    VeskGetResourceString(info, i, gBuffer, &len);
  }

  uint32_t user = 0, descIndex = 0, creIndex = 0;
  uint8_t descScope = 0, creScope = 0;
  char desc[300], creator[300], url[300];
  uint16_t descLen = sizeof desc, creatorLen = sizeof creator, urlLen = sizeof url;
  VeskGetFileHdrInfo(info, &user, desc, &descLen, creator, &creatorLen, url, &urlLen, &descScope, &descIndex,
                     &creScope, &creIndex);
  char tiny[8];
  uint16_t tinyLen = sizeof tiny;
  VeskGetFileHdrInfo(info, nullptr, tiny, &tinyLen, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr);

  uint8_t majorFmt = 0, minorFmt = 0, minorData = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, scope = 0;
  uint16_t majorData = 0, year = 0;
  uint8_t* refId = nullptr;
  VeskGetFileVersion(info, &majorFmt, &minorFmt, &majorData, &minorData, &year, &month, &day, &hour, &minute,
                     &second, &scope, &refId);
  VeskFreeByteArray(refId);
  VeskCheckHeaderCRC(info);
  VeskCheckDataCRC(info);
  VeskCloseFile(info);
}

// Text for a store, taken from the input so that its length and bytes vary.
std::string textFrom(const uint8_t* data, size_t size, size_t from, size_t length) {
  std::string t;
  for (size_t i = 0; i < length && size > 0; ++i) {
    const char c = static_cast<char>(data[(from + i) % size]);
    t.push_back(c == '\0' ? 'z' : c);
  }
  return t;
}

[[noreturn]] void strictFailure(const char* what, ResultCode rc) {
  std::fprintf(stderr, "language_fuzz: strict check failed: %s (result %d)\n", what, static_cast<int>(rc));
  std::abort();
}

// After a close without error the file must open with its CRCs intact, keep
// its slot count and serve the string this pass appended. (Entries that the
// input damaged stay damaged, so they are not checked.)
void strictReopen(const std::string& path, uint32_t expectCount, uint32_t appended, const std::string& appendedText) {
  FileInfo* info = nullptr;
  const ResultCode rc = VeskOpenFile(path.c_str(), VeskFileLanguage, 0, /*CheckCRC*/ 1, &info);
  if (rc != VeskOk) strictFailure("reopen after a successful close", rc);
  uint32_t count = 0;
  VeskGetLangFileInfo(info, nullptr, &count);
  if (count != expectCount) strictFailure("slot count after reopen", static_cast<ResultCode>(count));
  if (appended != 0) {
    uint16_t len = 65535;
    const ResultCode r = VeskGetResourceString(info, appended, gBuffer, &len);
    if (r != VeskOk || appendedText != gBuffer) strictFailure("the appended string after reopen", r);
  }
  VeskCloseFile(info);
}

void editPass(const std::string& path, const uint8_t* data, size_t size, bool strict) {
  FileInfo* info = vesk::fuzz::openPatchedForEdit(path, data, size, VeskFileLanguage, 1);
  if (info == nullptr) return;

  uint32_t locale = 0, count = 0;
  VeskGetLangFileInfo(info, &locale, &count);
  readAll(info, count < kMaxEntries ? count : kMaxEntries);

  // The first string again, with and without sharing: with sharing it is
  // reported as a duplicate of itself.
  std::string first;
  uint16_t len = 65535;
  if (VeskGetResourceString(info, 1, gBuffer, &len) == VeskOk) first = gBuffer;
  uint32_t dup = 0;
  VeskSetASCIIResource(info, 1, 1, first.c_str(), &dup);
  // Append a text of a length taken from the input (this grows the index
  // and slides the data block), then replace entry 1 by a shorter and a
  // longer text.
  const size_t appendLength = size > 0 ? (data[size - 1] * 13u) % 700 : 0;
  const std::string appendedText = textFrom(data, size, size / 2, appendLength);
  uint32_t appendIndex = 0;
  VeskFindEmptyResourceString(info, &appendIndex);
  const ResultCode appendedRc = VeskSetASCIIResource(info, 0, count + 1, appendedText.c_str(), &dup);
  VeskSetASCIIResource(info, 1, count + 2, appendedText.c_str(), &dup);
  VeskSetASCIIResource(info, 0, 1, first.substr(0, first.size() / 2).c_str(), &dup);
  VeskSetASCIIResource(info, 1, 1, (first + " (longer)").c_str(), &dup);
  if (appendIndex != 0) VeskSetASCIIResource(info, 0, appendIndex, "filled", &dup);
  // Delete one string (format 3 only; the others refuse) and reserve one
  // index behind the last.
  uint32_t now = 0;
  VeskGetLangFileInfo(info, nullptr, &now);
  if (now >= 2) VeskDeleteResourceString(info, 2);
  VeskDeleteResourceString(info, now + 1);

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
  const ResultCode versioned = VeskSetFileVersion(info, majorData, minorData, newScope, refId ? refId : kRefId);
  VeskFreeByteArray(refId);
  VeskSetLangFileInfo(info, locale ^ 0x01000000u);
  uint32_t finalCount = 0;
  VeskGetLangFileInfo(info, nullptr, &finalCount);
  const ResultCode closed = VeskCloseFile(info);

  if (strict && closed == VeskOk && versioned == VeskOk) {
    // Entry count + 1 holds the appended text unless a later call of this
    // pass replaced or deleted it.
    const bool keep = appendedRc == VeskOk && appendIndex != count + 1 && count + 1 != 1 && count + 1 != 2;
    strictReopen(path, finalCount, keep ? count + 1 : 0, appendedText);
  }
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
