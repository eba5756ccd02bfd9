// Engine benchmarks: each figure is measured beside a baseline that does the
// same job with plain code in the same run, and the summary at the end prints
// every figure with its baseline, their ratio and the goal.
//
//   CRC-16           vesk::crc16 over 1 MiB against a nibble-table CRC, and
//                    the folded CRC against the tables
//   open + CRC       VeskOpenFile(CheckCRC=1) of a 67 MB language file against
//                    read() of the whole file in 64 KiB chunks plus crc16
//   open, process    a whole process opening that file with its CRC check
//                    (bench/open_check.c) against `cat FILE > /dev/null`, with
//                    `cksum FILE` beside it, the three run by turns
//   store            200,000 distinct strings into a new format-3 file and
//                    close with shareDup 0, and 200,000 strings of which a
//                    third repeat earlier ones with shareDup 1, each against
//                    fwrite of the file's bytes in record-sized chunks and
//                    fsync (the library's close makes its file durable)
//   random read      VeskGetResourceString at random indexes of that file
//                    against pread of the same record bytes
//   open heap        heap growth of a read-only handle on the 67 MB file
//                    against the size of its index array
//
// Goals: open with CRC check, in process and as a whole process, at most 1.5
// times its baseline; the store with duplicates at most 2.5 times. On a
// shared machine run with --benchmark_repetitions=5 (and
// --benchmark_enable_random_interleaving=true): the summary gives the median
// of each figure and the median of the ratios of same-numbered repetitions.
//
// The files live in a temporary directory under $TMPDIR (or /tmp) that is
// removed at exit. Run a Release build:
//   cmake -S . -B /tmp/build-bench -G Ninja -DVESK_BENCH=ON -DCMAKE_BUILD_TYPE=Release
//   cmake --build /tmp/build-bench --target engine_bench && /tmp/build-bench/bench/engine_bench
#include <benchmark/benchmark.h>

#include "bench/bench_report.h"
#include "bench/record_chunks.h"
#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "api/veskap32.h"
#include "engine/crc.h"
#include "platform/large_memory.h"

// ---------------------------------------------------------------- heap count
//
// Every operator new of the process goes through these, so the heap growth
// caused by one call can be read off directly. Blocks are counted by their
// usable size.

namespace heap {
std::atomic<int64_t> current{0};
std::atomic<int64_t> peak{0};

inline void note(int64_t delta) {
  const int64_t now = current.fetch_add(delta, std::memory_order_relaxed) + delta;
  int64_t seen = peak.load(std::memory_order_relaxed);
  while (now > seen && !peak.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
  }
}

// Kept out of line so that the compiler never pairs a free() with the
// operator new of the caller.
__attribute__((noinline)) void* take(size_t n) {
  void* p = std::malloc(n == 0 ? 1 : n);
  if (p != nullptr) note(static_cast<int64_t>(malloc_usable_size(p)));
  return p;
}

__attribute__((noinline)) void give(void* p) {
  if (p == nullptr) return;
  note(-static_cast<int64_t>(malloc_usable_size(p)));
  std::free(p);
}
}  // namespace heap

