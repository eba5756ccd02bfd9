// The frame of every forwarding method: the work runs inside the guard, the
// result goes to returnCode (when given) and the method itself succeeds.
#pragma once

#include <cstdint>
#include <new>

#include "automation/com.h"
#include "base/result.h"

namespace vesk::automation {

template <class F>
HRESULT forward(int32_t* returnCode, F&& body) noexcept {
  ResultCode rc;
  try {
    rc = body();
  } catch (const std::bad_alloc&) {
    rc = VeskErrSystem;
  } catch (...) {
    rc = VeskErrInternal;
  }
  if (returnCode != nullptr) *returnCode = rc;
  return S_OK;
}

// Integer outputs: zero-extended from the flat width unless the caller
// passes a signed value.
template <class T>
void putLong(int32_t* out, T value) {
  if (out != nullptr) *out = static_cast<int32_t>(value);
}

}  // namespace vesk::automation
