// libFuzzer target for catalog files.
//
// Every input is written as "VESK.CAT" into a directory of its own and taken
// through two passes:
//
//  1. Read-only, as given: opened (with its CRC checks, as catalogs always
//     are), then every directory and every entry is read, with a large and
//     a small buffer, the catalog is searched with several arguments and
//     its dependency code is computed.
//  2. Writing: mutated bytes almost never carry valid CRCs, so the target
//     recomputes both and patches them in first. The catalog is opened for
//     writing (a stale one refreshes itself), a directory and a file are
//     added, a directory is removed, it is refreshed and closed. A close
//     without error must leave a catalog that opens again; a breach aborts.
//
// Directories named inside an input may be anything ("/", "/proc"): the
// target runs the library over an Env that lists only its own workspace, so
// a refresh never wanders over the machine.
//
// Environment:
//   VESK_WRITE_SEEDS=<dir>  LLVMFuzzerInitialize writes a few valid catalogs
//                           made with the library into <dir> (format 2, a
//                           format-1 rewrite, a stale one) and the run
//                           continues.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "api/veskap32.h"
#include "base/coding.h"
#include "fuzz/fuzz_support.h"
#include "platform/env.h"

namespace {

using vesk::platform::Env;

// Passes everything to the POSIX Env but lists only directories inside the
// workspace.
class FencedEnv final : public Env {
 public:
  explicit FencedEnv(std::string root) : root_(std::move(root)), base_(vesk::platform::posixEnv()) {}
  std::unique_ptr<vesk::platform::File> open(const std::string& p, vesk::platform::OpenMode m,
                                             vesk::platform::OpenError* why) override {
    return base_.open(p, m, why);
  }
  bool exists(const std::string& p) override { return base_.exists(p); }
  bool isDirectory(const std::string& p) override { return base_.isDirectory(p); }
  bool remove(const std::string& p) override { return inside(p) && base_.remove(p); }
  bool rename(const std::string& a, const std::string& b) override { return inside(b) && base_.rename(a, b); }
  bool tempName(const std::string& d, std::string* out) override { return inside(d) && base_.tempName(d, out); }
  bool listDirectory(const std::string& d, std::vector<vesk::platform::DirEntry>* out) override {
    out->clear();
    return inside(d) && d.find("..") == std::string::npos && base_.listDirectory(d, out);
  }
  bool fileTimes(const std::string& p, vesk::platform::FileTimes* out) override { return base_.fileTimes(p, out); }
  bool readTextFile(const std::string& p, size_t max, std::string* out) override {
    return base_.readTextFile(p, max, out);
  }
  bool writeFileAtomically(const std::string& p, const std::string& c) override {
    return inside(p) && base_.writeFileAtomically(p, c);
  }
  std::string resolvePath(const std::string& p) override { return base_.resolvePath(p); }
  std::unique_ptr<vesk::platform::File> openReplacement(const std::string& p, const std::string& like,
                                                        vesk::platform::OpenError* why) override {
    if (!inside(p)) return nullptr;
    return base_.openReplacement(p, like, why);
  }
  bool syncDirectory(const std::string& d) override { return base_.syncDirectory(d); }
  std::string getEnv(const char* name) override { return base_.getEnv(name); }
  std::string modulePath() override { return base_.modulePath(); }
  vesk::platform::UtcTime nowUtc() override { return base_.nowUtc(); }
  uint32_t random() override { return base_.random(); }

