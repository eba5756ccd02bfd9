// Stand-ins for library functions that are still being built elsewhere, so
// that the tool links before they land. Each is weak: the real definition
// replaces it. This file goes once they all exist in the library.
#include "veskap32.h"

#define VESK_PENDING __attribute__((weak))

extern "C" {
VESK_PENDING ResultCode VeskConvertFile(const char*, const char*, uint32_t, uint32_t) { return VeskErrInternal; }
VESK_PENDING ResultCode VeskPurgeFile(const char*, const char*, uint32_t) { return VeskErrInternal; }
VESK_PENDING ResultCode VeskStartStringService(uint32_t, const char*, StringService**) { return VeskErrInternal; }
VESK_PENDING ResultCode VeskAddStringServiceLocale(StringService*, uint32_t) { return VeskErrInternal; }
VESK_PENDING ResultCode VeskStopStringService(StringService**) { return VeskErrInternal; }
VESK_PENDING ResultCode VeskStringServiceRequest(StringService*, const uint8_t*, uint8_t, uint32_t, char*, uint16_t*) {
  return VeskErrInternal;
}
}
