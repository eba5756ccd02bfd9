// Finding and opening the default resource catalog (see default_catalog.h).
#include "language/default_catalog.h"

#include <cstring>

#include "base/result.h"
#include "language/lang_table.h"
#include "platform/env.h"
#include "platform/registry.h"

namespace vesk::lang {

ResultCode defaultCatalogDirectory(const char* catDirectory, std::string* out) {
  if (catDirectory != nullptr && catDirectory[0] != '\0') {
    if (std::strlen(catDirectory) >= kPathBuffer) return VeskErrTruncated;
    *out = catDirectory;
    return VeskOk;
  }
  std::string install;
  if (!platform::registryQueryValue(platform::kLocalMachine, "Software\\Tavrix", "Tavrix Path", &install))
    return VeskErrSystem;
  if (install.size() >= kPathBuffer) return VeskErrSystem;  // the value does not fit its buffer
  if (install.empty() || !platform::isSeparator(install.back())) install += platform::kSeparator;
  install += "TYPES";
  if (install.size() >= kPathBuffer) return VeskErrTruncated;
  *out = std::move(install);
  return VeskOk;
}

ResultCode openDefaultCatalog(const char* catDirectory, CatalogInfo** out) {
  *out = nullptr;
  std::string dir;
  VESK_TRY(defaultCatalogDirectory(catDirectory, &dir));
  if (VeskOpenCatalog(dir.c_str(), 1, out) == VeskOk) return VeskOk;
  *out = nullptr;
  CatalogInfo* writer = nullptr;
  VESK_TRY(VeskOpenCatalog(dir.c_str(), 0, &writer));
  VESK_TRY(VeskCloseCatalog(writer));
  // Read-only again: the caller only searches, and a writer's lock held for
  // the life of a string service would shut every other writer out.
  const ResultCode rc = VeskOpenCatalog(dir.c_str(), 1, out);
  if (rc != VeskOk) *out = nullptr;
  return rc;
}

ResultCode openLanguageFile(CatalogInfo* catalog, const uint8_t* progID, uint8_t scope, uint32_t locale,
                            FileInfo** out) {
  char path[kPathBuffer * 2];  // catalogued paths are shorter
  uint16_t pathLen = sizeof path;
  VESK_TRY(VeskSearchCatalog(catalog, progID, scope, VeskFileLanguage, locale, path, &pathLen, nullptr, nullptr));
  return VeskOpenFile(path, VeskFileLanguage, 0, 1, out);
}

}  // namespace vesk::lang
