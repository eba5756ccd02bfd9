/*
 * Small helpers shared by the example programs: report a failed call with
 * the library's own message text, and make a new resource file ready to be
 * closed (header texts, version stamp).
 */
#ifndef VESK_EXAMPLE_UTIL_H
#define VESK_EXAMPLE_UTIL_H

#include <stdio.h>

#include "veskap32.h"

/* Returns 1 when rc is a success (VeskErrNewFile is one: the file was made),
 * else prints what failed with the library's text and returns 0. */
static inline int example_ok(ResultCode rc, const char* what) {
  if (rc == VeskOk || rc == VeskErrNewFile) return 1;
  char text[128];
  uint16_t len = sizeof text;
  VeskGetVSKAPIErrorString(rc, text, &len);
  fprintf(stderr, "%s: %s\n", what, text);
  return 0;
}

#define EXAMPLE_CHECK(call) \
  do {                      \
    if (!example_ok((call), #call)) return 1; \
  } while (0)

/* The device whose files the examples make: a standard program ID. */
static const uint8_t example_device[8] = {0x90, 0x00, 0x01, 0x00, 0x05, 0x00, 0x0A, 0x01};

/* Header texts and a version stamp of scope 3 (files of this manufacturer). */
static inline ResultCode example_stamp(FileInfo* file) {
  ResultCode rc = VeskSetFileHdrInfo(file, "Example Devices", "+49 30 1234", "example.invalid",
                                     "http://example.invalid/resources", 0, 0, 0, 0);
  if (rc == VeskOk) rc = VeskSetFileVersion(file, 1, 0, 3, example_device);
  return rc;
}

#endif
