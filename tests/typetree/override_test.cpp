// Value overrides: every field's limits taken from a minimum and a maximum
// value image, read at the field's offset in the field's width, and never
// beyond the type's size.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/typetree/tree_util.h"

namespace vesk::test {
namespace {

using Image = std::vector<uint8_t>;

// The limits of every node in scan order, as text, arrays visited once.
std::vector<std::string> limits(TypeTree* t) {
  std::vector<std::string> out;
  EXPECT_EQ(VeskScanTypeTree(t, nullptr, nullptr), VeskOk);
  for (int guard = 0; guard < 1000; ++guard) {
    Visit v = readNode(t);
    if (v.rc != VeskErrIncomplete) break;
    int32_t lo = 0, hi = 0;
    char text[96] = "";
    if (v.kind == kFloat) {
      float a = 0, b = 0;
      VeskGetFloatDetails(t, &a, &b);
      std::snprintf(text, sizeof text, "%g..%g", double(a), double(b));
    } else if (v.kind == kDouble) {
      double a = 0, b = 0;
      VeskGetDoubleFloatDetails(t, &a, &b);
      std::snprintf(text, sizeof text, "%g..%g", a, b);
    } else if (v.kind == kBitfield) {
      VeskGetBitfieldDetails(t, nullptr, nullptr, nullptr, &lo, &hi, nullptr, nullptr, nullptr);
      std::snprintf(text, sizeof text, "%d..%d", lo, hi);
    } else if (v.kind == kEnum) {
      VeskGetEnumDetails(t, nullptr, nullptr, &lo, &hi);
      std::snprintf(text, sizeof text, "%d..%d", lo, hi);
    } else if (v.kind == kArray) {
      VeskGetArrayDetails(t, 0, nullptr);
      continue;
    } else if (v.kind == kStruct || v.kind == kUnion) {
      continue;
    } else {
      VeskGetScalarDetails(t, &lo, &hi, nullptr, nullptr, nullptr);
      std::snprintf(text, sizeof text, "%d..%d", lo, hi);
    }
    out.push_back(v.name + " " + text);
  }
  return out;
}

void put(Image& im, size_t at, std::initializer_list<uint8_t> bytes) {
  for (uint8_t b : bytes) im.at(at++) = b;
}

void putFloat(Image& im, size_t at, float f) {
  uint32_t bits = 0;
  std::memcpy(&bits, &f, 4);
  put(im, at, {uint8_t(bits >> 24), uint8_t(bits >> 16), uint8_t(bits >> 8), uint8_t(bits)});
}

void putDouble(Image& im, size_t at, double d) {
  uint64_t bits = 0;
  std::memcpy(&bits, &d, 8);
  for (int i = 0; i < 8; ++i) im.at(at + i) = uint8_t(bits >> (56 - 8 * i));
}

// One field of every kind that holds a value:
//   sc@0 uc@1 ss@2 us@3 en@4 sl@5 ul@7 sq@9 uq@13 fl@17 db@21
//   bu (3 bits at bit 2) and bs (signed, 3 bits at bit 5) in byte 29.
void buildEveryKind(Tree& tr) {
  tr.aggregate(kStruct, "s", 13);
  for (auto [kind, name] : {std::pair{kSChar, "sc"}, {kUChar, "uc"}, {kSShort, "ss"}, {kUShort, "us"}}) {
    tr.scalar(kind, name);
  }
  tr.node(kEnum, "en");
  VeskSetEnumDetails(tr.t, 0, 1, 0, 0);
  for (auto [kind, name] : {std::pair{kSLong, "sl"}, {kULong, "ul"}, {kSQuad, "sq"}, {kUQuad, "uq"}}) {
    tr.scalar(kind, name);
  }
  tr.node(kFloat, "fl");
  VeskSetFloatDetails(tr.t, 0, 0);
  tr.node(kDouble, "db");
  VeskSetDoubleFloatDetails(tr.t, 0, 0);
  tr.bitfield("bu", 3, 2);
  tr.node(kBitfield, "bs");
  ASSERT_EQ(VeskSetBitfieldDetails(tr.t, 3, 5, 1, 0, 0, 1, 0, 0), VeskOk);
}

TEST(TypeTreeOverride, EveryKindReadsItsWidthAndSign) {
  Tree tr;
  buildEveryKind(tr);
  uint16_t size = 0;
  ASSERT_EQ(VeskScanTypeTree(tr.t, &size, nullptr), VeskOk);
  ASSERT_EQ(size, 30);
  Image lo(size), hi(size);
  put(lo, 0, {0xFF, 0xFF, 0x80, 0x80, 0xFE, 0xFF, 0x38, 0xFF, 0x38, 0x80, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFE});
  putFloat(lo, 17, -1.5f);
  putDouble(lo, 21, -2.25);
  put(lo, 29, {0x1C});  // bu 3, bs 4 (-4 as a signed 3-bit field)
  put(hi, 0, {0x7F, 0xFF, 0x7F, 0xFF, 0x05, 0x7F, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  putFloat(hi, 17, 100.0f);
  putDouble(hi, 21, 1e300);
  put(hi, 29, {0x3B});  // bu 7, bs 3
  ASSERT_EQ(VeskApplyValOverride(tr.t, lo.data(), hi.data()), VeskOk);
  EXPECT_EQ(readNode(tr.t).rc, VeskErrSequence);  // left Idle
  EXPECT_EQ(limits(tr.t), (std::vector<std::string>{
                              "sc -1..127", "uc 255..255", "ss -128..127", "us 128..255", "en -2..5",
                              "sl -200..32767", "ul 65336..65535", "sq -2147483648..2147483647",
                              "uq -2..-1", "fl -1.5..100", "db -2.25..1e+300", "bu 3..7", "bs -4..3"}));
}

TEST(TypeTreeOverride, ArraysTakeTheLastElementAndOneImageChangesOneSide) {
  Tree tr;  // struct { unsigned char a[2][3]; unsigned char tail; }
  tr.aggregate(kStruct, "s", 2);
  tr.array("a", 2);
  tr.array("", 3);
  tr.scalar(kUChar);
  tr.node(kUChar, "tail");
  ASSERT_EQ(VeskSetScalarDetails(tr.t, 3, 4, 1, 0, 0), VeskOk);
  const Image hi = {10, 11, 12, 13, 14, 15, 16};
  ASSERT_EQ(VeskApplyValOverride(tr.t, nullptr, hi.data()), VeskOk);
  EXPECT_EQ(limits(tr.t), (std::vector<std::string>{"[2] 0..15", "tail 3..16"}));
}

TEST(TypeTreeOverride, ReadsNothingBeyondTheTypesSize) {
  // An array of 0 elements has no bytes; an array of 16384 four-byte
  // elements has a size that wraps to 0 in 16 bits, so its last element lies
  // far beyond the type's 1 byte. Both keep their limits; the images hold
  // exactly the type's size, so any read past it is caught by the sanitizer.
  Tree tr;
  tr.aggregate(kStruct, "s", 3);
  tr.array("z", 0);
  tr.scalar(kULong, "ze");
  tr.array("w", 16384);
  tr.scalar(kSQuad, "we");
  ASSERT_EQ(tr.scalar(kUChar, "c"), VeskOk);
  uint16_t size = 0;
  ASSERT_EQ(VeskScanTypeTree(tr.t, &size, nullptr), VeskOk);
  ASSERT_EQ(size, 1);
  const Image lo = {3}, hi = {9};
  ASSERT_EQ(VeskApplyValOverride(tr.t, lo.data(), hi.data()), VeskOk);
  EXPECT_EQ(limits(tr.t), (std::vector<std::string>{"ze 0..0", "we 0..0", "c 3..9"}));
}

TEST(TypeTreeOverride, TreeWithReferencesIsRefused) {
  Tree tr;
  tr.aggregate(kStruct, "s", 2);
  tr.scalar(kUChar, "a");
  ASSERT_EQ(tr.reference("r", 3, 1, 1), VeskOk);
  const Image im = {5, 6};
  EXPECT_EQ(VeskApplyValOverride(tr.t, im.data(), im.data()), VeskErrSequence);
  EXPECT_EQ(VeskApplyValOverride(tr.t, nullptr, nullptr), VeskOk);  // nothing to do
  EXPECT_EQ(VeskApplyValOverride(nullptr, im.data(), nullptr), VeskErrTreeHandle);
  Tree building;
  ASSERT_EQ(building.node(kStruct, "b"), VeskErrIncomplete);
  EXPECT_EQ(VeskApplyValOverride(building.t, im.data(), nullptr), VeskErrSequence);
  EXPECT_EQ(limits(tr.t)[0], "a 0..0");
}

}  // namespace
}  // namespace vesk::test
