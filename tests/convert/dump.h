// What a caller reads from a language, type or FPT file through the public
// functions, one line per fact, limited to what a given format can hold: two
// files that a conversion should make equal give equal dumps. Empty slots
// read as the placeholders the library answers for them, which is what a
// conversion writes into formats without empty slots.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "api/veskap32.h"
#include "tests/types/type_fixture.h"

namespace vesk::test {

using Dump = std::vector<std::string>;

// Prints each byte as a decimal number followed by a comma, so {0, 200} gives "0,200,". A null
// pointer gives "-" and a length of zero gives an empty string, which keeps an absent block
// distinct from an empty one in the dump.
inline std::string bytesOf(const uint8_t* p, uint16_t n) {
  if (p == nullptr) return "-";
  std::string s;
  for (uint16_t i = 0; i < n; ++i) s += std::to_string(p[i]) + ",";
  return s;
}

inline void dumpHeader(FileInfo* f, Dump* d) {
  char creator[300], url[300];
  uint16_t cl = sizeof creator, ul = sizeof url;
  uint8_t ds = 0, cs = 0, scope = 0, minorData = 0;
  uint32_t di = 0, ci = 0, user = 0;
  uint16_t majorData = 0;
  uint8_t* ref = nullptr;
  // Facts asked for with a null argument stay out of the dump. In the version call below these
  // include the first two, the format's major and minor number that formatOf reads: a file and its
  // conversion differ there by design.
  VeskGetFileHdrInfo(f, &user, nullptr, nullptr, creator, &cl, url, &ul, &ds, &di, &cs, &ci);
  VeskGetFileVersion(f, nullptr, nullptr, &majorData, &minorData, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr, &scope, &ref);
  d->push_back("hdr user " + std::to_string(user) + " [" + creator + "] [" + url + "] " + std::to_string(ds) + "/" +
               std::to_string(di) + " " + std::to_string(cs) + "/" + std::to_string(ci) + " data " +
               std::to_string(majorData) + "." + std::to_string(minorData) + " scope " + std::to_string(scope) +
               " id " + bytesOf(ref, 8));
  // The id's eight bytes are already text in the dump line, so the array can go.
  VeskFreeByteArray(ref);
}

inline void dumpLanguage(FileInfo* f, Dump* d) {
  uint32_t locale = 0, n = 0;
  VeskGetLangFileInfo(f, &locale, &n);
  d->push_back("locale " + std::to_string(locale) + " strings " + std::to_string(n));
  std::vector<char> buf(65536);
  for (uint32_t i = 1; i <= n; ++i) {
    // Set anew for each string because the call gets its address and may change it. It is one less
    // than the buffer's size.
    uint16_t len = 65535;
    const ResultCode rc = VeskGetResourceString(f, i, buf.data(), &len);
    // The result code is part of the line, so a slot that cannot be read is compared too. Its text
    // is left blank, since the buffer may still hold the string before it.
    d->push_back(std::to_string(i) + " " + std::to_string(rc) + " " + (rc == VeskOk ? buf.data() : ""));
  }
}

inline void dumpTypes(FileInfo* f, uint8_t level, Dump* d) {
  // Has to come before the type trees are read. fillTypes makes the same two calls before it
  // stores its types.
  if (level >= 5) {
    VeskExtendedDataTypeAware(f, 15);
    VeskExtendedDataTypeAware(f, 16);
  }
  // The last three entries drive the loops below: v[14] bounds the nvt slots, v[15] the cpt slots
  // and v[16] the enum sets. All three are numbered from 1.
  uint16_t v[17] = {};
  VeskGetTypeFileInfo(f, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9], &v[10], &v[11],
                      &v[12], &v[13], &v[14], &v[15], &v[16]);
  std::string info = "typeinfo";
  for (uint16_t x : v) info += " " + std::to_string(x);
  d->push_back(info);
  for (uint16_t e = 1; e <= v[16]; ++e) {
    char tag[300], file[300];
    uint16_t tl = sizeof tag, fl = sizeof file, members = 0;
    // Selecting comes first because the member calls below take no set number and work on the set
    // selected here. If it fails, the member loop is skipped and only the set's line with its code
    // remains.
    ResultCode rc = VeskSelectEnumSet(f, e, tag, &tl, file, &fl);
    VeskGetEnumMemberCount(f, &members);
    d->push_back("set " + std::to_string(e) + " " + std::to_string(rc) + " " + tag + " " + file);
    for (uint16_t m = 1; rc == VeskOk && m <= members; ++m) {
      uint8_t value = 0, scope = 0;
      uint32_t index = 0;
      char text[300];
      uint16_t len = sizeof text;
      // Members are fetched by position, but the line shows the value stored for each, which need
      // not match it: the first member of "mode" has value 0.
      VeskGetEnumMemberByIndex(f, m, &value, text, &len, &scope, &index);
      d->push_back("  " + std::to_string(value) + " " + text + " " + std::to_string(scope) + "/" +
                   std::to_string(index));
    }
  }
  for (uint16_t i = 1; i <= v[14]; ++i) {
    TypeTree* t = nullptr;
    uint8_t obsolete = 0;
    const ResultCode rc = VeskGetNVT(f, i, &t);
    VeskGetNVTObsolete(f, i, &obsolete);
    // The obsolete flag is printed from level 3 up only, so that a source with the flag set still
    // equals its conversion to a format below that.
    d->push_back("nvt " + std::to_string(i) + " " + std::to_string(rc) +
                 (level >= 3 ? " obs " + std::to_string(obsolete) : ""));
    if (t != nullptr) {
      for (const std::string& line : describe(t)) d->push_back("  " + line);
      VeskFreeTypeTree(t);
    }
  }
  for (uint16_t i = 1; i <= v[15]; ++i) {
    TypeTree* t = nullptr;
    uint8_t *mn = nullptr, *mx = nullptr, *init = nullptr, obsolete = 0;
    uint32_t inh = 0;
    uint16_t len = 0;
    // One length serves all three value blocks; a block that comes back null prints as "-".
    const ResultCode rc = VeskGetCPT(f, i, &t, &inh, &mn, &mx, &init, &len);
    VeskGetCPTObsolete(f, i, &obsolete);
    d->push_back("cpt " + std::to_string(i) + " " + std::to_string(rc) +
                 (level >= 3 ? " obs " + std::to_string(obsolete) : "") + " inh " + std::to_string(inh) + " " +
                 bytesOf(mn, len) + " " + bytesOf(mx, len) + " " + bytesOf(init, len));
    if (t != nullptr) {
      for (const std::string& line : describe(t)) d->push_back("  " + line);
      VeskFreeTypeTree(t);
    }
    // Freed outside the test for a tree, so the blocks are released even when the slot gave none.
    VeskFreeByteArray(mn);
    VeskFreeByteArray(mx);
    VeskFreeByteArray(init);
  }
}

