// Reading and writing the catalog's two records: the directory record (a
// name) and the file entry record (19 fixed bytes and a path). Both are
// framed as every record of the container: 2-byte key, u16 body length,
// body.
#include <cctype>
#include <cstring>

#include "catalog/cat_part.h"
#include "base/coding.h"
#include "engine/container.h"
#include "engine/record_io.h"
#include "platform/env.h"

namespace vesk::catalog {
namespace {

// A text stored as u8 length + characters; the caller has checked that it
// fits the record. A zero byte ends it, as it ends every string the
// library hands out.
ResultCode readStoredText(FileInfo& info, uint8_t length, std::string* text) {
  text->assign(length, '\0');
  VESK_TRY(io::read(info, text->data(), length));
  const size_t zero = text->find('\0');
  if (zero != std::string::npos) text->resize(zero);
  return VeskOk;
}

ResultCode writeRecord(FileInfo& info, const std::vector<uint8_t>& record, uint32_t* offset) {
  const uint64_t at = dataBlockEnd(info);
  if (at + record.size() > 0xFFFFFFFFull) return VeskErrFileFull;
  VESK_TRY(io::seek(info, at));
  VESK_TRY(io::write(info, record.data(), record.size()));
  VESK_TRY(noteRecordWritten(info, at + record.size()));
  *offset = static_cast<uint32_t>(at);
  return VeskOk;
}

}  // namespace

std::string foldCase(const std::string& text) {
  std::string out = text;
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool equalNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

std::string withSeparator(const std::string& name) {
  if (name.empty() || platform::isSeparator(name.back())) return name;
  return name + platform::kSeparator;
}

ResultCode entryOffset(const IndexArray& array, uint32_t number, uint32_t* offset) {
  if (number == 0 || number > array.count || number >= array.entries.size()) return VeskErrInternal;
  *offset = array[number];
  return *offset == 0 ? VeskErrInternal : VeskOk;
}

ResultCode readDirName(FileInfo& info, uint32_t offset, std::string* name, uint16_t* bodyLength) {
  uint32_t key = 0;
  uint16_t body = 0;
  VESK_TRY(readRecordFrame(info, offset, &key, &body));
  if (bodyLength) *bodyLength = body;
  uint8_t length = 0;
  if (body < 1) return VeskErrInternal;
  VESK_TRY(io::readU8(info, &length));
  if (1u + length > body) return VeskErrInternal;  // the name runs past its record
  return readStoredText(info, length, name);
}

ResultCode readEntry(FileInfo& info, uint32_t offset, Entry* entry, std::string* path) {
  // Key, body length and the fixed fields in one read: they must lie in the
  // data block before the body length is believed, and the whole record
  // after.
  constexpr uint32_t kHead = 4 + kFixedSize + 1;
  if (!recordInsideDataBlock(info, offset, kFixedSize + 1)) return VeskErrInternal;
  uint8_t r[kHead];
  VESK_TRY(io::seek(info, offset));
  VESK_TRY(io::read(info, r, sizeof r));
  const uint16_t body = getU16(r + 2);
  const uint8_t* b = r + 4;
  const uint8_t length = b[kFixedSize];
  if (body < kFixedSize + 1 || !recordInsideDataBlock(info, offset, body)) return VeskErrInternal;
  if (kFixedSize + 1u + length > body) return VeskErrInternal;  // the path runs past its record
  entry->fileType = b[0];
  entry->scope = b[1];
  std::memcpy(entry->refID, b + 2, 8);
  entry->dirIndex = getU16(b + 10);
  entry->majorVersion = getU16(b + 12);
  entry->minorVersion = b[14];
  entry->locale = getU32(b + 15);
  return path ? readStoredText(info, length, path) : VeskOk;
}

ResultCode writeDirRecord(FileInfo& info, uint16_t key, const std::string& name, uint32_t* offset) {
  if (name.size() > kMaxName) return VeskErrParameter;
  std::vector<uint8_t> r(4 + 1 + name.size());
  putU16(r.data(), key);
  putU16(r.data() + 2, static_cast<uint32_t>(1 + name.size()));
  r[4] = static_cast<uint8_t>(name.size());
  std::memcpy(r.data() + 5, name.data(), name.size());
  return writeRecord(info, r, offset);
}

ResultCode writeEntryRecord(FileInfo& info, uint16_t key, const Entry& e, const std::string& path,
                            uint32_t* offset) {
  if (path.size() > kMaxName) return VeskErrParameter;
  std::vector<uint8_t> r(4 + kFixedSize + 1 + path.size());
  uint8_t* b = r.data() + 4;
  putU16(r.data(), key);
  putU16(r.data() + 2, static_cast<uint32_t>(kFixedSize + 1 + path.size()));
  b[0] = e.fileType;
  b[1] = e.scope;
  std::memcpy(b + 2, e.refID, 8);
  putU16(b + 10, e.dirIndex);
  putU16(b + 12, e.majorVersion);
  b[14] = e.minorVersion;
  putU32(b + 15, e.locale);
  b[kFixedSize] = static_cast<uint8_t>(path.size());
  std::memcpy(b + kFixedSize + 1, path.data(), path.size());
  return writeRecord(info, r, offset);
}

ResultCode rewriteDirIndex(FileInfo& info, uint32_t offset, uint16_t dirIndex) {
  uint32_t key = 0;
  uint16_t body = 0;
  VESK_TRY(readRecordFrame(info, offset, &key, &body));
  if (body < kFixedSize + 1) return VeskErrInternal;
  VESK_TRY(io::seek(info, static_cast<uint64_t>(offset) + 4 + 10));
  VESK_TRY(io::writeU16(info, dirIndex));
  info.dataDirty = true;
  return VeskOk;
}

ResultCode ensurePaths(FileInfo& info, uint32_t fileType) {
  PathSet& set = pathsOf(info, fileType);
  if (set.known) return VeskOk;
  const IndexArray& array = filesOf(info, fileType);
  Entry e;
  std::string path;
  for (uint32_t i = 1; i <= array.count; ++i) {
    uint32_t offset = 0;
    ResultCode rc = entryOffset(array, i, &offset);
    if (rc == VeskOk) rc = readEntry(info, offset, &e, &path);
    if (rc != VeskOk) {
      set.forget();
      return rc;
    }
    set.folded.insert(foldCase(path));
  }
  set.known = true;
  return VeskOk;
}

}  // namespace vesk::catalog
