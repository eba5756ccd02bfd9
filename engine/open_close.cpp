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
// header length the file states is where the kind's arrays end. A bad CRC
// is always the answer before any fault of the kind's header.
// A reader checks the data CRC first and the header CRC from the bytes the
// kind's open reads of the header region, which it so reads only once. An
// edit checks the header CRC first and the data CRC after the kind's header
// was read, so that its kind can look at the block in the same pass.
// A reader may put the data CRC off (see openForReading): a fault found
// after the common header is then answered by a bad data CRC first, as the
// check in front of it would have.
ResultCode openKind(FileInfo& info, bool checkCrc, bool editing, bool dataCrcLater = false) {
  const KindOps* ops = kindOps(info.fileType);
  if (ops == nullptr) return VeskErrUnimplemented;
  const bool dataCrcAfter = checkCrc && editing;
  const bool watched = checkCrc && !editing && dataCrcLater;
  const bool headerCrcAfter = checkCrc && !dataCrcAfter && !watched;
  VESK_TRY(readCommonHeader(info, !checkCrc       ? CrcCheck::None
                                  : headerCrcAfter ? CrcCheck::DataThenHeader
                                                   : CrcCheck::Header));
  if (watched) watchDataReads(info);
  ResultCode rc = guarded([&] { return ops->open(info); });
  if (rc == VeskOk && info.stream->tell() != info.headerLength) rc = VeskErrInternal;
  if (headerCrcAfter) VESK_TRY(finishHeaderCrc(info));
  if (dataCrcAfter) VESK_TRY(checkDataCrc(info, rc == VeskOk ? info.kind->editObserver() : nullptr));
  if (watched && rc != VeskOk && checkWatchedDataCrc(info) == VeskErrCrc) return VeskErrCrc;
  return rc;
}

// Undoes a failed open or edit: nothing more is written to the file.
void discard(FileInfo*& info) {
  if (info->stream) info->stream->abandon();
  releaseHandle(info);
}

}  // namespace

bool standardFilePermission(const std::string& path) {
  const std::string base = platform::baseNameOf(path);
  static const char kPrefix[] = "standard.";
  if (base.size() < 9) return false;
  for (size_t i = 0; i < 9; ++i) {
    if (std::tolower(static_cast<unsigned char>(base[i])) != kPrefix[i]) return false;
  }
  return platform::registryKeyExists("HKEY_LOCAL_MACHINE", "Software\\Tavrix\\PelmoraSuperUser");
}

ResultCode openForReading(const char* path, uint32_t fileType, bool checkCrc, bool catalogAllowed, FileInfo** out,
                          size_t window, bool dataCrcLater) {
  platform::OpenError why;
  auto stream = Stream::open(path, platform::OpenMode::Read, &why, window);
  if (!stream) return VeskErrNotFound;
  FileInfo* info = nullptr;
  ResultCode rc = allocateHandle(fileType, &info);
  info->stream = std::move(stream);
  // The handle is on the list now: whatever fails below, running out of
  // memory included, releases it again.
  rc = guarded([&]() -> ResultCode {
    info->path = path;
    if (fileType == VeskFileCatalog && !catalogAllowed) return VeskErrFileType;
    VESK_TRY(rc);
    return openKind(*info, checkCrc, false, dataCrcLater);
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
ResultCode startNewFile(FileInfo& info, uint8_t format, size_t window) {
  platform::OpenError why = platform::OpenError::None;
  auto file = ReplacingFile::begin(info.path, nullptr, &why);
  if (!file) return lockRefusal(why);
  info.stream = Stream::adopt(std::move(file), true, window);
  if (!info.stream) return VeskErrSystem;
  // Written front to back: the close takes the data CRC from the bytes as
  // they were written instead of reading the block again.
  info.stream->trackAppends(FileInfo::kCrcPiece);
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
  VESK_TRY(openKind(info, true, true));
  // Catalogs are standard files of scope 0 by nature and are not guarded by
  // the standard-file permission.
  if (info.scope == 0 && !permitted && info.fileType != VeskFileCatalog) return VeskErrParameter;
  info.versionPending = true;
  info.headerDirty = true;
  return VeskOk;
}

// The kind's step after an edit open (language files build their duplicate
// table there), inside the open's guard.
ResultCode afterEditOpen(FileInfo& info, ResultCode rc) {
  const KindOps* ops = kindOps(info.fileType);
  if ((rc != VeskOk && rc != VeskErrNewFile) || ops == nullptr || ops->afterEditOpen == nullptr) return rc;
  const ResultCode after = ops->afterEditOpen(info);
  return after != VeskOk ? after : rc;
}

// The common end of the editing opens: on failure nothing is left behind.
ResultCode finishEditOpen(FileInfo* info, ResultCode rc, FileInfo** out) {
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
  // The handle is on the list now: whatever fails below, running out of
  // memory included, releases it again and drops what it had begun.
  rc = guarded([&]() -> ResultCode {
    info->path = path;
    VESK_TRY(rc);
    // Only a file that is not there is created: an existing file is never
    // replaced by a new one, even when it cannot be read.
    if (platform::env().exists(path)) return afterEditOpen(*info, startEdit(*info, permitted));
    // A new file is written front to back, usually in bulk: a wide window
    // takes its records in few transfers and still holds the latest ones
    // when a duplicate search looks at them.
    const ResultCode made = startNewFile(*info, createFormat, Stream::kWideBufferSize);
    if (permitted) info->user = false;
    // Created meanwhile by a writer that finished before we took the lock.
    if (made == VeskErrNewFile && platform::env().exists(path)) return VeskErrNotModifiable;
    return afterEditOpen(*info, made);
  });
  return finishEditOpen(info, rc, out);
}

ResultCode openForReplacing(const char* path, uint32_t fileType, uint8_t format, bool standard, FileInfo** out,
                            size_t window) {
  FileInfo* info = nullptr;
  ResultCode rc = allocateHandle(fileType, &info);
  rc = guarded([&]() -> ResultCode {
    info->path = path;
    VESK_TRY(rc);
    const ResultCode made = startNewFile(*info, format, window);
    if (standard) info->user = false;
    return afterEditOpen(*info, made);
  });
  return finishEditOpen(info, rc, out);
}

void abandonHandle(FileInfo* info) { discard(info); }

ResultCode closeHandle(FileInfo* info) {
  // Whatever fails, running out of memory included, the handle is released
  // and a failed close keeps the file as it was.
  ResultCode rc = guarded([&] {
    ResultCode r = VeskOk;
    const KindOps* ops = kindOps(info->fileType);
    if (ops != nullptr && ops->preClose != nullptr) r = ops->preClose(*info);
    if (r == VeskOk && info->headerDirty) r = writeHeaderRegion(*info);
    if (r == VeskOk && info->dataDirty) r = writeDataCrc(*info);
    return r;
  });
  // An edit that changed nothing leaves the file byte for byte.
  const bool unchanged = info->stream->writable() && !info->stream->wrote();
  if (rc == VeskOk && !unchanged) rc = guarded([&] { return info->stream->close(0) ? VeskOk : VeskErrSystem; });
  discard(info);  // after a close, nothing is left to drop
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
