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

/* Makes a language file of the newest format in dir holding texts 1 to
 * count; a NULL text leaves its entry empty. Returns 0 on success. */
static inline int example_language_file(const char* dir, const char* name, uint32_t locale,
                                        const char* const* texts, int count) {
  char path[1024];
  snprintf(path, sizeof path, "%s/%s", dir, name);
  remove(path);
  FileInfo* file = NULL;
  EXAMPLE_CHECK(VeskEditFileVer(path, VeskFileLanguage, 0, &file));
  EXAMPLE_CHECK(example_stamp(file));
  EXAMPLE_CHECK(VeskSetLangFileInfo(file, locale));
  for (int i = 0; i < count; ++i) {
    if (texts[i] != NULL)
      EXAMPLE_CHECK(VeskSetASCIIResource(file, 0, (uint32_t)i + 1, texts[i], NULL));
    else
      EXAMPLE_CHECK(VeskDeleteResourceString(file, (uint32_t)i + 1));
  }
  EXAMPLE_CHECK(VeskCloseFile(file));
  return 0;
}

#endif
