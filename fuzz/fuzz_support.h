// What the container fuzz targets share: a private working directory with a
// registry file that holds the super-user key (so standard files can be
// edited too), writing an input to a file, and repairing both CRCs of a
// mutated container so that an editing open gets past its CRC check.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/crc.h"

namespace vesk::fuzz {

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

inline bool writeInputFile(const std::string& path, const uint8_t* data, size_t size) {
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
inline bool patchContainerCrcs(std::vector<uint8_t>& b, uint8_t oldLayoutFormat) {
  if (b.size() < 802) return true;  // too short for the common header: the open refuses it
  auto u32 = [&](size_t at) {
    return (uint64_t{b[at]} << 24) | (uint64_t{b[at + 1]} << 16) | (uint64_t{b[at + 2]} << 8) | b[at + 3];
  };
  auto put16 = [&](size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v >> 8);
    b[at + 1] = static_cast<uint8_t>(v);
  };
  const bool old = b[786] == oldLayoutFormat;
  const size_t p = old ? 790 : 792;
  const uint64_t headerLength = old ? ((uint64_t{b[788]} << 8) | b[789]) : u32(788);
  const uint64_t dataOffset = u32(p + 2);
  const uint64_t dataLength = u32(p + 6);
  if (dataOffset + dataLength > b.size() + kDataSlack) return false;
  if (dataOffset != 0 && dataLength >= 3 && dataOffset + dataLength <= b.size()) {
    put16(static_cast<size_t>(dataOffset), crc16(b.data() + dataOffset + 2, static_cast<size_t>(dataLength - 2)));
  }
  const size_t end = static_cast<size_t>(headerLength < b.size() ? headerLength : b.size());
  if (end >= p + 2) {
    uint16_t crc = crc16(b.data(), p);
    crc = crc16(b.data() + p + 2, end - p - 2, crc);
    put16(p, crc);
  }
  return true;
}

}  // namespace vesk::fuzz
