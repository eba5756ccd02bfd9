// VeskConvertFile and VeskPurgeFile: a language, type or FPT file is copied
// record by record through the exported functions into a new file of the
// chosen format. The output is written into the replacement file of the
// output path and takes that path's place, in one atomic rename after it
// was synced, only when every step succeeded; the input is only read, and
// may be the output itself.
#include <cstring>
#include <string>

#include "base/guard.h"
#include "convert/copiers.h"
#include "engine/container.h"
#include "engine/open_close.h"
#include "engine/stream.h"
#include "platform/env.h"

namespace vesk::convert {
namespace {

// The length of "This file was created & is maintained by ", which every
// creator text starts with; what follows is the creator to carry over.
constexpr size_t kCreatorLead = 41;
constexpr uint16_t kTextRoom = 300;

// The kind named by the file's first four bytes: "S" or "U", then "RES",
// "TYP" or "FPT".
ResultCode recogniseKind(const char* path, uint32_t* kind) {
  platform::OpenError why;
  auto file = platform::env().open(path, platform::OpenMode::Read, &why);
  if (!file) return VeskErrNotFound;
  char head[4] = {};
  size_t got = 0;
  const bool read = file->readAt(0, head, sizeof head, &got);
  file->close();
  if (!read) return VeskErrNotFound;
  if (got < 4 || (head[0] != 'S' && head[0] != 'U')) return VeskErrFileType;
  static const char* const kCodes[] = {"RES", "TYP", "FPT"};
  for (uint32_t k = 0; k < 3; ++k) {
    if (std::memcmp(head + 1, kCodes[k], 3) == 0) {
      *kind = VeskFileLanguage + k;
      return VeskOk;
    }
  }
  return VeskErrFileType;
}

// A failure met after the input was opened is a bad data CRC, if the
// input's block has one: the input's data CRC is checked from the reads of
// the copy (see openInput), and the check at the open answered first.
ResultCode orBadCrc(FileInfo* in, bool checked, ResultCode rc) {
  if (rc == VeskOk || rc == VeskErrCrc || !checked || in == nullptr) return rc;
  return checkWatchedDataCrc(*in) == VeskErrCrc ? VeskErrCrc : rc;
}

// VeskOpenFile for an input read front to back: its stream reads in wide
// windows, and its data CRC is checked from the bytes the copy reads (and
// whatever it did not read) instead of in a pass of its own at the open.
ResultCode openInput(const char* path, uint32_t kind, uint16_t majorVersion, bool checkCrc, FileInfo** out) {
  FileInfo* info = nullptr;
  VESK_TRY(openForReading(path, kind, checkCrc, false, &info, Stream::kWideBufferSize, true));
  if (majorVersion > info->majorDataVer) {
    const ResultCode rc = orBadCrc(info, checkCrc, VeskErrDataVersion);
    abandonHandle(info);
    return rc;
  }
  *out = info;
  return VeskOk;
}

// Gives the new file the input's creator, URL, resource references, data
// version and identity; the time stamp is the current time.
ResultCode carryHeader(FileInfo* in, FileInfo* out) {
  char creator[kTextRoom], url[kTextRoom];
  uint16_t creatorLen = kTextRoom, urlLen = kTextRoom;
  uint8_t descScope = 0, creScope = 0;
  uint32_t descIndex = 0, creIndex = 0;
  VESK_TRY(VeskGetFileHdrInfo(in, nullptr, nullptr, nullptr, creator, &creatorLen, url, &urlLen, &descScope,
                              &descIndex, &creScope, &creIndex));
  const size_t length = std::strlen(creator);
  const char* carried = creator + (length < kCreatorLead ? length : kCreatorLead);
  uint16_t majorData = 0;
  uint8_t minorData = 0, scope = 0;
  uint8_t* refID = nullptr;
  VESK_TRY(VeskGetFileVersion(in, nullptr, nullptr, &majorData, &minorData, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr, &scope, &refID));
  ResultCode rc = VeskSetFileHdrInfo(out, carried, nullptr, nullptr, url, descScope, descIndex, creScope, creIndex);
  if (rc == VeskOk) rc = VeskSetFileVersion(out, majorData, minorData, scope, refID);
  VeskFreeByteArray(refID);
  return rc;
}

ResultCode copyRecords(uint32_t kind, const CopyJob& job) {
  if (kind == VeskFileLanguage) return copyLanguage(job);
  if (kind == VeskFileType) {
    // Extended data types are copied as they are only into a format that
    // has them; lower formats take the substitutes the input answers.
    if (job.target >= 5) {
      for (FileInfo* f : {job.in, job.out}) {
        VESK_TRY(VeskExtendedDataTypeAware(f, 15));
        VESK_TRY(VeskExtendedDataTypeAware(f, 16));
      }
    }
    return copyTypes(job);
  }
  return copyFpt(job);
}

// Owns a handle for the length of a conversion: the input is closed, the
// output dropped unless it was committed, however the conversion ends.
class Owned {
 public:
  explicit Owned(bool output) : output_(output) {}
  ~Owned() { release(); }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  FileInfo** out() { return &info_; }
  FileInfo* get() const { return info_; }
  // Closes the file (committing an output); the handle is gone either way.
  ResultCode close() {
    FileInfo* info = info_;
    info_ = nullptr;
    return VeskCloseFile(info);
  }
  void release() {
    if (info_ == nullptr) return;
    if (output_) {
      abandonHandle(info_);
    } else {
      VeskCloseFile(info_);
    }
    info_ = nullptr;
  }

