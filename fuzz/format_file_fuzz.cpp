// libFuzzer target for the format-file header reader.
//
// Every input is read as the text of a format file twice: once delivered in
// one piece, once in pieces of 1 to 7 bytes (so that tokens, carriage
// returns before line feeds and comments fall across every buffer
// boundary). Both readings must agree, a result other than VeskOk or
// VeskErrNotFormatFile or a scope above 6 is a fault, and the reader may
// never ask for more text than its limit. A breach aborts.
//
// Environment:
//   VESK_WRITE_SEEDS=<dir>  LLVMFuzzerInitialize writes a handful of valid
//                           format-file headers into <dir> and the run
//                           continues.
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "catalog/format_file.h"
#include "fuzz/fuzz_support.h"

namespace {

using vesk::catalog::FormatHeader;

void writeSeeds(const std::string& dir) {
  mkdir(dir.c_str(), 0755);
  const std::string pid = "set program_id 90:00:01:02:03:04:05:06;\n";
  const char* selectors[] = {"standard",
                             "device_class",
                             "device_class and sub_class",
                             "manufacturer",
                             "manufacturer and device_class",
                             "manufacturer and device_class and sub_class",
                             "manufacturer and device_class and sub_class and model"};
  int n = 0;
  auto write = [&](const std::string& text) {
    const std::string path = dir + "/seed" + std::to_string(n++) + ".fmt";
    vesk::fuzz::writeInputFile(path, text.data(), text.size());
  };
  for (const char* s : selectors) write("! a format file\n" + pid + "set selector " + s + ";\n");
  write("SET\r\nPROGRAM_ID 8A:bc:01:02:fe:0D:00:7F\r\n;\r\nset selector\tmanufacturer ! comment\r\n and model;\r\n");
  write("set program_id 80:00:01:02:03:04:05:06; set selector manufacturer and device_class; rest\n");
  std::fprintf(stderr, "format_file_fuzz: wrote %d seeds into %s\n", n, dir.c_str());
}

struct Reading {
  int rc = 0;
  FormatHeader header;
  size_t asked = 0;  // bytes the reader took in all
};

Reading readIn(const uint8_t* data, size_t size, bool pieces) {
  Reading r;
  size_t at = 0;
  size_t step = 0;
  r.rc = vesk::catalog::readFormatHeader(
      [&](uint8_t* buffer, size_t n) -> size_t {
        size_t k = std::min(n, size - at);
        if (pieces) k = std::min(k, 1 + (step++ % 7));
        std::memcpy(buffer, data + at, k);
        at += k;
        return k;
      },
      &r.header);
  r.asked = at;
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* seeds = vesk::fuzz::seedDirectory()) writeSeeds(seeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Reading whole = readIn(data, size, false);
  const Reading pieces = readIn(data, size, true);
  if (whole.rc != VeskOk && whole.rc != VeskErrNotFormatFile) std::abort();
  if (whole.rc != pieces.rc) std::abort();
  if (whole.asked > vesk::catalog::kMaxHeaderText || pieces.asked > vesk::catalog::kMaxHeaderText) std::abort();
  if (whole.rc == VeskOk) {
    if (whole.header.scope > 6 || pieces.header.scope != whole.header.scope) std::abort();
    if (std::memcmp(whole.header.progID, pieces.header.progID, 8) != 0) std::abort();
  }
  return 0;
}
