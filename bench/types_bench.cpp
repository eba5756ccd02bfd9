// Type files at 1,000 and 10,000 NVTs of 5 to 20 fields each:
//
//  - building and storing every type into a new file, and closing it;
//  - looking every type up by name (VeskGetNVTByName, which decodes it too):
//    the name array is searched by halving, so the cost per lookup at 10,000
//    types stays within 2 times of the cost at 1,000;
//  - decoding every type by index (VeskGetNVT);
//  - the baseline: building the same trees through the construction calls,
//    which every decoding does as well.
//
// Each figure is printed per type beside its baseline measured in the same
// run, as a ratio.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "api/veskap32.h"

namespace {

const uint8_t kRefId[8] = {0x90, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06};

std::string typeName(int i) { return "UNVT_type" + std::to_string(i * 7919 % 100003); }

// A struct of 5 to 20 fields of several kinds.
TypeTree* buildType(int i) {
  TypeTree* t = nullptr;
  const int fields = 5 + i % 16;
  VeskNewTypeTreeNode(9, typeName(i).c_str(), 3, static_cast<uint32_t>(i), 0, 0, 0, 0, &t);
  VeskSetStructUnionDetails(t, static_cast<uint32_t>(fields));
  for (int f = 0; f < fields; ++f) {
    const std::string name = "field" + std::to_string(f);
    switch (f % 4) {
      case 0:
        VeskNewTypeTreeNode(6, name.c_str(), 3, 100, 0, 0, 3, 200, &t);
        VeskSetScalarDetails(t, 0, 1000 + f, 1, 0, 0);
        break;
      case 1:
        VeskNewTypeTreeNode(7, name.c_str(), 0, 0, 0, 0, 0, 0, &t);
        VeskSetEnumDetails(t, 0, 12, -1, 5);
        break;
      case 2:
        VeskNewTypeTreeNode(12, name.c_str(), 0, 0, 0, 0, 0, 0, &t);
        VeskSetFloatDetails(t, -1.0f, 1.0e6f);
        break;
      default:
        VeskNewTypeTreeNode(8, name.c_str(), 0, 0, 0, 0, 0, 0, &t);
        VeskSetArrayDetails(t, 4);
        VeskNewTypeTreeNode(5, "", 0, 0, 0, 0, 0, 0, &t);
        VeskSetScalarDetails(t, -300, 300, 10, 0, 0);
        break;
    }
  }
  return t;
}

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
    rmdir(dir_.c_str());
  }
  std::string scratch() const { return dir_ + "/scratch.typ"; }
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
      TypeTree* t = buildType(i);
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
  for (int i = 1; i <= n; ++i) names.push_back(typeName(i));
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
    for (int i = 1; i <= n; ++i) VeskFreeTypeTree(buildType(i));
  }
  perType(state, n);
}

BENCHMARK(BM_StoreAndClose)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetByName)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeAll)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildTrees)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      auto it = run.counters.find("per_type");
      if (it != run.counters.end()) perType[run.benchmark_name()] = it->second.value;
    }
  }
  double get(const std::string& name) const {
    auto it = perType.find(name);
    return it == perType.end() ? 0.0 : it->second;
  }
  std::map<std::string, double> perType;
};

void printRatio(const char* what, double value, const char* valueAt, double base, const char* baseAt,
                const char* note) {
  if (value <= 0 || base <= 0) return;
  std::printf("%s: %.2f us per type %s, %.2f us %s; ratio %.2f%s\n", what, value * 1e6, valueAt, base * 1e6, baseAt,
              value / base, note);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter r;
  benchmark::RunSpecifiedBenchmarks(&r);
  printRatio("build, store and close", r.get("BM_StoreAndClose/10000"), "at 10,000", r.get("BM_StoreAndClose/1000"),
             "at 1,000", "");
  printRatio("build, store and close", r.get("BM_StoreAndClose/10000"), "at 10,000", r.get("BM_BuildTrees/10000"),
             "to build the trees alone", "");
  printRatio("VeskGetNVTByName", r.get("BM_GetByName/10000"), "at 10,000", r.get("BM_GetByName/1000"), "at 1,000",
             " (logarithmic search: at most 2)");
  printRatio("decode every NVT", r.get("BM_DecodeAll/10000"), "at 10,000", r.get("BM_BuildTrees/10000"),
             "to build the trees", "");
  printRatio("decode every NVT", r.get("BM_DecodeAll/10000"), "at 10,000", r.get("BM_DecodeAll/1000"), "at 1,000",
             "");
  benchmark::Shutdown();
  return 0;
}
