// Reads its input as a script of type-tree calls with arbitrary arguments on
// a few trees: construction, scans, finds, reads and details calls, grafts
// of one tree into another, resolutions against a small generated catalog
// (fuzz/ref_catalog.h), value overrides, freeing and stale handles. The
// library must never crash, leak, hang or report an internal inconsistency,
// whatever the order of the calls.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "api/veskap32.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/ref_catalog.h"

namespace {

class Script : public vesk::fuzz::ByteScript {
 public:
  using ByteScript::ByteScript;
  // Small numbers most of the time, so that the protocol is followed often.
  uint32_t small() {
    const uint8_t b = byte();
    return b < 0xF0 ? b % 5 : static_cast<uint32_t>(word());
  }
  std::string text() {
    static const char* const kPieces[] = {"a", "b", "v", "", ".", "[", "]", "0", "1", "2", "[]", "x", "70000"};
    std::string s;
    for (uint8_t n = byte() % 6; n > 0; --n) s += kPieces[byte() % 13];
    return s;
  }
};

void check(ResultCode rc) {
  // Nothing in the protocol can reach an inconsistent tree.
  if (rc == VeskErrInternal || rc < VeskOk || rc > VeskErrEmptyRecord) std::abort();
}

constexpr int kSlots = 3;
// Bounds the work of one script: steps, and node reads over all its walks
// (per-element visits of nested arrays multiply, so one walk may be long).
constexpr int kMaxSteps = 4096;
constexpr uint32_t kReadBudget = 8192;

// Resolves `t` against the generated catalog for the device, another device
// or none.
void resolve(Script& in, TypeTree* t) {
  static const uint8_t kOtherDevice[8] = {0x90, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x07};
  const std::string& dir = vesk::fuzz::refCatalogDir(vesk::fuzz::workspace("typetree", "typ"));
  CatalogInfo* catalog = nullptr;
  if (VeskOpenCatalog(dir.c_str(), 1, &catalog) != VeskOk) std::abort();
  const uint8_t which = in.byte() % 3;
  const uint8_t* device = which == 0 ? vesk::fuzz::kRefDevice : which == 1 ? kOtherDevice : nullptr;
  uint16_t size = 0;
  check(VeskResolveAllTypeTreeRefs(catalog, device, t, &size));
  if (VeskCloseCatalog(catalog) != VeskOk) std::abort();
}

// Overrides the limits of `t` from images of exactly the type's size, so
// that any read past it is caught.
void overrideLimits(Script& in, TypeTree* t) {
  uint16_t size = 0;
  if (VeskScanTypeTree(t, &size, nullptr) != VeskOk) {
    check(VeskApplyValOverride(t, nullptr, nullptr));
    return;
  }
  std::vector<uint8_t> lo(size), hi(size);
  for (uint16_t i = 0; i < size && i < 64; ++i) lo[i] = in.byte(), hi[i] = in.byte();
  const uint8_t which = in.byte();
  check(VeskApplyValOverride(t, which & 1 ? lo.data() : nullptr, which & 2 ? hi.data() : nullptr));
}

void step(Script& in, TypeTree* (&trees)[kSlots], TypeTree*& stale, uint32_t& reads) {
  const uint8_t op = in.byte();
  TypeTree*& slot = trees[in.byte() % kSlots];
  TypeTree* t = (op & 0x80) != 0 && stale != nullptr ? stale : slot;  // sometimes a freed handle
  switch (op % 24) {
    case 0: case 1: {
      const uint32_t kind = in.byte() % 19;
      const std::string name = in.text();
      TypeTree* target = t;
      check(VeskNewTypeTreeNode(kind, in.byte() & 1 ? nullptr : name.c_str(), in.byte(), in.byte(), in.byte(),
                                in.byte(), in.byte(), in.byte(), &target));
      if (t == slot) slot = target;
      break;
    }
    case 2: check(VeskSetScalarDetails(t, in.word(), in.word(), in.word(), in.word(), in.word())); break;
    case 3: check(VeskSetScalarInvalidValue(t, in.word())); break;
    case 4: check(VeskSetFloatDetails(t, static_cast<float>(in.word()), 1.0f)); break;
    case 5: check(VeskSetDoubleFloatDetails(t, -1.0, static_cast<double>(in.word()))); break;
    case 6: check(VeskSetBitfieldDetails(t, in.byte() % 10, in.byte() % 10, in.byte() & 1, 0, 1, 1, 0, 0)); break;
    case 7: check(VeskSetEnumDetails(t, in.byte(), in.small(), 0, 3)); break;
    case 8: check(VeskSetArrayDetails(t, in.small())); break;
    case 9: check(VeskSetStructUnionDetails(t, in.small())); break;
    case 10: check(VeskSetReferenceDetails(t, in.byte(), in.small(), in.small())); break;
    case 11:
      check(VeskFreeTypeTree(t));
      if (t == slot && t != nullptr) {
        stale = slot;
        slot = nullptr;
      }
      break;
    case 12: {
      uint16_t size = 0;
      uint32_t refs = 0;
      check(VeskScanTypeTree(t, &size, &refs));
      break;
    }
    case 13: case 14: {
      char name[24];
      uint16_t len = static_cast<uint16_t>(in.byte() % (sizeof name + 1));
      uint32_t kind = 0;
      uint16_t offset = 0, size = 0;
      uint8_t s1 = 0, s2 = 0, s3 = 0;
      uint32_t i1 = 0, i2 = 0, i3 = 0;
      check(VeskReadTypeTreeNode(t, &kind, &offset, &size, name, &len, &s1, &i1, &s2, &i2, &s3, &i3));
      if (reads > 0) --reads;
      break;
    }
    case 15: {
      const std::string path = in.text();
      check(VeskFindTypeTreeNode(t, in.byte() & 1, in.byte() & 1 ? nullptr : path.c_str()));
      break;
    }
    case 16: {
      uint16_t n = 0;
      check(VeskGetArrayDetails(t, in.byte() & 1, &n));
      break;
    }
    case 17: {
      int32_t a = 0, b = 0;
      uint16_t u = 0, v = 0, w = 0;
      uint8_t c = 0, d = 0;
      uint32_t e = 0;
      float f = 0, g = 0;
      double h = 0, k = 0;
      check(VeskGetScalarDetails(t, &a, &b, &u, &v, &w));
      check(VeskGetScalarInvalidValue(t, &c, &a));
      check(VeskGetFloatDetails(t, &f, &g));
      check(VeskGetDoubleFloatDetails(t, &h, &k));
      check(VeskGetBitfieldDetails(t, &c, &d, &e, &a, &b, &u, &v, &w));
      check(VeskGetEnumDetails(t, &c, &u, &a, &b));
      check(VeskGetStructUnionDetails(t, &u));
      check(VeskGetReferenceDetails(t, &c, &u));
      break;
    }
    case 18: {
      TypeTree*& other = trees[in.byte() % kSlots];
      TypeTree* referent = other;
      const ResultCode rc = VeskGraftReference(t, referent);
      check(rc);
      if (rc == VeskOk) {  // the referent handle is gone
        stale = referent;
        other = nullptr;
      }
      break;
    }
    case 19: overrideLimits(in, t); break;
    case 20: resolve(in, t); break;
    default: {
      // A whole walk, as far as the script's budget of reads goes.
      const uint32_t multiple = in.byte() & 1;
      if (VeskScanTypeTree(t, nullptr, nullptr) != VeskOk) break;
      for (; reads > 0; --reads) {
        uint32_t kind = 0;
        const ResultCode rc = VeskReadTypeTreeNode(t, &kind, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                   nullptr, nullptr, nullptr, nullptr);
        check(rc);
        if (rc != VeskErrIncomplete) break;
        if (kind == 8) check(VeskGetArrayDetails(t, multiple, nullptr));
      }
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Script in(data, size);
  TypeTree* trees[kSlots] = {};
  TypeTree* stale = nullptr;
  uint32_t reads = kReadBudget;
  for (int steps = 0; !in.done() && steps < kMaxSteps; ++steps) step(in, trees, stale, reads);
  for (TypeTree* t : trees) {
    if (t != nullptr) VeskFreeTypeTree(t);
  }
  return 0;
}
