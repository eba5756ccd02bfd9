/*
 * Catalogue a directory and find the files serving a device: make two
 * language files (English and German) and a type file for one device, open
 * the directory's catalog for writing (it is created and refreshed), then
 * search it read-only as a device tool does.
 *
 *   catalog_find [directory]
 */
#include <stdio.h>

#include "example_util.h"

static const uint32_t english = 0x656E7500; /* "enu" */
static const uint32_t german = 0x64657500;  /* "deu" */

static int make_type_file(const char* dir) {
  char path[1024];
  snprintf(path, sizeof path, "%s/example.typ", dir);
  remove(path);
  FileInfo* file = NULL;
  TypeTree* tree = NULL;
  EXAMPLE_CHECK(VeskEditFileVer(path, VeskFileType, 0, &file));
  EXAMPLE_CHECK(example_stamp(file));
  EXAMPLE_CHECK(VeskSetTypeFileInfo(file, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
  /* One type: an unsigned long scalar named UNVTcount (VeskErrIncomplete
   * says the node awaits its details). */
  if (VeskNewTypeTreeNode(6, "UNVTcount", 0, 0, 0, 0, 0, 0, &tree) != VeskErrIncomplete) return 1;
  EXAMPLE_CHECK(VeskSetScalarDetails(tree, 0, 65535, 1, 0, 0));
  EXAMPLE_CHECK(VeskSetNVT(file, 1, tree));
  VeskFreeTypeTree(tree);
  EXAMPLE_CHECK(VeskCloseFile(file));
  return 0;
}

int main(int argc, char** argv) {
  const char* dir = argc > 1 ? argv[1] : ".";
  static const char* const eng[] = {"Flow rate"};
  static const char* const deu[] = {"Durchfluss"};
  if (example_language_file(dir, "example.eng", english, eng, 1) ||
      example_language_file(dir, "example.deu", german, deu, 1) || make_type_file(dir))
    return 1;

  /* Opening for writing creates VESK.CAT and refreshes the stale catalog. */
  CatalogInfo* catalog = NULL;
  EXAMPLE_CHECK(VeskOpenCatalog(dir, 0, &catalog));
  uint32_t stale = 0;
  uint16_t dirs = 0, lang = 0, types = 0, fpts = 0, fmts = 0;
  EXAMPLE_CHECK(VeskGetCatalogInfo(catalog, &stale, &dirs, &lang, &types, &fpts, &fmts));
  printf("catalog: %u directory, %u language, %u type, %u FPT, %u format files%s\n", dirs, lang, types, fpts,
         fmts, stale ? " (stale)" : "");
  EXAMPLE_CHECK(VeskCloseCatalog(catalog));

  EXAMPLE_CHECK(VeskOpenCatalog(dir, 1, &catalog));
  static const struct { uint32_t kind, locale; const char* what; } wanted[] = {
      {VeskFileLanguage, 0x64657500, "German strings"},
      {VeskFileLanguage, 0x656E7500, "English strings"},
      {VeskFileType, 0, "types"},
  };
  for (size_t i = 0; i < sizeof wanted / sizeof wanted[0]; ++i) {
    char found[1024];
    uint16_t len = sizeof found, major = 0;
    uint8_t minor = 0;
    /* Match scope 255: the most specific file first (scope 6 down to 0). */
    EXAMPLE_CHECK(VeskSearchCatalog(catalog, example_device, 255, wanted[i].kind, wanted[i].locale, found, &len,
                                    &major, &minor));
    printf("%-16s %s (data version %u.%u)\n", wanted[i].what, found, major, minor);
  }
  uint32_t code = 0;
  EXAMPLE_CHECK(VeskCatalogDependencyCode(catalog, example_device, &code));
  printf("dependency code: %08x\n", (unsigned)code);
  EXAMPLE_CHECK(VeskCloseCatalog(catalog));
  return 0;
}
