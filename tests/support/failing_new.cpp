/*
 * Routes the program's heap through malloc and counts requests while a failure is armed. Plain and
 * nothrow operators share allocate(), over-aligned ones use allocateAligned(), and both ask
 * failsNow() before taking memory. The armed number, the count and the result are globals without
 * locking, so armed code must not allocate from several threads at once.
 */
#include "tests/support/failing_new.h"

#include <cstdlib>
#include <new>

namespace {

// Plain globals: they are touched by every allocation of the program,
// including those before main and during static destruction.
uint64_t g_failAt = 0;  // 0: disarmed
uint64_t g_seen = 0;
bool g_failed = false;

// True when this allocation is the one to fail.
bool failsNow() {
  if (g_failAt == 0) return false;
  // With g_failAt at 3, the first two requests leave g_seen at 1 and 2 and pass; the third
  // matches.
  if (++g_seen != g_failAt) return false;
  // Disarming before the throw keeps the failure single, so the code that handles it can allocate
  // again.
  g_failAt = 0;
  g_failed = true;
  return true;
}

void* allocate(std::size_t size) {
  if (failsNow()) throw std::bad_alloc();
  // malloc(0) may give null, which would read as exhausted memory here.
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void* allocateAligned(std::size_t size, std::align_val_t align) {
  if (failsNow()) throw std::bad_alloc();
  const std::size_t a = static_cast<std::size_t>(align);
#if defined(_WIN32)
  void* p = _aligned_malloc(size == 0 ? a : size, a);  // Windows has no aligned_alloc
#else
  // The size is rounded up to a multiple of the alignment: 20 bytes at 16 become 35 / 16 * 16 =
  // 32.
  void* p = std::aligned_alloc(a, (size + a - 1) / a * a);
#endif
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

// Aligned blocks come back through the allocator that made them.
void freeAligned(void* p) {
#if defined(_WIN32)
  _aligned_free(p);
#else
  std::free(p);
#endif
}

}  // namespace

namespace vesk::test {

void failAllocation(uint64_t n) {
  // Even a call with 0 clears the record, so withFailingAllocation() reads allocationFailed()
  // before it disarms.
  g_seen = 0;
  g_failed = false;
  g_failAt = n;
}

bool allocationFailed() { return g_failed; }

}  // namespace vesk::test

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  // A bad_alloc leaving this noexcept function would end the program, so it becomes null here.
  try {
    return allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new(std::size_t size, std::align_val_t align) { return allocateAligned(size, align); }
void* operator new[](std::size_t size, std::align_val_t align) { return allocateAligned(size, align); }

void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { freeAligned(p); }
void operator delete[](void* p, std::align_val_t) noexcept { freeAligned(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { freeAligned(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { freeAligned(p); }
