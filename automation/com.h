// The server's view of the component types: the public client header plus
// the few helpers every part of the layer uses.
#pragma once

#include <cstring>
#include <string>

#include "api/veskap32_automation.h"

#if !defined(_WIN32)  // the platform's headers bring their own
inline bool operator==(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
inline bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }
#endif
