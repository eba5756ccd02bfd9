// What each step of committing a small edit costs: every system call of
// the replacing commit the library makes, and of the designs it could make
// instead, timed one by one over many rounds on a 10 KB file in the
// temporary directory, with the library's own edit (open, store, close)
// beside them. Prints the median and the 90th percentile of each step in
// microseconds. POSIX only; run by hand:
//
//   vesk_commit_steps [rounds]
//
// Designs:
//   baseline     write 10 KB over the existing file, fsync
//   replace      the library's commit: a new file beside the target (created
//                and locked), the old content copied in, the change
//                written, fdatasync, the old file closed, rename over the
//                target, fsync of the directory
//   replace-late the same with the old file closed only after the rename:
//                the old inode is freed at that close instead of inside
//                the rename
//   replace-fsync  the same as replace with fsync instead of fdatasync
//   replace-rw   the same as replace with the old content copied through
//                the process (pread, pwrite) instead of copy_file_range
//   recycle      not built: the file's previous inode kept under a hidden
//                name and written over for the next commit (its blocks are
//                allocated, so the data sync needs no new metadata, and the
//                rename frees nothing): the old content written over, fdatasync,
//                the current file linked to the other hidden name, rename over
//                the file, fsync of the directory. It would need readers to
//                hold a shared lock, so that an inode a reader still has open
//                is never written over.
//   journal      a rollback journal kept beside the file: old bytes into the
//                journal and fdatasync, the change in place and fdatasync,
//                the journal marked void and fdatasync
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "veskap32.h"

namespace {

const uint8_t kRefId[8] = {0x90, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06};

double nowUs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// Samples of each named step, in the order the steps were first seen.
struct Steps {
  std::vector<std::string> order;
  std::map<std::string, std::vector<double>> samples;
  double mark = 0;
  void start() { mark = nowUs(); }
  // The time since the last mark (or start) goes to `name`.
  void lap(const std::string& name) {
    const double t = nowUs();
    if (samples.find(name) == samples.end()) order.push_back(name);
    samples[name].push_back(t - mark);
    mark = t;
  }
};

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(p * static_cast<double>(v.size() - 1))];
}

void print(const char* design, const Steps& s) {
  double total50 = 0;
  std::printf("%s\n", design);
  for (const std::string& name : s.order) {
    const auto& v = s.samples.at(name);
    const double m = percentile(v, 0.5);
    total50 += m;
    std::printf("  %-34s %9.1f %9.1f\n", name.c_str(), m, percentile(v, 0.9));
  }
  std::printf("  %-34s %9.1f\n", "sum of medians", total50);
}

bool fail(const char* what) {
  std::perror(what);
  return false;
}

void writeFile(const std::string& path, const std::vector<char>& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd >= 0) {
    if (::pwrite(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) fail("pwrite");
    ::fsync(fd);
    ::close(fd);
  }
}

bool baseline(Steps& s, const std::string& target, const std::vector<char>& bytes) {
  s.start();
  const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
  s.lap("open");
  if (fd < 0) return fail("open");
  const bool ok = ::pwrite(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size());
  s.lap("pwrite 10 KB");
  const bool synced = ::fsync(fd) == 0;
  s.lap("fsync");
  ::close(fd);
  s.lap("close");
  return ok && synced;
}

enum class Replace { DataSync, LateClose, FullSync, ReadWrite };

