/*
 * Fetch a device's strings through the string service: make a German and an
 * English language file for one device, start a service for German (with
 * English as the fallback every service has) on that directory's catalog,
 * and ask for three strings: one the German file holds, one only the English
 * file holds, and one nobody holds.
 *
 *   string_service [directory]
 */
#include <stdio.h>

#include "example_util.h"

int main(int argc, char** argv) {
  const char* dir = argc > 1 ? argv[1] : ".";
  const uint32_t german = 0x64657500, english = 0x656E7500;
  static const char* const deu[] = {"Durchfluss", NULL};
  static const char* const eng[] = {"Flow rate", "Totalizer"};
  if (example_language_file(dir, "service.deu", german, deu, 2) ||
      example_language_file(dir, "service.eng", english, eng, 2))
    return 1;

  /* The catalog of the directory is made (and refreshed) on first use. */
  CatalogInfo* catalog = NULL;
  EXAMPLE_CHECK(VeskOpenCatalog(dir, 0, &catalog));
  EXAMPLE_CHECK(VeskCloseCatalog(catalog));

  StringService* service = NULL;
  EXAMPLE_CHECK(VeskStartStringService(german, dir, &service));
  for (uint32_t index = 1; index <= 3; ++index) {
    char text[256];
    uint16_t len = sizeof text;
    /* Scope 3: strings of this device's manufacturer. VeskErrNotFound comes
     * with a fallback message in the buffer. */
    ResultCode rc = VeskStringServiceRequest(service, example_device, 3, index, text, &len);
    printf("string 3:%u: %-32s (%s)\n", (unsigned)index, text,
           rc == VeskOk ? "found" : rc == VeskErrNotFound ? "not found, fallback message" : "error");
  }
  EXAMPLE_CHECK(VeskStopStringService(&service));
  return 0;
}
