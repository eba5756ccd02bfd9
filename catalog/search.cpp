// VeskMatchProgID, VeskSearchCatalog and VeskCatalogDependencyCode: which
// catalogued files serve a device, the one that serves it best, and a
// fingerprint of all of them.
//
// Scopes compare these fields of the file's reference ID (f) and the
// device's program ID (d): 1 device_class (bytes 3-4), 2 device_class and
// sub_class (3-6), 3 manufacturer (low nibble of byte 0, bytes 1-2), 4 and
// 5 the manufacturer with the class fields (1-4, 1-6), 6 everything but the
// program-ID format nibble (1-7). Scopes 1 to 6 need standard program IDs
// (byte 0 in 0x80..0x9F) on both sides, except that at scope 6 equal bytes 0
// below 0x80 also qualify; scope 0 needs an all-zero reference ID.
#include <cstring>
#include <string>

#include "base/coding.h"
#include "base/copyout.h"
#include "base/guard.h"
#include "catalog/cat_part.h"
#include "engine/crc.h"
#include "platform/env.h"

namespace vesk::catalog {
namespace {

bool isStandardID(uint8_t byte0) { return byte0 >= 0x80 && byte0 <= 0x9F; }

constexpr uint8_t kAnyScope = 255;
constexpr uint32_t kAnyKind = 0;

// The scopes a search tries, most specific first.
int scopesOf(uint8_t matchScope, uint8_t* scopes) {
  if (matchScope != kAnyScope) {
    scopes[0] = matchScope;
    return 1;
  }
  for (int i = 0; i < 7; ++i) scopes[i] = static_cast<uint8_t>(6 - i);
  return 7;
}

bool qualifies(const Entry& e, uint8_t scope, const uint8_t* progID, uint32_t fileType, uint32_t locale) {
  if (e.scope != scope || matchProgID(e.scope, e.refID, progID) != VeskOk) return false;
  return fileType != VeskFileLanguage || e.locale == locale;
}

// One walk over a kind's entries serves every scope of the search: the
// answer is the first entry of the first scope (in search order) that has
// one, and the walk stops as soon as no later entry could beat what it
// holds. Entries are read in the order the scope-by-scope walks would read
// them first, so a damaged entry gives the same error.
ResultCode searchKind(FileInfo& info, uint32_t kind, const uint8_t* scopes, int nScopes, const uint8_t* progID,
                      uint32_t fileType, uint32_t locale, uint32_t* found) {
  const IndexArray& array = filesOf(info, kind);
  int best = nScopes;  // rank of the best scope seen so far
  Entry e;
  for (uint32_t i = 1; i <= array.count && best > 0; ++i) {
    uint32_t offset = 0;
    VESK_TRY(entryOffset(array, i, &offset));
    VESK_TRY(readEntry(info, offset, &e, nullptr));
    for (int rank = 0; rank < best; ++rank) {
      if (qualifies(e, scopes[rank], progID, fileType, locale)) {
        best = rank;
        *found = offset;
        break;
      }
    }
  }
  return best < nScopes ? VeskOk : VeskErrNotFound;
}

void crcLE32(uint16_t* crc, uint64_t value) {
  uint8_t b[4];
  putU32LE(b, static_cast<uint32_t>(value));
  *crc = crc16(b, 4, *crc);
}

}  // namespace

ResultCode matchProgID(uint8_t scope, const uint8_t* f, const uint8_t* d) {
  static const uint8_t kFirst[7] = {0, 3, 3, 1, 1, 1, 1};
  static const uint8_t kLast[7] = {0, 4, 6, 2, 4, 6, 7};
  if (scope > 6) return VeskErrParameter;
  if (f == nullptr) return VeskErrParameter;
  if (scope == 0) {
    for (int i = 0; i < 8; ++i) {
      if (f[i] != 0) return VeskErrNotFound;
    }
    return VeskOk;
  }
  if (d == nullptr) return VeskErrParameter;
  const bool sameNonStandard = scope == 6 && f[0] < 0x80 && f[0] == d[0];
  if (!sameNonStandard) {
    if (!isStandardID(f[0]) || !isStandardID(d[0])) return VeskErrNotFound;
    if (scope >= 3 && (f[0] & 0x0F) != (d[0] & 0x0F)) return VeskErrNotFound;
  }
  for (int i = kFirst[scope]; i <= kLast[scope]; ++i) {
    if (f[i] != d[i]) return VeskErrNotFound;
  }
  return VeskOk;
}

}  // namespace vesk::catalog