 private:
  bool inside(const std::string& p) const { return p.compare(0, root_.size(), root_) == 0; }
  std::string root_;
  Env& base_;
};

// The editing pass is skipped when the data block would end this far beyond
// the input: the close would checksum (and zero-fill) all of it.
using vesk::fuzz::kDataSlack;
constexpr uint16_t kMaxEntriesRead = 3000;

struct Workspace {
  std::string dir;      // the fence
  std::string catDir;   // holds VESK.CAT
  std::string catPath;
  std::string extraDir;  // a directory with a few files, added in pass 2
  std::string extraFmt;
};

Workspace* gWork = nullptr;
FencedEnv* gEnv = nullptr;

using vesk::fuzz::kZeroId;
using vesk::fuzz::writeInputFile;
constexpr const uint8_t* kDevice = vesk::fuzz::kRefId;

std::string readFile(const std::string& path) { return vesk::fuzz::readWholeFile(path); }

// A language file of the device (or standard, scope 0) with one string.
bool makeLang(const std::string& path, uint8_t scope, uint32_t locale) {
  FileInfo* info = nullptr;
  ResultCode rc = vesk::fuzz::beginSeedFile(path, VeskFileLanguage, 3, scope, &info);
  if (rc == VeskOk) rc = VeskSetLangFileInfo(info, locale);
  if (rc == VeskOk) rc = VeskSetASCIIResource(info, 0, 1, "x", nullptr);
  return VeskCloseFile(info) == VeskOk && rc == VeskOk;
}

void makeFmt(const std::string& path, const char* selector) {
  const std::string text =
      std::string("set program_id 90:00:01:02:03:04:05:06;\nset selector ") + selector + ";\n";
  writeInputFile(path, text.data(), text.size());
}

Workspace& workspace() {
  if (gWork != nullptr) return *gWork;
  const char* tmp = std::getenv("TMPDIR");
  std::string base = (tmp != nullptr && tmp[0] != '\0') ? tmp : "/tmp";
  std::vector<char> templ(base.begin(), base.end());
  const char kName[] = "/vesk-catfuzz-XXXXXX";
  templ.insert(templ.end(), kName, kName + sizeof kName);
  if (mkdtemp(templ.data()) == nullptr) {
    std::perror("catalog_fuzz: mkdtemp");
    std::abort();
  }
  gWork = new Workspace;
  gWork->dir = templ.data();
  gWork->catDir = gWork->dir + "/cat";
  gWork->catPath = gWork->catDir + "/VESK.CAT";
  gWork->extraDir = gWork->dir + "/extra";
  gWork->extraFmt = gWork->extraDir + "/single.fmt";
  mkdir(gWork->catDir.c_str(), 0755);
  mkdir(gWork->extraDir.c_str(), 0755);
  makeLang(gWork->extraDir + "/a.eng", 3, 0x656E7500);
  makeFmt(gWork->extraFmt, "manufacturer");
  gEnv = new FencedEnv(gWork->dir);
  vesk::platform::setEnvForTesting(gEnv);
  std::atexit([] {
    vesk::platform::setEnvForTesting(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(gWork->dir, ec);
  });
  return *gWork;
}

// ---------------------------------------------------------------- byte helpers

uint32_t getBE(const std::string& b, size_t at, int n) {
  return static_cast<uint32_t>(vesk::getUN(reinterpret_cast<const uint8_t*>(b.data()) + at, n));
}
void putBE(std::string& b, size_t at, int n, uint32_t v) { vesk::putUN(reinterpret_cast<uint8_t*>(&b[at]), v, n); }

struct Fields {
  bool old = false;
  uint32_t headerLength = 0, crcAt = 0, dataOffset = 0, dataLength = 0;
};

bool fieldsOf(const std::string& b, Fields* f) {
  if (b.size() < 802) return false;
  f->old = static_cast<uint8_t>(b[786]) == 1;
  f->headerLength = f->old ? getBE(b, 788, 2) : getBE(b, 788, 4);
  f->crcAt = f->old ? 790 : 792;
  f->dataOffset = getBE(b, f->crcAt + 2, 4);
  f->dataLength = getBE(b, f->crcAt + 6, 4);
  return true;
}

// Both CRCs recomputed from the header's own fields, as far as the bytes go.
void fixCrcs(std::string& b) { vesk::fuzz::patchContainerCrcs(b, 1); }

// The same catalog in format 1: 16-bit header length, old field positions,
// little-endian index entries; the data block stays where it is.
std::string toFormat1(const std::string& b) {
  Fields f;
  if (!fieldsOf(b, &f) || f.old || f.headerLength > b.size() || f.dataOffset > b.size()) return b;
  std::string out = b.substr(0, 788);
  out[786] = 1;
  std::string fixed(12, '\0');
  putBE(fixed, 0, 2, f.headerLength - 2);
  putBE(fixed, 4, 4, f.dataOffset);
  putBE(fixed, 8, 4, f.dataLength);
  out += fixed;
  out += b.substr(802, 11);
  for (size_t at = 813; at + 4 <= f.headerLength; at += 4) {
    const uint32_t v = getBE(b, at, 4);
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
  }
  out.resize(f.dataOffset, '\0');
  out += b.substr(f.dataOffset);
  fixCrcs(out);
  return out;
}

// ---------------------------------------------------------------- seeds

void writeSeeds(const std::string& seedDir) {
  Workspace& w = workspace();
  mkdir(seedDir.c_str(), 0755);
  const std::string home = w.dir + "/seedhome";
  mkdir(home.c_str(), 0755);
  makeLang(home + "/one.eng", 3, 0x656E7500);
  makeLang(home + "/two.deu", 1, 0x64657500);
  makeFmt(home + "/dev.fmt", "manufacturer and device_class");
  makeFmt(home + "/std.FMT", "standard");
  int n = 0;
  auto keep = [&](const std::string& bytes) {
    if (bytes.empty()) return;
    writeInputFile(seedDir + "/seed" + std::to_string(n++) + ".cat", bytes.data(), bytes.size());
  };
  CatalogInfo* info = nullptr;
  if (VeskOpenCatalog(home.c_str(), 0, &info) == VeskOk) {
    VeskCatalogAddDir(info, w.extraDir.c_str());
    VeskCatalogRefresh(info);
    VeskCloseCatalog(info);
  }
  const std::string refreshed = readFile(home + "/VESK.CAT");
  keep(refreshed);
  keep(toFormat1(refreshed));
  if (VeskOpenCatalog(home.c_str(), 0, &info) == VeskOk) {
    VeskCatalogAddDir(info, (w.dir + "/nowhere").c_str());
    VeskCloseCatalog(info);
  }
  keep(readFile(home + "/VESK.CAT"));  // stale
  std::remove((home + "/VESK.CAT").c_str());
  if (VeskOpenCatalog(home.c_str(), 0, &info) == VeskOk) {
    VeskCatalogAddFile(info, w.extraFmt.c_str());
    VeskCloseCatalog(info);
  }
  keep(readFile(home + "/VESK.CAT"));  // with an individually added file
  std::fprintf(stderr, "catalog_fuzz: wrote %d seeds into %s\n", n, seedDir.c_str());
}

// ---------------------------------------------------------------- passes

void readEverything(CatalogInfo* info) {
  uint32_t stale = 0;
  uint16_t n[5] = {};
  if (VeskGetCatalogInfo(info, &stale, &n[0], &n[1], &n[2], &n[3], &n[4]) != VeskOk) std::abort();
  char buf[300];
  char small[4];
  for (uint16_t i = 0; i <= std::min<uint16_t>(n[0], 300); ++i) {
    uint16_t len = sizeof buf;
    VeskCatalogGetDir(info, i, buf, &len);
    len = sizeof small;
    VeskCatalogGetDir(info, i, small, &len);
  }
  for (uint32_t kind = 2; kind <= 5; ++kind) {
    const uint16_t count = std::min<uint16_t>(n[kind - 1], kMaxEntriesRead);
    for (uint16_t i = 0; i <= count; ++i) {
      uint8_t* id = nullptr;
      uint8_t scope = 0, minor = 0;
      uint16_t dir = 0, major = 0;
      uint32_t locale = 0;
      uint16_t len = sizeof buf;
      VeskCatalogGetFile(info, kind, i, &scope, &id, &dir, &major, &minor, &locale, buf, &len);
      VeskFreeByteArray(id);
      len = sizeof small;
      VeskCatalogGetFile(info, kind, i, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, small, &len);
    }
  }
  const uint8_t scopes[] = {0, 3, 6, 7, 255};
  const uint32_t kinds[] = {0, 2, 5};
  for (uint8_t s : scopes) {
    for (uint32_t k : kinds) {
      uint16_t len = sizeof buf, major = 0;
      uint8_t minor = 0;
      VeskSearchCatalog(info, kDevice, s, k, 0x656E7500, buf, &len, &major, &minor);
    }
  }
  uint32_t code = 0;
  VeskCatalogDependencyCode(info, kDevice, &code);
  VeskCatalogDependencyCode(info, kZeroId, &code);
}

void readOnlyPass(const Workspace& w) {
  CatalogInfo* info = nullptr;
  if (VeskOpenCatalog(w.catDir.c_str(), 1, &info) != VeskOk) return;
  readEverything(info);
  if (VeskCatalogAddDir(info, "x") != VeskErrNotModifiable) std::abort();
  VeskCloseCatalog(info);
}

void writingPass(const Workspace& w, const std::string& bytes) {
  Fields f;
  if (!fieldsOf(bytes, &f)) return;
  if (static_cast<uint64_t>(f.dataOffset) + f.dataLength > bytes.size() + kDataSlack) return;
  if (f.headerLength > bytes.size() + kDataSlack) return;
  CatalogInfo* info = nullptr;
  if (VeskOpenCatalog(w.catDir.c_str(), 0, &info) != VeskOk) return;
  readEverything(info);
  VeskCatalogAddDir(info, w.extraDir.c_str());
  VeskCatalogAddFile(info, w.extraFmt.c_str());
  char name[300];
  uint16_t len = sizeof name;
  if (VeskCatalogGetDir(info, 2, name, &len) == VeskOk) VeskCatalogRmvDir(info, name);
  VeskCatalogRefresh(info);
  readEverything(info);
  if (VeskCloseCatalog(info) != VeskOk) return;
  if (VeskOpenCatalog(w.catDir.c_str(), 1, &info) != VeskOk) {
    std::fprintf(stderr, "catalog_fuzz: a catalog closed without error does not open again\n");
    std::abort();
  }
  readEverything(info);
  VeskCloseCatalog(info);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  workspace();
  if (const char* seeds = vesk::fuzz::seedDirectory()) writeSeeds(seeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Workspace& w = workspace();
  std::string bytes(reinterpret_cast<const char*>(data), size);
  if (!writeInputFile(w.catPath, bytes.data(), bytes.size())) std::abort();
  readOnlyPass(w);
  fixCrcs(bytes);
  if (!writeInputFile(w.catPath, bytes.data(), bytes.size())) std::abort();
  readOnlyPass(w);
  writingPass(w, bytes);
  return 0;
}
