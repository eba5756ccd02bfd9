// libFuzzer target for the JSON import of the vesk tool.
//
// Every input is imported into a language file (replacing the last one); a
// refusal must come back as an error, never as a crash or an unbounded
// allocation. An input that imports is exported again, and the export must
// import to the same export (the round trip the tool promises).
//
// Environment:
//   VESK_WRITE_SEEDS=<dir>  LLVMFuzzerInitialize writes a few valid exports
//                           and the repository's sample set into <dir> and
//                           the run continues.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "cli/export.h"
#include "cli/import.h"
#include "fuzz/fuzz_support.h"

namespace {

vesk::fuzz::Workspace& workspace() { return vesk::fuzz::workspace("jsonfuzz", "res"); }

const char kHeader[] =
    "{\"vesk_json\":1,\"kind\":\"language\",\"format\":{\"major\":%d,\"minor\":0},\"standard\":%s,\"scope\":%d,"
    "\"ref_id\":\"%s\",\"data_version\":{\"major\":1,\"minor\":%d},\"time_stamp\":\"2026-01-02T03:04:05Z\","
    "\"description\":\"\\r\\nLanguage Resource (RES) file, Data version 1.%02d.\\r\\nThis file is a binary "
    "(non-ASCII) file - DO NOT EDIT!\\r\\n\",\"creator\":\"This file was created & is maintained by Fuzz.\\n\","
    "\"url\":\"u\",\"description_ref\":{\"scope\":0,\"index\":1},\"creator_ref\":{\"scope\":3,\"index\":2},"
    "\"language\":{\"locale\":\"deu\"},\"strings\":[%s]}";

void writeSeeds(const std::string& dir) {
  struct Seed {
    int format;
    const char* standard;
    int scope;
    const char* ref;
    int minor;
    const char* strings;
  } seeds[] = {
      {3, "false", 3, "9000010203040506", 2, "{\"index\":1,\"text\":\"a\"},{\"index\":2,\"empty\":true}"},
      {1, "false", 6, "9F00010203040506", 11, "{\"index\":1,\"text\":\"\\u00e4\\t\\\"\"}"},
      {2, "true", 0, "0000000000000000", 0, ""},
  };
  int n = 0;
  // The sample set of the repository: a type file among them.
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(VESK_FUZZ_SAMPLES, ec))
    std::filesystem::copy_file(e.path(), dir + "/sample-" + e.path().filename().string(),
                               std::filesystem::copy_options::overwrite_existing, ec);
  for (const Seed& s : seeds) {
    char buf[2048];
    std::snprintf(buf, sizeof buf, kHeader, s.format, s.standard, s.scope, s.ref, s.minor, s.minor, s.strings);
    const std::string path = dir + "/seed" + std::to_string(n++) + ".json";
    vesk::fuzz::writeInputFile(path, reinterpret_cast<const uint8_t*>(buf), std::strlen(buf));
  }
}

bool exportTo(const std::string& path, std::string* out) {
  FILE* f = std::tmpfile();
  if (f == nullptr) return false;
  bool ok = true;
  try {
    vesk::cli::exportFile(path, f);
  } catch (const vesk::cli::CliError&) {
    ok = false;
  }
  out->clear();
  if (ok) {
    std::rewind(f);
    char buf[65536];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) out->append(buf, got);
  }
  std::fclose(f);
  return ok;
}

bool importFrom(const std::string& json, const std::string& path) {
  vesk::cli::ImportSource src;
  src.data = json.data();
  src.n = json.size();
  src.name = "input";
  try {
    vesk::cli::importJson(src, path, true);
    return true;
  } catch (const vesk::cli::CliError&) {
    return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  workspace();
  const char* seeds = std::getenv("VESK_WRITE_SEEDS");
  if (seeds != nullptr && seeds[0] != '\0') writeSeeds(seeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vesk::fuzz::Workspace& w = workspace();
  const std::string json(reinterpret_cast<const char*>(data), size);
  if (!importFrom(json, w.path)) return 0;
  std::string first, second;
  if (!exportTo(w.path, &first)) std::abort();  // what import wrote must export
  if (!importFrom(first, w.editPath) || !exportTo(w.editPath, &second) || first != second) std::abort();
  return 0;
}
