// Benchmarks of the vesk tool's JSON export and import, each beside a
// baseline that does the same job with the library and plain code in the
// same run:
//
//   export   exportFile of a 50 MB language file into a JSON file, against
//            reading every string with VeskGetResourceString and writing the
//            texts with fwrite
//   import   importJson of that export into a new file, against storing the
//            same strings with VeskSetASCIIResource from memory (in order,
//            as the import does) and closing
//   memory   peak resident size of `vesk export` and `vesk import` on those
//            files, against `vesk info` of the same file (the process and
//            the library's own index): at most 64 MiB more
//
// The files live in a temporary directory under $TMPDIR (or /tmp), removed
// at exit.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "api/veskap32.h"
#include "bench/bench_report.h"
#include "cli/export.h"
#include "cli/import.h"

namespace {

namespace fs = std::filesystem;

constexpr uint64_t kLargeBytes = 50000000;
const uint8_t kRefId[8] = {0x90, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06};

struct Workspace {
  fs::path dir;
  Workspace() {
    const char* tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/vesk-cli-bench-XXXXXX";
    if (::mkdtemp(templ.data()) == nullptr) std::abort();
    dir = templ;
  }
  ~Workspace() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  std::string file(const char* name) const { return (dir / name).string(); }
};

Workspace& workspace() {
  static Workspace w;
  return w;
}

ResultCode prepare(FileInfo* h) {
  ResultCode rc = VeskSetFileHdrInfo(h, "Bench", nullptr, nullptr, "", 0, 0, 0, 0);
  if (rc == VeskOk) rc = VeskSetFileVersion(h, 1, 0, 3, kRefId);
  if (rc == VeskOk) rc = VeskSetLangFileInfo(h, 0x64657500);
  return rc;
}

// Stores `texts` at 1, 2, ... in a new format-3 file, appending in order.
ResultCode store(const std::string& path, const std::vector<std::string>& texts) {
  std::error_code ec;
  fs::remove(path, ec);
  FileInfo* h = nullptr;
  ResultCode rc = VeskEditFileVer(path.c_str(), VeskFileLanguage, 3, &h);
  if (rc != VeskErrNewFile) return rc;
  rc = prepare(h);
  for (uint32_t i = 1; rc == VeskOk && i <= texts.size(); ++i)
    rc = VeskSetASCIIResource(h, 0, i, texts[i - 1].c_str(), nullptr);
  const ResultCode closed = VeskCloseFile(h);
  return rc != VeskOk ? rc : closed;
}

struct Large {
  std::vector<std::string> texts;
  std::string path, json;
  std::string failure;
};

// Texts of 20 to 80 characters, some 8-bit and some needing JSON escapes,
// about 50 MB in all; the file is made once, and its export once.
const Large& large() {
  static const Large l = [] {
    Large x;
    uint64_t total = 0;
    uint32_t seed = 7;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFFFF; };
    while (total < kLargeBytes) {
      const size_t length = 20 + next() % 61;
      std::string t = std::to_string(x.texts.size()) + (x.texts.size() % 7 == 0 ? ": \xE4\"\t" : ":");
      while (t.size() < length) t.push_back(static_cast<char>('a' + next() % 26));
      total += 8 + t.size() + 1;
      x.texts.push_back(std::move(t));
    }
    x.path = workspace().file("large.res");
    x.json = workspace().file("large.json");
    std::error_code ec;
    if (fs::exists(x.json, ec)) return x;  // made by the child of prepareFiles
    if (store(x.path, x.texts) != VeskOk) x.failure = "making the 50 MB file failed";
    FILE* f = std::fopen(x.json.c_str(), "wb");
    try {
      vesk::cli::exportFile(x.path, f);
    } catch (const std::exception& e) {
      x.failure = e.what();
    }
    std::fclose(f);
    return x;
  }();
  return l;
}

