// VeskOpenFile, VeskEditFile, VeskEditFileVer, VeskCloseFile,
// VeskSupportedFormats and VeskEnableEmptyEntries.
#include "engine/open_close.h"

#include <cctype>

#include "engine/container.h"
#include "base/guard.h"
#include "engine/kinds.h"
#include "engine/record_io.h"
#include "platform/registry.h"

namespace vesk {
namespace {

// Runs the kind's open routine after the common header and checks that the
// header length the file states is where the kind's arrays end.
ResultCode openKind(FileInfo& info, bool checkCrc) {
  const KindOps* ops = kindOps(info.fileType);
  if (ops == nullptr) return VeskErrUnimplemented;
  VESK_TRY(readCommonHeader(info, checkCrc));
  VESK_TRY(ops->open(info));
  if (info.stream->tell() != info.headerLength) return VeskErrInternal;
  return VeskOk;
}

// Undoes a failed open or edit: nothing more is written to the file.
void discard(FileInfo*& info) {
  if (info->stream) info->stream->abandon();
  releaseHandle(info);
}

}  // namespace

bool standardFilePermission(const std::string& path) {
  const size_t cut = path.find_last_of("/\\");
  const std::string base = cut == std::string::npos ? path : path.substr(cut + 1);
  static const char kPrefix[] = "standard.";
  if (base.size() < 9) return false;
  for (size_t i = 0; i < 9; ++i) {
    if (std::tolower(static_cast<unsigned char>(base[i])) != kPrefix[i]) return false;
  }
  return platform::registryKeyExists("HKEY_LOCAL_MACHINE", "Software\\Tavrix\\PelmoraSuperUser");
}

ResultCode openForReading(const char* path, uint32_t fileType, bool checkCrc, bool catalogAllowed, FileInfo** out) {
  platform::OpenError why;
  auto stream = Stream::open(path, platform::OpenMode::Read, &why);
  if (!stream) return VeskErrNotFound;
  FileInfo* info = nullptr;
  ResultCode rc = allocateHandle(fileType, &info);
  // The handle is on the list now: whatever fails below, running out of
  // memory included, releases it again.
  rc = guarded([&]() -> ResultCode {
    info->stream = std::move(stream);
    info->path = path;
    if (fileType == VeskFileCatalog && !catalogAllowed) return VeskErrFileType;
    VESK_TRY(rc);
    return openKind(*info, checkCrc);
  });
  if (rc != VeskOk) {
    discard(info);
    return rc;
  }
  *out = info;
  return VeskOk;
}

ResultCode openForEditing(const char* path, uint32_t fileType, uint8_t createFormat, bool catalogAllowed,
                          FileInfo** out) {
  if (fileType == VeskFileCatalog && !catalogAllowed) return VeskErrFileType;
  const bool permitted = standardFilePermission(path);
  FileInfo* info = nullptr;
  ResultCode rc = allocateHandle(fileType, &info);
  bool created = false;
  // The handle is on the list now: whatever fails below, running out of
  // memory included, releases it again (and removes a file made here).
  rc = guarded([&]() -> ResultCode {
    info->path = path;
    VESK_TRY(rc);
    const KindOps* ops = kindOps(fileType);
    platform::OpenError why = platform::OpenError::None;
    if (!platform::env().exists(path)) {
      // Only a file that is not there is created: an existing file is never
      // truncated, even when it cannot be read.
      created = true;  // also when the stream cannot be made once the file is there
      info->stream = Stream::open(path, platform::OpenMode::Create, &why);
      if (!info->stream) {
        created = false;
        rc = VeskErrSystem;
      } else {
        initNewHeader(*info, createFormat);
        rc = ops->create(*info);
        if (permitted) info->user = false;
        if (rc == VeskOk) rc = VeskErrNewFile;
      }
    } else {
      info->stream = Stream::open(path, platform::OpenMode::Update, &why);
      if (!info->stream) {
        rc = (why == platform::OpenError::Locked || why == platform::OpenError::Denied) ? VeskErrNotModifiable
                                                                                       : VeskErrSystem;
      } else {
        rc = openKind(*info, true);
        // Catalogs are standard files of scope 0 by nature and are not
        // guarded by the standard-file permission.
        if (rc == VeskOk && info->scope == 0 && !permitted && fileType != VeskFileCatalog) rc = VeskErrParameter;
        if (rc == VeskOk) {
          info->versionPending = true;
          info->headerDirty = true;
        }
      }
    }
    if ((rc == VeskOk || rc == VeskErrNewFile) && ops->afterEditOpen != nullptr) {
      const ResultCode after = ops->afterEditOpen(*info);
      if (after != VeskOk) rc = after;
    }
    return rc;
  });
  if (rc != VeskOk && rc != VeskErrNewFile) {
    discard(info);
    if (created) platform::env().remove(path);
    return rc;
  }
  info->modifiable = true;
  *out = info;
  return rc;
}

ResultCode closeHandle(FileInfo* info) {
  // Whatever fails, running out of memory included, the handle is released.
  const ResultCode rc = guarded([&] {
    ResultCode r = VeskOk;
    const KindOps* ops = kindOps(info->fileType);
    if (ops != nullptr && ops->preClose != nullptr) r = ops->preClose(*info);
    if (r == VeskOk && info->headerDirty) r = writeHeaderRegion(*info);
    if (r == VeskOk && info->dataDirty) r = writeDataCrc(*info);
    return r;
  });
  const bool closed = info->stream->close(0);
  info->stream.reset();
  releaseHandle(info);
  return !closed && rc == VeskOk ? VeskErrSystem : rc;
}

}  // namespace vesk

