// Building, fully scanning and freeing a type tree: a struct of arrays of
// structs. The cost per node at 10,000 nodes is printed beside the cost per
// node at 1,000 nodes measured in the same run; linear cost keeps the two
// within 1.5 times of each other. A chain of nested arrays of the same node
// counts shows that depth costs no more than breadth.
#include <benchmark/benchmark.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cstdio>
#include <map>
#include <string>

#include "api/veskap32.h"
#include "bench/bench_report.h"

namespace {

constexpr uint32_t kFieldsPerElement = 8;  // each array field: array + element struct + 8 scalars

// Builds struct { struct { 8 x unsigned long } f[4]; ... }; returns the node count.
int buildWide(TypeTree*& t, int nodes) {
  const uint32_t fields = static_cast<uint32_t>((nodes - 1) / (kFieldsPerElement + 2));
  VeskNewTypeTreeNode(9, "root", 0, 0, 0, 0, 0, 0, &t);
  VeskSetStructUnionDetails(t, fields);
  for (uint32_t f = 0; f < fields; ++f) {
    VeskNewTypeTreeNode(8, "arr", 1, 2, 0, 0, 0, 0, &t);
    VeskSetArrayDetails(t, 4);
    VeskNewTypeTreeNode(9, "", 0, 0, 0, 0, 0, 0, &t);
    VeskSetStructUnionDetails(t, kFieldsPerElement);
    for (uint32_t k = 0; k < kFieldsPerElement; ++k) {
      VeskNewTypeTreeNode(6, "field", 0, 0, 0, 0, 0, 0, &t);
      VeskSetScalarDetails(t, 0, 100, 1, 0, 0);
    }
  }
  return 1 + static_cast<int>(fields * (kFieldsPerElement + 2));
}

// Builds a struct holding nodes - 2 nested arrays of one element around a char.
int buildDeep(TypeTree*& t, int nodes) {
  VeskNewTypeTreeNode(9, "root", 0, 0, 0, 0, 0, 0, &t);
  VeskSetStructUnionDetails(t, 1);
  for (int i = 0; i < nodes - 2; ++i) {
    VeskNewTypeTreeNode(8, "a", 0, 0, 0, 0, 0, 0, &t);
    VeskSetArrayDetails(t, 1);
  }
  VeskNewTypeTreeNode(2, "c", 0, 0, 0, 0, 0, 0, &t);
  VeskSetScalarDetails(t, 0, 255, 1, 0, 0);
  return nodes;
}

// Reads every node once, as the type-file writer does.
int scanAll(TypeTree* t) {
  char name[80];
  int read = 0;
  VeskScanTypeTree(t, nullptr, nullptr);
  for (;;) {
    uint16_t len = sizeof name;
    uint32_t kind = 0;
    uint16_t offset = 0;
    if (VeskReadTypeTreeNode(t, &kind, &offset, nullptr, name, &len, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr) != VeskErrIncomplete) {
      break;
    }
    benchmark::DoNotOptimize(offset);
    if (kind == 8) VeskGetArrayDetails(t, 0, nullptr);
    ++read;
  }
  return read;
}

template <int (*Build)(TypeTree*&, int)>
void BM_BuildScanFree(benchmark::State& state) {
  const int wanted = static_cast<int>(state.range(0));
  int nodes = 0;
  for (auto _ : state) {
    TypeTree* t = nullptr;
    nodes = Build(t, wanted);
    if (scanAll(t) != nodes) state.SkipWithError("scan did not visit every node");
    VeskFreeTypeTree(t);
  }
  state.counters["nodes"] = nodes;
  state.counters["per_node"] =
      benchmark::Counter(nodes, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK_TEMPLATE(BM_BuildScanFree, buildWide)->Arg(1000)->Arg(10000);
BENCHMARK_TEMPLATE(BM_BuildScanFree, buildDeep)->Arg(1000)->Arg(10000);

}  // namespace

int main(int argc, char** argv) {
#if defined(__GLIBC__)
  // Freed nodes stay with the allocator between iterations. By default glibc
  // hands the top of the heap back to the kernel once more than 128 KiB is
  // free, so every iteration of the larger tree would pay page faults again:
  // a cost of the allocator's policy that would hide the tree code's own.
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
#endif
  benchmark::Initialize(&argc, argv);
  vesk::bench::SummaryReporter reporter;  // each run's per-node seconds, medians with repetitions
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto perNode = [&](const std::string& name) {
    const auto run = reporter.results.find(name);
    if (run == reporter.results.end() || !run->second.ok) return 0.0;
    const auto counter = run->second.counters.find("per_node");
    return counter != run->second.counters.end() ? counter->second.value : 0.0;
  };
  for (const char* shape : {"buildWide", "buildDeep"}) {
    const std::string base = std::string("BM_BuildScanFree<") + shape + ">/";
    const double small = perNode(base + "1000");
    const double large = perNode(base + "10000");
    if (small == 0 || large == 0) continue;
    std::printf("%s: %.1f ns per node at 1,000 nodes, %.1f ns at 10,000 nodes; ratio 10,000/1,000 = %.2f (linear: at most 1.5)\n",
                shape, small * 1e9, large * 1e9, large / small);
  }
  benchmark::Shutdown();
  return 0;
}
