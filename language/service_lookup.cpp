// A string service's lookup of one string through its two caches: the
// open-file cache (which language file serves a program ID, scope and
// locale) and the string cache (strings already read from those files).
#include <algorithm>
#include <cstring>

#include "base/result.h"
#include "language/default_catalog.h"
#include "language/string_service.h"
#include "platform/env.h"

namespace vesk::lang {
namespace {

using OpenFile = StringService::OpenFile;
using CachedString = StringService::CachedString;

// The 0-based position of a full cache's victim: any but the last.
size_t chooseVictim(size_t size) { return platform::env().random() % (size - 1); }

// A hit at position i > 0 swaps places with the entry before it; returns
// where the entry is now.
template <class T>
size_t promote(std::vector<T>& cache, size_t i) {
  if (i == 0) return 0;
  std::swap(cache[i], cache[i - 1]);
  return i - 1;
}

// Puts `entry` into a cache that has room reserved up to `limit`: at the
// end, or when full over a victim whose former content `evict` has released
// (the last entry moves into the victim's place, the new one goes last).
template <class T, class Evict>
ResultCode insert(std::vector<T>& cache, size_t limit, T entry, Evict evict) {
  if (cache.size() < limit) {
    cache.push_back(std::move(entry));  // within the reserved capacity
    return VeskOk;
  }
  const size_t victim = chooseVictim(cache.size());
  const ResultCode rc = evict(cache[victim]);
  cache[victim] = std::move(cache.back());
  cache.back() = std::move(entry);
  return rc;
}

void dropStringsOf(StringService& s, const FileInfo* file) {
  s.strings.erase(std::remove_if(s.strings.begin(), s.strings.end(),
                                 [&](const CachedString& c) { return c.file == file; }),
                  s.strings.end());
}

ResultCode findFile(StringService& s, const uint8_t* progID, uint8_t scope, uint32_t locale, FileInfo** out) {
  for (size_t i = 0; i < s.files.size(); ++i) {
    const OpenFile& f = s.files[i];
    if (f.scope == scope && f.locale == locale && std::memcmp(f.progID, progID, 8) == 0) {
      *out = s.files[promote(s.files, i)].info;
      return VeskOk;
    }
  }
  OpenFile entry;
  VESK_TRY(openLanguageFile(s.catalog, progID, scope, locale, &entry.info));
  const ResultCode enabled = VeskEnableEmptyEntries(entry.info);
  if (enabled != VeskOk) {
    VeskCloseFile(entry.info);
    return enabled;
  }
  std::memcpy(entry.progID, progID, 8);
  entry.scope = scope;
  entry.locale = locale;
  *out = entry.info;
  // An error closing the victim is the answer, but the cache stays whole:
  // the victim's handle is gone either way and the new file is cached.
  return insert(s.files, StringService::kOpenFiles, entry, [&](OpenFile& victim) {
    dropStringsOf(s, victim.info);
    return VeskCloseFile(victim.info);
  });
}

ResultCode findString(StringService& s, FileInfo* file, uint32_t index, std::string_view* text) {
  for (size_t j = 0; j < s.strings.size(); ++j) {
    if (s.strings[j].file == file && s.strings[j].index == index) {
      *text = s.strings[promote(s.strings, j)].text;
      return VeskOk;
    }
  }
  // The whole string is read, whatever the caller's buffer holds, so that a
  // removed one is recognised and a long one cached like any other.
  uint16_t size = static_cast<uint16_t>(s.scratch.size());
  const ResultCode rc = VeskGetResourceString(file, index, s.scratch.data(), &size);
  if (rc == VeskErrEmptyRecord) return VeskErrNotFound;
  if (rc != VeskOk) return rc;
  const std::string_view read(s.scratch.data(), size - 1u);
  if (read.find('~') != std::string_view::npos) return VeskErrNotFound;  // a removed string
  CachedString entry{std::string(read), file, index};
  insert(s.strings, StringService::kStrings, std::move(entry), [](CachedString&) { return VeskOk; });
  *text = s.strings.back().text;
  return VeskOk;
}

}  // namespace

ResultCode lookUpString(StringService& service, const uint8_t* progID, uint8_t scope, uint32_t locale,
                        uint32_t index, std::string_view* text) {
  FileInfo* file = nullptr;
  VESK_TRY(findFile(service, progID, scope, locale, &file));
  return findString(service, file, index, text);
}

ResultCode releaseCaches(StringService& service) {
  service.strings.clear();
  ResultCode rc = VeskOk;
  for (const OpenFile& f : service.files) {
    const ResultCode closed = VeskCloseFile(f.info);
    if (rc == VeskOk) rc = closed;
  }
  service.files.clear();
  return rc;
}

}  // namespace vesk::lang
