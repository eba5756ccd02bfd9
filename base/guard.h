// The guard at the C boundary: no exception ever leaves an exported function.
// Memory exhaustion becomes VeskErrSystem, anything else VeskErrInternal.
#pragma once

#include <cstdint>
#include <new>

#include "base/result.h"

namespace vesk {

// How often a guard on this thread has turned memory exhaustion into
// VeskErrSystem. Code that passes over what it cannot read (the catalog's
// refresh skips files that do not open) compares it before and after, so
// that running out of memory is never mistaken for a bad file. It counts per
// thread: another thread running out of memory says nothing of this call.
inline thread_local uint64_t t_memoryExhaustions = 0;
inline uint64_t memoryExhaustions() noexcept { return t_memoryExhaustions; }

template <class F>
ResultCode guarded(F&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    ++t_memoryExhaustions;
    return VeskErrSystem;
  } catch (...) {
    return VeskErrInternal;
  }
}

}  // namespace vesk

// Defines an exported function whose body runs inside the guard.
#define VESK_GUARDED(...) return ::vesk::guarded([&]() -> ResultCode { __VA_ARGS__ })
