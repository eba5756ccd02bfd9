// String service benchmarks, each figure beside a baseline measured in the
// same run:
//
//  - a repeated request for a cached string, against looking the same key
//    up in a std::unordered_map of 50 strings and copying the string out;
//    goal: at most 3 times the baseline;
//  - a first request for a device (catalog search, open, read), against the
//    same steps done by hand with VeskSearchCatalog, VeskOpenFile,
//    VeskGetResourceString and VeskCloseFile; goal: at most 1.5 times the
//    baseline. The service cycles over 200 devices, so its open-file cache
//    of 10 misses on nearly every request and closes a victim each time, as
//    the by-hand steps close their file.
//  - the language table read by VeskGetLanguageKeyFromExtension on a table
//    of 100 languages (reported only).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "api/veskap32.h"
#include "bench/bench_report.h"

namespace {

constexpr int kDevices = 200;
// The corpus files, the service start, the catalog search and the baseline's map keys use this one
// value, so requests match what was written.
constexpr uint32_t kGerman = 0x64657500;

// The device number goes into the last two bytes, high byte first, and the first six are fixed.
// Device 199 ends in 0x00, 0xC7, so each k from 0 to 199 gets its own ID.
std::vector<uint8_t> deviceId(int k) {
  return {0x90, 0x00, 0x01, 0x02, 0x03, 0x04, static_cast<uint8_t>(k >> 8), static_cast<uint8_t>(k)};
}

// A catalog directory with one language file per device (scope 6, German,
// 50 strings each) and a language table, made once.
struct Corpus {
  std::string dir;

