// Stand-ins for flat functions that are being built elsewhere, so that the
// automation server links before they land. Each is weak: the real
// definition wins at link time. This file goes once they all exist.
#include "api/veskap32.h"

#define VESK_PENDING extern "C" __attribute__((weak)) VESK_EXPORT ResultCode VESKAPI

VESK_PENDING VeskConvertFile(const char*, const char*, uint32_t, uint32_t) { return VeskErrInternal; }
VESK_PENDING VeskPurgeFile(const char*, const char*, uint32_t) { return VeskErrInternal; }
