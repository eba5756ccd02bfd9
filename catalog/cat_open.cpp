// VeskOpenCatalog, VeskCloseCatalog and VeskGetCatalogInfo: the catalog
// file "VESK.CAT" of a resource directory, opened read-only or for writing
// (created when missing, refreshed when stale).
#include <string>

#include "base/guard.h"
#include "catalog/cat_part.h"
#include "catalog/cat_settings.h"
#include "engine/open_close.h"
#include "platform/env.h"

namespace vesk::catalog {
namespace {

constexpr const char* kCatalogName = "VESK.CAT";

// A new catalog: a standard file with the default header texts, data
// version 1.0, and its own directory as directory 1.
ResultCode setUpNew(FileInfo& info, const char* directory) {
  static const uint8_t kZeroID[8] = {};
  info.user = false;
  VESK_TRY(VeskSetFileHdrInfo(&info, settings::kDefaultCreator, settings::kDefaultPhone, settings::kDefaultWeb,
                              settings::kDefaultUrl, 0, settings::kDescIndex, 0, settings::kCreatorIndex));
  VESK_TRY(VeskSetFileVersion(&info, 1, 0, 0, kZeroID));
  return addDirectory(info, directory);
}

ResultCode openForWriting(const std::string& path, const char* directory, FileInfo** out) {
  FileInfo* info = nullptr;
  ResultCode rc = openForEditing(path.c_str(), VeskFileCatalog, 2, true, &info);
  if (rc == VeskErrNotModifiable) return VeskErrSystem;  // another writer holds it
  if (rc != VeskOk && rc != VeskErrNewFile) return rc;
  const bool created = rc == VeskErrNewFile;
  // Whatever fails, running out of memory included, releases the handle.
  rc = guarded([&]() -> ResultCode {
    ResultCode r = VeskOk;
    if (created) {
      r = setUpNew(*info, directory);
    } else {
      // An existing catalog keeps its version stamp; its header is written
      // back only when something changes.
      info->versionPending = false;
      info->headerDirty = false;
    }
    if (r == VeskOk && part(*info).stale) {
      r = refresh(*info);
      // A catalog holding individually added files cannot be refreshed; it
      // is opened all the same and stays stale, so that it can still be
      // changed.
      if (r == VeskErrUnimplemented) r = VeskOk;
    }
    return r;
  });
  if (rc != VeskOk) {
    info->stream->abandon();  // a new catalog was never more than its replacement file
    releaseHandle(info);
    return rc;
  }
  *out = info;
  return VeskOk;
}

}  // namespace
}  // namespace vesk::catalog

using namespace vesk;

extern "C" ResultCode VESKAPI VeskOpenCatalog(const char* directory, uint32_t readOnly, CatalogInfo** ppInfo) {
  VESK_GUARDED(
      if (directory == nullptr || ppInfo == nullptr || directory[0] == '\0') return VeskErrParameter;
      std::string dir = directory;
      if (!platform::isSeparator(dir.back())) dir += platform::kSeparator;
      const std::string path = dir + catalog::kCatalogName;
      if (!readOnly) return catalog::openForWriting(path, directory, ppInfo);
      if (!platform::env().exists(path)) return VeskErrNotFound;
      const ResultCode rc = openForReading(path.c_str(), VeskFileCatalog, true, true, ppInfo);
      return rc == VeskErrNotFound ? VeskErrSystem : rc;);  // there, but it cannot be opened
}

extern "C" ResultCode VESKAPI VeskCloseCatalog(CatalogInfo* pInfo) {
  VESK_GUARDED(
      VESK_TRY(catalog::validate(pInfo));
      return closeHandle(pInfo););
}

extern "C" ResultCode VESKAPI VeskGetCatalogInfo(CatalogInfo* pInfo, uint32_t* pStale, uint16_t* pNumDirec,
                                                uint16_t* pNumLangFiles, uint16_t* pNumTypeFiles,
                                                uint16_t* pNumFPTFiles, uint16_t* pNumFormatFiles) {
  VESK_GUARDED(
      VESK_TRY(catalog::validate(pInfo));
      catalog::CatPart& p = catalog::part(*pInfo);
      if (pStale) *pStale = p.stale ? 1 : 0;
      if (pNumDirec) *pNumDirec = static_cast<uint16_t>(p.dirs.count);
      uint16_t* counts[catalog::kFileKinds] = {pNumLangFiles, pNumTypeFiles, pNumFPTFiles, pNumFormatFiles};
      for (uint32_t k = 0; k < catalog::kFileKinds; ++k) {
        if (counts[k]) *counts[k] = static_cast<uint16_t>(p.files[k].count);
      }
      return VeskOk;);
}
