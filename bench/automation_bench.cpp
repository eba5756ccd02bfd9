// The cost of the automation layer over the flat call it forwards to:
// GetResourceString on an open language file, through the vtable and
// through IDispatch::Invoke by dispatch identifier, each against the flat
// VeskGetResourceString measured in the same run. Pass
// --benchmark_repetitions=1 for one plain run of each.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "api/veskap32.h"
#include "api/veskap32_automation.h"
#include "automation/handle_table.h"
#include "bench/bench_report.h"

namespace {

const uint8_t kRefId[8] = {0x90, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
constexpr uint32_t kStrings = 64;

struct Setup {
  std::string dir;
  FileInfo* info = nullptr;
  IVeskLangResource* lang = nullptr;
  IDispatch* disp = nullptr;
  bool ok = false;
};

Setup& setup() {
  static Setup s = [] {
    Setup t;
    char templ[] = "/tmp/vesk-automation-bench-XXXXXX";
    if (mkdtemp(templ) == nullptr) return t;
    t.dir = templ;
    setenv("VESKAP32_REGISTRY", (t.dir + "/registry.reg").c_str(), 1);
    const std::string path = t.dir + "/strings.deu";
    FileInfo* w = nullptr;
    if (VeskEditFileVer(path.c_str(), VeskFileLanguage, 3, &w) != VeskErrNewFile) return t;
    VeskSetFileHdrInfo(w, "Bench", nullptr, nullptr, "http://example.invalid", 0, 0, 0, 0);
    VeskSetFileVersion(w, 1, 0, 3, kRefId);
    VeskSetLangFileInfo(w, 0x64657500);
    for (uint32_t i = 1; i <= kStrings; ++i) {
      const std::string text = "A display string of moderate length, number " + std::to_string(i);
      VeskSetASCIIResource(w, 0, i, text.c_str(), nullptr);
    }
    if (VeskCloseFile(w) != VeskOk) return t;
    if (VeskOpenFile(path.c_str(), VeskFileLanguage, 0, 1, &t.info) != VeskOk) return t;
    if (DllRegisterServer() != S_OK) return t;
    IClassFactory* factory = nullptr;
    if (DllGetClassObject(CLSID_VeskLangResource, IID_IClassFactory, reinterpret_cast<void**>(&factory)) != S_OK)
      return t;
    factory->CreateInstance(nullptr, IID_IVeskLangResource, reinterpret_cast<void**>(&t.lang));
    factory->Release();
    if (t.lang == nullptr) return t;
    t.lang->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&t.disp));
    t.ok = t.disp != nullptr;
    return t;
  }();
  return s;
}

void BM_GetResourceString_Flat(benchmark::State& state) {
  Setup& s = setup();
  if (!s.ok) return state.SkipWithError("setup failed");
  char buffer[2049];
  uint32_t index = 0;
  for (auto _ : state) {
    uint16_t len = sizeof buffer;
    const ResultCode rc = VeskGetResourceString(s.info, index % kStrings + 1, buffer, &len);
    benchmark::DoNotOptimize(rc);
    benchmark::DoNotOptimize(buffer);
    ++index;
  }
}
BENCHMARK(BM_GetResourceString_Flat);

void BM_GetResourceString_Vtable(benchmark::State& state) {
  Setup& s = setup();
  if (!s.ok) return state.SkipWithError("setup failed");
  const int32_t handle = static_cast<int32_t>(vesk::automation::numberFor(s.info));
  uint32_t index = 0;
  for (auto _ : state) {
    BSTR text = nullptr;
    int32_t rc = -1;
    s.lang->GetResourceString(handle, static_cast<int32_t>(index % kStrings + 1), &text, &rc);
    benchmark::DoNotOptimize(rc);
    SysFreeString(text);
    ++index;
  }
}
BENCHMARK(BM_GetResourceString_Vtable);

void BM_GetResourceString_Invoke(benchmark::State& state) {
  Setup& s = setup();
  if (!s.ok) return state.SkipWithError("setup failed");
  const int32_t handle = static_cast<int32_t>(vesk::automation::numberFor(s.info));
  uint32_t index = 0;
  for (auto _ : state) {
    BSTR text = nullptr;
    VARIANT args[3];
    args[0].vt = VT_BYREF | VT_BSTR;  // pString
    args[0].pbstrVal = &text;
    args[1].vt = VT_I4;  // index
    args[1].lVal = static_cast<int32_t>(index % kStrings + 1);
    args[2].vt = VT_I4;  // pInfo
    args[2].lVal = handle;
    DISPPARAMS params = {args, nullptr, 3, 0};
    VARIANT result;
    result.vt = VT_EMPTY;
    const HRESULT hr = s.disp->Invoke(3, IID_NULL, 0x409, DISPATCH_METHOD, &params, &result, nullptr, nullptr);
    benchmark::DoNotOptimize(hr);
    SysFreeString(text);
    ++index;
  }
}
BENCHMARK(BM_GetResourceString_Invoke);

// Unless the command line says otherwise, each benchmark runs as nine short
// repetitions shuffled among the others' (random interleaving), and the
// summary takes the median of the ratios of same-numbered repetitions, which
// the shuffle runs close together: calls of a few nanoseconds run at the
// speed the machine's other load leaves, which on a shared host changes by
// up to twice within seconds, so a baseline measured in one stretch and its
// figure in the next would compare two different machines. True when the
// defaults were added.
bool addDefaults(std::vector<char*>* args) {
  static char repetitions[] = "--benchmark_repetitions=9";
  static char interleaving[] = "--benchmark_enable_random_interleaving=true";
  static char minTime[] = "--benchmark_min_time=0.1";
  const auto given = [&](const char* flag) {
    return std::any_of(args->begin() + 1, args->end(), [&](const char* a) { return std::strstr(a, flag) == a; });
  };
  if (given("--benchmark_repetitions") || given("--benchmark_enable_random_interleaving")) return false;
  args->push_back(repetitions);
  args->push_back(interleaving);
  if (!given("--benchmark_min_time")) args->push_back(minTime);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  const bool defaults = addDefaults(&args);
  argc = static_cast<int>(args.size());
  args.push_back(nullptr);
  argv = args.data();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  vesk::bench::SummaryReporter reporter;
  reporter.consoleAggregatesOnly = defaults;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const int w = 40;
  vesk::bench::printHeader(w);
  vesk::bench::printRow(reporter.results, w, "GetResourceString through the vtable", "BM_GetResourceString_Vtable",
                        "BM_GetResourceString_Flat", vesk::bench::atMost(1.5));
  vesk::bench::printRow(reporter.results, w, "GetResourceString through Invoke", "BM_GetResourceString_Invoke",
                        "BM_GetResourceString_Flat", vesk::bench::atMost(3.0));
  vesk::bench::printRatioNote(reporter.results);
  Setup& s = setup();
  if (s.disp != nullptr) s.disp->Release();
  if (s.lang != nullptr) s.lang->Release();
  if (s.info != nullptr) VeskCloseFile(s.info);
  DllUnregisterServer();
  std::remove((s.dir + "/strings.deu").c_str());
  std::remove((s.dir + "/registry.reg").c_str());
  rmdir(s.dir.c_str());
  benchmark::Shutdown();
  return 0;
}
