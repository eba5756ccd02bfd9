// Helpers for the catalog tests: resource files and format files made
// through the public functions or written as text, catalog handles, entry
// reads, and byte-level surgery on catalog files (CRC repair, format 1).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "api/veskap32.h"
#include "engine/crc.h"
#include "tests/support/temp_dir.h"

namespace vesk::test::cat {

using Id = std::vector<uint8_t>;

// Program IDs are eight bytes long, the length getFile copies from the library's array.
inline const Id kDevice = {0x90, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
inline const Id kOtherDevice = {0x93, 0x00, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E};
inline const Id kZero = {0, 0, 0, 0, 0, 0, 0, 0};
constexpr uint32_t kEnglish = 0x656E7500;
constexpr uint32_t kGerman = 0x64657500;

// A user language file (format 3) with one string.
inline ResultCode makeLang(const std::string& path, const Id& refID = kDevice, uint8_t scope = 3,
                           uint32_t locale = kEnglish, uint16_t major = 1, uint8_t minor = 0) {
  FileInfo* info = nullptr;
  ResultCode rc = VeskEditFileVer(path.c_str(), VeskFileLanguage, 3, &info);
  // For a path without a file, VeskErrNewFile is the good answer: it comes with a handle to fill
  // in.
  if (rc != VeskErrNewFile) return rc;
  rc = VeskSetFileHdrInfo(info, "Tester", nullptr, nullptr, "", 0, 0, 0, 0);
  // A step runs only if those before it succeeded, so rc keeps the first error.
  if (rc == VeskOk) rc = VeskSetFileVersion(info, major, minor, scope, refID.data());
  if (rc == VeskOk) rc = VeskSetLangFileInfo(info, locale);
  if (rc == VeskOk) rc = VeskSetASCIIResource(info, 0, 1, "text", nullptr);
  // The handle is closed after a failed step too. The step's error then wins over the result of
  // the close.
  const ResultCode closed = VeskCloseFile(info);
  return rc != VeskOk ? rc : closed;
}

// Two lower-case digits per byte with colons between them: {0x8A, 0x0C} gives "8a:0c", and an
// empty ID gives an empty string.
inline std::string hexId(const Id& id) {
  std::string s;
  char b[4];
  for (size_t i = 0; i < id.size(); ++i) {
    std::snprintf(b, sizeof b, "%02x", id[i]);
    if (i) s += ":";
    s += b;
  }
  return s;
}

// The selector is put in unchecked, so a caller can also build a header that the parser refuses.
inline std::string fmtText(const Id& id, const std::string& selector) {
  return "! format file\nset program_id " + hexId(id) + ";\nset selector " + selector + ";\n";
}

inline void makeFmt(const std::string& path, const Id& id, const std::string& selector) {
  writeFileBytes(path, fmtText(id, selector));
}

// Owns one handle. The constructor asserts nothing and leaves the result of the open in rc for the
// test to check. Copying is deleted because two owners would close the same handle twice.
struct Catalog {
  CatalogInfo* info = nullptr;
  ResultCode rc = VeskErrInternal;
  Catalog(const std::string& dir, bool readOnly) { rc = VeskOpenCatalog(dir.c_str(), readOnly ? 1 : 0, &info); }
  ~Catalog() { close(); }
  // Clearing info makes a second close do nothing and answer VeskOk, so the destructor may follow
  // an explicit close. Tests that care about the result must call this themselves, as the
  // destructor drops it.
  ResultCode close() {
    ResultCode r = VeskOk;
    if (info) r = VeskCloseCatalog(info);
    info = nullptr;
    return r;
  }
  Catalog(const Catalog&) = delete;
  Catalog& operator=(const Catalog&) = delete;
};

struct Counts {
  // Starts at a value other than 0 and 1, so a call that fails to fill it in is noticed.
  uint32_t stale = 99;
  uint16_t dirs = 0, lang = 0, type = 0, fpt = 0, fmt = 0;
  // Anything but 2, 3 or 4 gives the format count, so an unknown kind is not reported here.
  uint16_t of(uint32_t kind) const { return kind == 2 ? lang : kind == 3 ? type : kind == 4 ? fpt : fmt; }
};

inline Counts counts(CatalogInfo* info) {
  Counts c;
  EXPECT_EQ(VeskGetCatalogInfo(info, &c.stale, &c.dirs, &c.lang, &c.type, &c.fpt, &c.fmt), VeskOk);
  return c;
}

struct FileEntry {
  ResultCode rc = VeskErrInternal;
  uint8_t scope = 0;
  Id id;
  uint16_t dir = 0, major = 0;
  uint8_t minor = 0;
  uint32_t locale = 0;
  std::string path;
};

// Copies the library's array into the entry and frees it, so the caller owns nothing but the
// struct. With a null array e.id stays empty.
inline FileEntry getFile(CatalogInfo* info, uint32_t kind, uint16_t index) {
  FileEntry e;
  uint8_t* id = nullptr;
  char buf[300];
  uint16_t len = sizeof buf;
  e.rc = VeskCatalogGetFile(info, kind, index, &e.scope, &id, &e.dir, &e.major, &e.minor, &e.locale, buf, &len);
  if (id) e.id.assign(id, id + 8);
  VeskFreeByteArray(id);
  // buf is not initialised, so it is read only after a success.
  if (e.rc == VeskOk) e.path = buf;
  return e;
}

// Paths of every entry of a kind, in entry order.
inline std::vector<std::string> paths(CatalogInfo* info, uint32_t kind) {
  std::vector<std::string> out;
  const uint16_t n = counts(info).of(kind);
  for (uint16_t i = 1; i <= n; ++i) out.push_back(getFile(info, kind, i).path);
  return out;
}

// Failure gives an empty string; pass rc to learn the reason.
inline std::string getDir(CatalogInfo* info, uint16_t index, ResultCode* rc = nullptr) {
  char buf[300];
  uint16_t len = sizeof buf;
  const ResultCode r = VeskCatalogGetDir(info, index, buf, &len);
  if (rc) *rc = r;
  return r == VeskOk ? std::string(buf) : std::string();
}

// An empty ID is passed on as a null pointer, which lets tests search without one.
inline std::string search(CatalogInfo* info, const Id& id, uint8_t scope, uint32_t kind, uint32_t locale,
                          ResultCode* rc) {
  char buf[300];
  uint16_t len = sizeof buf;
  *rc = VeskSearchCatalog(info, id.empty() ? nullptr : id.data(), scope, kind, locale, buf, &len, nullptr, nullptr);
  return *rc == VeskOk ? std::string(buf) : std::string();
}

// Byte-level access to a catalog file.
inline uint32_t getBE(const std::string& b, size_t at, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | static_cast<uint8_t>(b[at + i]);
  return v;
}
// Fills from the last byte backwards and drops what does not fit: 0x12345 with n = 2 is stored as
// 23 45.
inline void putBE(std::string& b, size_t at, int n, uint32_t v) {
  for (int i = n - 1; i >= 0; --i, v >>= 8) b[at + i] = static_cast<char>(v & 0xFF);
}
// The top byte is widened to uint32_t first, because shifting it by 24 as an int could reach the
// sign bit.
inline uint32_t getLE(const std::string& b, size_t at) {
  return static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8) |
         (static_cast<uint8_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24);
}

// Positions of the header fields in one catalog file. At kindHeader stand one byte and five 2-byte
// counts, 11 bytes in all, then the five arrays back to back with 4 bytes an entry.
struct Layout {
  bool old = false;
  uint32_t headerLength = 0, crcAt = 0, dataOffset = 0, dataLength = 0, kindHeader = 0;
  uint32_t count(const std::string& b, int array) const { return getBE(b, kindHeader + 1 + 2 * array, 2); }
  // File offset of entry `number` (1-based) of array 0..4.
  size_t entryAt(const std::string& b, int array, uint32_t number) const {
    // Skips the arrays before the wanted one. In format 2 with two directories, the first language
    // entry is at 802 + 11 + 4 * 2 = 821.
    size_t at = kindHeader + 11;
    for (int a = 0; a < array; ++a) at += 4 * count(b, a);
    return at + 4 * (number - 1);
  }
  uint32_t entry(const std::string& b, int array, uint32_t number) const {
    const size_t at = entryAt(b, array, number);
    return old ? getLE(b, at) : getBE(b, at, 4);
  }
};

// Byte 786 tells the formats apart; anything but 1 is read as format 2. There the header length is
// at 788, the CRC at 792, the data offset at 794 and the data length at 798. The string must reach
// at least to the kind header.
inline Layout layoutOf(const std::string& b) {
  Layout l;
  l.old = static_cast<uint8_t>(b[786]) == 1;
  l.headerLength = l.old ? getBE(b, 788, 2) : getBE(b, 788, 4);
  l.crcAt = l.old ? 790 : 792;
  l.dataOffset = getBE(b, l.crcAt + 2, 4);
  l.dataLength = getBE(b, l.crcAt + 6, 4);
  l.kindHeader = l.old ? 800 : 802;
  return l;
}

// Recomputes both CRCs from the header's own fields, as far as the bytes go.
inline void fixCrcs(std::string& b) {
  if (b.size() < 802) return;
  const Layout l = layoutOf(b);
  if (l.headerLength >= l.crcAt + 2 && l.headerLength <= b.size()) {
    // The header CRC leaves out its own two bytes: the sum up to crcAt is the starting value for
    // the part after them.
    uint16_t crc = vesk::crc16(b.data(), l.crcAt);
    crc = vesk::crc16(b.data() + l.crcAt + 2, l.headerLength - l.crcAt - 2, crc);
    putBE(b, l.crcAt, 2, crc);
  }
  // The data block begins with its own CRC, which is left out of the sum. Adding in 64 bits keeps
  // a damaged offset from wrapping round and passing the check.
  if (l.dataLength >= 3 && static_cast<uint64_t>(l.dataOffset) + l.dataLength <= b.size()) {
    putBE(b, l.dataOffset, 2, vesk::crc16(b.data() + l.dataOffset + 2, l.dataLength - 2));
  }
}

// Rewrites a format-2 catalog as format 1: 16-bit header length, the old
// field positions, little-endian index entries. The data block stays where
// it is, so every offset keeps its meaning.
inline std::string toFormat1(const std::string& b) {
  const Layout l = layoutOf(b);
  std::string out = b.substr(0, 788);
  out[786] = 1;
  std::string f(12, '\0');
  // The kind header moves from 802 to 800, so the header gets two bytes shorter. Bytes 2 and 3
  // stay zero until fixCrcs stores the CRC there.
  putBE(f, 0, 2, l.headerLength - 2);
  putBE(f, 4, 4, l.dataOffset);
  putBE(f, 8, 4, l.dataLength);
  out += f;
  out += b.substr(802, 11);
  // Entries begin at 802 + 11 = 813; each is turned from big-endian to little-endian.
  for (size_t at = 813; at < l.headerLength; at += 4) {
    const uint32_t v = getBE(b, at, 4);
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
  }
  // Fills the two bytes gained in the header, so that the data block starts at its old offset.
  out.resize(l.dataOffset, '\0');
  out += b.substr(l.dataOffset);
  // Has to come last, as both sums cover bytes written above.
  fixCrcs(out);
  return out;
}

}  // namespace vesk::test::cat
