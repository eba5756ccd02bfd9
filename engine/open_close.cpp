// VeskOpenFile, VeskEditFile, VeskEditFileVer, VeskCloseFile,
// VeskSupportedFormats and VeskEnableEmptyEntries.
#include "engine/open_close.h"

#include <cctype>

#include "engine/container.h"
#include "base/guard.h"
#include "engine/kinds.h"
#include "engine/record_io.h"
#include "engine/replacement.h"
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

// Runs the rest of an open on a new handle: an exception (memory ran out)
// releases the handle, and drops what it had begun to write, on its way out.
template <class Body>
ResultCode onNewHandle(FileInfo* info, Body body) {
  try {
    return body();
  } catch (...) {
    discard(info);
    throw;
  }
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
  info->stream = std::move(stream);
  rc = onNewHandle(info, [&] {
    info->path = path;
    if (fileType == VeskFileCatalog && !catalogAllowed) rc = VeskErrFileType;
    return rc == VeskOk ? openKind(*info, checkCrc) : rc;
  });
  if (rc != VeskOk) {
    discard(info);
    return rc;
  }
  *out = info;
  return VeskOk;
}

namespace {

ResultCode lockRefusal(platform::OpenError why) {
  return (why == platform::OpenError::Locked || why == platform::OpenError::Denied) ? VeskErrNotModifiable
                                                                                   : VeskErrSystem;
}

// A new file at `path`, written into its replacement file until close: the
// path shows nothing of it before that.
ResultCode startNewFile(FileInfo& info, uint8_t format) {
  platform::OpenError why = platform::OpenError::None;
  auto file = ReplacingFile::begin(info.path, nullptr, &why);
  if (!file) return lockRefusal(why);
  info.stream = Stream::adopt(std::move(file), true);
  if (!info.stream) return VeskErrSystem;
  initNewHeader(info, format);
  VESK_TRY(kindOps(info.fileType)->create(info));
  return VeskErrNewFile;
}

// An existing file: its lock taken, its header region read; the first write
// copies it into its replacement file.
ResultCode startEdit(FileInfo& info, bool permitted) {
  platform::OpenError why = platform::OpenError::None;
  auto original = platform::env().open(info.path, platform::OpenMode::Update, &why);
  if (!original) return lockRefusal(why);
  auto file = ReplacingFile::begin(info.path, std::move(original), &why);
  if (!file) return lockRefusal(why);
  info.stream = Stream::adopt(std::move(file), true);
  if (!info.stream) return VeskErrSystem;
  VESK_TRY(openKind(info, true));
  // Catalogs are standard files of scope 0 by nature and are not guarded by
  // the standard-file permission.
  if (info.scope == 0 && !permitted && info.fileType != VeskFileCatalog) return VeskErrParameter;
  info.versionPending = true;
  info.headerDirty = true;
  return VeskOk;
}

// The common end of the editing opens: the kind's step after an edit open,
// and on failure nothing left behind.
ResultCode finishEditOpen(FileInfo* info, ResultCode rc, FileInfo** out) {
  const KindOps* ops = kindOps(info->fileType);
  if ((rc == VeskOk || rc == VeskErrNewFile) && ops != nullptr && ops->afterEditOpen != nullptr) {
    const ResultCode after = ops->afterEditOpen(*info);
    if (after != VeskOk) rc = after;
  }
  if (rc != VeskOk && rc != VeskErrNewFile) {
    discard(info);
    return rc;
  }
  info->modifiable = true;
  *out = info;
  return rc;
}

}  // namespace

ResultCode openForEditing(const char* path, uint32_t fileType, uint8_t createFormat, bool catalogAllowed,
                          FileInfo** out) {
  if (fileType == VeskFileCatalog && !catalogAllowed) return VeskErrFileType;
  const bool permitted = standardFilePermission(path);
  FileInfo* info = nullptr;
  ResultCode rc = allocateHandle(fileType, &info);
  return onNewHandle(info, [&] {
    info->path = path;
    if (rc == VeskOk) {
      // Only a file that is not there is created: an existing file is never
      // replaced by a new one, even when it cannot be read.
      if (!platform::env().exists(path)) {
        rc = startNewFile(*info, createFormat);
        if (permitted) info->user = false;
        // Created meanwhile by a writer that finished before we took the lock.
        if (rc == VeskErrNewFile && platform::env().exists(path)) rc = VeskErrNotModifiable;
      } else {
        rc = startEdit(*info, permitted);
      }
    }
    return finishEditOpen(info, rc, out);
  });
}

ResultCode openForReplacing(const char* path, uint32_t fileType, uint8_t format, bool standard, FileInfo** out) {
  FileInfo* info = nullptr;
  ResultCode rc = allocateHandle(fileType, &info);
  return onNewHandle(info, [&] {
    info->path = path;
    if (rc == VeskOk) rc = startNewFile(*info, format);
    if (standard) info->user = false;
    return finishEditOpen(info, rc, out);
  });
}

void abandonHandle(FileInfo* info) { discard(info); }

ResultCode closeHandle(FileInfo* info) {
  if (info->outOfMemory) {
    discard(info);
    return VeskErrSystem;
  }
  ResultCode rc = VeskOk;
  try {
    const KindOps* ops = kindOps(info->fileType);
    if (ops != nullptr && ops->preClose != nullptr) rc = ops->preClose(*info);
    if (rc == VeskOk && info->headerDirty) rc = writeHeaderRegion(*info);
    if (rc == VeskOk && info->dataDirty) rc = writeDataCrc(*info);
  } catch (...) {
    discard(info);
    throw;
  }
  // A failed close keeps the file as it was; an edit that changed nothing
  // leaves it byte for byte.
  if (rc != VeskOk || (info->stream->writable() && !info->stream->wrote())) {
    discard(info);
    return rc;
  }
  if (!info->stream->close(0)) rc = VeskErrSystem;
  info->stream.reset();
  releaseHandle(info);
  return rc;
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
  const KindFacts* facts = kindFacts(fileType);
  if (pMajFmtLow) *pMajFmtLow = facts ? facts->lowestFmt : 0;
  if (pMajFmtHigh) *pMajFmtHigh = facts ? facts->highestFmt : 0;
  return facts ? VeskOk : VeskErrParameter;
}

extern "C" ResultCode VESKAPI VeskEnableEmptyEntries(FileInfo* pInfo) {
  VESK_TRY(validateHandle(pInfo, 0));
  pInfo->emptyEntriesEnabled = true;
  return VeskOk;
}
