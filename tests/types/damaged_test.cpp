/*
 * Builds one good type file holding an NVT, a CPT and an enum set, then checks how the readers
 * react when chosen bytes of it are changed. Each test passes a small damage function to the
 * fixture, which applies it to a fresh copy, writes that copy to disk and opens it. Damaged header
 * counts must stop the open itself, while damaged records must let the file open and fail only
 * when that record is read. A failed read must also leave the caller's output pointers null and no
 * enum set selected.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/types/type_fixture.h"

namespace {

using namespace vesk::test;

// Stores the high byte first and keeps only the low 16 bits: 60000 (0xEA60) becomes EA 60. Both
// bytes must already exist in the string, because nothing here grows it.
void putU16(std::string& b, size_t at, uint32_t v) {
  b[at] = char(v >> 8);
  b[at + 1] = char(v);
}
void putU32(std::string& b, size_t at, uint32_t v) {
  putU16(b, at, v >> 16);
  putU16(b, at + 2, v);
}

// A damaged copy of a good file is opened read-only without the CRC check,
// so that the damage reaches the readers.
class TypeDamaged : public TypeFileTest {
 protected:
  // Everything lands at index 1 of its kind, so the first entry of each primary array leads to the
  // record to damage. The file must be closed before the image is read, since the close writes the
  // selected enum set.
  void SetUp() override {
    FileInfo* info = create(5);
    Tree s(structType("UNVT_s", 3));
    ASSERT_EQ(VeskSetNVT(info, 1, s.t), VeskOk);
    const uint8_t init[] = {0, 1, 0, 2, 0, 3};
    ASSERT_EQ(VeskSetCPT(info, 1, s.t, 1, init, init, init, 6), VeskOk);
    ASSERT_EQ(VeskSelectNewEnumSet(info, "tag", "file.h", nullptr), VeskOk);
    ASSERT_EQ(VeskSetEnumMember(info, 1, "one", 0, 0), VeskOk);
    ASSERT_EQ(VeskCloseFile(info), VeskOk);
    good = readImage(path);
  }

  // Works on a copy of the good bytes, so the damage of one case never adds to that of the next.
  // All cases share one path, which is overwritten on each call.
  ResultCode openDamaged(const std::function<void(std::string&)>& damage, FileInfo** info) {
    std::string bytes = good.bytes;
    damage(bytes);
    writeFileBytes(damagedPath, bytes);
    return VeskOpenFile(damagedPath.c_str(), VeskFileType, 0, 0, info);
  }
  // The array entries are used directly as positions in the file bytes, so a field is patched at
  // this value plus its offset in the record.
  uint32_t nvtRecord() const { return good.arrays[0].at(0); }
  uint32_t cptRecord() const { return good.arrays[2].at(0); }
  uint32_t setRecord() const { return good.arrays[4].at(0); }

  TypeImage good;
  std::string damagedPath = dir.file("damaged.typ");
};

TEST_F(TypeDamaged, HeaderCountsBeyondTheFile) {
  FileInfo* info = nullptr;
  // Counts are at the end of the kind header: NVT, CPT, sets, then the empties.
  EXPECT_NE(openDamaged([&](std::string& b) { putU16(b, good.arraysAt - 12, 60000); }, &info), VeskOk);
  // The file has one NVT and one set, so 2 and 5 empty slots exceed the slots that exist.
  EXPECT_NE(openDamaged([&](std::string& b) { putU16(b, good.arraysAt - 6, 2); }, &info), VeskOk);
  EXPECT_NE(openDamaged([&](std::string& b) { putU16(b, good.arraysAt - 2, 5); }, &info), VeskOk);
  EXPECT_EQ(info, nullptr);
}

TEST_F(TypeDamaged, TypeRecordsGiveAnErrorAndNoTree) {
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
    bool recordDamaged = true;  // else only the primary entry: the name array still finds the record
  };
  // The stored name "_s" takes 3 bytes from offset 7 and 12 reference bytes follow, which puts the
  // kind at 7 + 3 + 12 = 22, the field count at 23 and the first field at 25. A body length of 30
  // ends the record at 4 + 30 = 34, before that field's kind at 25 + 3 + 12 = 40.
  const uint32_t nvt = nvtRecord();
  const Case cases[] = {
      {"offset outside the data block", [&](std::string& b) { putU32(b, good.arraysAt, 0xFFFFFF00); }, false},
      {"offset before the data block", [&](std::string& b) { putU32(b, good.arraysAt, 900); }, false},
      {"entries past the body", [&](std::string& b) { putU16(b, nvt + 2, 30); }},
      {"kind 0", [&](std::string& b) { b[nvt + 22] = 0; }},
      {"kind 17", [&](std::string& b) { b[nvt + 22] = 17; }},
      {"more fields than the body holds", [&](std::string& b) { putU16(b, nvt + 23, 0xFFFF); }},
      {"an array as the root", [&](std::string& b) { b[nvt + 22] = 8; }},
      {"a bitfield of 15 bits", [&](std::string& b) { b[nvt + 25 + 3 + 12] = 11, b[nvt + 25 + 16] = 0x0F; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FileInfo* info = nullptr;
    ASSERT_EQ(openDamaged(c.damage, &info), VeskOk);
    TypeTree* t = nullptr;
    const ResultCode rc = VeskGetNVT(info, 1, &t);
    EXPECT_NE(rc, VeskOk);
    EXPECT_EQ(t, nullptr);
    if (c.recordDamaged) {
      EXPECT_NE(VeskGetNVTByName(info, "UNVT_s", nullptr, &t), VeskOk);
      EXPECT_EQ(t, nullptr);
    }
    EXPECT_EQ(VeskCloseFile(info), VeskOk);
  }
}

TEST_F(TypeDamaged, CptValueBlockCut) {
  FileInfo* info = nullptr;
  const uint32_t cpt = cptRecord();
  // Shortening the length field by one makes the value block one byte too small, though the bytes
  // themselves are still there.
  ASSERT_EQ(openDamaged([&](std::string& b) { putU16(b, cpt + 2, good.u16(cpt + 2) - 1); }, &info), VeskOk);
  TypeTree* t = nullptr;
  uint8_t* init = nullptr;
  uint8_t* min = nullptr;
  uint16_t len = 0;
  EXPECT_EQ(VeskGetCPT(info, 1, &t, nullptr, &min, nullptr, &init, &len), VeskErrInternal);
  EXPECT_EQ(t, nullptr);
  EXPECT_EQ(init, nullptr);
  EXPECT_EQ(min, nullptr);
  // The tree alone needs nothing of the value block.
  EXPECT_EQ(VeskGetCPT(info, 1, &t, nullptr, nullptr, nullptr, nullptr, nullptr), VeskOk);
  VeskFreeTypeTree(t);
  VeskCloseFile(info);
}

TEST_F(TypeDamaged, EnumSetRecords) {
  // The first table entry starts at +17 with a one-byte value, so its 16-bit text offset is at
  // +18. Entries take 7 bytes, so 40 members would need 280 bytes, far more than this record has.
  const uint32_t set = setRecord();
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
  };
  // Record: key, length, "tag" (4), "file.h" (7), count at +15, table at +17.
  const Case cases[] = {
      {"more than 255 members", [&](std::string& b) { putU16(b, set + 15, 300); }},
      {"members past the record", [&](std::string& b) { putU16(b, set + 15, 40); }},
      {"text outside the record", [&](std::string& b) { putU16(b, set + 18, 0xFFF0); }},
      {"text inside the frame", [&](std::string& b) { putU16(b, set + 18, 2); }},
      {"tag past the record", [&](std::string& b) { b[set + 4] = char(250); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FileInfo* info = nullptr;
    ASSERT_EQ(openDamaged(c.damage, &info), VeskOk);
    EXPECT_EQ(VeskSelectEnumSet(info, 1, nullptr, nullptr, nullptr, nullptr), VeskErrInternal);
    EXPECT_EQ(VeskGetEnumMemberCount(info, nullptr), VeskErrSequence);
    EXPECT_EQ(VeskCloseFile(info), VeskOk);
  }
}

// A record nested as deep as its body allows is read without recursion; the
// same record cut short is refused.
TEST_F(TypeDamaged, DeepestNesting) {
  // The lengths are passed explicitly because the literals contain zero bytes, which would
  // otherwise end the string early.
  std::string record = std::string("\x00\x01\x00\x00\x00\x00\x01", 7);
  const std::string refs(12, '\0');
  record += std::string("\x02_d", 3) + refs + "\x09" + std::string("\x00\x01", 2);
  const int depth = 4000;
  // The root takes 25 bytes and each further level and the leaf 16, so the whole record has 25 +
  // 3999 * 16 + 16 = 64025 bytes, still within a 16-bit length.
  for (int i = 1; i < depth; ++i) record += std::string(1, '\0') + refs + "\x09" + std::string("\x00\x01", 2);
  const std::string leaf = std::string(1, '\0') + refs + "\x02" + std::string("\x90\x00", 2);
  for (bool cut : {false, true}) {
    SCOPED_TRACE(cut);
    std::string r = record + (cut ? leaf.substr(0, 10) : leaf);
    // The length is set after the cut, so it agrees with the bytes present and only the incomplete
    // leaf can cause the refusal.
    putU16(r, 2, uint32_t(r.size() - 4));
    FileInfo* info = nullptr;
    ASSERT_EQ(openDamaged(
                  [&](std::string& b) {
                    const uint32_t at = good.dataOffset + good.dataLength;
                    b.resize(at);
                    b += r;
                    // The data length has to grow with the appended record, or the new offset
                    // would point outside the data block and be refused for that reason.
                    putU32(b, 798, good.dataLength + uint32_t(r.size()));
                    putU32(b, good.arraysAt, at);
                  },
                  &info),
              VeskOk);
    Tree t;
    const ResultCode rc = VeskGetNVT(info, 1, &t.t);
    if (cut) {
      EXPECT_EQ(rc, VeskErrInternal);
      EXPECT_EQ(t.t, nullptr);
    } else {
      ASSERT_EQ(rc, VeskOk);
      uint16_t size = 0;
      ASSERT_EQ(VeskScanTypeTree(t.t, &size, nullptr), VeskOk);
      EXPECT_EQ(size, 1);
      // One line for each of the 4000 structures and one for the leaf.
      EXPECT_EQ(describe(t.t).size(), size_t(depth) + 1);
    }
    EXPECT_EQ(VeskCloseFile(info), VeskOk);
  }
}

}  // namespace