 private:
  FileInfo* info_ = nullptr;
  bool output_;
};

// Everything after the input is open: the output, its header, the records.
// The output is committed only when all of it succeeded.
ResultCode copyInto(Owned& in, bool checked, const char* pathIn, const char* pathOut, uint32_t kind, uint8_t target,
                    bool purge) {
  uint8_t scope = 0;
  VESK_TRY(VeskGetFileVersion(in.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr, &scope, nullptr));
  // A standard input stays a standard file only for a super user, and only
  // from a file whose name says so.
  const bool standard = scope == 0 && standardFilePermission(pathIn);
  Owned out(true);
  ResultCode rc = openForReplacing(pathOut, kind, target, standard, out.out(), Stream::kWideBufferSize);
  if (rc == VeskOk) rc = VeskErrInternal;
  if (rc != VeskErrNewFile) return rc;
  CopyJob job;
  job.in = in.get();
  job.out = out.get();
  job.target = target;
  job.purge = purge;
  job.standard = scope == 0;
  VESK_TRY(carryHeader(in.get(), out.get()));
  VESK_TRY(copyRecords(kind, job));
  if (checked) VESK_TRY(checkWatchedDataCrc(*in.get()));
  VESK_TRY(in.close());
  return out.close();
}

// The output's format: toVersion's low byte, 0 for the kind's highest.
ResultCode targetFormat(uint32_t kind, uint32_t toVersion, uint8_t* target) {
  uint8_t low = 0, high = 0;
  VESK_TRY(VeskSupportedFormats(kind, &low, &high));
  const uint32_t wanted = toVersion & 0xFF;
  *target = wanted == 0 ? high : static_cast<uint8_t>(wanted);
  return *target < low || *target > high ? VeskErrParameter : VeskOk;
}

ResultCode convert(const char* pathIn, const char* pathOut, uint32_t toVersion, uint32_t checkCrc) {
  if (pathIn == nullptr || pathOut == nullptr || pathIn[0] == '\0' || pathOut[0] == '\0') return VeskErrParameter;
  uint32_t kind = 0;
  VESK_TRY(recogniseKind(pathIn, &kind));
  uint8_t target = 0;
  VESK_TRY(targetFormat(kind, toVersion, &target));
  Owned in(false);
  VESK_TRY(openInput(pathIn, kind, 1, checkCrc != 0, in.out()));
  return orBadCrc(in.get(), checkCrc != 0, copyInto(in, checkCrc != 0, pathIn, pathOut, kind, target, false));
}

// A purge converts into the input's own format. One open serves both: it
// tells the format and has its checksums verified once.
ResultCode purge(const char* pathIn, const char* pathOut) {
  if (pathIn == nullptr || pathOut == nullptr) return VeskErrParameter;
  uint32_t kind = 0;
  VESK_TRY(recogniseKind(pathIn, &kind));
  Owned in(false);
  VESK_TRY(openInput(pathIn, kind, 0, true, in.out()));
  const ResultCode rc = [&]() -> ResultCode {
    uint8_t format = 0;
    uint16_t majorData = 0;
    VESK_TRY(VeskGetFileVersion(in.get(), &format, nullptr, &majorData, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr, nullptr, nullptr, nullptr));
    if (pathIn[0] == '\0' || pathOut[0] == '\0') return VeskErrParameter;
    uint8_t target = 0;
    VESK_TRY(targetFormat(kind, format, &target));
    if (majorData < 1) return VeskErrDataVersion;
    return copyInto(in, true, pathIn, pathOut, kind, target, true);
  }();
  return orBadCrc(in.get(), true, rc);
}

}  // namespace
}  // namespace vesk::convert

using namespace vesk;

extern "C" ResultCode VESKAPI VeskConvertFile(const char* pathIn, const char* pathOut, uint32_t toVersion,
                                             uint32_t CheckCRC) {
  VESK_GUARDED(return convert::convert(pathIn, pathOut, toVersion, CheckCRC););
}

extern "C" ResultCode VESKAPI VeskPurgeFile(const char* pathIn, const char* pathOut, uint32_t CheckCRC) {
  VESK_GUARDED(
      (void)CheckCRC;  // the input's checksums are always verified
      return convert::purge(pathIn, pathOut););
}