using namespace vesk;

extern "C" ResultCode VESKAPI VeskOpenFile(const char* path, uint32_t fileType, uint16_t majorVersion,
                                          uint32_t CheckCRC, FileInfo** ppInfo) {
  VESK_GUARDED(
      if (ppInfo == nullptr || path == nullptr) return VeskErrParameter;
      FileInfo* info = nullptr;
      VESK_TRY(openForReading(path, fileType, CheckCRC != 0, false, &info));
      if (majorVersion > info->majorDataVer) {
        discard(info);
        return VeskErrDataVersion;
      }
      *ppInfo = info;
      return VeskOk;);
}

extern "C" ResultCode VESKAPI VeskEditFile(const char* path, uint32_t fileType, FileInfo** ppInfo) {
  VESK_GUARDED(
      uint8_t low = 0, high = 0;
      if (VeskSupportedFormats(fileType, &low, &high) != VeskOk) return VeskErrParameter;
      if (ppInfo == nullptr || path == nullptr) return VeskErrParameter;
      return openForEditing(path, fileType, low, false, ppInfo););
}

extern "C" ResultCode VESKAPI VeskEditFileVer(const char* path, uint32_t fileType, uint32_t majFmtForCreate,
                                             FileInfo** ppInfo) {
  VESK_GUARDED(
      uint8_t low = 0, high = 0;
      if (VeskSupportedFormats(fileType, &low, &high) != VeskOk) return VeskErrParameter;
      const uint32_t wanted = majFmtForCreate & 0xFF;
      const uint8_t format = wanted == 0 ? high : static_cast<uint8_t>(wanted);
      if (format < low || format > high) {
        if (ppInfo != nullptr) *ppInfo = nullptr;
        return VeskErrParameter;
      }
      if (ppInfo == nullptr || path == nullptr) return VeskErrParameter;
      return openForEditing(path, fileType, format, false, ppInfo););
}

extern "C" ResultCode VESKAPI VeskCloseFile(FileInfo* pInfo) {
  VESK_GUARDED(
      VESK_TRY(validateHandle(pInfo, 0));
      return closeHandle(pInfo););
}

extern "C" ResultCode VESKAPI VeskSupportedFormats(uint32_t fileType, uint8_t* pMajFmtLow, uint8_t* pMajFmtHigh) {
  VESK_GUARDED(
      const KindFacts* facts = kindFacts(fileType);
      if (pMajFmtLow) *pMajFmtLow = facts ? facts->lowestFmt : 0;
      if (pMajFmtHigh) *pMajFmtHigh = facts ? facts->highestFmt : 0;
      return facts ? VeskOk : VeskErrParameter;);
}

extern "C" ResultCode VESKAPI VeskEnableEmptyEntries(FileInfo* pInfo) {
  VESK_GUARDED(
      VESK_TRY(validateHandle(pInfo, 0));
      pInfo->emptyEntriesEnabled = true;
      return VeskOk;);
}
