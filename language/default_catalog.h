// The default resource catalog, through which the language table's name
// strings and the string service reach language files: the caller's
// directory, or the "TYPES" folder of the install path that the registry
// keeps as "Tavrix Path" under HKEY_LOCAL_MACHINE\Software\Tavrix.
#pragma once

#include <string>

#include "api/veskap32.h"

namespace vesk::lang {

// The catalog's directory for `catDirectory` (null or empty: the install
// path's "TYPES" folder).
ResultCode defaultCatalogDirectory(const char* catDirectory, std::string* out);

// Opens the catalog there read-only. When that fails it is opened for
// writing, which creates a missing catalog and refreshes a stale one, closed
// again, and opened read-only; the first error of that second way is the
// result. A stale catalog that opens read-only is used as it is.
ResultCode openDefaultCatalog(const char* catDirectory, CatalogInfo** out);

// Opens read-only, with CRC checks and no minimum data version, the language
// file of `locale` that the catalog finds for (progID, match scope `scope`).
ResultCode openLanguageFile(CatalogInfo* catalog, const uint8_t* progID, uint8_t scope, uint32_t locale,
                            FileInfo** out);

}  // namespace vesk::lang
