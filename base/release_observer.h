// One observer of released handles: whoever hands out stand-ins for handle
// pointers (the automation server's handle numbers) learns here that a file
// handle, type tree or string service is gone, whichever call released it,
// so that its stand-in never names a later object at the same address.
#pragma once

namespace vesk {

using ReleaseObserver = void (*)(const void* handle);

// Installs the observer (null removes it); returns the previous one.
ReleaseObserver setReleaseObserver(ReleaseObserver observer);
// Called by the code that frees a handle, before the memory goes.
void noteReleased(const void* handle);

}  // namespace vesk
