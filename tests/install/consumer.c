/* A minimal consumer of the installed library: it prints the library's
 * version and the text of one result code, so a wrong header, a missing
 * symbol or an unloadable library shows as a failure. */
#include <stdio.h>
#include <string.h>

#include <veskap32.h>

int main(void) {
  uint16_t major = 0, minor = 0, fix = 0;
  if (VeskGetVSKAPIVersion(&major, &minor, &fix) != VeskOk) return 1;
  char text[128];
  uint16_t len = sizeof text;
  if (VeskGetVSKAPIErrorString(VeskErrCrc, text, &len) != VeskOk) return 1;
  if (strstr(text, "[VSK#3]") == NULL) return 1;
  printf("veskap32 %u.%u.%u\n", major, minor, fix);
  return 0;
}
