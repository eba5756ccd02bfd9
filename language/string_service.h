// The StringService handle: one running string service, on the list of
// running services from VeskStartStringService to VeskStopStringService.
//
// A service owns its catalog (the default resource catalog, read-only), the
// language files in its open-file cache and the copies in its string cache.
// Both caches are searched from position 1; a hit swaps places with the
// entry before it, so entries in use drift to the front. A full cache
// replaces an entry chosen pseudo-randomly among all but the last position,
// where the newest entry went; the newest entry then takes the victim's
// place and the new one goes last.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "api/veskap32.h"

struct StringService {
  static constexpr uint32_t kSignature = 0x5E25;
  static constexpr size_t kOpenFiles = 10;
  static constexpr size_t kStrings = 50;

  struct OpenFile {
    FileInfo* info = nullptr;  // read-only, empty entries enabled
    uint8_t progID[8] = {};
    uint8_t scope = 0;
    uint32_t locale = 0;
  };
  struct CachedString {
    std::string text;
    FileInfo* file = nullptr;  // one of the open files
    uint32_t index = 0;
  };

  uint32_t signature = 0;
  StringService* next = nullptr;
  CatalogInfo* catalog = nullptr;
  std::vector<uint32_t> locales;  // in the order added, no duplicates
  bool englishPresent = false;
  std::vector<OpenFile> files;        // position p is files[p - 1]; capacity reserved at start
  std::vector<CachedString> strings;  // likewise
  std::vector<char> scratch;          // a string as read from a file, before it is cached
};

namespace vesk::lang {

constexpr uint32_t kEnglish = 0x656E7500;  // "enu", the fallback locale

// Looks up string `index` of the file that serves (progID, scope, locale),
// through both caches. On VeskOk *text views the string (valid until the
// next lookup). VeskErrNotFound when no file or no string is found, or the
// string is empty or removed (its text holds "~").
ResultCode lookUpString(StringService& service, const uint8_t* progID, uint8_t scope, uint32_t locale,
                        uint32_t index, std::string_view* text);

// Closes every cached file and drops every cached string; the first error
// of closing is the result.
ResultCode releaseCaches(StringService& service);

}  // namespace vesk::lang
