// The catalog's part of a handle, and the records it keeps.
//
// Kind header, directly after the common header (catalogs have no resource
// identity):
//   stale flag u8, then five u16 counts: directories, language, type, FPT
//   and format file entries;
// then the five index arrays in the same order.
//
// Directory record (2-byte key = entry number):
//   name: u8 length + characters, always ending in a separator.
// File entry record (2-byte key = entry number), 19 bytes before the path:
//   file type u8, scope u8, reference ID 8 bytes, directory index u16,
//   major version u16, minor version u8, locale u32, path (u8 length +
//   characters).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/file_info.h"

namespace vesk::catalog {

constexpr uint32_t kDirLimit = 250;
constexpr uint32_t kFileLimit = 25000;
constexpr uint32_t kFixedSize = 19;       // entry body before the path
constexpr uint32_t kMaxName = 255;        // directory names and paths
constexpr uint32_t kMaxListedPath = 259;  // directory name + item name in a refresh
constexpr uint32_t kFirstFileKind = VeskFileLanguage;
constexpr uint32_t kLastFileKind = VeskFileFormat;
constexpr uint32_t kFileKinds = kLastFileKind - kFirstFileKind + 1;
// Position of a file kind in the catalog's tables of kinds.
constexpr uint32_t kindSlot(uint32_t fileType) { return fileType - kFirstFileKind; }

// The fixed fields of a file entry.
struct Entry {
  uint8_t fileType = 0;
  uint8_t scope = 0;
  uint8_t refID[8] = {};
  uint16_t dirIndex = 0;
  uint16_t majorVersion = 0;
  uint8_t minorVersion = 0;
  uint32_t locale = 0;
};

// Case-folded paths of one kind's entries, kept in step with its array so
// that the duplicate check of a new entry costs no walk over the records.
// Built from the records the first time it is needed.
struct PathSet {
  bool known = false;
  std::unordered_set<std::string> folded;
  void forget() {
    known = false;
    folded.clear();
  }
};

struct CatPart final : KindPart {
  bool stale = false;
  // Whether some entry was added on its own (directory index 0); unknown
  // until an entry walk or a change tells.
  std::optional<bool> holdsAddedFiles;
  IndexArray dirs;
  IndexArray files[kFileKinds];  // language, type, FPT, format: files[kindSlot(fileType)]
  PathSet paths[kFileKinds];

  std::vector<IndexArray*> arrays() override { return {&dirs, &files[0], &files[1], &files[2], &files[3]}; }
};

inline CatPart& part(FileInfo& info) { return info.part<CatPart>(); }
inline bool isFileKind(uint32_t fileType) { return fileType >= kFirstFileKind && fileType <= kLastFileKind; }
inline IndexArray& filesOf(FileInfo& info, uint32_t fileType) { return part(info).files[kindSlot(fileType)]; }
inline PathSet& pathsOf(FileInfo& info, uint32_t fileType) { return part(info).paths[kindSlot(fileType)]; }

// A handle check for the catalog kind.
inline ResultCode validate(FileInfo* info) { return validateHandle(info, VeskFileCatalog); }

// Paths and directory names compare without regard to letter case (ASCII).
std::string foldCase(const std::string& text);
bool equalNoCase(const std::string& a, const std::string& b);
// Appends the platform's separator unless the name is empty or already ends
// in "\" or "/".
std::string withSeparator(const std::string& name);

// Grows one of the catalog's arrays by a step. An old-layout catalog stores
// its header length in 16 bits: growth that would carry the header region
// past that is refused as a full catalog.
ResultCode growArray(FileInfo& info, IndexArray& array, uint32_t limit);

// Record readers. Every offset, length and count is checked against the
// data block and the record; a damaged record is VeskErrInternal.
ResultCode readDirName(FileInfo& info, uint32_t offset, std::string* name, uint16_t* bodyLength = nullptr);
ResultCode readEntry(FileInfo& info, uint32_t offset, Entry* entry, std::string* path);
// The entry number's offset, VeskErrInternal for a missing array or an
// empty entry.
ResultCode entryOffset(const IndexArray& array, uint32_t number, uint32_t* offset);

// Record writers: the record goes to the end of the data block and its
// offset comes back. A text longer than 255 characters is VeskErrParameter.
ResultCode writeDirRecord(FileInfo& info, uint16_t key, const std::string& name, uint32_t* offset);
ResultCode writeEntryRecord(FileInfo& info, uint16_t key, const Entry& entry, const std::string& path,
                            uint32_t* offset);
// Rewrites the directory index of the entry record at `offset` in place.
ResultCode rewriteDirIndex(FileInfo& info, uint32_t offset, uint16_t dirIndex);

// The path set of a kind, read from the records when not yet known.
ResultCode ensurePaths(FileInfo& info, uint32_t fileType);

// Directory operations shared by the exported functions and the open.
ResultCode addDirectory(FileInfo& info, const char* newDir);
ResultCode refresh(FileInfo& info);

// Cataloguing one file: inspect() finds its kind and fields without
// touching the catalog; store() adds the entry (growth, duplicate check,
// record). catalogue() does both.
ResultCode inspect(const std::string& path, uint16_t dirIndex, Entry* entry);
ResultCode store(FileInfo& info, const Entry& entry, const std::string& path);
ResultCode catalogue(FileInfo& info, const std::string& path, uint16_t dirIndex);

// The match rule of a file's reference ID and scope against a device's
// program ID: VeskOk, VeskErrNotFound or VeskErrParameter (scope above 6).
ResultCode matchProgID(uint8_t scope, const uint8_t* fileRefID, const uint8_t* progID);

}  // namespace vesk::catalog
