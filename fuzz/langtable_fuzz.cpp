// libFuzzer target for the language table reader.
//
// Every input is read as a language table twice, delivered in one piece and
// in pieces of 1 to 7 bytes (so that line ends, carriage returns and the
// 255-character line limit fall across every buffer boundary); both
// readings must agree and a table that reads must not have taken more text
// than its lines allow. The input is then written as the workspace's
// veskap32.inf and every query runs over it: each answer must be a code the
// functions give and agree with the table as read. A breach aborts.
//
// Environment:
//   VESK_WRITE_SEEDS=<dir>  LLVMFuzzerInitialize writes a handful of tables
//                           into <dir> and the run continues.
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "api/veskap32.h"
#include "fuzz/fuzz_support.h"
#include "language/lang_table.h"

namespace {

using vesk::lang::LanguageTable;

void writeSeeds(const std::string& dir) {
  mkdir(dir.c_str(), 0755);
  const char* tables[] = {
      "3\nenu 1 656e7500 409\ndeu 2 64657500 407\nfra 3 66726100 40c\n",
      "2\r\nENU 1 0x656E7500 0x409\r\nen 1033 656e7500 409",
      "1\nesp\t-5 65737000 c0a trailing text\n",
      "0\n",
      "4\nenu 1 656e7500 409\ndeu 2 64657500 407\n",
  };
  int n = 0;
  for (const char* t : tables) {
    const std::string path = dir + "/seed" + std::to_string(n++) + ".inf";
    vesk::fuzz::writeInputFile(path, reinterpret_cast<const uint8_t*>(t), std::strlen(t));
  }
  std::fprintf(stderr, "langtable_fuzz: wrote %d seeds into %s\n", n, dir.c_str());
}

struct Reading {
  ResultCode rc = 0;
  LanguageTable table;
  size_t taken = 0;
};

Reading readIn(const uint8_t* data, size_t size, bool pieces) {
  Reading r;
  size_t step = 0;
  r.rc = vesk::lang::parseLanguageTable(
      [&](uint8_t* buffer, size_t n, size_t* got) {
        size_t k = std::min(n, size - r.taken);
        if (pieces) k = std::min(k, 1 + (step++ % 7));
        std::memcpy(buffer, data + r.taken, k);
        r.taken += k;
        *got = k;
        return true;
      },
      &r.table);
  return r;
}

bool sameEntries(const LanguageTable& a, const LanguageTable& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::memcmp(a[i].extension, b[i].extension, 4) != 0 || a[i].nameIndex != b[i].nameIndex ||
        a[i].locale != b[i].locale || a[i].msLocaleID != b[i].msLocaleID)
      return false;
  }
  return true;
}

#define CHECK(ok) checkAt((ok), __LINE__)
void checkAt(bool ok, int line) {
  if (ok) return;
  std::fprintf(stderr, "langtable_fuzz: check at line %d failed\n", line);
  std::abort();
}

// The key lookups must find the first entry with the value asked for.
void checkQueries(const char* dir, const Reading& whole) {
  const bool readable = whole.rc == VeskOk;
  uint16_t n = 0;
  CHECK(VeskGetNumLanguages(dir, &n) == whole.rc);
  if (!readable) return;
  CHECK(n == whole.table.size());
  const size_t probes = std::min<size_t>(n, 8);
  for (size_t i = 0; i < probes; ++i) {
    const auto& e = whole.table[i];
    uint32_t ms = 0, locale = 0;
    char ext[4];
    CHECK(VeskGetLanguageInfo(dir, 0, static_cast<uint16_t>(i + 1), nullptr, &ms, &locale, ext, nullptr, nullptr) ==
          VeskOk);
    CHECK(ms == e.msLocaleID && locale == e.locale && std::memcmp(ext, e.extension, 4) == 0);
    uint16_t key = 0;
    CHECK(VeskGetLanguageKeyFromLocale(dir, e.locale, &key) == VeskOk && key <= i + 1 &&
          whole.table[key - 1].locale == e.locale);
    CHECK(VeskGetLanguageKeyFromMSLocaleID(dir, e.msLocaleID, &key) == VeskOk && key <= i + 1 &&
          whole.table[key - 1].msLocaleID == e.msLocaleID);
    CHECK(VeskGetLanguageKeyFromExtension(dir, e.extension, &key) == VeskOk && key <= i + 1);
  }
  CHECK(VeskGetLanguageInfo(dir, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) == VeskErrParameter);
  CHECK(VeskGetLanguageInfo(dir, 0, static_cast<uint16_t>(n + 1), nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr) == VeskErrParameter);
  if (n > 0) {
    // A name needs a catalog, and there is none to be had here.
    char name[16];
    uint16_t len = sizeof name;
    const ResultCode rc = VeskGetLanguageInfo(dir, 0, 1, "/nonexistent/vesk", nullptr, nullptr, nullptr, name, &len);
    CHECK(rc != VeskOk && rc != VeskErrInternal);
  }
}

// The table file in the workspace, removed at exit before the workspace.
const std::string& tablePath() {
  static const std::string path = vesk::fuzz::workspace("langtable", "inf").dir + "/" + vesk::lang::kTableName;
  static const bool registered = std::atexit([] { std::remove(tablePath().c_str()); }) == 0;
  (void)registered;
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* seeds = vesk::fuzz::seedDirectory()) writeSeeds(seeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Reading whole = readIn(data, size, false);
  const Reading pieces = readIn(data, size, true);
  CHECK(whole.rc == VeskOk || whole.rc == VeskErrParameter);
  CHECK(whole.rc == pieces.rc);
  if (whole.rc == VeskOk) {
    CHECK(sameEntries(whole.table, pieces.table));
    // N + 1 lines of at most 255 characters and a CR-LF, and the reader's
    // one buffer of read-ahead.
    const size_t allowed = (whole.table.size() + 1) * (vesk::lang::kMaxTableLine + 2) + 4096;
    CHECK(whole.taken <= allowed && pieces.taken <= allowed);
  }

  static const std::string& table = tablePath();
  if (!vesk::fuzz::writeInputFile(table, data, size)) return 0;
  checkQueries(vesk::fuzz::workspace("langtable", "inf").dir.c_str(), whole);
  return 0;
}
