// A small catalog of type files made once per fuzzing process, for scripts
// that resolve references: two user type files (scopes 3 and 5) whose NVTs
// refer to each other in every way a resolution meets. Types refer to
// later types with their exact sizes (nested resolutions), to types in the
// other file, in cycles of one and more types, with a declared size that
// differs from the referent's, to a scope no file serves, to an empty slot
// and past the last slot. The types are made by a fixed pseudo-random
// sequence, so every run sees the same catalog.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "api/veskap32.h"
#include "fuzz/fuzz_support.h"

namespace vesk::fuzz {

// The device whose program ID every catalogued file serves.
inline const uint8_t kRefDevice[8] = {0x90, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06};

namespace detail {

// Builds one tree through the construction calls; aborts on a refusal, which
// would mean the generator broke the protocol.
class TypeBuilder {
 public:
  void node(uint32_t kind, const char* name) { expect(VeskNewTypeTreeNode(kind, name, 0, 0, 0, 0, 0, 0, &tree_)); }
  void details(ResultCode rc) { expect(rc); }
  void scalar(uint32_t kind, const char* name, int32_t lo, int32_t hi) {
    node(kind, name);
    details(VeskSetScalarDetails(tree_, lo, hi, 1, 0, 0));
  }
  void reference(const char* name, uint32_t scope, uint32_t index, uint32_t size) {
    node(14, name);
    details(VeskSetReferenceDetails(tree_, scope, index, size));
  }
  void aggregate(uint32_t kind, const char* name, uint32_t n) {
    node(kind, name);
    details(kind == 8 ? VeskSetArrayDetails(tree_, n) : VeskSetStructUnionDetails(tree_, n));
  }
  TypeTree* tree() const { return tree_; }