void* operator new(size_t n) {
  void* p = heap::take(n);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* operator new[](size_t n) {
  void* p = heap::take(n);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* operator new(size_t n, const std::nothrow_t&) noexcept { return heap::take(n); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return heap::take(n); }
void operator delete(void* p) noexcept { heap::give(p); }
void operator delete[](void* p) noexcept { heap::give(p); }
void operator delete(void* p, size_t) noexcept { heap::give(p); }
void operator delete[](void* p, size_t) noexcept { heap::give(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { heap::give(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { heap::give(p); }

namespace {

// ---------------------------------------------------------------- helpers

constexpr uint32_t kGerman = 0x64657500;
const uint8_t kRefId[8] = {0x90, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06};

struct Rng {
  uint64_t s;
  uint64_t next() {
    s += 0x9E3779B97F4A7C15ull;
    uint64_t z = s;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  uint32_t below(uint32_t n) { return static_cast<uint32_t>(next() % n); }
};

// Distinct texts of 20 to 80 characters: the decimal number in front keeps
// them apart, random letters fill up the length.
std::vector<std::string> makeTexts(size_t count, uint64_t seed) {
  Rng rng{seed};
  std::vector<std::string> texts;
  texts.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const size_t length = 20 + rng.below(61);
    std::string t = std::to_string(i) + ":";
    while (t.size() < length) t.push_back(static_cast<char>('a' + rng.below(26)));
    texts.push_back(std::move(t));
  }
  return texts;
}

class Workspace {
 public:
  Workspace() {
    const char* tmp = std::getenv("TMPDIR");
    std::string base = (tmp != nullptr && tmp[0] != '\0') ? tmp : "/tmp";
    std::vector<char> templ(base.begin(), base.end());
    const char kName[] = "/vesk-bench-XXXXXX";
    templ.insert(templ.end(), kName, kName + sizeof kName);
    if (mkdtemp(templ.data()) == nullptr) {
      std::perror("engine_bench: mkdtemp");
      std::exit(1);
    }
    dir_ = templ.data();
  }
  ~Workspace() {
    for (const std::string& f : files_) std::remove(f.c_str());
    rmdir(dir_.c_str());
  }
  std::string file(const std::string& name) {
    files_.push_back(dir_ + "/" + name);
    return files_.back();
  }

 private:
  std::string dir_;
  std::vector<std::string> files_;
};

Workspace& workspace() {
  static Workspace w;
  return w;
}

ResultCode prepareNewFile(FileInfo* info) {
  ResultCode rc = VeskSetFileHdrInfo(info, "Bench", nullptr, nullptr, "http://example.invalid", 0, 0, 0, 0);
  if (rc == VeskOk) rc = VeskSetFileVersion(info, 1, 0, 3, kRefId);
  if (rc == VeskOk) rc = VeskSetLangFileInfo(info, kGerman);
  return rc;
}

std::string describe(const char* what, ResultCode rc, size_t at = 0) {
  return std::string(what) + " gave result " + std::to_string(rc) + (at ? " at string " + std::to_string(at) : "");
}

// Stores texts at indexes 1, 2, ... of a new format-3 file, appending one
// after the other, and closes it; with shareDup a text already stored takes
// no index. Empty on success, else what failed.
std::string storeAppending(const std::string& path, const std::vector<std::string>& texts, uint32_t shareDup) {
  std::remove(path.c_str());
  FileInfo* info = nullptr;
  ResultCode rc = VeskEditFileVer(path.c_str(), VeskFileLanguage, 3, &info);
  if (rc != VeskErrNewFile) return describe("VeskEditFileVer", rc);
  rc = prepareNewFile(info);
  std::string failure = rc == VeskOk ? "" : describe("preparing the header", rc);
  uint32_t next = 1;
  for (size_t i = 0; failure.empty() && i < texts.size(); ++i) {
    uint32_t dup = 0;
    rc = VeskSetASCIIResource(info, shareDup, next, texts[i].c_str(), &dup);
    if (rc == VeskOk) {
      ++next;
    } else if (rc != VeskErrDuplicate || shareDup == 0 || dup == 0) {
      failure = describe("VeskSetASCIIResource", rc, i + 1);
    }
  }
  rc = VeskCloseFile(info);
  if (failure.empty() && rc != VeskOk) failure = describe("VeskCloseFile", rc);
  return failure;
}

// ---------------------------------------------------------------- CRC-16

// The plain nibble-table CRC-16/ARC: 16 entries, low nibble then high nibble.
uint16_t crcNibble(const uint8_t* p, size_t n, uint16_t crc = 0) {
  static const uint16_t kTable[16] = {0x0000, 0xCC01, 0xD801, 0x1400, 0xF001, 0x3C00, 0x2800, 0xE401,
                                      0xA001, 0x6C00, 0x7800, 0xB401, 0x5000, 0x9C01, 0x8801, 0x4400};
  for (size_t i = 0; i < n; ++i) {
    crc = static_cast<uint16_t>((crc >> 4) ^ kTable[(crc ^ p[i]) & 0x0F]);
    crc = static_cast<uint16_t>((crc >> 4) ^ kTable[(crc ^ (p[i] >> 4)) & 0x0F]);
  }
  return crc;
}

const std::vector<uint8_t>& crcInput() {
  static const std::vector<uint8_t> data = [] {
    std::vector<uint8_t> d(1 << 20);
    Rng rng{42};
    for (uint8_t& b : d) b = static_cast<uint8_t>(rng.next());
    return d;
  }();
  return data;
}

void BM_Crc16_Library(benchmark::State& state) {
  const std::vector<uint8_t>& d = crcInput();
  if (vesk::crc16(d.data(), d.size()) != crcNibble(d.data(), d.size()) || vesk::crc16("123456789", 9) != 0xBB3D) {
    state.SkipWithError("the two CRCs disagree");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(vesk::crc16(d.data(), d.size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.size()));
}
BENCHMARK(BM_Crc16_Library);

void BM_Crc16_Nibble(benchmark::State& state) {
  const std::vector<uint8_t>& d = crcInput();
  for (auto _ : state) benchmark::DoNotOptimize(crcNibble(d.data(), d.size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.size()));
}
BENCHMARK(BM_Crc16_Nibble);

void BM_Crc16_Table(benchmark::State& state) {
  const std::vector<uint8_t>& d = crcInput();
  for (auto _ : state) benchmark::DoNotOptimize(vesk::crc16Table(d.data(), d.size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.size()));
}
BENCHMARK(BM_Crc16_Table);

void BM_Crc16_Folded(benchmark::State& state) {
  const std::vector<uint8_t>& d = crcInput();
  if (vesk::crc16Folded(d.data(), d.size()) != crcNibble(d.data(), d.size())) {
    state.SkipWithError("the folded CRC disagrees");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(vesk::crc16Folded(d.data(), d.size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.size()));
  state.counters["folds"] = vesk::crc16CanFold() ? 1 : 0;
}
BENCHMARK(BM_Crc16_Folded);

// The CRC of stored strings: texts of 20 to 90 bytes, as a string store
// hashes each one, through the library's CRC and through the tables alone.
const std::vector<std::vector<uint8_t>>& shortTexts() {
  static const std::vector<std::vector<uint8_t>> texts = [] {
    std::vector<std::vector<uint8_t>> t(4096);
    Rng rng{9};
    for (auto& text : t) {
      text.resize(20 + rng.next() % 71);
      for (uint8_t& b : text) b = static_cast<uint8_t>('a' + rng.next() % 26);
    }
    return t;
  }();
  return texts;
}

template <uint16_t (*Crc)(const void*, size_t, uint16_t)>
void shortCrcs(benchmark::State& state) {
  const auto& texts = shortTexts();
  for (const auto& t : texts) {
    if (Crc(t.data(), t.size(), 0) != crcNibble(t.data(), t.size())) {
      state.SkipWithError("the CRCs disagree");
      return;
    }
  }
  for (auto _ : state) {
    uint32_t sum = 0;
    for (const auto& t : texts) sum += Crc(t.data(), t.size(), 0);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * texts.size()));
}
void BM_Crc16Short_Library(benchmark::State& state) { shortCrcs<vesk::crc16>(state); }
BENCHMARK(BM_Crc16Short_Library);
void BM_Crc16Short_Table(benchmark::State& state) { shortCrcs<vesk::crc16Table>(state); }
BENCHMARK(BM_Crc16Short_Table);

// ---------------------------------------------------------------- 67 MB file

constexpr uint64_t kLargeBytes = 67000000;

struct LargeFile {
  std::string path;
  uint32_t count = 0;
  uint64_t size = 0;
  std::string failure;
};

// Made once with the library: about 67 MB of strings of 40 to 100
// characters (the index holds at most a million). Its slots are reserved first (deleting the
// index behind the last reserves it), while the file has no data block yet,
// and then filled: the same file as appending, without moving records for
// every index growth on the way.
const LargeFile& largeFile() {
  static const LargeFile file = [] {
    LargeFile f;
    f.path = workspace().file("large.res");
    uint64_t total = 0;
    std::vector<std::string> texts;
    Rng rng{7};
    while (total < kLargeBytes) {
      const size_t length = 40 + rng.below(61);
      std::string t = std::to_string(texts.size()) + ":";
      while (t.size() < length) t.push_back(static_cast<char>('a' + rng.below(26)));
      total += 8 + t.size() + 1;
      texts.push_back(std::move(t));
    }
    FileInfo* info = nullptr;
    ResultCode rc = VeskEditFileVer(f.path.c_str(), VeskFileLanguage, 3, &info);
    if (rc != VeskErrNewFile) {
      f.failure = describe("VeskEditFileVer", rc);
      return f;
    }
    rc = prepareNewFile(info);
    for (uint32_t i = 1; rc == VeskOk && i <= texts.size(); ++i) rc = VeskDeleteResourceString(info, i);
    if (rc != VeskOk) f.failure = describe("reserving the slots", rc);
    for (uint32_t i = 1; rc == VeskOk && i <= texts.size(); ++i) {
      rc = VeskSetASCIIResource(info, 0, i, texts[i - 1].c_str(), nullptr);
      if (rc != VeskOk) f.failure = describe("VeskSetASCIIResource", rc, i);
    }
    rc = VeskCloseFile(info);
    if (f.failure.empty() && rc != VeskOk) f.failure = describe("VeskCloseFile", rc);
    struct stat st;
    if (stat(f.path.c_str(), &st) == 0) f.size = static_cast<uint64_t>(st.st_size);
    f.count = static_cast<uint32_t>(texts.size());
    return f;
  }();
  return file;
}

void BM_OpenCheckCrc_Library(benchmark::State& state) {
  const LargeFile& f = largeFile();
  if (!f.failure.empty()) {
    state.SkipWithError(f.failure.c_str());
    return;
  }
  for (auto _ : state) {
    FileInfo* info = nullptr;
    const ResultCode rc = VeskOpenFile(f.path.c_str(), VeskFileLanguage, 0, /*CheckCRC*/ 1, &info);
    if (rc != VeskOk) {
      state.SkipWithError(describe("VeskOpenFile", rc).c_str());
      break;
    }
    VeskCloseFile(info);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.size));
  state.counters["strings"] = f.count;
  state.counters["file_MB"] = static_cast<double>(f.size) / 1e6;
}
BENCHMARK(BM_OpenCheckCrc_Library)->Unit(benchmark::kMillisecond);

void BM_OpenCheckCrc_ReadBaseline(benchmark::State& state) {
  const LargeFile& f = largeFile();
  if (!f.failure.empty()) {
    state.SkipWithError(f.failure.c_str());
    return;
  }
  std::vector<uint8_t> chunk(64 * 1024);
  for (auto _ : state) {
    const int fd = ::open(f.path.c_str(), O_RDONLY);
    if (fd < 0) {
      state.SkipWithError("open failed");
      break;
    }
    uint16_t crc = 0;
    ssize_t got;
    while ((got = ::read(fd, chunk.data(), chunk.size())) > 0) crc = vesk::crc16(chunk.data(), static_cast<size_t>(got), crc);
    ::close(fd);
    benchmark::DoNotOptimize(crc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.size));
}
BENCHMARK(BM_OpenCheckCrc_ReadBaseline)->Unit(benchmark::kMillisecond);

// Runs a program to its end, its output thrown away; false if it could not
// be started or did not exit with 0.
bool runProgram(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A whole process opening the large file with its CRC check, and the same
// file through cat and cksum, the three run by turns in each iteration (in
// an order that rotates): this VM's processors switch between a fast and a
// slow state every few seconds, and so the changes fall on the three alike.
// Measured as three benchmarks one after the other, the ratio moved between
// 1.1x and 1.9x from run to run of one build; by turns it moves a few
// hundredths. The counters are the median of each program's times and of
// the iterations' ratios.
void BM_OpenProcess(benchmark::State& state) {
  const LargeFile& f = largeFile();
  if (!f.failure.empty()) {
    state.SkipWithError(f.failure.c_str());
    return;
  }
  using vesk::bench::medianOf;
  const char* programs[3] = {VESK_OPEN_CHECK, "cat", "cksum"};
  std::vector<double> ms[3], catRatio, cksumRatio;
  size_t turn = 0;
  for (auto _ : state) {
    double took[3] = {};
    for (size_t k = 0; k < 3; ++k) {
      const size_t which = (turn + k) % 3;
      const auto start = std::chrono::steady_clock::now();
      if (!runProgram({programs[which], f.path})) {
        state.SkipWithError((std::string(programs[which]) + " failed").c_str());
        return;
      }
      took[which] = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    ++turn;
    for (size_t k = 0; k < 3; ++k) ms[k].push_back(took[k]);
    catRatio.push_back(took[0] / took[1]);
    cksumRatio.push_back(took[2] / took[1]);
  }
  state.counters["library_ms"] = medianOf(ms[0]);
  state.counters["cat_ms"] = medianOf(ms[1]);
  state.counters["cksum_ms"] = medianOf(ms[2]);
  state.counters["library_per_cat"] = medianOf(catRatio);
  state.counters["cksum_per_cat"] = medianOf(cksumRatio);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.size * 3));
}
BENCHMARK(BM_OpenProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

// Heap growth of a read-only handle on the 67 MB file: what the open takes
// at its peak and what the handle keeps while it is open. The index, a large
// block (platform/large_memory.h), does not pass operator new and is added
// from the large blocks' own count: it is the open's last allocation and is
// kept, so the peak is either the heap's own (the CRC check's buffer, freed
// before the index is read) or what the open ends with.
void BM_OpenHeap(benchmark::State& state) {
  const LargeFile& f = largeFile();
  if (!f.failure.empty()) {
    state.SkipWithError(f.failure.c_str());
    return;
  }
  int64_t retained = 0, peakGrowth = 0, mallinfoGrowth = 0, mapped = 0;
  for (auto _ : state) {
    const int64_t base = heap::current.load();
    const vesk::platform::LargeMemoryUse largeBase = vesk::platform::largeMemoryInUse();
    heap::peak.store(base);
    const size_t mallocBase = mallinfo2().uordblks;
    FileInfo* info = nullptr;
    const ResultCode rc = VeskOpenFile(f.path.c_str(), VeskFileLanguage, 0, /*CheckCRC*/ 1, &info);
    if (rc != VeskOk) {
      state.SkipWithError(describe("VeskOpenFile", rc).c_str());
      break;
    }
    const vesk::platform::LargeMemoryUse large = vesk::platform::largeMemoryInUse();
    const int64_t largeGrowth = static_cast<int64_t>(large.requested - largeBase.requested);
    mapped = static_cast<int64_t>(large.mapped - largeBase.mapped);
    retained = heap::current.load() - base + largeGrowth;
    peakGrowth = std::max(heap::peak.load() - base, retained);
    mallinfoGrowth = static_cast<int64_t>(mallinfo2().uordblks) - static_cast<int64_t>(mallocBase);
    VeskCloseFile(info);
  }
  state.counters["index_bytes"] = 4.0 * f.count;
  state.counters["retained_bytes"] = static_cast<double>(retained);
  state.counters["peak_bytes"] = static_cast<double>(peakGrowth);
  state.counters["mallinfo_bytes"] = static_cast<double>(mallinfoGrowth);
  state.counters["mapped_bytes"] = static_cast<double>(mapped);
}
BENCHMARK(BM_OpenHeap)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---------------------------------------------------------------- 200k store

constexpr size_t kStoreCount = 200000;

const std::vector<std::string>& storeTexts() {
  static const std::vector<std::string> texts = makeTexts(kStoreCount, 11);
  return texts;
}

// 200,000 texts of which every third repeats an earlier one.
const std::vector<std::string>& textsWithDuplicates() {
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> distinct = makeTexts(kStoreCount - kStoreCount / 3, 13);
    std::vector<std::string> t;
    Rng rng{17};
    size_t next = 0;
    for (size_t i = 0; i < kStoreCount; ++i) {
      t.push_back(i % 3 == 2 ? t[rng.below(static_cast<uint32_t>(t.size()))] : distinct[next++]);
    }
    return t;
  }();
  return texts;
}

const std::vector<std::string>& textsFor(uint32_t shareDup) { return shareDup ? textsWithDuplicates() : storeTexts(); }
std::string storePath(uint32_t shareDup) { return workspace().file(shareDup ? "store_share.res" : "store.res"); }

void BM_Store_Library(benchmark::State& state) {
  const uint32_t shareDup = static_cast<uint32_t>(state.range(0));
  const std::vector<std::string>& texts = textsFor(shareDup);
  const std::string path = storePath(shareDup);
  for (auto _ : state) {
    const std::string failure = storeAppending(path, texts, shareDup);
    if (!failure.empty()) {
      state.SkipWithError(failure.c_str());
      break;
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * texts.size()));
}
BENCHMARK(BM_Store_Library)->Arg(0)->Arg(1)->ArgName("shareDup")->Unit(benchmark::kMillisecond);

// The bytes of the file the library made, written with stdio record by
// record.
void BM_Store_FwriteBaseline(benchmark::State& state) {
  const uint32_t shareDup = static_cast<uint32_t>(state.range(0));
  const std::string made = workspace().file(shareDup ? "store_share_made.res" : "store_made.res");
  const std::string failure = storeAppending(made, textsFor(shareDup), shareDup);
  if (!failure.empty()) {
    state.SkipWithError(failure.c_str());
    return;
  }
  const std::vector<uint8_t> bytes = vesk::bench::fileBytes(made);
  const std::vector<size_t> chunks = vesk::bench::recordChunks(bytes, 3, false);
  const std::string path = workspace().file("store_fwrite.bin");
  for (auto _ : state) {
    if (!vesk::bench::writeInChunks(path, bytes, chunks)) {
      state.SkipWithError("fwrite failed");
      break;
    }
  }
  state.counters["records"] = static_cast<double>(chunks.size());
}
BENCHMARK(BM_Store_FwriteBaseline)->Arg(0)->Arg(1)->ArgName("shareDup")->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- random reads

struct ReadFile {
  std::string path;
  std::vector<uint32_t> offsets;  // from the file's index, entry 1 first
  std::vector<uint32_t> sizes;    // record sizes: key, length and body
  std::vector<uint32_t> order;    // the random indexes both sides read
  std::string failure;
};

uint32_t be32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

// The 200,000-string file of the store figure, made by appending, and its
// index as the baseline learns it from the file.
const ReadFile& readFile() {
  static const ReadFile file = [] {
    ReadFile f;
    f.path = workspace().file("random.res");
    f.failure = storeAppending(f.path, storeTexts(), 0);
    if (!f.failure.empty()) return f;
    const int fd = ::open(f.path.c_str(), O_RDONLY);
    uint8_t head[821];
    if (fd < 0 || ::pread(fd, head, sizeof head, 0) != static_cast<ssize_t>(sizeof head)) {
      f.failure = "cannot read the file's header";
      if (fd >= 0) ::close(fd);
      return f;
    }
    // New layout, format 3: the slot count is a u24 at 815, the index
    // array (big-endian u32 entries) starts at 821.
    const uint32_t count = (static_cast<uint32_t>(head[815]) << 16) | (head[816] << 8) | head[817];
    std::vector<uint8_t> raw(static_cast<size_t>(count) * 4);
    if (::pread(fd, raw.data(), raw.size(), 821) != static_cast<ssize_t>(raw.size())) {
      f.failure = "cannot read the file's index";
      ::close(fd);
      return f;
    }
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t offset = be32(raw.data() + 4 * i);
      uint8_t frame[5];
      if (::pread(fd, frame, 5, offset) != 5) {
        f.failure = "cannot read a record frame";
        break;
      }
      f.offsets.push_back(offset);
      f.sizes.push_back(5u + ((frame[3] << 8) | frame[4]));
    }
    ::close(fd);
    Rng rng{99};
    for (int i = 0; i < 1 << 16; ++i) f.order.push_back(1 + rng.below(count));
    return f;
  }();
  return file;
}

void BM_RandomRead_Library(benchmark::State& state) {
  const ReadFile& f = readFile();
  if (!f.failure.empty()) {
    state.SkipWithError(f.failure.c_str());
    return;
  }
  FileInfo* info = nullptr;
  ResultCode rc = VeskOpenFile(f.path.c_str(), VeskFileLanguage, 0, 1, &info);
  if (rc != VeskOk) {
    state.SkipWithError(describe("VeskOpenFile", rc).c_str());
    return;
  }
  // Both sides must read the same strings.
  char text[256];
  for (uint32_t i : {1u, 777u, static_cast<uint32_t>(kStoreCount)}) {
    uint16_t len = sizeof text;
    rc = VeskGetResourceString(info, i, text, &len);
    if (rc != VeskOk || storeTexts()[i - 1] != text) {
      state.SkipWithError(describe("VeskGetResourceString", rc, i).c_str());
      VeskCloseFile(info);
      return;
    }
  }
  size_t k = 0;
  for (auto _ : state) {
    uint16_t len = sizeof text;
    rc = VeskGetResourceString(info, f.order[k++ & 0xFFFF], text, &len);
    benchmark::DoNotOptimize(rc);
  }
  VeskCloseFile(info);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_RandomRead_Library);

void BM_RandomRead_PreadBaseline(benchmark::State& state) {
  const ReadFile& f = readFile();
  if (!f.failure.empty()) {
    state.SkipWithError(f.failure.c_str());
    return;
  }
  const int fd = ::open(f.path.c_str(), O_RDONLY);
  if (fd < 0) {
    state.SkipWithError("open failed");
    return;
  }
  uint8_t record[256];
  size_t k = 0;
  for (auto _ : state) {
    const uint32_t i = f.order[k++ & 0xFFFF];
    benchmark::DoNotOptimize(::pread(fd, record, f.sizes[i - 1], f.offsets[i - 1]));
  }
  ::close(fd);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_RandomRead_PreadBaseline);

// ---------------------------------------------------------------- summary

using vesk::bench::Measured;
using vesk::bench::SummaryReporter;

// A counter of a benchmark's figure, 0 when it has none.
double counterOf(const Measured& m, const char* name) {
  const auto c = m.counters.find(name);
  return c == m.counters.end() ? 0.0 : static_cast<double>(c->second);
}

void printSummary(const std::map<std::string, Measured>& r) {
  using vesk::bench::atMost;
  using vesk::bench::printRow;
  using vesk::bench::printTimes;
  using vesk::bench::reportOnly;
  using vesk::bench::speedup;
  const int w = 40;
  vesk::bench::printHeader(w);
  printRow(r, w, "CRC-16 over 1 MiB (speedup)", "BM_Crc16_Library", "BM_Crc16_Nibble", speedup(4.0));
  printRow(r, w, "CRC-16 folded / tables", "BM_Crc16_Folded", "BM_Crc16_Table", reportOnly());
  printRow(r, w, "CRC-16 of 20-90 byte texts / tables", "BM_Crc16Short_Library", "BM_Crc16Short_Table", reportOnly());
  printRow(r, w, "open with CRC check, 67 MB", "BM_OpenCheckCrc_Library", "BM_OpenCheckCrc_ReadBaseline", atMost(1.5));
  const auto p = r.find("BM_OpenProcess/real_time");
  if (p != r.end() && !p->second.ok) {
    std::printf("%-*s failed: %s\n", w, "process opening 67 MB / cat", p->second.error.c_str());
  } else if (p != r.end()) {
    auto counter = [&](const char* name) { return counterOf(p->second, name); };
    printTimes(w, "process opening 67 MB / cat", counter("library_ms") * 1e6, counter("cat_ms") * 1e6, atMost(1.5),
               counter("library_per_cat"));
    printTimes(w, "cksum of 67 MB / cat", counter("cksum_ms") * 1e6, counter("cat_ms") * 1e6, reportOnly(),
               counter("cksum_per_cat"));
  }
  printRow(r, w, "store 200k strings, shareDup=0", "BM_Store_Library/shareDup:0", "BM_Store_FwriteBaseline/shareDup:0",
           atMost(3.0));
  printRow(r, w, "store 200k, 1/3 duplicates, shareDup=1", "BM_Store_Library/shareDup:1",
           "BM_Store_FwriteBaseline/shareDup:1", atMost(2.5));
  printRow(r, w, "random VeskGetResourceString", "BM_RandomRead_Library", "BM_RandomRead_PreadBaseline", atMost(2.0));

  const auto h = r.find("BM_OpenHeap/iterations:3");
  if (h != r.end()) {
    if (!h->second.ok) {
      std::printf("%-40s failed: %s\n", "heap of a read-only handle", h->second.error.c_str());
      return;
    }
    auto counter = [&](const char* name) { return counterOf(h->second, name); };
    const double index = counter("index_bytes");
    const double retained = counter("retained_bytes");
    const double peak = counter("peak_bytes");
    const double slack = 16 * 1024;
    std::printf("%-40s %9.0f KiB %9.0f KiB %9.2fx  %-14s %s\n", "heap kept by open handle / index", retained / 1024,
                index / 1024, retained / index, "index+16 KiB", retained <= index + slack ? "met" : "MISSED");
    std::printf("%-40s %9.0f KiB %9.0f KiB %9.2fx  %-14s %s\n", "heap peak during open / index", peak / 1024,
                index / 1024, peak / index, "index+16 KiB", peak <= index + slack ? "met" : "MISSED");
    std::printf("%-40s %9.0f KiB (malloc arena growth while open, mallinfo2)\n", "", counter("mallinfo_bytes") / 1024);
    std::printf("%-40s %9.0f KiB (the index as mapped: in whole huge pages)\n", "", counter("mapped_bytes") / 1024);
  }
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
