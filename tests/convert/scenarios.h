// The writing scenarios that the fault sweeps run: a conversion, a purge, an
// edit session of each kind and a catalog refresh, each in a directory of
// its own. Their run() allocates nothing itself (the allocation sweep counts
// only the library's allocations) and closes every handle it opened.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "engine/crc.h"
#include "tests/convert/sources.h"

namespace vesk::test {

// Every regular file of a directory (hidden ones too) with its bytes.
using Snapshot = std::map<std::string, std::string>;

inline Snapshot snapshot(const std::string& dir) {
  Snapshot s;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    s[e.path().filename().string()] = readFileBytes(e.path().string());
  return s;
}

// Names, sizes and checksums: what a failed comparison prints.
inline std::string summary(const Snapshot& s) {
  std::string out;
  for (const auto& [name, bytes] : s) {
    char line[64];
    std::snprintf(line, sizeof line, " %zu/%04x", bytes.size(), crc16(bytes.data(), bytes.size()));
    out += name + line + ";";
  }
  return out;
}

inline void restore(const std::string& dir, const Snapshot& s) {
  for (const auto& e : std::filesystem::directory_iterator(dir)) std::filesystem::remove(e.path());
  for (const auto& [name, bytes] : s) writeFileBytes(dir + "/" + name, bytes);
}

struct Scenario {
  const char* name;
  // Makes the files the scenario starts from.
  std::function<void(const TempDir&)> setUp;
  // Runs the writing; the first failure is the result.
  std::function<ResultCode()> run;
};

// Paths are kept in buffers filled by setUp, so that run() builds no string.
struct ScenarioPaths {
  char a[512] = {}, b[512] = {}, dir[512] = {};
  void set(char* to, const std::string& from) { std::snprintf(to, 512, "%s", from.c_str()); }
};

inline ResultCode closeAfter(FileInfo* f, ResultCode rc) {
  const ResultCode closed = VeskCloseFile(f);
  return rc != VeskOk ? rc : closed;
}

// Adds enough records to a source file that its data block spans many of the
// stream's 4096-byte windows, so that reads and writes are many calls.
inline void addBulk(const std::string& path, uint32_t kind) {
  FileInfo* f = nullptr;
  ASSERT_EQ(VeskEditFile(path.c_str(), kind, &f), VeskOk);
  ResultCode rc = VeskSetFileVersion(f, 7, 42, 3, kUserRefId);
  for (uint16_t i = 0; rc == VeskOk && i < 40; ++i) {
    const std::string name = "bulk" + std::to_string(i) + std::string(30, 'n');
    const std::string text = name + std::string(150, 't');
    if (kind == VeskFileLanguage) rc = VeskSetASCIIResource(f, 0, 7 + i, text.c_str(), nullptr);
    if (kind == VeskFileType) {
      TypeTree* t = structType("UNVTbulk" + name, 8);
      rc = VeskSetNVT(f, 5 + i, t);
      VeskFreeTypeTree(t);
    }
    if (kind == VeskFileFpt) {
      rc = setProfile(f, 5 + i, 1000 + i, name, 1, 1);
      if (rc == VeskOk) rc = setNV(f, 5 + i, 1, name.c_str());
      if (rc == VeskOk) rc = setCP(f, 5 + i, 1, 1, name.c_str());
    }
  }
  EXPECT_EQ(rc, VeskOk);
  ASSERT_EQ(VeskCloseFile(f), VeskOk);
}

inline void makeBulkSource(const std::string& path, uint32_t kind) {
  ASSERT_EQ(makeSource(path, kind), VeskOk);
  addBulk(path, kind);
}

inline std::vector<Scenario> scenarios(ScenarioPaths& p) {
  static const char kBig[] =
      "a string longer than the stream's window, so that its record goes to the file in one transfer: "
      "................................................................................................"
      "................................................................................................";
  static char big[8192];
  for (size_t i = 0; i + 1 < sizeof big; ++i) big[i] = kBig[i % (sizeof kBig - 1)];
  return {
      {"convert",
       [&p](const TempDir& d) {
         p.set(p.a, d.file("in.typ"));
         p.set(p.b, d.file("out.typ"));
         makeBulkSource(p.a, VeskFileType);
         writeFileBytes(p.b, "the old output");
       },
       [&p] { return VeskConvertFile(p.a, p.b, 3, 1); }},
      {"purge",
       [&p](const TempDir& d) {
         p.set(p.a, d.file("in.fpt"));
         makeBulkSource(p.a, VeskFileFpt);
       },
       [&p] { return VeskPurgeFile(p.a, p.a, 1); }},
      {"language edit",
       [&p](const TempDir& d) {
         p.set(p.a, d.file("strings.deu"));
         makeBulkSource(p.a, VeskFileLanguage);
       },
       [&p] {
         FileInfo* f = nullptr;
         ResultCode rc = VeskEditFile(p.a, VeskFileLanguage, &f);
         if (rc != VeskOk) return rc;
         rc = VeskSetFileVersion(f, 8, 1, 3, kUserRefId);
         if (rc == VeskOk) rc = VeskSetASCIIResource(f, 0, 2, "changed in place?", nullptr);
         if (rc == VeskOk) rc = VeskSetASCIIResource(f, 0, 47, big, nullptr);
         if (rc == VeskOk) rc = VeskDeleteResourceString(f, 1);
         return closeAfter(f, rc);
       }},
      {"type edit",
       [&p](const TempDir& d) {
         p.set(p.a, d.file("types.typ"));
         makeBulkSource(p.a, VeskFileType);
       },
       [&p] {
         FileInfo* f = nullptr;
         ResultCode rc = VeskEditFile(p.a, VeskFileType, &f);
         if (rc != VeskOk) return rc;
         rc = VeskSetFileVersion(f, 8, 1, 3, kUserRefId);
         if (rc == VeskOk) rc = VeskSelectEnumSet(f, 1, nullptr, nullptr, nullptr, nullptr);
         if (rc == VeskOk) rc = VeskSetEnumMember(f, 3, "blue", 0, 0);
         if (rc == VeskOk) rc = VeskSetNVTObsolete(f, 1);
         if (rc == VeskOk) rc = VeskDeleteNVT(f, 4);
         return closeAfter(f, rc);
       }},
      {"fpt edit",
       [&p](const TempDir& d) {
         p.set(p.a, d.file("profiles.fpt"));
         makeBulkSource(p.a, VeskFileFpt);
       },
       [&p] {
         FileInfo* f = nullptr;
         ResultCode rc = VeskEditFile(p.a, VeskFileFpt, &f);
         if (rc != VeskOk) return rc;
         rc = VeskSetFileVersion(f, 8, 1, 3, kUserRefId);
         if (rc == VeskOk) rc = setProfile(f, 45, 500, "fan", 1, 1);
         if (rc == VeskOk) rc = setNV(f, 45, 1, "nvoState");
         if (rc == VeskOk) rc = setCP(f, 45, 1, 1, "cpDelay");
         if (rc == VeskOk) rc = VeskChangeFPTNVMemberNumber(f, 1, 7, 8);
         return closeAfter(f, rc);
       }},
      {"catalog refresh",
       [&p](const TempDir& d) {
         p.set(p.dir, d.path());
         CatalogInfo* c = nullptr;
         ASSERT_EQ(VeskOpenCatalog(p.dir, 0, &c), VeskOk);
         ASSERT_EQ(VeskCloseCatalog(c), VeskOk);
         ASSERT_EQ(makeSource(d.file("a.deu"), VeskFileLanguage), VeskOk);
         ASSERT_EQ(makeSource(d.file("b.typ"), VeskFileType), VeskOk);
         ASSERT_EQ(makeSource(d.file("c.fpt"), VeskFileFpt), VeskOk);
       },
       [&p] {
         CatalogInfo* c = nullptr;
         ResultCode rc = VeskOpenCatalog(p.dir, 0, &c);
         if (rc != VeskOk) return rc;
         rc = VeskCatalogRefresh(c);
         const ResultCode closed = VeskCloseCatalog(c);
         return rc != VeskOk ? rc : closed;
       }},
  };
}

// The test name of the sweep over scenario `index`: its name with
// underscores for spaces.
inline std::string scenarioTestName(size_t index) {
  ScenarioPaths p;
  std::string name = scenarios(p)[index].name;
  for (char& c : name) c = c == ' ' ? '_' : c;
  return name;
}

}  // namespace vesk::test
