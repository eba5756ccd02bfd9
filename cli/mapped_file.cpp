#include "cli/mapped_file.h"

#if defined(_WIN32)
// Windows reads every JSON file as a stream: map() declines.
namespace vesk::cli {
MappedFile::~MappedFile() = default;
bool MappedFile::cutShort() const { return false; }
bool MappedFile::map(FILE*) { return false; }
void MappedFile::release(const char*) {}
}  // namespace vesk::cli
#else
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

namespace vesk::cli {
namespace {

// The mapping SIGBUS is caught for, and what was installed before.
char* volatile gBase = nullptr;
volatile size_t gReserved = 0;
volatile size_t gPage = 0;
volatile sig_atomic_t gCut = 0;
struct sigaction gPrevious;

// A read past the end of a file that shrank: zero pages take the place of
// the missing ones and the read is repeated. A SIGBUS anywhere else goes to
// what was there before.
void onBusError(int, siginfo_t* info, void*) {
  char* const base = gBase;
  char* const at = static_cast<char*>(info->si_addr);
  if (base == nullptr || at < base || at >= base + gReserved) {
    ::sigaction(SIGBUS, &gPrevious, nullptr);  // the access faults again, with that
    return;
  }
  const uintptr_t page = gPage;
  char* const from = reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(at) / page * page);
  ::mmap(from, static_cast<size_t>(base + gReserved - from), PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
  gCut = 1;
}

}  // namespace

MappedFile::~MappedFile() {
  if (base_ == nullptr) return;
  ::sigaction(SIGBUS, &gPrevious, nullptr);
  gBase = nullptr;
  ::munmap(base_, reserved_);
}

bool MappedFile::cutShort() const { return base_ != nullptr && gCut != 0; }

bool MappedFile::map(FILE* f) {
  if (gBase != nullptr) return false;  // another file is mapped: this one is read as a stream
  const int fd = ::fileno(f);
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return false;
  if (std::ftell(f) != 0 || ::lseek(fd, 0, SEEK_CUR) != 0) return false;
  const long page = ::sysconf(_SC_PAGESIZE);
  if (page <= 0) return false;
  const auto size = static_cast<uint64_t>(st.st_size);
  const auto pageSize = static_cast<uint64_t>(page);
  if (size > SIZE_MAX - 2 * pageSize) return false;
  // Zero pages reserved first, the file mapped over their start: when the
  // file fills its last page exactly, the page after it holds the zero byte;
  // otherwise the rest of the file's last page reads as zeros.
  const size_t reserved = static_cast<size_t>((size / pageSize + 1) * pageSize);
  void* base = ::mmap(nullptr, reserved, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (base == MAP_FAILED) return false;
  if (::mmap(base, static_cast<size_t>(size), PROT_READ, MAP_PRIVATE | MAP_FIXED, fd, 0) == MAP_FAILED) {
    ::munmap(base, reserved);
    return false;
  }
  ::madvise(base, static_cast<size_t>(size), MADV_SEQUENTIAL);
  struct sigaction guard = {};
  guard.sa_sigaction = onBusError;
  guard.sa_flags = SA_SIGINFO;
  sigemptyset(&guard.sa_mask);
  if (::sigaction(SIGBUS, &guard, &gPrevious) != 0) {
    ::munmap(base, reserved);
    return false;
  }
  gCut = 0;
  gPage = static_cast<size_t>(page);
  gReserved = reserved;
  gBase = static_cast<char*>(base);
  base_ = static_cast<char*>(base);
  size_ = static_cast<size_t>(size);
  reserved_ = reserved;
  return true;
}

void MappedFile::release(const char* at) {
  const auto page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  const size_t end = static_cast<size_t>(at - base_) / page * page;
  if (end <= released_) return;
  // The pages stay mapped; touched again they would be read from the file.
  ::madvise(base_ + released_, end - released_, MADV_DONTNEED);
  released_ = end;
}

}  // namespace vesk::cli
#endif  // _WIN32
