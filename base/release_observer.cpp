/*
 * Keeps a single process-wide callback and passes each non-null released handle to it.
 */
#include "base/release_observer.h"

namespace vesk {
namespace {
ReleaseObserver g_observer = nullptr;  // constant-initialized
}  // namespace

ReleaseObserver setReleaseObserver(ReleaseObserver observer) {
  ReleaseObserver previous = g_observer;
  g_observer = observer;
  return previous;
}

void noteReleased(const void* handle) {
  // With no observer installed, a release goes unreported.
  if (g_observer != nullptr && handle != nullptr) g_observer(handle);
}

}  // namespace vesk
