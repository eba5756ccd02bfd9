// Catalog benchmarks at 25,000 entries, each figure beside a baseline
// measured in the same run:
//
//  - refresh of a directory of 25,000 small language files, against opening
//    and CRC-checking those files one by one (the work a refresh cannot
//    avoid); goal: at most 1.5 times the baseline;
//  - a search that walks every entry (a device no file serves, any scope,
//    any kind), against reading every entry once with VeskCatalogGetFile;
//  - the dependency code of a device that all 25,000 files serve, against
//    reading every entry once and taking each file's times from the file
//    system.
//
// Counters: baseline_ms and measured_ms per iteration, and their ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "api/veskap32.h"
#include "platform/env.h"

namespace {

constexpr int kFiles = 25000;
const uint8_t kDevice[8] = {0x90, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
const uint8_t kNobody[8] = {0x91, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07};

using Clock = std::chrono::steady_clock;
double msSince(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// A directory of 25,000 language files and its catalog, made once.
struct Corpus {
  std::string dir;
  std::vector<std::string> paths;
  CatalogInfo* catalog = nullptr;

  Corpus() {
    const char* tmp = std::getenv("TMPDIR");
    std::string base = (tmp != nullptr && tmp[0] != '\0') ? tmp : "/tmp";
    std::string templ = base + "/vesk-catbench-XXXXXX";
    if (mkdtemp(templ.data()) == nullptr) std::abort();
    dir = templ;
    char name[32];
    for (int i = 0; i < kFiles; ++i) {
      std::snprintf(name, sizeof name, "/strings%05d.eng", i);
      paths.push_back(dir + name);
      FileInfo* info = nullptr;
      if (VeskEditFileVer(paths.back().c_str(), VeskFileLanguage, 3, &info) != VeskErrNewFile) std::abort();
      VeskSetFileHdrInfo(info, "Bench", nullptr, nullptr, "", 0, 0, 0, 0);
      VeskSetFileVersion(info, 1, 0, 3, kDevice);
      VeskSetLangFileInfo(info, 0x656E7500);
      VeskSetASCIIResource(info, 0, 1, "Temperature", nullptr);
      VeskSetASCIIResource(info, 0, 2, "Pressure", nullptr);
      if (VeskCloseFile(info) != VeskOk) std::abort();
    }
    if (VeskOpenCatalog(dir.c_str(), 0, &catalog) != VeskOk) std::abort();
    uint16_t n = 0;
    VeskGetCatalogInfo(catalog, nullptr, nullptr, &n, nullptr, nullptr, nullptr);
    if (n != kFiles) std::abort();
  }
  ~Corpus() {
    VeskCloseCatalog(catalog);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

Corpus& corpus() {
  static Corpus c;
  return c;
}

double openAndCheckAll(const Corpus& c) {
  const auto t = Clock::now();
  for (const std::string& p : c.paths) {
    FileInfo* info = nullptr;
    if (VeskOpenFile(p.c_str(), VeskFileLanguage, 0, 1, &info) != VeskOk) std::abort();
    VeskCloseFile(info);
  }
  return msSince(t);
}

// Reads every entry once; with `stat`, also takes each file's times.
double walkEntries(const Corpus& c, bool stat) {
  const auto t = Clock::now();
  char path[300];
  for (uint16_t i = 1; i <= kFiles; ++i) {
    uint16_t len = sizeof path;
    uint8_t* id = nullptr;
    uint8_t scope = 0;
    if (VeskCatalogGetFile(c.catalog, VeskFileLanguage, i, &scope, &id, nullptr, nullptr, nullptr, nullptr, path,
                           &len) != VeskOk)
      std::abort();
    VeskFreeByteArray(id);
    vesk::platform::FileTimes times;
    if (stat && !vesk::platform::env().fileTimes(path, &times)) std::abort();
  }
  return msSince(t);
}

void report(benchmark::State& state, double baseline, double measured, int rounds) {
  state.counters["baseline_ms"] = baseline / rounds;
  state.counters["measured_ms"] = measured / rounds;
  state.counters["ratio"] = measured / baseline;
}

void BM_Refresh25k(benchmark::State& state) {
  Corpus& c = corpus();
  double baseline = 0, measured = 0;
  int rounds = 0;
  for (auto _ : state) {
    baseline += openAndCheckAll(c);
    // A fresh handle each time, so that every refresh is a handle's first
    // (it reads every entry to see that none was added on its own).
    if (VeskCloseCatalog(c.catalog) != VeskOk || VeskOpenCatalog(c.dir.c_str(), 0, &c.catalog) != VeskOk)
      std::abort();
    const auto t = Clock::now();
    if (VeskCatalogRefresh(c.catalog) != VeskOk) std::abort();
    const double ms = msSince(t);
    measured += ms;
    ++rounds;
    state.SetIterationTime(ms / 1000);
  }
  report(state, baseline, measured, rounds);
}

void BM_SearchAllEntries25k(benchmark::State& state) {
  Corpus& c = corpus();
  double baseline = 0, measured = 0;
  int rounds = 0;
  char path[300];
  for (auto _ : state) {
    baseline += walkEntries(c, false);
    const auto t = Clock::now();
    uint16_t len = sizeof path;
    if (VeskSearchCatalog(c.catalog, kNobody, 255, 0, 0, path, &len, nullptr, nullptr) != VeskErrNotFound)
      std::abort();
    const double ms = msSince(t);
    measured += ms;
    ++rounds;
    state.SetIterationTime(ms / 1000);
  }
  report(state, baseline, measured, rounds);
}

void BM_DependencyCode25k(benchmark::State& state) {
  Corpus& c = corpus();
  double baseline = 0, measured = 0;
  int rounds = 0;
  for (auto _ : state) {
    baseline += walkEntries(c, true);
    const auto t = Clock::now();
    uint32_t code = 0;
    if (VeskCatalogDependencyCode(c.catalog, kDevice, &code) != VeskOk) std::abort();
    benchmark::DoNotOptimize(code);
    const double ms = msSince(t);
    measured += ms;
    ++rounds;
    state.SetIterationTime(ms / 1000);
  }
  report(state, baseline, measured, rounds);
}

BENCHMARK(BM_Refresh25k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SearchAllEntries25k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_DependencyCode25k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
