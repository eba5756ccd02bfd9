// What the container fuzz targets share: a private working directory with a
// registry file that holds the super-user key (so standard files can be
// edited too), writing an input to a file, repairing both CRCs of a mutated
// container so that an editing open gets past its CRC check, and making the
// seed files with the library.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "api/veskap32.h"
#include "base/coding.h"
#include "engine/crc.h"

namespace vesk::fuzz {

// A fuzzer's input read as a script of bytes and big-endian words; once it
// is spent every read gives 0, so a script never runs past its input.
class ByteScript {
 public:
  ByteScript(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
  bool done() const { return p_ == end_; }
  uint8_t byte() { return p_ == end_ ? 0 : *p_++; }
  int32_t word() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | byte();
    return static_cast<int32_t>(v);
  }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
};

// The editing pass is skipped when the data block would end this far beyond
// the input: every store would write into a hole far away, and the close
// would checksum all of it.
constexpr uint64_t kDataSlack = 1 << 16;

struct Workspace {
  std::string dir;
  std::string path;      // the input as given, read-only pass
  std::string editPath;  // the input with patched CRCs, editing pass
  std::string registry;
  bool strict = false;   // VESK_FUZZ_STRICT set: check results, not only survive
};

inline bool writeInputFile(const std::string& path, const void* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = (size == 0 || std::fwrite(data, 1, size, f) == size);
  return std::fclose(f) == 0 && ok;
}

namespace detail {
inline Workspace*& current() {
  static Workspace* work = nullptr;
  return work;
}
inline void removeWorkspace() {
  Workspace* w = current();
  if (w == nullptr) return;
  std::remove(w->path.c_str());
  std::remove(w->editPath.c_str());
  std::remove(w->registry.c_str());
  rmdir(w->dir.c_str());
}
}  // namespace detail

// The process's workspace, made on first use under $TMPDIR (or /tmp); the
// inputs are named "standard.input.<ext>" and "standard.edit.<ext>".
inline Workspace& workspace(const char* target, const char* extension) {
  Workspace*& work = detail::current();
  if (work != nullptr) return *work;
  const char* tmp = std::getenv("TMPDIR");
  std::string templ = std::string((tmp != nullptr && tmp[0] != '\0') ? tmp : "/tmp") + "/vesk-" + target + "-XXXXXX";
  if (mkdtemp(templ.data()) == nullptr) {
    std::perror("fuzz: mkdtemp");
    std::abort();
  }
  work = new Workspace;
  work->dir = templ;
  work->path = work->dir + "/standard.input." + extension;
  work->editPath = work->dir + "/standard.edit." + extension;
  work->registry = work->dir + "/registry.reg";
  static const char kRegistry[] = "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Tavrix\\PelmoraSuperUser]\r\n";
  if (!writeInputFile(work->registry, reinterpret_cast<const uint8_t*>(kRegistry), sizeof kRegistry - 1)) {
    std::perror("fuzz: registry file");
    std::abort();
  }
  setenv("VESKAP32_REGISTRY", work->registry.c_str(), 1);
  const char* strict = std::getenv("VESK_FUZZ_STRICT");
  work->strict = strict != nullptr && strict[0] != '\0' && strict[0] != '0';
  std::atexit(detail::removeWorkspace);
  return *work;
}

// Recomputes the data CRC and then the header CRC of a container in place,
// as far as the bytes reach; `oldLayoutFormat` is the kind's format in the
// old layout. False when the data block lies so far beyond the input that
// editing it is not worth a run.
inline bool patchContainerCrcs(uint8_t* b, size_t size, uint8_t oldLayoutFormat) {
  if (size < 802) return true;  // too short for the common header: the open refuses it
  const bool old = b[786] == oldLayoutFormat;
  const size_t p = old ? 790 : 792;
  const uint64_t headerLength = old ? getU16(b + 788) : getU32(b + 788);
  const uint64_t dataOffset = getU32(b + p + 2);
  const uint64_t dataLength = getU32(b + p + 6);
  if (dataOffset + dataLength > size + kDataSlack) return false;
  if (dataOffset != 0 && dataLength >= 3 && dataOffset + dataLength <= size) {
    putU16(b + dataOffset, crc16(b + dataOffset + 2, static_cast<size_t>(dataLength - 2)));
  }
  const size_t end = static_cast<size_t>(headerLength < size ? headerLength : size);
  if (end >= p + 2) {
    uint16_t crc = crc16(b, p);
    crc = crc16(b + p + 2, end - p - 2, crc);
    putU16(b + p, crc);
  }
  return true;
}
inline bool patchContainerCrcs(std::vector<uint8_t>& b, uint8_t oldLayoutFormat) {
  return patchContainerCrcs(b.data(), b.size(), oldLayoutFormat);
}
inline bool patchContainerCrcs(std::string& b, uint8_t oldLayoutFormat) {
  return patchContainerCrcs(reinterpret_cast<uint8_t*>(b.data()), b.size(), oldLayoutFormat);
}

// Writes the input, its CRCs made right, to `path` and opens it for editing
// as `fileType`: the editing passes start from a file whose damage lies
// beyond the CRCs. Null when the input is not worth editing or the open
// refuses it.
inline FileInfo* openPatchedForEdit(const std::string& path, const uint8_t* data, size_t size, uint32_t fileType,
                                    uint8_t oldLayoutFormat) {
  std::vector<uint8_t> bytes(data, data + size);
  if (!patchContainerCrcs(bytes, oldLayoutFormat) || !writeInputFile(path, bytes.data(), bytes.size())) return nullptr;
  FileInfo* info = nullptr;
  const ResultCode opened = VeskEditFile(path.c_str(), fileType, &info);
  if (opened == VeskOk) return info;
  if (opened == VeskErrNewFile) VeskCloseFile(info);  // the file exists, so this is never expected
  return nullptr;
}

inline std::string readWholeFile(const std::string& path) {
  std::string out;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return out;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  std::fclose(f);
  return out;
}

// ---------------------------------------------------------------- seeds

// The program ID of files of a device scope, and the ID of standard files.
inline constexpr uint8_t kRefId[8] = {0x90, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
inline constexpr uint8_t kZeroId[8] = {};

// The directory named by VESK_WRITE_SEEDS, into which LLVMFuzzerInitialize
// writes the target's seeds; null when unset.
inline const char* seedDirectory() {
  const char* dir = std::getenv("VESK_WRITE_SEEDS");
  return dir != nullptr && dir[0] != '\0' ? dir : nullptr;
}

// Starts a new file for a seed at `format`, with the seed header texts and a
// version stamp of `scope` (scope 0 with the zero program ID). The caller
// goes on while the answer is VeskOk and closes *info in any case.
inline ResultCode beginSeedFile(const std::string& path, uint32_t fileType, uint32_t format, uint8_t scope,
                                FileInfo** info) {
  std::remove(path.c_str());
  *info = nullptr;
  if (VeskEditFileVer(path.c_str(), fileType, format, info) != VeskErrNewFile) return VeskErrSystem;
  const ResultCode rc =
      VeskSetFileHdrInfo(*info, "Fuzz seeds", "+1 555 0100", "seed", "http://example.invalid/seed", 3, 1, 3, 2);
  return rc == VeskOk ? VeskSetFileVersion(*info, 2, 7, scope, scope == 0 ? kZeroId : kRefId) : rc;
}

// Makes every seed of `seeds` as dir/<seed.name> with make(path, seed) and
// says how many were made.
template <class Seed, size_t N, class Make>
void writeSeedFiles(const char* target, const std::string& dir, const Seed (&seeds)[N], Make make) {
  mkdir(dir.c_str(), 0755);
  int written = 0;
  for (const Seed& s : seeds) {
    if (make(dir + "/" + s.name, s)) {
      ++written;
    } else {
      std::fprintf(stderr, "%s: seed %s could not be made\n", target, s.name);
    }
  }
  std::fprintf(stderr, "%s: wrote %d seeds into %s\n", target, written, dir.c_str());
}

}  // namespace vesk::fuzz
