// The guard at the C boundary: no exception ever leaves an exported function.
// Memory exhaustion becomes VeskErrSystem, anything else VeskErrInternal.
#pragma once

#include <new>

#include "base/result.h"

namespace vesk {

template <class F>
ResultCode guarded(F&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return VeskErrSystem;
  } catch (...) {
    return VeskErrInternal;
  }
}

}  // namespace vesk

// Defines an exported function whose body runs inside the guard.
#define VESK_GUARDED(...) return ::vesk::guarded([&]() -> ResultCode { __VA_ARGS__ })
