// Benchmarks of conversion, purge and crash-safe editing, each beside its
// baseline measured in the same run:
//
//   convert / purge   VeskConvertFile (format 3 to 2) and VeskPurgeFile of a
//                     50 MB language file against copying the file with
//                     read/write and fsync (goal <= 2.5x)
//   edit 50 MB        VeskEditFile, one string stored (over its old record,
//                     or appended), VeskCloseFile of that file against the
//                     same copy (goal <= 1.5x)
//   edit 10 KB        the same on a 10 KB file against writing 10 KB and
//                     fsync (goal <= 3x)
//   commit floor      only the system calls a durable replacing commit
//                     needs (create, write 10 KB, fdatasync, rename,
//                     directory fsync) against the same baseline: what no
//                     close that replaces the file can go below
//   journal floor     the same for a rollback journal that keeps the file's
//                     identity: old bytes into a journal kept beside the
//                     file and fdatasync, 10 KB in place and fdatasync, the
//                     journal marked void and fdatasync
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "api/veskap32.h"
#include "bench/bench_report.h"

namespace {

const uint8_t kRefId[8] = {0x90, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06};

struct Files {
  std::string dir, large, small, out, copy;
  uint64_t largeSize = 0;
  std::string failure;
};

std::string describe(const char* what, ResultCode rc) { return std::string(what) + " gave result " + std::to_string(rc); }

// A language file of format 3 holding strings of 20 to 80 characters up to
// `bytes`; the slots are reserved first so that no record moves on the way.
std::string makeFile(const std::string& path, uint64_t bytes) {
  std::vector<std::string> texts;
  uint64_t total = 0;
  uint32_t seed = 7;
  while (total < bytes) {
    seed = seed * 1103515245u + 12345u;
    std::string t = std::to_string(texts.size()) + ":" + std::string(20 + (seed >> 16) % 61, 'a' + (seed >> 8) % 26);
    total += 8 + t.size() + 1;
    texts.push_back(std::move(t));
  }
  FileInfo* f = nullptr;
  ResultCode rc = VeskEditFileVer(path.c_str(), VeskFileLanguage, 3, &f);
  if (rc != VeskErrNewFile) return describe("VeskEditFileVer", rc);
  rc = VeskSetFileHdrInfo(f, "Bench", nullptr, nullptr, "", 0, 0, 0, 0);
  if (rc == VeskOk) rc = VeskSetFileVersion(f, 1, 0, 3, kRefId);
  if (rc == VeskOk) rc = VeskSetLangFileInfo(f, 0x64657500);
  for (uint32_t i = 1; rc == VeskOk && i <= texts.size(); ++i) rc = VeskDeleteResourceString(f, i);
  for (uint32_t i = 1; rc == VeskOk && i <= texts.size(); ++i)
    rc = VeskSetASCIIResource(f, 0, i, texts[i - 1].c_str(), nullptr);
  const ResultCode closed = VeskCloseFile(f);
  if (rc != VeskOk) return describe("filling the file", rc);
  return closed == VeskOk ? "" : describe("VeskCloseFile", closed);
}

const Files& files() {
  static const Files f = [] {
    Files f;
    const char* tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/vesk-convert-bench-XXXXXX";
    if (mkdtemp(templ.data()) == nullptr) {
      f.failure = "mkdtemp failed";
      return f;
    }
    f.dir = templ;
    f.large = f.dir + "/large.deu";
    f.small = f.dir + "/small.deu";
    f.out = f.dir + "/out.deu";
    f.copy = f.dir + "/copy.deu";
    f.failure = makeFile(f.large, 50000000);
    if (f.failure.empty()) f.failure = makeFile(f.small, 10000);
    struct stat st;
    if (::stat(f.large.c_str(), &st) == 0) f.largeSize = static_cast<uint64_t>(st.st_size);
    return f;
  }();
  return f;
}

void removeFiles() {
  const Files& f = files();
  for (const std::string& p : {f.large, f.small, f.out, f.copy}) std::remove(p.c_str());
  ::rmdir(f.dir.c_str());
}

bool usable(benchmark::State& state) {
  if (!files().failure.empty()) state.SkipWithError(files().failure.c_str());
  return files().failure.empty();
}

// The baseline: the whole file read and written in 1 MiB pieces, then fsync.
bool copyFile(const std::string& from, const std::string& to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  bool ok = in >= 0 && out >= 0;
  std::vector<char> buf(1 << 20);
  for (ssize_t n = 0; ok && (n = ::read(in, buf.data(), buf.size())) != 0;) ok = n > 0 && ::write(out, buf.data(), n) == n;
  ok = ok && ::fsync(out) == 0;
  if (in >= 0) ::close(in);
  if (out >= 0) ::close(out);
  return ok;
}

void BM_Copy_Baseline(benchmark::State& state) {
  if (!usable(state)) return;
  for (auto _ : state) {
    if (!copyFile(files().large, files().out)) state.SkipWithError("copy failed");
  }
  state.counters["file_MB"] = static_cast<double>(files().largeSize) / 1e6;
}
BENCHMARK(BM_Copy_Baseline)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Convert_Library(benchmark::State& state) {
  if (!usable(state)) return;
  for (auto _ : state) {
    const ResultCode rc = VeskConvertFile(files().large.c_str(), files().out.c_str(), 2, 1);
    if (rc != VeskOk) state.SkipWithError(describe("VeskConvertFile", rc).c_str());
  }
}
BENCHMARK(BM_Convert_Library)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Purge_Library(benchmark::State& state) {
  if (!usable(state)) return;
  for (auto _ : state) {
    const ResultCode rc = VeskPurgeFile(files().large.c_str(), files().out.c_str(), 1);
    if (rc != VeskOk) state.SkipWithError(describe("VeskPurgeFile", rc).c_str());
  }
}
BENCHMARK(BM_Purge_Library)->Unit(benchmark::kMillisecond)->Iterations(3);

// One string stored and the file closed: the edit session a tool makes. A
// text that fits the old record is written over it; a new index appends.
ResultCode editOne(const std::string& path, uint32_t index) {
  FileInfo* f = nullptr;
  ResultCode rc = VeskEditFile(path.c_str(), VeskFileLanguage, &f);
  if (rc != VeskOk) return rc;
  rc = VeskSetFileVersion(f, 1, 1, 3, kRefId);
  if (rc == VeskOk) rc = VeskSetASCIIResource(f, 0, index, "an edited string", nullptr);
  const ResultCode closed = VeskCloseFile(f);
  return rc != VeskOk ? rc : closed;
}

void BM_EditLarge_Library(benchmark::State& state) {
  if (!usable(state)) return;
  if (!copyFile(files().large, files().copy)) state.SkipWithError("copy failed");
  for (auto _ : state) {
    const ResultCode rc = editOne(files().copy, 1000);
    if (rc != VeskOk) state.SkipWithError(describe("editing", rc).c_str());
  }
}
BENCHMARK(BM_EditLarge_Library)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_AppendLarge_Library(benchmark::State& state) {
  if (!usable(state)) return;
  if (!copyFile(files().large, files().copy)) state.SkipWithError("copy failed");
  uint32_t count = 0, locale = 0;
  FileInfo* f = nullptr;
  if (VeskOpenFile(files().copy.c_str(), VeskFileLanguage, 0, 0, &f) == VeskOk) {
    VeskGetLangFileInfo(f, &locale, &count);
    VeskCloseFile(f);
  }
  for (auto _ : state) {
    const ResultCode rc = editOne(files().copy, ++count);
    if (rc != VeskOk) state.SkipWithError(describe("editing", rc).c_str());
  }
}
BENCHMARK(BM_AppendLarge_Library)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_EditSmall_Library(benchmark::State& state) {
  if (!usable(state)) return;
  for (auto _ : state) {
    const ResultCode rc = editOne(files().small, 10);
    if (rc != VeskOk) state.SkipWithError(describe("editing", rc).c_str());
  }
}
BENCHMARK(BM_EditSmall_Library)->Unit(benchmark::kMicrosecond)->Iterations(200);

// 10 KB written at the start of the output and synced, opened with `flags`
// beside O_WRONLY | O_CREAT.
void writeSmall(benchmark::State& state, int flags) {
  if (!usable(state)) return;
  const std::vector<char> bytes(10000, 'x');
  for (auto _ : state) {
    const int fd = ::open(files().out.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0644);
    const bool ok = fd >= 0 && ::pwrite(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size()) &&
                    ::fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
    if (!ok) state.SkipWithError("write failed");
  }
}

// Written over the blocks the file already has.
void BM_WriteSmall_Baseline(benchmark::State& state) { writeSmall(state, 0); }
BENCHMARK(BM_WriteSmall_Baseline)->Unit(benchmark::kMicrosecond)->Iterations(200);

// The same 10 KB written as a program writes a whole file, and as the 50 MB
// copy above writes its output: the file cut to nothing, written, synced.
// Its sync makes the new blocks and the file's new length durable, which the
// overwrite in place above never has to.
void BM_RewriteSmall_Baseline(benchmark::State& state) { writeSmall(state, O_TRUNC); }
BENCHMARK(BM_RewriteSmall_Baseline)->Unit(benchmark::kMicrosecond)->Iterations(200);

// The floor of a commit by replacement: a new file beside the target gets
// the 10 KB and is synced, renamed over the target, and the directory synced.
void BM_CommitFloor(benchmark::State& state) {
  if (!usable(state)) return;
  const std::vector<char> bytes(10000, 'x');
  const std::string shadow = files().dir + "/.floor.new";
  for (auto _ : state) {
    const int fd = ::open(shadow.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    bool ok = fd >= 0 && ::pwrite(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size()) &&
              ::fdatasync(fd) == 0 && ::rename(shadow.c_str(), files().out.c_str()) == 0;
    const int dir = ::open(files().dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ok = ok && dir >= 0 && ::fsync(dir) == 0;
    if (dir >= 0) ::close(dir);
    if (fd >= 0) ::close(fd);
    if (!ok) state.SkipWithError("commit failed");
  }
}
BENCHMARK(BM_CommitFloor)->Unit(benchmark::kMicrosecond)->Iterations(200);

void BM_JournalFloor(benchmark::State& state) {
  if (!usable(state)) return;
  const std::vector<char> bytes(10000, 'x');
  const std::string journal = files().dir + "/.floor.journal";
  const int j = ::open(journal.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  const int fd = ::open(files().out.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  for (auto _ : state) {
    const bool ok = j >= 0 && fd >= 0 && ::pwrite(j, bytes.data(), bytes.size(), 0) > 0 && ::fdatasync(j) == 0 &&
                    ::pwrite(fd, bytes.data(), bytes.size(), 0) > 0 && ::fdatasync(fd) == 0 &&
                    ::pwrite(j, bytes.data(), 16, 0) > 0 && ::fdatasync(j) == 0;
    if (!ok) state.SkipWithError("journal commit failed");
  }
  if (j >= 0) ::close(j);
  if (fd >= 0) ::close(fd);
  std::remove(journal.c_str());
}
BENCHMARK(BM_JournalFloor)->Unit(benchmark::kMicrosecond)->Iterations(200);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  vesk::bench::SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  using vesk::bench::atMost;
  const int w = 34;
  const auto& r = reporter.results;
  vesk::bench::printHeader(w);
  vesk::bench::printRow(r, w, "convert 50 MB to format 2", "BM_Convert_Library/iterations:3",
                        "BM_Copy_Baseline/iterations:5", atMost(2.5));
  vesk::bench::printRow(r, w, "purge 50 MB", "BM_Purge_Library/iterations:3", "BM_Copy_Baseline/iterations:5",
                        atMost(2.5));
  vesk::bench::printRow(r, w, "edit one string of 50 MB, close", "BM_EditLarge_Library/iterations:5",
                        "BM_Copy_Baseline/iterations:5", atMost(1.5));
  vesk::bench::printRow(r, w, "append one string to 50 MB, close", "BM_AppendLarge_Library/iterations:5",
                        "BM_Copy_Baseline/iterations:5", atMost(1.5));
  vesk::bench::printRow(r, w, "edit one string of 10 KB, close", "BM_EditSmall_Library/iterations:200",
                        "BM_WriteSmall_Baseline/iterations:200", atMost(3.0));
  vesk::bench::printRow(r, w, "the same / 10 KB file rewritten", "BM_EditSmall_Library/iterations:200",
                        "BM_RewriteSmall_Baseline/iterations:200", vesk::bench::reportOnly());
  vesk::bench::printRow(r, w, "commit floor (syscalls only)", "BM_CommitFloor/iterations:200",
                        "BM_WriteSmall_Baseline/iterations:200", vesk::bench::reportOnly());
  vesk::bench::printRow(r, w, "journal floor (syscalls only)", "BM_JournalFloor/iterations:200",
                        "BM_WriteSmall_Baseline/iterations:200", vesk::bench::reportOnly());
  benchmark::Shutdown();
  removeFiles();
  return 0;
}
