// Stand-ins for library functions that are still being built elsewhere, so
// that the tool links before they land; each answers VeskErrInternal. They
// are weak, but a definition in the tool still shadows the shared library's,
// so this file goes as soon as the real functions exist.
#include "veskap32.h"

#define VESK_PENDING __attribute__((weak))

extern "C" {
VESK_PENDING ResultCode VeskConvertFile(const char*, const char*, uint32_t, uint32_t) { return VeskErrInternal; }
VESK_PENDING ResultCode VeskPurgeFile(const char*, const char*, uint32_t) { return VeskErrInternal; }
}
