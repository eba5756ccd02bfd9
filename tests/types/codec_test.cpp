/*
 * Checks how type trees are turned into stored records and back, by comparing raw record bytes and
 * the described trees. Most tests store a tree as NVT 1 of a fresh file, look at its bytes and
 * then reopen the file to read it. The fixture's two helpers share one path, so readBack sees the
 * file the latest recordOf wrote. Other tests cover what a handle shows when it has not declared
 * itself aware of the extended kinds, and trees the encoder refuses.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <string>
#include <vector>

#include "tests/types/type_fixture.h"

namespace {

using namespace vesk::test;

class TypeCodec : public TypeFileTest {
 protected:
  // Stores `tree` as NVT 1 of a fresh file of `format` and returns its record.
  std::string recordOf(TypeTree* tree, uint32_t format = 5) {
    // The previous file has to go, or a second call within a test would not start from an empty
    // file. The tree stays with the caller, who can describe it afterwards for comparison.
    std::remove(path.c_str());
    FileInfo* info = create(format);
    EXPECT_EQ(VeskSetNVT(info, 1, tree), VeskOk);
    EXPECT_EQ(VeskCloseFile(info), VeskOk);
    return readImage(path).slotRecord(0, 1);
  }
  // With `aware` false, doubles and unsigned quad ints come back as substitutes, so only trees
  // without them can be expected to read back unchanged.
  std::vector<std::string> readBack(bool aware) {
    FileInfo* info = reopen(aware);
    std::vector<std::string> lines = nvtLines(info, 1);
    VeskCloseFile(info);
    return lines;
  }
};

// The same type gives 28 bytes in format 5 and 26 in format 2, which has one byte less before the
// name and one less at the end. The name is stored as "_flow", without the prefix "UNVT".
TEST_F(TypeCodec, FlowRecordBytesInFormats5And2) {
  struct Case {
    uint32_t format;
    const char* bytes;
  };
  const Case cases[] = {
      {5, "00 05 00 18 00 00 02 05 5F 66 6C 6F 77 03 00 00 0C 00 00 00 00 00 00 00 00 06 90 00"},
      {2, "00 05 00 16 00 02 05 5F 66 6C 6F 77 03 00 00 0C 00 00 00 00 00 00 00 00 06 90"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    std::remove(path.c_str());
    FileInfo* info = create(c.format);
    // Four fillers put the type at slot 5, so that the lookup by name below has to report an index
    // other than the first.
    for (uint16_t i = 1; i <= 4; ++i) ASSERT_EQ(storeScalar(info, i, "UNVT_x" + std::to_string(i)), VeskOk);
    Tree flow;
    // VeskErrIncomplete is the normal answer here: the node exists, but the tree still needs its
    // limits.
    ASSERT_EQ(VeskNewTypeTreeNode(kULong, "UNVT_flow", 3, 12, 0, 0, 0, 0, &flow.t), VeskErrIncomplete);
    ASSERT_EQ(VeskSetScalarDetails(flow.t, 0, 65535, 1, 0, 0), VeskOk);
    ASSERT_EQ(VeskSetNVT(info, 5, flow.t), VeskOk);
    ASSERT_EQ(VeskCloseFile(info), VeskOk);
    EXPECT_EQ(hex(readImage(path).slotRecord(0, 5)), c.bytes);

    info = reopen();
    Tree back;
    uint16_t index = 0;
    ASSERT_EQ(VeskGetNVTByName(info, "UNVT_flow", &index, &back.t), VeskOk);
    EXPECT_EQ(index, 5);
    EXPECT_EQ(describe(back.t), describe(flow.t));
    VeskCloseFile(info);
  }
}

// A limit with a flag of its own takes no bytes, any other is written in the width of the kind.
// For -300..300 no flag applies, so FE D4 and 01 2C follow the 00; for 0..127 in a signed char
// both limits are flags, 0x20 and 0x10. Scaling is written only when it differs from 1, 0, 0, as
// in the case with 2, 3, 4. The closing 00 says that no invalid value follows.
TEST_F(TypeCodec, LimitBlockFlags) {
  struct Case {
    uint32_t kind;
    int32_t min, max;
    uint16_t a, b, c;
    const char* block;  // the bytes after the kind
  };
  const Case cases[] = {
      {kSLong, -1, 100, 1, 0, 0, "40 00 64 00"},  // -1 is a flag, never a value
      {kSChar, -1, 5, 1, 0, 0, "40 05 00"},
      {kUChar, 0, 200, 1, 0, 0, "80 C8 00"},  // 0 is the natural minimum here, not flag 0x20
      {kSChar, 0, 127, 1, 0, 0, "30 00"},
      {kSChar, -128, 0, 1, 0, 0, "88 00"},
      {kSLong, -300, 300, 1, 0, 0, "00 FE D4 01 2C 00"},
      {kULong, 0, 65535, 2, 3, 4, "97 00 02 00 03 00 04 00"},
      {kUQuad, 0, -1, 1, 0, 0, "90 00"},  // 4294967295 is the natural maximum
      {kSQuad, INT32_MIN, INT32_MAX, 1, 0, 0, "90 00"},
      {kSQuad, 5, 6, 1, 0, 0, "00 00 00 00 05 00 00 00 06 00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + ": " + c.block);
    Tree t;
    ASSERT_EQ(t.scalar(c.kind, "UNVT_x", c.min, c.max, c.a, c.b, c.c), VeskOk);
    // Skips 23 bytes to the first one after the kind. The 3 is the stored name, a length byte and
    // "_x", so a root name of another length would shift the offset.
    EXPECT_EQ(hex(recordOf(t.t).substr(4 + 1 + 2 + 3 + 12 + 1)), c.block);
    // Read as aware because the table includes unsigned quad ints, whose stored limits an unaware
    // handle does not show.
    EXPECT_EQ(readBack(true), describe(t.t));
  }
}

// The offset 23 holds throughout for root types whose names have one letter after "UNVT_", in
// formats 3 and later.
TEST_F(TypeCodec, FloatEnumBitfieldAndInvalidValueBlocks) {
  {
    Tree t;
    ASSERT_EQ(t.floating("UNVT_f", -1.0f, 0.0f), VeskOk);
    // Both limits are flags here: 0x40 for the minimum -1 and 0x08 for the maximum 0.
    EXPECT_EQ(hex(recordOf(t.t).substr(23)), "48");
    EXPECT_EQ(readBack(false), describe(t.t));
  }
  {
    Tree t;
    ASSERT_EQ(t.floating("UNVT_f", 1.5f, -FLT_MAX), VeskOk);
    // -FLT_MAX has a flag only as a minimum. As a maximum it is written out as FF 7F FF FF, after
    // 1.5 as 3F C0 00 00.
    EXPECT_EQ(hex(recordOf(t.t).substr(23)), "00 3F C0 00 00 FF 7F FF FF");
    EXPECT_EQ(readBack(false), describe(t.t));
  }
  {
    Tree t;
    ASSERT_EQ(t.doubleFloat("UNVT_d", -DBL_MAX, DBL_MAX), VeskOk);
    EXPECT_EQ(hex(recordOf(t.t).substr(23)), "90");
    EXPECT_EQ(readBack(true), describe(t.t));
  }
  {
    Tree t;
    ASSERT_EQ(t.node(kEnum, "UNVT_e"), VeskErrIncomplete);
    ASSERT_EQ(VeskSetEnumDetails(t.t, 2, 0x1234, 0, 5), VeskOk);
    EXPECT_EQ(hex(recordOf(t.t).substr(23)), "02 12 34 20 05");  // no scaling, no invalid value
    EXPECT_EQ(readBack(false), describe(t.t));
  }
  {
    Tree t;
    ASSERT_EQ(t.node(kUChar, "UNVT_i"), VeskErrIncomplete);
    // The invalid value may be set before the limits, and setting the limits afterwards must not
    // clear it.
    ASSERT_EQ(VeskSetScalarInvalidValue(t.t, 0xFF), VeskOk);
    ASSERT_EQ(VeskSetScalarDetails(t.t, 1, 2, 1, 0, 0), VeskOk);
    EXPECT_EQ(hex(recordOf(t.t, 3).substr(23)), "00 01 02 01 00 00 00 FF");
    EXPECT_EQ(readBack(false), describe(t.t));
    // Format 2 has no invalid-value fields: the value is lost.
    EXPECT_EQ(hex(recordOf(t.t, 2).substr(22)), "00 01 02");
    EXPECT_NE(readBack(false).at(0).find("inv 0:0"), std::string::npos);
  }
  // A signed bitfield of size n reaches 2^(n-1): 4 is its natural maximum.
  for (int32_t max : {3, 4}) {
    SCOPED_TRACE(max);
    Tree t;
    ASSERT_EQ(t.aggregate(kStruct, "UNVT_b", 1), VeskErrIncomplete);
    ASSERT_EQ(t.bitfield("b", 3, 2, 1, -4, max), VeskOk);
    const std::string record = recordOf(t.t);
    // The root takes 18 bytes: 3 for "_b" with its length, 12 for the indexes, 1 for the kind and
    // 2 for the struct's details. The field's name "b" then takes 2, as names below the root are
    // stored whole.
    EXPECT_EQ(hex(record.substr(4 + 1 + 2 + 18 + 2 + 12 + 1)), max == 3 ? "A3 80 03" : "A3 90");
    const std::vector<std::string> lines = readBack(false);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines, describe(t.t));
  }
}

// A tree with every kind but the extended ones, unnamed elements included.
TypeTree* everyKind() {
  // The nodes are added depth first, and the struct's ten fields are mode, a, b, c, v, u, r, q, s
  // and last. Elements of arrays and members of the union do not count towards the ten. Each call
  // answers VeskErrIncomplete until the last field completes the tree, except the one that sets an
  // invalid value.
  Tree t;
  EXPECT_EQ(VeskNewTypeTreeNode(kStruct, "UNVT_all", 3, 70000, 4, 5, 6, 7, &t.t), VeskErrIncomplete);
  EXPECT_EQ(VeskSetStructUnionDetails(t.t, 10), VeskErrIncomplete);
  EXPECT_EQ(t.node(kEnum, "mode", 1, 2), VeskErrIncomplete);
  EXPECT_EQ(VeskSetEnumDetails(t.t, 2, 7, 0, 5), VeskErrIncomplete);
  // The three bitfields have 3, 2 and 3 bits at offsets 0, 3 and 5 and so fill one byte exactly.
  EXPECT_EQ(t.bitfield("a", 3, 0, 0, 0, 7), VeskErrIncomplete);
  EXPECT_EQ(t.bitfield("b", 2, 3, 1, -2, 1), VeskErrIncomplete);
  EXPECT_EQ(t.bitfield("c", 3, 5, 0, 1, 6), VeskErrIncomplete);
  EXPECT_EQ(t.aggregate(kArray, "v", 3), VeskErrIncomplete);
  EXPECT_EQ(t.scalar(kSLong, "", -100, 100, 10, 0, 0), VeskErrIncomplete);
  EXPECT_EQ(t.aggregate(kUnion, "u", 2), VeskErrIncomplete);
  EXPECT_EQ(t.scalar(kUChar, "x", 0, 9), VeskErrIncomplete);
  EXPECT_EQ(t.floating("y", -1.0f, 1.0f), VeskErrIncomplete);
  EXPECT_EQ(t.node(kRef, "r"), VeskErrIncomplete);
  EXPECT_EQ(VeskSetReferenceDetails(t.t, 3, 9, 4), VeskErrIncomplete);
  EXPECT_EQ(t.node(kSQuad, "q"), VeskErrIncomplete);
  EXPECT_EQ(VeskSetScalarInvalidValue(t.t, 12345), VeskOk);
  EXPECT_EQ(VeskSetScalarDetails(t.t, -7, 7, 1, 2, 0), VeskErrIncomplete);
  EXPECT_EQ(t.aggregate(kArray, "s", 2), VeskErrIncomplete);
  EXPECT_EQ(t.aggregate(kStruct, "", 1), VeskErrIncomplete);
  EXPECT_EQ(t.scalar(kSShort, "z", -3, 3), VeskErrIncomplete);
  EXPECT_EQ(t.scalar(kUShort, "last", 0, 1), VeskOk);
  // Hands ownership to the caller, who has to wrap the result in a Tree or free it.
  return t.release();
}

TEST_F(TypeCodec, EveryKindRoundTrips) {
  Tree t(everyKind());
  const std::vector<std::string> original = describe(t.t);
  // Format 2 is left out because it would lose the invalid value of q.
  for (uint32_t format : {3u, 4u, 5u}) {
    SCOPED_TRACE(format);
    // Called only to write the file that readBack opens next.
    recordOf(t.t, format);
    EXPECT_EQ(readBack(false), original);
  }
  // Unnamed elements are stored without a name and read back unnamed.
  EXPECT_NE(std::find(original.begin(), original.end(),
                      "5 v[2] @6:2 refs 0/0 0/0 0/0 -100..100 scale 10,0,0 inv 0:0"),
            original.end());
}

// A scope keeps its low 8 bits and an index its low 24: 0x1FF reads back as 255 and 0x01ABCDEF as
// 0xABCDEF, which is 11259375. 0xFFFFFF is the largest index that survives unchanged.
TEST_F(TypeCodec, IndexesKeep24Bits) {
  Tree t;
  ASSERT_EQ(VeskNewTypeTreeNode(kUChar, "UNVT_i", 0x1FF, 0x01ABCDEF, 2, 0xFFFFFF, 0, 0, &t.t), VeskErrIncomplete);
  ASSERT_EQ(VeskSetScalarDetails(t.t, 0, 255, 1, 0, 0), VeskOk);
  recordOf(t.t);
  EXPECT_EQ(readBack(false).at(0), "2 UNVT_i @0:1 refs 255/11259375 2/16777215 0/0 0..255 scale 1,0,0 inv 0:0");
}

TEST_F(TypeCodec, ExtendedKindsAndTheirSubstitutes) {
  Tree t;
  ASSERT_EQ(t.aggregate(kStruct, "UNVT_s", 3), VeskErrIncomplete);
  ASSERT_EQ(t.scalar(kUChar, "a", 0, 9), VeskErrIncomplete);
  ASSERT_EQ(VeskNewTypeTreeNode(kDouble, "d", 1, 2, 0, 0, 0, 0, &t.t), VeskErrIncomplete);
  ASSERT_EQ(VeskSetDoubleFloatDetails(t.t, -1.0, 2.0), VeskErrIncomplete);
  ASSERT_EQ(t.scalar(kUQuad, "q", 5, 6), VeskOk);
  recordOf(t.t);
  EXPECT_EQ(readBack(true), describe(t.t));

  const std::vector<std::string> plain = readBack(false);
  // Twelve lines: the struct, a, d as an array with its eight byte elements, and q. Offsets and
  // the total size of 1 + 8 + 4 = 13 stay those of the real type, so a reader of the substitute
  // still finds each field in its place.
  ASSERT_EQ(plain.size(), 12u);
  EXPECT_EQ(plain[0], "9 UNVT_s @0:13 refs 0/0 0/0 0/0 fields 3");
  EXPECT_EQ(plain[2], "8 d @1:8 refs 1/2 0/0 0/0 x8");
  EXPECT_EQ(plain[3], "4 d[0] @1:1 refs 0/0 0/0 0/0 0..255 scale 1,0,0 inv 0:0");
  EXPECT_EQ(plain[10], "4 d[7] @8:1 refs 0/0 0/0 0/0 0..255 scale 1,0,0 inv 0:0");
  // An unsigned quad int shows none of its stored limits.
  EXPECT_EQ(plain[11], "13 q @9:4 refs 0/0 0/0 0/0 -2147483648..2147483647 scale 1,0,0 inv 0:0");

  // A substitute holds no extended kind, so it fits an older format.
  FileInfo* info = reopen();
  // The same handle first delivers the substitute and, once it has declared kDouble, the real
  // type. Both trees remain usable after the close.
  Tree substitute, exact;
  ASSERT_EQ(VeskGetNVT(info, 1, &substitute.t), VeskOk);
  ASSERT_EQ(VeskExtendedDataTypeAware(info, kDouble), VeskOk);
  ASSERT_EQ(VeskGetNVT(info, 1, &exact.t), VeskOk);
  VeskCloseFile(info);
  FileInfo* older = nullptr;
  // VeskErrNewFile is the expected answer for a file that did not exist yet; the handle is valid
  // and still has to be prepared.
  ASSERT_EQ(VeskEditFileVer(dir.file("older.typ").c_str(), VeskFileType, 4, &older), VeskErrNewFile);
  ASSERT_EQ(prepareTypeFile(older), VeskOk);
  EXPECT_EQ(VeskSetNVT(older, 1, substitute.t), VeskOk);
  EXPECT_EQ(VeskSetNVT(older, 2, exact.t), VeskErrFormatVersion);
  EXPECT_EQ(VeskCloseFile(older), VeskOk);
}

// An array cannot be the root of a type or the element of another array, so there the double
// becomes a struct with the single field data, an array of eight bytes. That makes 1 + 1 + 8 = 10
// lines for each double.
TEST_F(TypeCodec, DoubleWhereNoArrayCanStand) {
  {
    Tree t;
    ASSERT_EQ(t.doubleFloat("UNVT_dbl", 0.0, 1.0), VeskOk);
    recordOf(t.t);
    const std::vector<std::string> lines = readBack(false);
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[0], "9 UNVT_dbl @0:8 refs 0/0 0/0 0/0 fields 1");
    EXPECT_EQ(lines[1], "8 data @0:8 refs 0/0 0/0 0/0 x8");
  }
  {
    Tree t;
    ASSERT_EQ(t.aggregate(kStruct, "UNVT_arr", 1), VeskErrIncomplete);
    ASSERT_EQ(t.aggregate(kArray, "arr", 2), VeskErrIncomplete);
    ASSERT_EQ(t.doubleFloat("", 0.0, 1.0), VeskOk);
    recordOf(t.t);
    const std::vector<std::string> lines = readBack(false);
    ASSERT_EQ(lines.size(), 2u + 2 * 10);
    EXPECT_EQ(lines[1], "8 arr @0:16 refs 0/0 0/0 0/0 x2");
    EXPECT_EQ(lines[2], "9 arr[0] @0:8 refs 0/0 0/0 0/0 fields 1");
    EXPECT_EQ(lines[13], "8 data @8:8 refs 0/0 0/0 0/0 x8");
  }
}

TEST_F(TypeCodec, EncodingRefusalsLeaveTheFileAlone) {
  FileInfo* info = create(5);
  ASSERT_EQ(storeScalar(info, 1, "UNVT_a"), VeskOk);
  ASSERT_EQ(VeskCloseFile(info), VeskOk);
  const TypeImage before = readImage(path);

  info = edit();
  // One character more than a name may have.
  const std::string longName(65, 'n');
  {
    Tree t;
    ASSERT_EQ(t.aggregate(kStruct, "UNVT_long", 1), VeskErrIncomplete);
    ASSERT_EQ(t.scalar(kUChar, longName.c_str(), 0, 1), VeskOk);
    // Tried on the free slot 2 and on the occupied slot 1, because a refused replacement must
    // leave the old record as it was.
    EXPECT_EQ(VeskSetNVT(info, 2, t.t), VeskErrTruncated);
    EXPECT_EQ(VeskSetNVT(info, 1, t.t), VeskErrTruncated);
  }
  {
    Tree t;  // a reference's size has one byte in the record
    ASSERT_EQ(t.aggregate(kStruct, "UNVT_ref", 1), VeskErrIncomplete);
    ASSERT_EQ(t.node(kRef, "r"), VeskErrIncomplete);
    ASSERT_EQ(VeskSetReferenceDetails(t.t, 0, 1, 256), VeskOk);
    EXPECT_EQ(VeskSetNVT(info, 2, t.t), VeskErrParameter);
  }
  {
    Tree t;
    // Announces two fields and adds none, so the tree is unfinished when it is stored.
    ASSERT_EQ(t.aggregate(kStruct, "UNVT_half", 2), VeskErrIncomplete);
    EXPECT_EQ(VeskSetNVT(info, 2, t.t), VeskErrSequence);
  }
  ASSERT_EQ(VeskCloseFile(info), VeskOk);
  const TypeImage after = readImage(path);
  // An equal data length shows that no refused attempt left bytes behind, not even unreferenced
  // ones.
  EXPECT_EQ(after.dataLength, before.dataLength);
  EXPECT_EQ(after.counts[0], 1);
  EXPECT_EQ(after.record(after.arrays[0].at(0)), before.record(before.arrays[0].at(0)));
}

TEST_F(TypeCodec, NamesAtTheirLimits) {
  FileInfo* info = create(5);
  // An array whose name fills all 64 characters: its element's displayed
  // name is longer, but it is not stored and does not stop the encoding.
  const std::string name64(64, 'a');
  {
    Tree t;
    // The root name also reaches the limit: 4 + 60 = 64 characters, prefix included.
    ASSERT_EQ(t.aggregate(kStruct, ("UNVT" + std::string(60, 'r')).c_str(), 1), VeskErrIncomplete);
    ASSERT_EQ(t.aggregate(kArray, name64.c_str(), 2), VeskErrIncomplete);
    ASSERT_EQ(t.scalar(kUChar, "", 0, 1), VeskOk);
    EXPECT_EQ(VeskSetNVT(info, 1, t.t), VeskOk);
  }
  // A root name shorter than the prefix stores an empty name.
  {
    // The prefix is put back on reading, so "abc" returns as plain "UNVT" and its own letters are
    // lost.
    Tree t(scalarType("abc", kUChar, 0, 1));
    EXPECT_EQ(VeskSetNVT(info, 2, t.t), VeskOk);
  }
  ASSERT_EQ(VeskCloseFile(info), VeskOk);
  info = reopen();
  const std::vector<std::string> lines = nvtLines(info, 1);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1].substr(0, 71), "8 " + name64 + " @0:2");
  EXPECT_EQ(nvtLines(info, 2).at(0).substr(0, 12), "2 UNVT @0:1 ");
  VeskCloseFile(info);
}

}  // namespace