bool replace(Steps& s, const std::string& dir, const std::string& target, const std::string& shadow, Replace how) {
  s.start();
  const int old = ::open(target.c_str(), O_RDWR | O_CLOEXEC);
  if (old < 0) return fail("open old");
  ::flock(old, LOCK_EX | LOCK_NB);
  s.lap("open + lock the file");
  const int fd = ::open(shadow.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return fail("open shadow");
  ::flock(fd, LOCK_EX | LOCK_NB);
  s.lap("create + lock the new file");
  struct stat st;
  ::fstat(old, &st);
  if (how == Replace::ReadWrite) {
    std::vector<char> copy(static_cast<size_t>(st.st_size));
    if (::pread(old, copy.data(), copy.size(), 0) != static_cast<ssize_t>(copy.size()) ||
        ::pwrite(fd, copy.data(), copy.size(), 0) != static_cast<ssize_t>(copy.size()))
      return fail("copy");
    s.lap("pread + pwrite 10 KB");
  } else {
    loff_t in = 0, out = 0;
    while (in < st.st_size) {
      const ssize_t n = ::copy_file_range(old, &in, fd, &out, static_cast<size_t>(st.st_size - in), 0);
      if (n <= 0) return fail("copy_file_range");
    }
    s.lap("copy_file_range 10 KB");
  }
  const char change[25] = "an edited string";
  if (::pwrite(fd, change, sizeof change, 2052) != static_cast<ssize_t>(sizeof change)) return fail("pwrite");
  s.lap("pwrite the change");
  if ((how == Replace::FullSync ? ::fsync(fd) : ::fdatasync(fd)) != 0) return fail("sync");
  s.lap(how == Replace::FullSync ? "fsync the new file" : "fdatasync the new file");
  if (how != Replace::LateClose) {
    ::close(old);
    s.lap("close the old file");
  }
  if (::rename(shadow.c_str(), target.c_str()) != 0) return fail("rename");
  s.lap("rename over the file");
  if (how == Replace::LateClose) {
    ::close(old);
    s.lap("close the old file (frees it)");
  }
  const int d = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (d < 0) return fail("open dir");
  s.lap("open the directory");
  if (::fsync(d) != 0) return fail("fsync dir");
  s.lap("fsync the directory");
  ::close(d);
  ::close(fd);
  s.lap("close both");
  return true;
}

bool journal(Steps& s, const std::string& target, const std::string& journalPath, const std::vector<char>& bytes) {
  s.start();
  const int fd = ::open(target.c_str(), O_RDWR | O_CLOEXEC);
  const int j = ::open(journalPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0 || j < 0) return fail("open");
  ::flock(fd, LOCK_EX | LOCK_NB);
  s.lap("open file + journal, lock");
  if (::pwrite(j, bytes.data(), bytes.size(), 0) <= 0) return fail("pwrite journal");
  s.lap("old bytes into the journal");
  ::fdatasync(j);
  s.lap("fdatasync the journal");
  if (::pwrite(fd, bytes.data(), bytes.size(), 0) <= 0) return fail("pwrite file");
  s.lap("pwrite the file in place");
  ::fdatasync(fd);
  s.lap("fdatasync the file");
  if (::pwrite(j, bytes.data(), 16, 0) <= 0) return fail("pwrite journal head");
  s.lap("mark the journal void");
  ::fdatasync(j);
  s.lap("fdatasync the journal again");
  ::close(j);
  ::close(fd);
  s.lap("close both");
  return true;
}

// spares[0] is written over and renamed onto the target; the target's
// inode is linked to spares[1] first, which the next round writes over.
bool recycle(Steps& s, const std::string& dir, const std::string& target, std::string spares[2],
             const std::vector<char>& bytes) {
  s.start();
  const int fd = ::open(spares[0].c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return fail("open spare");
  ::flock(fd, LOCK_EX | LOCK_NB);
  s.lap("open + lock the spare inode");
  if (::pwrite(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) return fail("pwrite");
  s.lap("pwrite 10 KB over it");
  if (::fdatasync(fd) != 0) return fail("fdatasync");
  s.lap("fdatasync the spare");
  ::unlink(spares[1].c_str());
  if (::link(target.c_str(), spares[1].c_str()) != 0) return fail("link");
  s.lap("link the file to the other name");
  if (::rename(spares[0].c_str(), target.c_str()) != 0) return fail("rename");
  s.lap("rename over the file (frees nothing)");
  const int d = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (d < 0 || ::fsync(d) != 0) return fail("fsync dir");
  s.lap("open + fsync the directory");
  ::close(d);
  ::close(fd);
  s.lap("close both");
  std::swap(spares[0], spares[1]);
  return true;
}

std::string makeLanguageFile(const std::string& path) {
  FileInfo* f = nullptr;
  if (VeskEditFileVer(path.c_str(), VeskFileLanguage, 3, &f) != VeskErrNewFile) return "cannot create " + path;
  ResultCode rc = VeskSetFileHdrInfo(f, "Bench", nullptr, nullptr, "", 0, 0, 0, 0);
  if (rc == VeskOk) rc = VeskSetFileVersion(f, 1, 0, 3, kRefId);
  if (rc == VeskOk) rc = VeskSetLangFileInfo(f, 0x64657500);
  for (uint32_t i = 1; rc == VeskOk && i <= 200; ++i) {
    const std::string t = std::to_string(i) + ":" + std::string(30, static_cast<char>('a' + i % 26));
    rc = VeskSetASCIIResource(f, 0, i, t.c_str(), nullptr);
  }
  const ResultCode closed = VeskCloseFile(f);
  return rc == VeskOk && closed == VeskOk ? "" : "cannot fill " + path;
}

bool libraryEdit(Steps& s, const std::string& path) {
  FileInfo* f = nullptr;
  s.start();
  if (VeskEditFile(path.c_str(), VeskFileLanguage, &f) != VeskOk) return fail("VeskEditFile");
  s.lap("VeskEditFile");
  ResultCode rc = VeskSetFileVersion(f, 1, 1, 3, kRefId);
  if (rc == VeskOk) rc = VeskSetASCIIResource(f, 0, 10, "an edited string", nullptr);
  s.lap("VeskSetFileVersion + store");
  const ResultCode closed = VeskCloseFile(f);
  s.lap("VeskCloseFile (commit)");
  return rc == VeskOk && closed == VeskOk;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/vesk-commit-steps-XXXXXX";
  if (mkdtemp(dir.data()) == nullptr) return fail("mkdtemp") ? 0 : 1;
  const std::string target = dir + "/small.deu", shadow = dir + "/.small.deu.new", journalPath = dir + "/.journal";
  const std::string lang = dir + "/lang.deu";
  const std::vector<char> bytes(10000, 'x');
  const std::string made = makeLanguageFile(lang);
  if (!made.empty()) {
    std::fprintf(stderr, "%s\n", made.c_str());
    return 1;
  }
  Steps base, lib, rep, late, full, rw, rec, jour;
  bool ok = true;
  writeFile(target, bytes);
  // The recycling design in a directory of its own: its links must not
  // change what the other designs find in theirs.
  const std::string recycleDir = dir + "/recycle", recycled = recycleDir + "/small.deu";
  ::mkdir(recycleDir.c_str(), 0755);
  std::string spares[2] = {recycleDir + "/.small.deu.spare-a", recycleDir + "/.small.deu.spare-b"};
  writeFile(recycled, bytes);
  writeFile(spares[0], bytes);
  // Interleaved, so that every design sees the same state of the machine.
  for (int r = 0; ok && r < rounds; ++r) {
    ok = baseline(base, target, bytes) && libraryEdit(lib, lang) &&
         replace(rep, dir, target, shadow, Replace::DataSync) && replace(late, dir, target, shadow, Replace::LateClose) &&
         replace(full, dir, target, shadow, Replace::FullSync) &&
         replace(rw, dir, target, shadow, Replace::ReadWrite) && recycle(rec, recycleDir, recycled, spares, bytes) && journal(jour, target, journalPath, bytes);
  }
  std::printf("%d rounds, microseconds per step: median, 90th percentile\n", rounds);
  print("baseline: write 10 KB over the file, fsync", base);
  print("the library: one string edited, closed", lib);
  print("replace (the library's commit)", rep);
  print("replace-late: old file closed after the rename", late);
  print("replace-fsync: fsync instead of fdatasync", full);
  print("replace-rw: copied with pread + pwrite", rw);
  print("recycle (not built): the previous inode written over", rec);
  print("journal: rollback journal beside the file", jour);
  for (const std::string& p : {target, shadow, journalPath, lang, recycled, spares[0], spares[1]}) std::remove(p.c_str());
  ::rmdir(recycleDir.c_str());
  ::rmdir(dir.c_str());
  return ok ? 0 : 1;
}