using namespace vesk;

extern "C" ResultCode VESKAPI VeskMatchProgID(uint8_t matchScope, const uint8_t* fileRefID, const uint8_t* progID) {
  VESK_GUARDED(
      return catalog::matchProgID(matchScope, fileRefID, progID););
}

extern "C" ResultCode VESKAPI VeskSearchCatalog(CatalogInfo* pInfo, const uint8_t* progID, uint8_t matchScope,
                                               uint32_t fileType, uint32_t locale, char* pFile, uint16_t* pFileLen,
                                               uint16_t* pMajorVersion, uint8_t* pMinorVersion) {
  VESK_GUARDED(
      VESK_TRY(catalog::validate(pInfo));
      if (fileType != catalog::kAnyKind && !catalog::isFileKind(fileType)) return VeskErrParameter;
      if (matchScope > 7 && matchScope != catalog::kAnyScope) return VeskErrParameter;
      if (progID == nullptr && matchScope != 0) return VeskErrParameter;
      if (pFile == nullptr || pFileLen == nullptr) return VeskErrParameter;
      if (catalog::part(*pInfo).stale) return VeskErrStaleCatalog;
      uint8_t scopes[7];
      const int nScopes = catalog::scopesOf(matchScope, scopes);
      const uint32_t first = fileType == catalog::kAnyKind ? catalog::kFirstFileKind : fileType;
      const uint32_t last = fileType == catalog::kAnyKind ? catalog::kLastFileKind : fileType;
      ResultCode rc = VeskErrNotFound;
      uint32_t offset = 0;
      for (uint32_t kind = first; kind <= last && rc == VeskErrNotFound; ++kind)
        rc = catalog::searchKind(*pInfo, kind, scopes, nScopes, progID, fileType, locale, &offset);
      if (rc != VeskOk) return rc;
      catalog::Entry e;
      std::string path;
      VESK_TRY(catalog::readEntry(*pInfo, offset, &e, &path));
      VESK_TRY(copyOut(path, pFile, pFileLen));
      if (pMajorVersion) *pMajorVersion = e.majorVersion;
      if (pMinorVersion) *pMinorVersion = e.minorVersion;
      return VeskOk;);
}

extern "C" ResultCode VESKAPI VeskCatalogDependencyCode(CatalogInfo* pInfo, const uint8_t* progID,
                                                       uint32_t* pDepCode) {
  VESK_GUARDED(
      VESK_TRY(catalog::validate(pInfo));
      if (catalog::part(*pInfo).stale) return VeskErrStaleCatalog;
      if (progID == nullptr) return VeskErrParameter;
      uint16_t a = 0, b = 0;
      catalog::Entry e;
      std::string path;
      for (uint32_t kind = VeskFileLanguage; kind <= VeskFileFpt; ++kind) {
        const IndexArray& array = catalog::filesOf(*pInfo, kind);
        for (uint32_t i = 1; i <= array.count; ++i) {
          uint32_t offset = 0;
          VESK_TRY(catalog::entryOffset(array, i, &offset));
          VESK_TRY(catalog::readEntry(*pInfo, offset, &e, &path));
          const ResultCode m = catalog::matchProgID(e.scope, e.refID, progID);
          if (m == VeskErrNotFound) continue;
          if (m != VeskOk) return m;
          a = crc16(path.c_str(), path.size() + 1, a);
          uint8_t version[3];
          putU16LE(version, e.majorVersion);
          version[2] = e.minorVersion;
          b = crc16(version, 3, b);
          platform::FileTimes t;
          if (!platform::env().fileTimes(path, &t)) return VeskErrSystem;
          catalog::crcLE32(&b, t.size);
          catalog::crcLE32(&b, static_cast<uint64_t>(t.modified));
          catalog::crcLE32(&b, static_cast<uint64_t>(t.created));
        }
      }
      if (pDepCode) *pDepCode = (static_cast<uint32_t>(a) << 16) | b;
      return VeskOk;);
}
