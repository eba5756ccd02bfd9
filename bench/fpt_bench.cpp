// FPT benchmarks: each figure is measured beside a baseline taken in the
// same run, and the summary at the end prints every figure with its
// baseline and their ratio.
//
//   write    5,000 profiles of 10 NV and 10 CP members each into a new
//            format-4 file and close, against fwrite of the file's bytes in
//            record-sized chunks (goal: at most 8 times)
//   read     open that file, read every profile and member through the
//            getters, close, against fread of the file's bytes in
//            record-sized chunks (goal: at most 15 times)
//   lookup   VeskGetFPTByName and VeskGetFPTByKey at random existing names
//            and keys in files of 500 and of 5,000 such profiles; the cost
//            per lookup at 5,000 should stay within 2 times that at 500
//
// The files live in a temporary directory under $TMPDIR (or /tmp) that is
// removed at exit. Run a Release build:
//   cmake -S . -B /tmp/build-bench -G Ninja -DVESK_BENCH=ON -DCMAKE_BUILD_TYPE=Release
//   cmake --build /tmp/build-bench --target fpt_bench && /tmp/build-bench/bench/fpt_bench
#include <benchmark/benchmark.h>

#include "bench/bench_report.h"
#include "bench/record_chunks.h"
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "api/veskap32.h"

namespace {

constexpr uint16_t kProfiles = 5000;
constexpr uint8_t kMembers = 10;
const uint8_t kRefId[8] = {0x90, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06};

// ---------------------------------------------------------------- files

struct Workspace {
  std::string dir;
  ~Workspace() {
    if (dir.empty()) return;
    for (const char* name : {"write.fpt", "base.bin", "p500.fpt", "p5000.fpt"}) std::remove((dir + "/" + name).c_str());
    rmdir(dir.c_str());
  }
  std::string file(const char* name) {
    if (dir.empty()) {
      const char* tmp = std::getenv("TMPDIR");
      std::string t = std::string(tmp && *tmp ? tmp : "/tmp") + "/vesk-fptbench-XXXXXX";
      if (mkdtemp(t.data()) == nullptr) std::abort();
      dir = t;
    }
    return dir + "/" + name;
  }
};
Workspace gWork;

std::string profileName(uint32_t p) { return "Profile_" + std::to_string((p * 7919u) % 100000u); }
uint16_t profileKey(uint32_t p) { return static_cast<uint16_t>((p * 40503u) % 65536u); }

// "nv01" .. "nv10" and "cp01" .. "cp10", made once, so that the write figure
// measures the library rather than the formatting of names.
const char* memberName(const char* prefix, uint16_t m) {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n;
    for (const char* p : {"nv", "cp"}) {
      for (unsigned i = 1; i <= kMembers; ++i) n.push_back(p + std::string(i < 10 ? "0" : "") + std::to_string(i));
    }
    return n;
  }();
  return names[(prefix[0] == 'c' ? kMembers : 0) + m - 1].c_str();
}

