#include <atomic>
#include <new>

#include "platform/large_memory.h"

namespace vesk::platform {

// Large pages on Windows need a privilege that programs seldom hold: large
// arrays come from the heap as any other.

namespace {
std::atomic<size_t> g_requested{0};
}  // namespace

void* allocateLarge(size_t bytes) {
  void* block = ::operator new(bytes, std::nothrow);
  if (block != nullptr) g_requested += bytes;
  return block;
}

void freeLarge(void* block, size_t bytes) {
  if (block == nullptr) return;
  ::operator delete(block);
  g_requested -= bytes;
}

LargeMemoryUse largeMemoryInUse() { return {g_requested.load(), g_requested.load()}; }

}  // namespace vesk::platform
