// VeskCatalogAddFile, VeskCatalogGetFile and VeskCatalogRmvFile: the file
// entry records, and the inspection of one file that both adding and the
// refresh use. Language, type and FPT files are read through the public
// functions of their kinds; format files through their header grammar.
#include <cstring>
#include <string>

#include "catalog/cat_part.h"
#include "catalog/format_file.h"
#include "engine/byte_array.h"
#include "base/copyout.h"
#include "base/guard.h"
#include "platform/env.h"

namespace vesk::catalog {
namespace {

// 'S' or 'U' and a kind code make a resource file; 0 for anything else.
uint32_t resourceKind(const uint8_t* head, size_t got) {
  if (got < 4 || (head[0] != 'S' && head[0] != 'U')) return 0;
  if (std::memcmp(head + 1, "RES", 3) == 0) return VeskFileLanguage;
  if (std::memcmp(head + 1, "TYP", 3) == 0) return VeskFileType;
  if (std::memcmp(head + 1, "FPT", 3) == 0) return VeskFileFpt;
  return 0;
}

bool hasFormatExtension(const std::string& path) {
  const size_t dot = path.rfind('.');
  return path.size() >= 5 && dot != std::string::npos && equalNoCase(path.substr(dot), ".FMT");
}

// Opens the file as its kind (major data version 1 or higher, CRCs
// checked) and takes its version, identity and, for language files, locale.
ResultCode inspectResource(const std::string& path, uint32_t kind, Entry* e) {
  FileInfo* file = nullptr;
  VESK_TRY(VeskOpenFile(path.c_str(), kind, 1, 1, &file));
  uint8_t* refID = nullptr;
  ResultCode rc = VeskGetFileVersion(file, nullptr, nullptr, &e->majorVersion, &e->minorVersion, nullptr, nullptr,
                                     nullptr, nullptr, nullptr, nullptr, &e->scope, &refID);
  if (rc == VeskOk) std::memcpy(e->refID, refID, 8);
  VeskFreeByteArray(refID);
  if (rc == VeskOk && kind == VeskFileLanguage) rc = VeskGetLangFileInfo(file, &e->locale, nullptr);
  const ResultCode closed = VeskCloseFile(file);
  return rc != VeskOk ? rc : closed;
}

ResultCode inspectFormat(platform::File& file, Entry* e) {
  uint64_t at = 0;
  FormatHeader h;
  VESK_TRY(readFormatHeader(
      [&](uint8_t* buffer, size_t n) -> size_t {
        size_t got = 0;
        if (!file.readAt(at, buffer, n, &got)) return 0;
        at += got;
        return got;
      },
      &h));
  std::memcpy(e->refID, h.progID, 8);
  e->scope = h.scope;
  return VeskOk;
}

}  // namespace

ResultCode inspect(const std::string& path, uint16_t dirIndex, Entry* e) {
  *e = Entry();
  e->dirIndex = dirIndex;
  if (!hasFormatExtension(path)) {
    // Most files of a resource directory are language files: opening one as
    // such straight away costs a single open. Any other file answers
    // VeskErrNotLanguageFile (or VeskErrSystem when it is too short to
    // tell, VeskErrNotFound when it cannot be opened) and takes the road
    // below, which finds its kind from its first bytes; every other answer
    // is the one that road would give.
    const ResultCode rc = inspectResource(path, VeskFileLanguage, e);
    if (rc != VeskErrNotLanguageFile && rc != VeskErrSystem && rc != VeskErrNotFound) {
      e->fileType = VeskFileLanguage;
      return rc;
    }
    *e = Entry();
    e->dirIndex = dirIndex;
  }
  platform::OpenError why = platform::OpenError::None;
  std::unique_ptr<platform::File> file = platform::env().open(path, platform::OpenMode::Read, &why);
  if (!file) return VeskErrNotFound;
  uint8_t head[4] = {};
  size_t got = 0;
  if (!file->readAt(0, head, sizeof head, &got)) got = 0;
  const uint32_t kind = resourceKind(head, got);
  if (kind == 0) {
    if (!hasFormatExtension(path)) return VeskErrFileType;
    e->fileType = VeskFileFormat;
    return inspectFormat(*file, e);
  }
  file->close();
  e->fileType = static_cast<uint8_t>(kind);
  return inspectResource(path, kind, e);
}

ResultCode store(FileInfo& info, const Entry& e, const std::string& path) {
  IndexArray& array = filesOf(info, e.fileType);
  if (array.count >= array.capacity()) VESK_TRY(growArray(info, array, kFileLimit));
  VESK_TRY(ensurePaths(info, e.fileType));
  PathSet& paths = pathsOf(info, e.fileType);
  // The path goes into the set first and out again if the record cannot
  // be written: set and array stay in step, memory exhaustion included.
  const auto [at, added] = paths.folded.insert(foldCase(path));
  if (!added) return VeskErrDuplicate;
  uint32_t offset = 0;
  const ResultCode rc =
      guarded([&] { return writeEntryRecord(info, static_cast<uint16_t>(array.count + 1), e, path, &offset); });
  if (rc != VeskOk) {
    paths.folded.erase(at);
    return rc;
  }
  array[++array.count] = offset;
  if (e.dirIndex == 0) part(info).holdsAddedFiles = true;
  info.headerDirty = true;
  return VeskOk;
}

ResultCode catalogue(FileInfo& info, const std::string& path, uint16_t dirIndex) {
  Entry e;
  VESK_TRY(inspect(path, dirIndex, &e));
  return store(info, e, path);
}

}  // namespace vesk::catalog

