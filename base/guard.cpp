#include "base/guard.h"

namespace vesk {
namespace {

OutOfMemoryHook g_hook = nullptr;  // constant-initialized: safe to set from static initializers

}  // namespace

void setOutOfMemoryHook(OutOfMemoryHook hook) noexcept { g_hook = hook; }

void noteOutOfMemory() noexcept {
  if (g_hook != nullptr) g_hook();
}

}  // namespace vesk