// Profiles whose name holds "~" are placeholders: only their name counts
// (their key is renumbered and, read from an empty slot, they answer flags
// no record carries). Below format 3 members are numbered by slot.
inline void dumpFpt(FileInfo* f, uint8_t level, Dump* d) {
  uint16_t v[15] = {};
  VeskGetFPTFileInfo(f, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9], &v[10], &v[11],
                     &v[12], &v[13], &v[14]);
  std::string info = "fptinfo";
  for (uint16_t x : v) info += " " + std::to_string(x);
  d->push_back(info);
  for (uint16_t p = 1; p <= v[14]; ++p) {
    uint16_t key = 0, nl = 0;
    char name[300];
    nl = sizeof name;
    uint8_t ns = 0, cs = 0, mnv = 0, onv = 0, mcp = 0, ocp = 0, pnv = 0, obs = 0, inh = 0;
    uint32_t ni = 0, ci = 0;
    const ResultCode rc = VeskGetFPT(f, p, &key, name, &nl, &ns, &ni, &cs, &ci, &mnv, &onv, &mcp, &ocp, &pnv);
    VeskGetFPTObsolete(f, p, &obs);
    VeskGetFPTInherit(f, p, &inh);
    // The name is looked at only after a successful read. The source's profile "old~" in slot 4
    // becomes "fpt 4 placeholder old~", and its key, flags and members are skipped.
    if (rc == VeskOk && std::string(name).find('~') != std::string::npos) {
      d->push_back("fpt " + std::to_string(p) + " placeholder " + name);
      continue;
    }
    // A profile's obsolete flag counts from level 2, one level earlier than that of the types in
    // dumpTypes; the inherit flag counts from level 3.
    d->push_back("fpt " + std::to_string(p) + " " + std::to_string(rc) + " key " + std::to_string(key) + " " + name +
                 " " + std::to_string(ns) + "/" + std::to_string(ni) + " " + std::to_string(cs) + "/" +
                 std::to_string(ci) + " counts " + std::to_string(mnv) + "," + std::to_string(onv) + "," +
                 std::to_string(mcp) + "," + std::to_string(ocp) + " pnv " + std::to_string(pnv) +
                 (level >= 2 ? " obs " + std::to_string(obs) : "") + (level >= 3 ? " inh " + std::to_string(inh) : ""));
    // Maps a member number to its slot. The nv loop has to fill it completely before the cp loop
    // looks up what each cp applies to.
    std::map<uint16_t, uint16_t> slotOf;
    // Mandatory and optional members share one run of slots. The two 8-bit counts are added as
    // int, so their sum does not wrap at 256.
    for (uint16_t m = 1; m <= mnv + onv; ++m) {
      char n2[300];
      uint16_t l2 = sizeof n2, nvt = 0, vl = 0, num = 0;
      uint32_t mand = 0, a = 0, b = 0;
      uint8_t s1 = 0, s2 = 0, s3 = 0, dps = 0, *mn = nullptr, *mx = nullptr;
      const ResultCode r = VeskGetFPTNV(f, p, m, n2, &l2, &mand, &s1, &a, &s2, &b, &s3, &nvt, &dps, &vl, &mn, &mx);
      VeskGetFPTNVMemberNumber(f, p, m, &num);
      // Should a number occur twice, emplace keeps the first slot.
      slotOf.emplace(num, m);
      d->push_back("  nv " + std::to_string(m) + " " + std::to_string(r) + " #" +
                   std::to_string(level >= 3 ? num : m) + " " + (r == VeskOk ? n2 : "") + " " +
                   std::to_string(mand) + " " + std::to_string(a) + " " + std::to_string(b) + " " +
                   std::to_string(s3) + "/" + std::to_string(nvt) + " " + std::to_string(dps) + " " +
                   bytesOf(mn, vl) + " " + bytesOf(mx, vl));
      VeskFreeByteArray(mn);
      VeskFreeByteArray(mx);
    }
    for (uint16_t c = 1; c <= mcp + ocp; ++c) {
      char n2[300];
      uint16_t l2 = sizeof n2, applies = 0, cpt = 0, vl = 0, num = 0, lo = 0, hi = 0;
      uint32_t mand = 0, a = 0, b = 0, defaults = 0;
      uint8_t s1 = 0, s2 = 0, s3 = 0, ma = 0, *df = nullptr, *mn = nullptr, *mx = nullptr;
      const ResultCode r = VeskGetFPTCP(f, p, c, &applies, n2, &l2, &mand, &s1, &a, &s2, &b, &s3, &cpt, &ma, &vl, &df,
                                        &mn, &mx);
      VeskGetFPTCPMemberNumber(f, p, c, &num);
      VeskGetFPTCPArrayDetails(f, p, c, &lo, &hi, &defaults);
      // Below level 3 the target is turned from a member number into a slot, to match the
      // numbering of the nv lines: with member 9 in slot 2, a cp applying to 9 prints "to 2". Zero
      // and values with the top bit set, such as 0x8001, name no single member number and stay as
      // they are. The count test also keeps the lookup from adding an entry for an unknown number.
      if (level < 3 && applies != 0 && (applies & 0x8000) == 0 && slotOf.count(applies)) applies = slotOf[applies];
      d->push_back("  cp " + std::to_string(c) + " " + std::to_string(r) + " #" +
                   std::to_string(level >= 3 ? num : c) + " to " + std::to_string(applies) + " " +
                   (r == VeskOk ? n2 : "") + " " + std::to_string(mand) + " " + std::to_string(a) + " " +
                   std::to_string(b) + " " + std::to_string(s3) + "/" + std::to_string(cpt) + " " +
                   std::to_string(ma) + " " + bytesOf(df, vl) + " " + bytesOf(mn, vl) + " " + bytesOf(mx, vl) +
                   (level >= 4 ? " size " + std::to_string(lo) + ".." + std::to_string(hi) : ""));
      VeskFreeByteArray(df);
      VeskFreeByteArray(mn);
      VeskFreeByteArray(mx);
    }
  }
}

