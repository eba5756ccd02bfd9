// Memory for the few arrays that grow to megabytes: the index of a large
// file holds one entry per record, 4 MB for a million strings. Taken from the
// system in pages of 4 KiB, such an array costs a page fault for every 4 KiB
// when it is first filled; on a virtual machine that is a millisecond or more
// per open of a large file, a large share of the whole open. Where the
// system offers huge pages, such an array is asked for in huge pages of
// 2 MiB instead (one fault each).
#pragma once

#include <cstddef>
#include <new>

namespace vesk::platform {

// Below this an array comes from the heap as any other.
constexpr size_t kLargeArrayBytes = 2u << 20;

// At least `bytes` bytes (kLargeArrayBytes or more), aligned for any type;
// null when the system has no memory. freeLarge takes back what
// allocateLarge gave, with the same size.
void* allocateLarge(size_t bytes);
void freeLarge(void* block, size_t bytes);

// What the large blocks hold now: the bytes asked for, and the bytes taken
// from the system for them (rounded up to whole pages or huge pages).
struct LargeMemoryUse {
  size_t requested = 0;
  size_t mapped = 0;
};
LargeMemoryUse largeMemoryInUse();

// A std::allocator for such arrays: small ones come from operator new, large
// ones from allocateLarge. A failure throws std::bad_alloc, as operator new
// does.
template <class T>
struct LargeArrayAllocator {
  using value_type = T;
  LargeArrayAllocator() = default;
  template <class U>
  LargeArrayAllocator(const LargeArrayAllocator<U>&) noexcept {}

  T* allocate(size_t n) {
    if (n > static_cast<size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    const size_t bytes = n * sizeof(T);
    if (bytes < kLargeArrayBytes) return static_cast<T*>(::operator new(bytes));
    void* block = allocateLarge(bytes);
    if (block == nullptr) throw std::bad_alloc();
    return static_cast<T*>(block);
  }
  void deallocate(T* p, size_t n) noexcept {
    const size_t bytes = n * sizeof(T);
    if (bytes < kLargeArrayBytes) {
      ::operator delete(p);
    } else {
      freeLarge(p, bytes);
    }
  }
  template <class U>
  bool operator==(const LargeArrayAllocator<U>&) const noexcept {
    return true;
  }
  template <class U>
  bool operator!=(const LargeArrayAllocator<U>&) const noexcept {
    return false;
  }
};

}  // namespace vesk::platform
