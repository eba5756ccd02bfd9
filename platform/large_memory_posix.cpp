#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

#include "platform/large_memory.h"

namespace vesk::platform {

namespace {

constexpr size_t kHugePage = 2u << 20;

std::atomic<size_t> g_requested{0}, g_mapped{0};

size_t pageSize() {
  static const size_t size = [] {
    const long s = ::sysconf(_SC_PAGESIZE);
    return s > 0 ? static_cast<size_t>(s) : size_t{4096};
  }();
  return size;
}

// The length mapped for `bytes`. A tail shorter than a huge page would still
// be faulted in 4 KiB at a time (a file of 850,000 strings has a 3.4 MB
// index: 2 MiB in one huge page, then over 300 small faults, which cost as
// much as the rest of its open beside the reading and the CRC). The tail is
// therefore rounded up to a whole huge page when that adds at most a
// quarter to the array, and to whole pages otherwise. Where huge pages are
// off, the rounded tail is never touched and costs no memory.
size_t mappedLength(size_t bytes) {
  const size_t page = pageSize();
  if (bytes > SIZE_MAX - kHugePage) return 0;
  const size_t pages = (bytes + page - 1) / page * page;
  const size_t huge = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  return huge - bytes <= bytes / 4 ? huge : pages;
}

}  // namespace

void* allocateLarge(size_t bytes) {
  const size_t length = mappedLength(bytes);
  if (length < bytes || length > SIZE_MAX - kHugePage) return nullptr;
  // Mapped with a huge page of room, then trimmed so that the block starts
  // on a huge-page boundary: only aligned 2 MiB stretches can be huge pages.
  void* raw = ::mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (start + kHugePage - 1) & ~static_cast<uintptr_t>(kHugePage - 1);
  const uintptr_t end = start + length + kHugePage;
  if (aligned > start) ::munmap(raw, aligned - start);
  if (end > aligned + length) ::munmap(reinterpret_cast<void*>(aligned + length), end - (aligned + length));
  void* block = reinterpret_cast<void*>(aligned);
#if defined(MADV_HUGEPAGE)
  // Only advice: where huge pages are off or used up, the block simply has
  // ordinary pages.
  ::madvise(block, length, MADV_HUGEPAGE);
#endif
  g_requested += bytes;
  g_mapped += length;
  return block;
}

void freeLarge(void* block, size_t bytes) {
  if (block == nullptr) return;
  const size_t length = mappedLength(bytes);
  ::munmap(block, length);
  g_requested -= bytes;
  g_mapped -= length;
}

LargeMemoryUse largeMemoryInUse() { return {g_requested.load(), g_mapped.load()}; }

}  // namespace vesk::platform