  Corpus() {
    const char* tmp = std::getenv("TMPDIR");
    std::string templ = std::string((tmp != nullptr && tmp[0] != '\0') ? tmp : "/tmp") + "/vesk-langbench-XXXXXX";
    // mkdtemp replaces the X's in place, so it needs a writable buffer, and templ holds the real
    // directory name only after the call.
    if (mkdtemp(templ.data()) == nullptr) std::abort();
    dir = templ;
    for (int k = 0; k < kDevices; ++k) {
      const std::string path = dir + "/device" + std::to_string(k) + ".deu";
      FileInfo* info = nullptr;
      // The directory is new, so VeskErrNewFile is the expected result here; any other code,
      // VeskOk included, aborts.
      if (VeskEditFileVer(path.c_str(), VeskFileLanguage, 3, &info) != VeskErrNewFile) std::abort();
      VeskSetFileHdrInfo(info, "Bench", nullptr, nullptr, "", 0, 0, 0, 0);
      // The scope 6 and ID set here must equal those passed in the requests and the catalog
      // search. The temporary vector lives until the end of the statement, so its pointer is valid
      // for the call.
      VeskSetFileVersion(info, 1, 0, 6, deviceId(k).data());
      VeskSetLangFileInfo(info, kGerman);
      for (uint32_t i = 1; i <= 50; ++i)
        VeskSetASCIIResource(info, 0, i, ("Device " + std::to_string(k) + " string " + std::to_string(i)).c_str(),
                             nullptr);
      if (VeskCloseFile(info) != VeskOk) std::abort();
    }
    // This runs once all the language files are closed, and the first-request benchmarks then work
    // on the catalog of this directory.
    CatalogInfo* catalog = nullptr;
    if (VeskOpenCatalog(dir.c_str(), 0, &catalog) != VeskOk || VeskCloseCatalog(catalog) != VeskOk) std::abort();
    // The first line gives the number of rows. The row for i = 99 reads "l99 100 61616300 463":
    // its second field is i + 1, which is the key the table benchmark expects for "L99".
    std::string table = "100\n";
    for (int i = 0; i < 100; ++i) {
      char line[64];
      std::snprintf(line, sizeof line, "l%02d %d %08x %x\n", i, i + 1, 0x61610000u + static_cast<unsigned>(i) * 256u,
                    0x400 + i);
      table += line;
    }
    FILE* f = std::fopen((dir + "/veskap32.inf").c_str(), "wb");
    if (f == nullptr) std::abort();
    std::fwrite(table.data(), 1, table.size(), f);
    std::fclose(f);
  }
  ~Corpus() { std::filesystem::remove_all(dir); }
};

// The library may call a benchmark function several times; the static object is built once, shared
// by those calls and removed at normal exit.
Corpus& corpus() {
  static Corpus c;
  return c;
}

void BM_CachedRequest_Service(benchmark::State& state) {
  StringService* service = nullptr;
  if (VeskStartStringService(kGerman, corpus().dir.c_str(), &service) != VeskOk) std::abort();
  const std::vector<uint8_t> id = deviceId(7);
  char buffer[256];
  for (uint32_t i = 1; i <= 50; ++i) {  // a full string cache
    uint16_t len = sizeof buffer;
    if (VeskStringServiceRequest(service, id.data(), 6, i, buffer, &len) != VeskOk) std::abort();
  }
  for (auto _ : state) {
    // The length is passed by address, so it is set back to the full buffer size before every
    // request.
    uint16_t len = sizeof buffer;
    const ResultCode rc = VeskStringServiceRequest(service, id.data(), 6, 25, buffer, &len);
    benchmark::DoNotOptimize(rc);
    benchmark::DoNotOptimize(buffer);
  }
  VeskStopStringService(&service);
}

// Equality goes field by field, because padding after scope would make a memcmp of the whole
// struct unreliable.
struct Key {
  uint8_t progID[8];
  uint8_t scope;
  uint32_t locale;
  uint32_t index;
  bool operator==(const Key& o) const {
    return std::memcmp(progID, o.progID, 8) == 0 && scope == o.scope && locale == o.locale && index == o.index;
  }
};
// The ID is folded with scope in the top byte, locale from bit 8 up and index at the bottom.
// Indexes 1 to 50 stay below bit 8, so the baseline's keys give distinct inputs to std::hash; any
// collision is settled by operator==.
struct KeyHash {
  size_t operator()(const Key& k) const {
    uint64_t id = 0;
    std::memcpy(&id, k.progID, 8);
    return std::hash<uint64_t>()(id ^ (uint64_t{k.scope} << 56) ^ (uint64_t{k.locale} << 8) ^ k.index);
  }
};

void BM_CachedRequest_MapBaseline(benchmark::State& state) {
  const std::vector<uint8_t> id = deviceId(7);
  std::unordered_map<Key, std::string, KeyHash> map;
  for (uint32_t i = 1; i <= 50; ++i) {
    Key k{};
    std::memcpy(k.progID, id.data(), 8);
    k.scope = 6;
    k.locale = kGerman;
    k.index = i;
    map[k] = "Device 7 string " + std::to_string(i);
  }
  char buffer[256];
  Key probe{};
  std::memcpy(probe.progID, id.data(), 8);
  probe.scope = 6;
  probe.locale = kGerman;
  probe.index = 25;
  for (auto _ : state) {
    // The compiler must assume the probe may have changed, so it cannot move the lookup out of the
    // loop.
    benchmark::DoNotOptimize(probe);
    uint16_t len = sizeof buffer;
    const auto it = map.find(probe);
    // The strict comparison leaves room for the terminating zero. "Device 7 string 25" has 18
    // characters, so 19 bytes are copied and len becomes 19.
    if (it != map.end() && it->second.size() < len) {
      std::memcpy(buffer, it->second.c_str(), it->second.size() + 1);
      len = static_cast<uint16_t>(it->second.size() + 1);
    }
    benchmark::DoNotOptimize(len);
    benchmark::DoNotOptimize(buffer);
  }
}

void BM_FirstRequest_Service(benchmark::State& state) {
  StringService* service = nullptr;
  if (VeskStartStringService(kGerman, corpus().dir.c_str(), &service) != VeskOk) std::abort();
  std::vector<std::vector<uint8_t>> ids;
  for (int k = 0; k < kDevices; ++k) ids.push_back(deviceId(k));
  char buffer[256];
  int k = 0;
  for (auto _ : state) {
    uint16_t len = sizeof buffer;
    if (VeskStringServiceRequest(service, ids[k].data(), 6, 3, buffer, &len) != VeskOk) std::abort();
    k = (k + 1) % kDevices;
  }
  VeskStopStringService(&service);
}

void BM_FirstRequest_ByHandBaseline(benchmark::State& state) {
  CatalogInfo* catalog = nullptr;
  if (VeskOpenCatalog(corpus().dir.c_str(), 1, &catalog) != VeskOk) std::abort();
  std::vector<std::vector<uint8_t>> ids;
  for (int k = 0; k < kDevices; ++k) ids.push_back(deviceId(k));
  char path[512], buffer[256];
  int k = 0;
  for (auto _ : state) {
    uint16_t pathLen = sizeof path, len = sizeof buffer;
    FileInfo* file = nullptr;
    // The steps run left to right and stop at the first failure, so the path is opened only after
    // a successful search and the file is read only after a successful open. The catalog stays
    // open across iterations, leaving its opening untimed.
    if (VeskSearchCatalog(catalog, ids[k].data(), 6, VeskFileLanguage, kGerman, path, &pathLen, nullptr, nullptr) !=
            VeskOk ||
        VeskOpenFile(path, VeskFileLanguage, 0, 1, &file) != VeskOk || VeskEnableEmptyEntries(file) != VeskOk ||
        VeskGetResourceString(file, 3, buffer, &len) != VeskOk || VeskCloseFile(file) != VeskOk)
      std::abort();
    k = (k + 1) % kDevices;
  }
  VeskCloseCatalog(catalog);
}

void BM_LanguageTableLookup(benchmark::State& state) {
  const std::string dir = corpus().dir;
  for (auto _ : state) {
    uint16_t key = 0;
    if (VeskGetLanguageKeyFromExtension(dir.c_str(), "L99", &key) != VeskOk || key != 100) std::abort();
  }
}

}  // namespace

BENCHMARK(BM_CachedRequest_Service);
BENCHMARK(BM_CachedRequest_MapBaseline);
BENCHMARK(BM_FirstRequest_Service)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FirstRequest_ByHandBaseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LanguageTableLookup)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Building the corpus here keeps that work out of the benchmarks, and a rejected argument
  // returns before any file is made.
  corpus();
  vesk::bench::SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const int w = 34;
  vesk::bench::printHeader(w);
  // Results are looked up by these strings, so renaming a benchmark function means changing its
  // row too.
  vesk::bench::printRow(reporter.results, w, "cached request vs unordered_map", "BM_CachedRequest_Service",
                        "BM_CachedRequest_MapBaseline", vesk::bench::atMost(3.0));
  vesk::bench::printRow(reporter.results, w, "first request vs steps by hand", "BM_FirstRequest_Service",
                        "BM_FirstRequest_ByHandBaseline", vesk::bench::atMost(1.5));
  benchmark::Shutdown();
  return 0;
}