 private:
  static void expect(ResultCode rc) {
    if (rc != VeskOk && rc != VeskErrIncomplete) std::abort();
  }
  TypeTree* tree_ = nullptr;
};

struct Lcg {
  uint32_t state = 12345;
  uint32_t next(uint32_t n) {
    state = state * 1103515245u + 12345u;
    return (state >> 16) % n;
  }
};

// File of scope 3: 1..12 structs of scalars and references to later types
// (and to file 5), 13 and 14 leaves, 15..18 one-byte unions that refer to
// each other (cycles), 19 a wrong declared size, 20 a scope no file serves,
// 21 an empty slot. File of scope 5: 1 a leaf, 2 a reference back into
// file 3, 3 a union that refers to itself.
inline std::vector<TypeTree*> scopeThreeTypes(uint16_t sizeOfFive[4]) {
  constexpr int kTypes = 20;
  std::vector<TypeTree*> types(kTypes + 1, nullptr);
  std::vector<uint16_t> size(kTypes + 1, 0);
  Lcg rng;
  {
    TypeBuilder b;  // 13: struct { unsigned char; signed long; }
    b.aggregate(9, "UNVTleaf", 2);
    b.scalar(2, "c", 0, 200);
    b.scalar(5, "l", -100, 100);
    types[13] = b.tree(), size[13] = 3;
  }
  {
    TypeBuilder b;  // 14: a struct of one double float
    b.aggregate(9, "UNVTdouble", 1);
    b.node(16, "d");
    b.details(VeskSetDoubleFloatDetails(b.tree(), -1, 1));
    types[14] = b.tree(), size[14] = 8;
  }
  for (int i = 15; i <= 18; ++i) {
    TypeBuilder b;
    b.aggregate(10, ("UNVTcycle" + std::to_string(i)).c_str(), 2);
    b.scalar(2, "u", 0, 1);
    b.reference("r", 3, 15 + rng.next(4), 1);
    types[i] = b.tree(), size[i] = 1;
  }
  {
    TypeBuilder b;
    b.aggregate(9, "UNVTwrongsize", 1);
    b.reference("r", 3, 13, 2);
    types[19] = b.tree(), size[19] = 2;
  }
  {
    TypeBuilder b;
    b.aggregate(9, "UNVTnoscope", 1);
    b.reference("r", 6, 1, 1);
    types[20] = b.tree(), size[20] = 1;
  }
  for (int i = 12; i >= 1; --i) {
    TypeBuilder b;
    const uint32_t fields = 1 + rng.next(3);
    b.aggregate(9, ("UNVTtype" + std::to_string(i)).c_str(), fields);
    uint16_t total = 0;
    for (uint32_t f = 0; f < fields; ++f) {
      const std::string name = "f" + std::to_string(f);
      const uint32_t target = i + 1 + rng.next(kTypes - i);
      switch (rng.next(6)) {
        case 0: b.scalar(2, name.c_str(), 0, 10), total += 1; break;
        case 1: b.scalar(5, name.c_str(), -5, 5), total += 2; break;
        case 2: {
          const uint32_t n = 1 + rng.next(3);
          b.aggregate(8, name.c_str(), n);
          b.reference("", 3, target, size[target]);
          total = static_cast<uint16_t>(total + n * size[target]);
          break;
        }
        case 3: {
          const uint32_t index = 1 + rng.next(3);
          b.reference(name.c_str(), 5, index, sizeOfFive[index]);
          total = static_cast<uint16_t>(total + sizeOfFive[index]);
          break;
        }
        default: b.reference(name.c_str(), 3, target, size[target]), total = static_cast<uint16_t>(total + size[target]);
      }
    }
    types[i] = b.tree(), size[i] = total;
  }
  return types;
}

inline bool writeTypeFile(const std::string& path, uint8_t scope, const std::vector<TypeTree*>& types,
                          uint16_t emptySlot) {
  FileInfo* info = nullptr;
  if (VeskEditFileVer(path.c_str(), VeskFileType, 5, &info) != VeskErrNewFile) return false;
  bool ok = VeskSetFileHdrInfo(info, "fuzz", nullptr, nullptr, "", 0, 0, 0, 0) == VeskOk &&
            VeskSetFileVersion(info, 1, 0, scope, kRefDevice) == VeskOk &&
            VeskSetTypeFileInfo(info, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0) == VeskOk;
  for (size_t i = 1; i < types.size(); ++i) {
    ok = ok && VeskSetNVT(info, static_cast<uint16_t>(i), types[i]) == VeskOk;
    VeskFreeTypeTree(types[i]);
  }
  if (emptySlot != 0) ok = ok && VeskDeleteNVT(info, emptySlot) == VeskOk;
  return VeskCloseFile(info) == VeskOk && ok;
}

inline std::vector<TypeTree*> scopeFiveTypes() {
  std::vector<TypeTree*> types(4, nullptr);
  TypeBuilder one;
  one.scalar(2, "UNVTfive", 0, 1);
  types[1] = one.tree();
  TypeBuilder two;
  two.aggregate(9, "UNVTback", 1);
  two.reference("r", 3, 13, 3);
  types[2] = two.tree();
  TypeBuilder three;
  three.aggregate(10, "UNVTself", 2);
  three.scalar(2, "u", 0, 1);
  three.reference("r", 5, 3, 1);
  types[3] = three.tree();
  return types;
}

inline std::string& refDir() {
  static std::string dir;
  return dir;
}

inline void removeRefCatalog() {
  const std::string& dir = refDir();
  for (const char* name : {"/five.typ", "/three.typ", "/VESK.CAT"}) std::remove((dir + name).c_str());
  rmdir(dir.c_str());
}

}  // namespace detail

// The directory holding the catalog, made on first use in the workspace and
// removed at exit (before the workspace itself).
inline const std::string& refCatalogDir(Workspace& work) {
  std::string& dir = detail::refDir();
  if (!dir.empty()) return dir;
  const std::string made = work.dir + "/refs";
  uint16_t sizeOfFive[4] = {0, 1, 3, 1};
  if (mkdir(made.c_str(), 0700) != 0 ||
      !detail::writeTypeFile(made + "/five.typ", 5, detail::scopeFiveTypes(), 0) ||
      !detail::writeTypeFile(made + "/three.typ", 3, detail::scopeThreeTypes(sizeOfFive), 21)) {
    std::fprintf(stderr, "fuzz: cannot make the reference catalog\n");
    std::abort();
  }
  CatalogInfo* catalog = nullptr;
  dir = made;
  std::atexit(detail::removeRefCatalog);
  if (VeskOpenCatalog(made.c_str(), 0, &catalog) != VeskOk || VeskCloseCatalog(catalog) != VeskOk) std::abort();
  return dir;
}

}  // namespace vesk::fuzz
