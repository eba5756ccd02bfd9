// Type files at 1,000 and 10,000 NVTs of 5 to 20 fields each:
//
//  - building and storing every type into a new file, and closing it;
//  - looking every type up by name (VeskGetNVTByName, which decodes it too):
//    the name array is searched by halving, so the cost per lookup at 10,000
//    types stays within 2 times of the cost at 1,000;
//  - decoding every type by index (VeskGetNVT);
//  - the baselines: writing the file's bytes with stdio in record-sized
//    chunks, and building the same trees through the construction calls,
//    which every store and every decoding does as well.
//
// Each figure is printed beside its baseline measured in the same run, as a
// ratio (per type where the counts differ); the goals: build, store and close
// at most 20 times the stdio baseline, and at most 1.2 times as much per type
// at 10,000 as at 1,000.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include "bench/bench_report.h"
#include "bench/record_chunks.h"
#include "bench/sample_type.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "api/veskap32.h"

namespace {

const uint8_t kRefId[8] = {0x90, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06};

using vesk::bench::buildSampleType;
using vesk::bench::sampleTypeName;

class Workspace {
 public:
  Workspace() {
    const char* tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/vesk-typesbench-XXXXXX";
    if (mkdtemp(templ.data()) == nullptr) std::abort();
    dir_ = templ;
  }
  ~Workspace() {
    for (const auto& [n, path] : files_) std::remove(path.c_str());
    std::remove(scratch().c_str());
    std::remove(baseline().c_str());
    rmdir(dir_.c_str());
  }
  std::string scratch() const { return dir_ + "/scratch.typ"; }
  std::string baseline() const { return dir_ + "/baseline.bin"; }
  // A closed file of n types, made once.
  const std::string& file(int n) {
    auto it = files_.find(n);
    if (it != files_.end()) return it->second;
    const std::string path = dir_ + "/types" + std::to_string(n) + ".typ";
    if (store(path, n) != VeskOk) std::abort();
    return files_[n] = path;
  }

  // Makes a file of n types, each built right before it is stored and freed
  // after, as a tool that writes types one after another does. (A tree
  // handle is validated against the list of live trees; thousands of trees
  // kept alive and stored in turn would measure that list, not the file.)
  static ResultCode store(const std::string& path, int n) {
    std::remove(path.c_str());
    FileInfo* info = nullptr;
    if (VeskEditFileVer(path.c_str(), 3, 5, &info) != VeskErrNewFile) return VeskErrSystem;
    ResultCode rc = VeskSetFileHdrInfo(info, "Bench", nullptr, nullptr, nullptr, 0, 0, 0, 0);
    if (rc == VeskOk) rc = VeskSetFileVersion(info, 1, 0, 3, kRefId);
    if (rc == VeskOk) rc = VeskSetTypeFileInfo(info, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    for (int i = 1; rc == VeskOk && i <= n; ++i) {
      TypeTree* t = buildSampleType(i);
      rc = VeskSetNVT(info, static_cast<uint16_t>(i), t);
      VeskFreeTypeTree(t);
    }
    const ResultCode closed = VeskCloseFile(info);
    return rc != VeskOk ? rc : closed;
  }

 private:
  std::string dir_;
  std::map<int, std::string> files_;
};

Workspace& workspace() {
  static Workspace w;
  return w;
}

void perType(benchmark::State& state, int n) {
  state.counters["per_type"] =
      benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_StoreAndClose(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    if (Workspace::store(workspace().scratch(), n) != VeskOk) state.SkipWithError("store failed");
  }
  perType(state, n);
}

void BM_GetByName(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  FileInfo* info = nullptr;
  if (VeskOpenFile(workspace().file(n).c_str(), 3, 0, 0, &info) != VeskOk) std::abort();
  std::vector<std::string> names;
  for (int i = 1; i <= n; ++i) names.push_back(sampleTypeName(i));
  for (auto _ : state) {
    for (const std::string& name : names) {
      TypeTree* t = nullptr;
      uint16_t index = 0;
      if (VeskGetNVTByName(info, name.c_str(), &index, &t) != VeskOk) state.SkipWithError("lookup failed");
      VeskFreeTypeTree(t);
    }
  }
  VeskCloseFile(info);
  perType(state, n);
}

void BM_DecodeAll(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  FileInfo* info = nullptr;
  if (VeskOpenFile(workspace().file(n).c_str(), 3, 0, 0, &info) != VeskOk) std::abort();
  for (auto _ : state) {
    for (int i = 1; i <= n; ++i) {
      TypeTree* t = nullptr;
      if (VeskGetNVT(info, static_cast<uint16_t>(i), &t) != VeskOk) state.SkipWithError("decoding failed");
      VeskFreeTypeTree(t);
    }
  }
  VeskCloseFile(info);
  perType(state, n);
}

// The baseline: the same trees made and freed without any file.
void BM_BuildTrees(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    for (int i = 1; i <= n; ++i) VeskFreeTypeTree(buildSampleType(i));
  }
  perType(state, n);
}

// The baseline: the bytes of the file of n types written with stdio, record
// by record.
void BM_WriteRecords(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<uint8_t> bytes = vesk::bench::fileBytes(workspace().file(n));
  const std::vector<size_t> chunks = vesk::bench::recordChunks(bytes, 2, false);
  for (auto _ : state) {
    if (!vesk::bench::writeInChunks(workspace().baseline(), bytes, chunks)) state.SkipWithError("fwrite failed");
  }
  perType(state, n);
}

BENCHMARK(BM_StoreAndClose)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteRecords)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetByName)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeAll)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildTrees)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void printSummary(const std::map<std::string, vesk::bench::Measured>& r) {
  using vesk::bench::atMost;
  using vesk::bench::printRow;
  using vesk::bench::reportOnly;
  const int w = 50;
  vesk::bench::printHeader(w);
  printRow(r, w, "build, store and close 10,000 / stdio records", "BM_StoreAndClose/10000", "BM_WriteRecords/10000",
           atMost(20.0));
  printRow(r, w, "build the trees alone / stdio records", "BM_BuildTrees/10000", "BM_WriteRecords/10000", reportOnly());
  printRow(r, w, "build, store and close per type, 10,000 / 1,000", "BM_StoreAndClose/10000", "BM_StoreAndClose/1000",
           atMost(1.2), 10000, 1000);
  printRow(r, w, "build, store and close / building the trees", "BM_StoreAndClose/10000", "BM_BuildTrees/10000",
           reportOnly());
  printRow(r, w, "VeskGetNVTByName per type, 10,000 / 1,000", "BM_GetByName/10000", "BM_GetByName/1000", atMost(2.0),
           10000, 1000);
  printRow(r, w, "decode every NVT / building the trees", "BM_DecodeAll/10000", "BM_BuildTrees/10000", reportOnly());
  printRow(r, w, "decode every NVT per type, 10,000 / 1,000", "BM_DecodeAll/10000", "BM_DecodeAll/1000", reportOnly(),
           10000, 1000);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  vesk::bench::SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  printSummary(reporter.results);
  benchmark::Shutdown();
  return 0;
}
