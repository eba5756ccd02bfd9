// VeskCatalogAddDir, VeskCatalogGetDir and VeskCatalogRmvDir: the directory
// records of a catalog. Directories are numbered by their entry in the
// directory array; file entries name theirs by that number.
#include <string>

#include "catalog/cat_part.h"
#include "base/copyout.h"
#include "base/guard.h"

namespace vesk::catalog {
namespace {

// The entry number of a directory name (case-insensitive; "\" and "/" are
// different characters), VeskErrNotFound when none.
ResultCode findDirectory(FileInfo& info, const std::string& name, uint32_t* number) {
  std::string stored;
  return findEqual(part(info).dirs,
                   [&](uint32_t offset, int* result) -> ResultCode {
                     VESK_TRY(readDirName(info, offset, &stored));
                     *result = equalNoCase(name, stored) ? 0 : 1;
                     return VeskOk;
                   },
                   number);
}

// Drops the entries of directory `removed` from one file array, keeping the
// others in order; entries of the directory that took its number (`moved`,
// the former last one) are renumbered to it. After a read error the
// entries not yet processed stay as they were.
ResultCode dropEntries(FileInfo& info, IndexArray& array, uint16_t removed, uint32_t moved) {
  ResultCode rc = VeskOk;
  uint32_t kept = 0;
  Entry e;
  for (uint32_t i = 1; i <= array.count; ++i) {
    const uint32_t offset = array[i];
    if (rc == VeskOk) rc = readEntry(info, offset, &e, nullptr);
    if (rc == VeskOk && e.dirIndex == removed) continue;
    if (rc == VeskOk && moved != removed && e.dirIndex == moved) rc = rewriteDirIndex(info, offset, removed);
    array[++kept] = offset;
  }
  for (uint32_t i = kept + 1; i <= array.count; ++i) array[i] = 0;
  array.count = kept;
  return rc;
}

}  // namespace

ResultCode addDirectory(FileInfo& info, const char* newDir) {
  CatPart& p = part(info);
  const std::string name = withSeparator(newDir);
  uint32_t found = 0;
  const ResultCode rc = findDirectory(info, name, &found);
  if (rc == VeskOk) return VeskErrDuplicate;
  if (rc != VeskErrNotFound) return rc;
  if (p.dirs.count + 1 > p.dirs.capacity()) VESK_TRY(growArray(info, p.dirs, kDirLimit));
  uint32_t offset = 0;
  VESK_TRY(writeDirRecord(info, static_cast<uint16_t>(p.dirs.count + 1), name, &offset));
  p.dirs[++p.dirs.count] = offset;
  p.stale = true;
  info.headerDirty = true;
  return VeskOk;
}

}  // namespace vesk::catalog

using namespace vesk;

extern "C" ResultCode VESKAPI VeskCatalogAddDir(CatalogInfo* pInfo, const char* newDir) {
  VESK_GUARDED(
      VESK_TRY(catalog::validate(pInfo));
      if (!pInfo->modifiable) return VeskErrNotModifiable;
      if (newDir == nullptr) return VeskErrParameter;
      return catalog::addDirectory(*pInfo, newDir););
}

extern "C" ResultCode VESKAPI VeskCatalogGetDir(CatalogInfo* pInfo, uint16_t index, char* pDirName,
                                               uint16_t* pDirNameLen) {
  VESK_GUARDED(
      VESK_TRY(catalog::validate(pInfo));
      const IndexArray& dirs = catalog::part(*pInfo).dirs;
      if (index == 0 || index > dirs.count) return VeskErrParameter;
      uint32_t offset = 0;
      VESK_TRY(catalog::entryOffset(dirs, index, &offset));
      std::string name;
      VESK_TRY(catalog::readDirName(*pInfo, offset, &name));
      return copyOut(name, pDirName, pDirNameLen););
}

extern "C" ResultCode VESKAPI VeskCatalogRmvDir(CatalogInfo* pInfo, const char* oldDir) {
  VESK_GUARDED(
      VESK_TRY(catalog::validate(pInfo));
      if (!pInfo->modifiable) return VeskErrNotModifiable;
      if (oldDir == nullptr) return VeskErrParameter;
      uint32_t k = 0;
      VESK_TRY(catalog::findDirectory(*pInfo, catalog::withSeparator(oldDir), &k));
      if (k == 1) return VeskErrParameter;
      catalog::CatPart& p = catalog::part(*pInfo);
      const uint32_t last = p.dirs.count;
      p.dirs[k] = p.dirs[last];
      p.dirs[last] = 0;
      --p.dirs.count;
      pInfo->headerDirty = true;
      ResultCode rc = VeskOk;
      for (uint32_t kind = catalog::kFirstFileKind; kind <= catalog::kLastFileKind; ++kind) {
        const ResultCode r = catalog::dropEntries(*pInfo, catalog::filesOf(*pInfo, kind), static_cast<uint16_t>(k), last);
        catalog::pathsOf(*pInfo, kind).forget();
        if (rc == VeskOk) rc = r;
      }
      return rc;);
}