// Writes `count` profiles with their members into a new file and closes it.
ResultCode writeFile(const std::string& path, uint32_t count) {
  std::remove(path.c_str());
  FileInfo* info = nullptr;
  if (VeskEditFileVer(path.c_str(), VeskFileFpt, 4, &info) != VeskErrNewFile) return VeskErrSystem;
  ResultCode rc = VeskSetFileHdrInfo(info, "Bench", nullptr, nullptr, nullptr, 0, 0, 0, 0);
  if (rc == VeskOk) rc = VeskSetFileVersion(info, 1, 0, 3, kRefId);
  if (rc == VeskOk) rc = VeskSetFPTFileInfo(info, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  const uint8_t v[4] = {1, 2, 3, 4};
  for (uint32_t p = 1; rc == VeskOk && p <= count; ++p) {
    const uint16_t index = static_cast<uint16_t>(p);
    rc = VeskSetFPT(info, index, profileKey(p), profileName(p).c_str(), 3, p, 3, p, 5, kMembers - 5, 5,
                    kMembers - 5, 1);
    for (uint16_t m = 1; rc == VeskOk && m <= kMembers; ++m) {
      rc = VeskSetFPTNV(info, index, m, memberName("nv", m), m <= 5, 3, m, 3, m, 0, 100 + m, 0x04, 2, v, v);
    }
    for (uint16_t m = 1; rc == VeskOk && m <= kMembers; ++m) {
      rc = VeskSetFPTCP(info, index, m, m, memberName("cp", m), m <= 5, 3, m, 3, m, 0, 200 + m, 0, 4, v, nullptr,
                        nullptr);
    }
  }
  const ResultCode closed = VeskCloseFile(info);
  return rc != VeskOk ? rc : closed;
}

// The file with kProfiles profiles, made once.
const std::string& fullFile() {
  static std::string path;
  if (path.empty()) {
    path = gWork.file("p5000.fpt");
    if (writeFile(path, kProfiles) != VeskOk) std::abort();
  }
  return path;
}

// ---------------------------------------------------------------- write

void BM_Write_Library(benchmark::State& state) {
  const std::string path = gWork.file("write.fpt");
  for (auto _ : state) {
    if (writeFile(path, kProfiles) != VeskOk) state.SkipWithError("write failed");
  }
  state.counters["file_MB"] = static_cast<double>(vesk::bench::fileBytes(path).size()) / 1e6;
}
BENCHMARK(BM_Write_Library)->Unit(benchmark::kMillisecond);

void BM_Write_FwriteBaseline(benchmark::State& state) {
  const std::vector<uint8_t> bytes = vesk::bench::fileBytes(fullFile());
  const std::vector<size_t> chunks = vesk::bench::recordChunks(bytes, 2, false);
  const std::string path = gWork.file("base.bin");
  for (auto _ : state) {
    if (!vesk::bench::writeInChunks(path, bytes, chunks)) state.SkipWithError("fwrite");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
  state.counters["chunks"] = static_cast<double>(chunks.size());
}
BENCHMARK(BM_Write_FwriteBaseline)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- read

void BM_Read_Library(benchmark::State& state) {
  const std::string& path = fullFile();
  char name[300];
  for (auto _ : state) {
    FileInfo* info = nullptr;
    if (VeskOpenFile(path.c_str(), VeskFileFpt, 0, 0, &info) != VeskOk) {
      state.SkipWithError("open failed");
      break;
    }
    uint16_t count = 0;
    VeskGetFPTFileInfo(info, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr, nullptr, nullptr, nullptr, &count);
    uint64_t sum = 0;
    for (uint16_t p = 1; p <= count; ++p) {
      uint16_t key = 0, len = sizeof name;
      uint8_t man = 0, opt = 0, manCP = 0, optCP = 0;
      if (VeskGetFPT(info, p, &key, name, &len, nullptr, nullptr, nullptr, nullptr, &man, &opt, &manCP, &optCP,
                     nullptr) != VeskOk) {
        state.SkipWithError("profile read failed");
        break;
      }
      sum += key;
      for (uint16_t m = 1; m <= man + opt; ++m) {
        uint16_t nvtIndex = 0, valLen = 0;
        uint8_t *lo = nullptr, *hi = nullptr;
        len = sizeof name;
        VeskGetFPTNV(info, p, m, name, &len, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &nvtIndex, nullptr,
                     &valLen, &lo, &hi);
        sum += nvtIndex + valLen;
        VeskFreeByteArray(lo);
        VeskFreeByteArray(hi);
      }
      for (uint16_t m = 1; m <= manCP + optCP; ++m) {
        uint16_t cptIndex = 0, valLen = 0, applies = 0;
        uint8_t* d = nullptr;
        len = sizeof name;
        VeskGetFPTCP(info, p, m, &applies, name, &len, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &cptIndex,
                     nullptr, &valLen, &d, nullptr, nullptr);
        sum += cptIndex + valLen + applies;
        VeskFreeByteArray(d);
      }
    }
    benchmark::DoNotOptimize(sum);
    VeskCloseFile(info);
  }
}
BENCHMARK(BM_Read_Library)->Unit(benchmark::kMillisecond);

void BM_Read_FreadBaseline(benchmark::State& state) {
  const std::string& path = fullFile();
  const std::vector<size_t> chunks = vesk::bench::recordChunks(vesk::bench::fileBytes(path), 2, false);
  std::vector<uint8_t> bytes;
  for (auto _ : state) {
    if (!vesk::bench::readInChunks(path, chunks, &bytes)) state.SkipWithError("fread");
    benchmark::DoNotOptimize(bytes.data());
  }
}
BENCHMARK(BM_Read_FreadBaseline)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- lookups

const std::string& lookupFile(uint32_t count) {
  if (count == kProfiles) return fullFile();
  static std::map<uint32_t, std::string> made;
  std::string& path = made[count];
  if (path.empty()) {
    path = gWork.file("p500.fpt");
    if (writeFile(path, count) != VeskOk) std::abort();
  }
  return path;
}

// Profiles in a random order, the same for every run.
std::vector<uint32_t> shuffled(uint32_t count) {
  std::vector<uint32_t> order(count);
  for (uint32_t i = 0; i < count; ++i) order[i] = i + 1;
  std::mt19937 rng(12345);
  std::shuffle(order.begin(), order.end(), rng);
  return order;
}

void BM_LookupByName(benchmark::State& state) {
  const uint32_t count = static_cast<uint32_t>(state.range(0));
  FileInfo* info = nullptr;
  if (VeskOpenFile(lookupFile(count).c_str(), VeskFileFpt, 0, 0, &info) != VeskOk) {
    state.SkipWithError("open failed");
    return;
  }
  std::vector<std::string> names;
  for (uint32_t p : shuffled(count)) names.push_back(profileName(p));
  size_t next = 0;
  for (auto _ : state) {
    uint16_t index = 0;
    if (VeskGetFPTByName(info, names[next].c_str(), &index, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr, nullptr) != VeskOk)
      state.SkipWithError("lookup failed");
    benchmark::DoNotOptimize(index);
    next = next + 1 == names.size() ? 0 : next + 1;
  }
  VeskCloseFile(info);
}
BENCHMARK(BM_LookupByName)->Arg(500)->Arg(kProfiles);

void BM_LookupByKey(benchmark::State& state) {
  const uint32_t count = static_cast<uint32_t>(state.range(0));
  FileInfo* info = nullptr;
  if (VeskOpenFile(lookupFile(count).c_str(), VeskFileFpt, 0, 0, &info) != VeskOk) {
    state.SkipWithError("open failed");
    return;
  }
  std::vector<uint16_t> keys;
  for (uint32_t p : shuffled(count)) keys.push_back(profileKey(p));
  size_t next = 0;
  char name[300];
  for (auto _ : state) {
    uint16_t index = 0, len = sizeof name;
    if (VeskGetFPTByKey(info, keys[next], &index, name, &len, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                        nullptr, nullptr, nullptr) != VeskOk)
      state.SkipWithError("lookup failed");
    benchmark::DoNotOptimize(index);
    next = next + 1 == keys.size() ? 0 : next + 1;
  }
  VeskCloseFile(info);
}
BENCHMARK(BM_LookupByKey)->Arg(500)->Arg(kProfiles);

// ---------------------------------------------------------------- summary

using vesk::bench::Measured;
using vesk::bench::SummaryReporter;

void printSummary(const std::map<std::string, Measured>& r) {
  using vesk::bench::atMost;
  using vesk::bench::printRow;
  const int w = 40;
  vesk::bench::printHeader(w);
  printRow(r, w, "write 5,000 profiles (20 members each)", "BM_Write_Library", "BM_Write_FwriteBaseline", atMost(8.0));
  printRow(r, w, "read 5,000 profiles and their members", "BM_Read_Library", "BM_Read_FreadBaseline", atMost(15.0));
  printRow(r, w, "lookup by name, per lookup, 5,000 / 500", "BM_LookupByName/5000", "BM_LookupByName/500",
           atMost(2.0));
  printRow(r, w, "lookup by key, per lookup, 5,000 / 500", "BM_LookupByKey/5000", "BM_LookupByKey/500", atMost(2.0));
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  printSummary(reporter.results);
  benchmark::Shutdown();
  return 0;
}