template <typename F>
void timed(benchmark::State& state, F job) {
  const Large& l = large();
  if (!l.failure.empty()) {
    state.SkipWithError(l.failure.c_str());
    return;
  }
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    if (!job(l)) {
      state.SkipWithError("the job failed");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
}

void BM_Export_Tool(benchmark::State& state) {
  timed(state, [](const Large& l) {
    FILE* f = std::fopen(workspace().file("out.json").c_str(), "wb");
    bool ok = true;
    try {
      vesk::cli::exportFile(l.path, f);
    } catch (const std::exception&) {
      ok = false;
    }
    return std::fclose(f) == 0 && ok;
  });
}

void BM_Export_ReadFwriteBaseline(benchmark::State& state) {
  timed(state, [](const Large& l) {
    FileInfo* h = nullptr;
    if (VeskOpenFile(l.path.c_str(), VeskFileLanguage, 0, 1, &h) != VeskOk) return false;
    FILE* f = std::fopen(workspace().file("out.txt").c_str(), "wb");
    std::vector<char> buf(65536);
    bool ok = true;
    for (uint32_t i = 1; ok && i <= l.texts.size(); ++i) {
      uint16_t len = 65535;
      ok = VeskGetResourceString(h, i, buf.data(), &len) == VeskOk;
      buf[len - 1u] = '\n';
      std::fwrite(buf.data(), 1, len, f);
    }
    VeskCloseFile(h);
    return std::fclose(f) == 0 && ok;
  });
}

void BM_Import_Tool(benchmark::State& state) {
  timed(state, [](const Large& l) {
    const std::string out = workspace().file("imported.res");
    FILE* f = std::fopen(l.json.c_str(), "rb");
    vesk::cli::ImportSource src;
    src.file = f;
    src.name = l.json;
    bool ok = true;
    try {
      vesk::cli::importJson(src, out, true);
    } catch (const std::exception&) {
      ok = false;
    }
    std::fclose(f);
    return ok;
  });
}

void BM_Import_StoreBaseline(benchmark::State& state) {
  timed(state, [](const Large& l) { return store(workspace().file("stored.res"), l.texts) == VeskOk; });
}

BENCHMARK(BM_Export_Tool)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Export_ReadFwriteBaseline)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Import_Tool)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Import_StoreBaseline)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Peak resident size in KiB of `vesk <args>`, or -1.
long peakKiB(const std::vector<std::string>& args) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::vector<char*> argv;
    std::string tool = VESK_TOOL;
    argv.push_back(tool.data());
    std::vector<std::string> copy = args;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) ::dup2(null, 1);
    ::execv(tool.c_str(), argv.data());
    ::_exit(127);
  }
  int status = 0;
  struct rusage ru;
  if (pid < 0 || ::wait4(pid, &status, 0, &ru) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return ru.ru_maxrss;
}

void printMemory() {
  struct {
    std::string path = workspace().file("large.res"), json = workspace().file("large.json");
  } l;
  const std::string out = workspace().file("peak.json"), res = workspace().file("peak.res");
  const long info = peakKiB({"-q", "info", l.path});
  const long exported = peakKiB({"-q", "export", l.path, "-o", out});
  const long imported = peakKiB({"-q", "import", "--force", l.json, "-o", res});
  const long infoRes = peakKiB({"-q", "info", res});
  const long limit = 64 * 1024;
  for (const auto& [name, used, base] : {std::tuple{"peak RSS of export / info", exported, info},
                                         std::tuple{"peak RSS of import / info", imported, infoRes}}) {
    if (used < 0 || base < 0) {
      std::printf("%-34s failed\n", name);
      continue;
    }
    std::printf("%-34s %8ld KiB %8ld KiB %+8ld KiB  %-14s %s\n", name, used, base, used - base, "<= +64 MiB",
                used - base <= limit ? "met" : "MISSED");
  }
}

}  // namespace

// The files are made in a child process, so that this process stays small:
// a forked child starts with its parent's resident size as its peak, and the
// memory figures fork the tool from here.
bool prepareFiles() {
  workspace();  // made here, so that the child fills the same directory
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(large().failure.empty() ? 0 : 1);
  int status = 0;
  return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (!prepareFiles()) std::printf("making the 50 MB file failed\n");
  printMemory();
  vesk::bench::SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const int w = 34;
  vesk::bench::printHeader(w);
  vesk::bench::printRow(reporter.results, w, "export 50 MB language file", "BM_Export_Tool/iterations:3/manual_time",
                        "BM_Export_ReadFwriteBaseline/iterations:3/manual_time", vesk::bench::atMost(2.0));
  vesk::bench::printRow(reporter.results, w, "import its JSON", "BM_Import_Tool/iterations:3/manual_time",
                        "BM_Import_StoreBaseline/iterations:3/manual_time", vesk::bench::atMost(2.0));
  benchmark::Shutdown();
  return 0;
}
