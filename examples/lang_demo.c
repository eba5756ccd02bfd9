/*
 * A short tour of a language resource file: create it, store strings (one
 * shared as a duplicate), replace and delete one, close, reopen read-only,
 * verify both CRCs and print what it holds.
 *
 *   lang_demo [directory]
 */
#include <stdio.h>
#include <string.h>

#include "veskap32.h"

/* Returns 1 for a pass and 0 for a failure, after printing the library's text for it.
   VeskErrNewFile and VeskErrDuplicate pass too, so a newly made file or a shared string does not
   count as an error. */
static int check(ResultCode rc, const char* what) {
  if (rc != VeskOk && rc != VeskErrNewFile && rc != VeskErrDuplicate) {
    char text[128];
    uint16_t len = sizeof text;
    VeskGetVSKAPIErrorString(rc, text, &len);
    fprintf(stderr, "%s: %s\n", what, text);
    return 0;
  }
  return 1;
}

int main(int argc, char** argv) {
  const char* dir = argc > 1 ? argv[1] : ".";
  char path[1024];
  snprintf(path, sizeof path, "%s/demo.deu", dir);
  /* Clears what an earlier run left at this path; the result is ignored because there may be no
     such file. */
  remove(path);

  static const uint8_t refId[8] = {0x90, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00};
  const uint32_t german = 0x64657500; /* "deu" */
  FileInfo* file = NULL;
  uint32_t dup = 0;

  if (!check(VeskEditFileVer(path, VeskFileLanguage, 3, &file), "create")) return 1;
  if (!check(VeskSetFileHdrInfo(file, "Demo Devices", "+49 30 1234", "demo.example", "http://demo.example/res",
                                0, 0, 0, 0), "header")) return 1;
  if (!check(VeskSetFileVersion(file, 1, 0, 3, refId), "version")) return 1;
  if (!check(VeskSetLangFileInfo(file, german), "locale")) return 1;

  /* From here to the deletion a failure is printed but does not end the run, unlike the setup
     calls above. */
  check(VeskSetASCIIResource(file, 1, 1, "Temperatur", &dup), "store 1");
  check(VeskSetASCIIResource(file, 1, 2, "Druck", &dup), "store 2");
  check(VeskSetASCIIResource(file, 1, 3, "Temperatur", &dup), "store 3");
  printf("storing \"Temperatur\" again with sharing: shared with string %u\n", (unsigned)dup);
  /* Index 3 is written a second time, now with its own text and the sharing argument 0. */
  check(VeskSetASCIIResource(file, 0, 3, "Durchfluss", &dup), "store 3");
  check(VeskSetASCIIResource(file, 0, 4, "Feuchte", &dup), "store 4");
  check(VeskSetASCIIResource(file, 0, 2, "Luftdruck", &dup), "replace 2");
  check(VeskDeleteResourceString(file, 4), "delete 4");
  if (!check(VeskCloseFile(file), "close")) return 1;

  if (!check(VeskOpenFile(path, VeskFileLanguage, 0, 1, &file), "reopen")) return 1;
  /* A mismatch only prints BAD; the exit code does not reflect it. */
  printf("header CRC: %s, data CRC: %s\n", VeskCheckHeaderCRC(file) == VeskOk ? "ok" : "BAD",
         VeskCheckDataCRC(file) == VeskOk ? "ok" : "BAD");
  uint32_t locale = 0, count = 0;
  VeskGetLangFileInfo(file, &locale, &count);
  /* The locale's letters sit from the top byte down: 0x64657500 gives 'd', 'e', 'u', and the zero
     low byte is not printed. */
  printf("locale %c%c%c, %u strings\n", (char)(locale >> 24), (char)(locale >> 16), (char)(locale >> 8),
         (unsigned)count);
  for (uint32_t i = 1; i <= count; ++i) {
    char text[256];
    /* Set anew for each string, since the call gets its address and may change it. */
    uint16_t len = sizeof text;
    ResultCode rc = VeskGetResourceString(file, i, text, &len);
    /* The separate validation tells a deleted string from one that could not be read for another
       reason. */
    printf("  %u: %s%s\n", (unsigned)i, rc == VeskOk ? text : "?", VeskValidateResourceString(file, i) ==
           VeskErrEmptyRecord ? "   (deleted)" : "");
  }
  return check(VeskCloseFile(file), "close") ? 0 : 1;
}