// The dump of the file at `path` at the feature level of format `level`.
inline Dump dumpFile(const std::string& path, uint32_t kind, uint8_t level) {
  Dump d;
  FileInfo* f = nullptr;
  const ResultCode rc = VeskOpenFile(path.c_str(), kind, 0, 1, &f);
  // A file that does not open gives this single line, which cannot equal a successful dump because
  // that starts with "hdr".
  if (rc != VeskOk) return {"open " + std::to_string(rc)};
  dumpHeader(f, &d);
  // The level is not passed for language files, so their dump has the same layout for every
  // format.
  if (kind == VeskFileLanguage) dumpLanguage(f, &d);
  if (kind == VeskFileType) dumpTypes(f, level, &d);
  if (kind == VeskFileFpt) dumpFpt(f, level, &d);
  // The dump holds its own copies of all texts, so it outlives the handle.
  VeskCloseFile(f);
  return d;
}

// Gives the major format number, or 0 when the file does not open or its minor number is not 0:
// 3.0 gives 3, 3.1 gives 0. The minor number starts at 99, so a version call that fills in nothing
// also ends in 0.
inline uint8_t formatOf(const std::string& path, uint32_t kind) {
  FileInfo* f = nullptr;
  uint8_t major = 0, minor = 99;
  if (VeskOpenFile(path.c_str(), kind, 0, 1, &f) != VeskOk) return 0;
  VeskGetFileVersion(f, &major, &minor, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr, nullptr);
  VeskCloseFile(f);
  return minor == 0 ? major : 0;
}

}  // namespace vesk::test
