// Resolving references through a catalog (VeskResolveAllTypeTreeRefs):
//
//  - a wide tree: a struct of 100 or 1,000 references to one 3-byte type;
//    the cost per reference at 1,000 stays within 1.5 times of the cost at
//    100 (the work is linear in the references);
//  - a deep tree: a chain of 100 or 1,000 types each holding a reference to
//    the next; linear too, per level;
//  - the baseline for both: reading the referenced type as many times
//    (VeskGetNVT), which every graft needs.
//
// Each figure is printed per reference beside its baseline measured in the
// same run. Building and freeing the tree under test is not timed.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "api/veskap32.h"
#include "bench/bench_report.h"

namespace {

const uint8_t kRefId[8] = {0x90, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
constexpr int kChain = 1000;

// NVT 1: struct { unsigned char c; signed long l; } (3 bytes). NVT 1 + k for
// k = 1..kChain: struct { ref -> 2 + k } and the last one refers to NVT 1,
// so the chain from NVT 2 + kChain - n is n levels deep.
TypeTree* leafType() {
  TypeTree* t = nullptr;
  VeskNewTypeTreeNode(9, "UNVTleaf", 0, 0, 0, 0, 0, 0, &t);
  VeskSetStructUnionDetails(t, 2);
  VeskNewTypeTreeNode(2, "c", 0, 0, 0, 0, 0, 0, &t);
  VeskSetScalarDetails(t, 0, 100, 1, 0, 0);
  VeskNewTypeTreeNode(5, "l", 0, 0, 0, 0, 0, 0, &t);
  VeskSetScalarDetails(t, -100, 100, 1, 0, 0);
  return t;
}

// A struct of n references to NVT `index`, each of 3 bytes.
TypeTree* refsType(const std::string& name, int n, uint16_t index) {
  TypeTree* t = nullptr;
  VeskNewTypeTreeNode(9, name.c_str(), 0, 0, 0, 0, 0, 0, &t);
  VeskSetStructUnionDetails(t, static_cast<uint32_t>(n));
  for (int i = 0; i < n; ++i) {
    VeskNewTypeTreeNode(14, "r", 0, 0, 0, 0, 0, 0, &t);
    VeskSetReferenceDetails(t, 3, index, 3);
  }
  return t;
}

class Workspace {
 public:
  Workspace() {
    const char* tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/vesk-resolvebench-XXXXXX";
    if (mkdtemp(templ.data()) == nullptr) std::abort();
    dir_ = templ;
    if (store() != VeskOk || VeskOpenCatalog(dir_.c_str(), 0, &catalog) != VeskOk) std::abort();
    if (VeskOpenFile(file().c_str(), 3, 0, 1, &types) != VeskOk) std::abort();
  }
  ~Workspace() {
    VeskCloseFile(types);
    VeskCloseCatalog(catalog);
    std::remove(file().c_str());
    std::remove((dir_ + "/VESK.CAT").c_str());
    rmdir(dir_.c_str());
  }
  CatalogInfo* catalog = nullptr;
  FileInfo* types = nullptr;

 private:
  std::string file() const { return dir_ + "/chain.typ"; }
  ResultCode store() const {
    FileInfo* info = nullptr;
    if (VeskEditFileVer(file().c_str(), 3, 5, &info) != VeskErrNewFile) return VeskErrSystem;
    ResultCode rc = VeskSetFileHdrInfo(info, "Bench", nullptr, nullptr, nullptr, 0, 0, 0, 0);
    if (rc == VeskOk) rc = VeskSetFileVersion(info, 1, 0, 3, kRefId);
    if (rc == VeskOk) rc = VeskSetTypeFileInfo(info, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    for (int i = 1; rc == VeskOk && i <= kChain + 1; ++i) {
      TypeTree* t = i == 1 ? leafType()
                           : refsType("UNVTlevel" + std::to_string(i), 1, static_cast<uint16_t>(i == kChain + 1 ? 1 : i + 1));
      rc = VeskSetNVT(info, static_cast<uint16_t>(i), t);
      VeskFreeTypeTree(t);
    }
    const ResultCode closed = VeskCloseFile(info);
    return rc != VeskOk ? rc : closed;
  }
  std::string dir_;
};

Workspace& workspace() {
  static Workspace w;
  return w;
}

void perReference(benchmark::State& state, int n) {
  state.counters["per_ref"] =
      benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Resolves trees made by `make`, untimed, and frees them untimed.
template <class Make>
void resolveEach(benchmark::State& state, Make make) {
  for (auto _ : state) {
    state.PauseTiming();
    TypeTree* t = make();
    state.ResumeTiming();
    if (VeskResolveAllTypeTreeRefs(workspace().catalog, kRefId, t, nullptr) != VeskOk) {
      state.SkipWithError("resolution failed");
    }
    state.PauseTiming();
    VeskFreeTypeTree(t);
    state.ResumeTiming();
  }
}

void BM_ResolveWide(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  resolveEach(state, [n] { return refsType("UNVTwide", n, 1); });
  perReference(state, n);
}

void BM_ResolveChain(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const uint16_t top = static_cast<uint16_t>(2 + kChain - n);
  resolveEach(state, [top] { return refsType("UNVTdeep", 1, top); });
  perReference(state, n + 1);  // n levels and the leaf
}

// The baseline: reading the referenced type once per reference.
void BM_ReadReferents(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    for (int i = 0; i < n; ++i) {
      TypeTree* t = nullptr;
      if (VeskGetNVT(workspace().types, 1, &t) != VeskOk) state.SkipWithError("read failed");
      VeskFreeTypeTree(t);
    }
  }
  perReference(state, n);
}

BENCHMARK(BM_ResolveWide)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ResolveChain)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadReferents)->Arg(1000)->Unit(benchmark::kMicrosecond);

// One row of per-reference times.
void printPerRef(const std::map<std::string, vesk::bench::Measured>& r, const char* figure, const std::string& lib,
                 const std::string& base, vesk::bench::Goal goal) {
  auto perRef = [&](const std::string& name) {
    const auto it = r.find(name);
    if (it == r.end() || !it->second.ok) return 0.0;
    const auto c = it->second.counters.find("per_ref");
    return c == it->second.counters.end() ? 0.0 : c->second.value * 1e9;
  };
  const double l = perRef(lib), b = perRef(base);
  if (l <= 0 || b <= 0) return;
  std::map<std::string, vesk::bench::Measured> rows;
  rows[lib].ok = rows[base].ok = true;
  rows[lib].ns = l;
  rows[base].ns = b;
  vesk::bench::printRow(rows, 44, figure, lib, base, goal);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  vesk::bench::SummaryReporter r;
  benchmark::RunSpecifiedBenchmarks(&r);
  using vesk::bench::atMost;
  using vesk::bench::reportOnly;
  vesk::bench::printHeader(44);
  printPerRef(r.results, "per ref: 1,000 wide vs 100 wide", "BM_ResolveWide/1000", "BM_ResolveWide/100", atMost(1.5));
  printPerRef(r.results, "per level: chain of 1,000 vs chain of 100", "BM_ResolveChain/1000", "BM_ResolveChain/100",
              atMost(1.5));
  printPerRef(r.results, "per ref: 1,000 wide vs reading the referent", "BM_ResolveWide/1000",
              "BM_ReadReferents/1000", reportOnly());
  printPerRef(r.results, "per level: chain of 1,000 vs reading a type", "BM_ResolveChain/1000",
              "BM_ReadReferents/1000", reportOnly());
  benchmark::Shutdown();
  return 0;
}