using namespace vesk;

extern "C" ResultCode VESKAPI VeskCatalogAddFile(CatalogInfo* pInfo, const char* newFile) {
  VESK_GUARDED(
      VESK_TRY(catalog::validate(pInfo));
      if (!pInfo->modifiable) return VeskErrNotModifiable;
      if (newFile == nullptr) return VeskErrParameter;
      return catalog::catalogue(*pInfo, newFile, 0););
}

extern "C" ResultCode VESKAPI VeskCatalogGetFile(CatalogInfo* pInfo, uint32_t fileType, uint16_t index,
                                                uint8_t* pMatchScope, uint8_t** pProgID, uint16_t* pDirIndex,
                                                uint16_t* pMajorVersion, uint8_t* pMinorVersion, uint32_t* pLocale,
                                                char* pFileName, uint16_t* pFileNameLen) {
  if (pProgID) *pProgID = nullptr;
  VESK_GUARDED(
      VESK_TRY(catalog::validate(pInfo));
      if (!catalog::isFileKind(fileType)) return VeskErrFileType;
      const IndexArray& array = catalog::filesOf(*pInfo, fileType);
      if (index == 0 || index > array.count) return VeskErrParameter;
      uint32_t offset = 0;
      VESK_TRY(catalog::entryOffset(array, index, &offset));
      catalog::Entry e;
      std::string path;
      VESK_TRY(catalog::readEntry(*pInfo, offset, &e, &path));
      uint8_t* id = newByteArray(e.refID, 8);
      if (id == nullptr) return VeskErrSystem;
      if (pMatchScope) *pMatchScope = e.scope;
      if (pDirIndex) *pDirIndex = e.dirIndex;
      if (pMajorVersion) *pMajorVersion = e.majorVersion;
      if (pMinorVersion) *pMinorVersion = e.minorVersion;
      if (pLocale) *pLocale = e.locale;
      const ResultCode rc = copyOut(path, pFileName, pFileNameLen);
      // The caller takes the array with the entry (a cut path included);
      // on any other failure it is released.
      if (pProgID && (rc == VeskOk || rc == VeskErrTruncated)) {
        *pProgID = id;
      } else {
        VeskFreeByteArray(id);
      }
      return rc;);
}

extern "C" ResultCode VESKAPI VeskCatalogRmvFile(CatalogInfo* pInfo, const char* oldFile) {
  VESK_GUARDED(
      (void)oldFile;  // single entries are never removed; see VeskCatalogRmvDir and VeskCatalogRefresh
      VESK_TRY(catalog::validate(pInfo));
      return pInfo->modifiable ? VeskErrUnimplemented : VeskErrNotModifiable;);
}
