/*
 * Checks how CPTs are stored and read: a type record followed by a block with optional minimum,
 * maximum and initial value. The tests compare the raw bytes of that block, then the values, flags
 * and lengths a reopened file delivers. They also cover empty slots, arguments the reads refuse,
 * and stores that must leave the file as it was.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/types/type_fixture.h"

namespace {

using namespace vesk::test;

// The library's byte arrays, released at the end of a test.
struct Images {
  uint8_t* min = nullptr;
  uint8_t* max = nullptr;
  uint8_t* init = nullptr;
  // Null is accepted, so images a test did not ask for need no care. A pointer that is not the
  // library's must have been overwritten by then, or it would be freed here.
  ~Images() {
    VeskFreeByteArray(min);
    VeskFreeByteArray(max);
    VeskFreeByteArray(init);
  }
};

std::string bytes(const uint8_t* p, size_t n) { return p == nullptr ? "null" : hex(std::string(p, p + n)); }

class TypeCpt : public TypeFileTest {
 protected:
  // Stores CPT `index` as one unsigned long int named name.
  ResultCode storeCpt(FileInfo* info, uint16_t index, const char* name, uint32_t inheritable, const uint8_t* min,
                      const uint8_t* max, const uint8_t* init, uint16_t len = 2) {
    // The default type is two bytes wide, which is why `len` defaults to 2.
    Tree t(scalarType(name));
    return VeskSetCPT(info, index, t.t, inheritable, min, max, init, len);
  }
};

TEST_F(TypeCpt, ValueBlockBytes) {
  const uint8_t init[] = {0x00, 0x64}, min[] = {0x00, 0x00}, max[] = {0x01, 0xF4};
  FileInfo* info = create(5);
  ASSERT_EQ(storeCpt(info, 1, "UCPT_one", 1, nullptr, nullptr, init), VeskOk);
  ASSERT_EQ(storeCpt(info, 2, "UCPT_two", 1, min, max, init), VeskOk);
  ASSERT_EQ(storeCpt(info, 3, "UCPT_three", 0, nullptr, max, init), VeskOk);
  ASSERT_EQ(VeskCloseFile(info), VeskOk);

  const TypeImage im = readImage(path);
  // Type record of "_one": 4 + 1 + 2 + 5 + 12 + 1 + 2 bytes, then the value block.
  const std::string one = im.slotRecord(1, 1);
  // The length field does not count the record's first 4 bytes: 27 - 4 = 23 for the type, plus 3
  // for the value block.
  EXPECT_EQ(im.u16(im.arrays[2][0] + 2), 23u + 3);
  EXPECT_EQ(hex(one.substr(27)), "80 00 64");
  // The first byte tells what follows: 0x80 marks an inheritable CPT, 0x02 a stored minimum and
  // 0x01 a stored maximum. The initial value has no flag, as it is always there.
  EXPECT_EQ(hex(im.slotRecord(1, 2).substr(27)), "83 00 00 01 F4 00 64");
  // Offset 29 instead of 27, because "_three" is two characters longer than "_one".
  EXPECT_EQ(hex(im.slotRecord(1, 3).substr(29)), "01 01 F4 00 64");

  info = reopen();
  {
    Images v;
    Tree t;
    // Starts at a value the call cannot deliver, so the check below proves that it was written.
    uint32_t inheritable = 9;
    uint16_t len = 0, index = 0;
    ASSERT_EQ(VeskGetCPTByName(info, "UCPT_two", &index, &t.t, &inheritable, &v.min, &v.max, &v.init, &len), VeskOk);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(inheritable, 1u);
    EXPECT_EQ(len, 2);
    EXPECT_EQ(bytes(v.min, 2) + " | " + bytes(v.max, 2) + " | " + bytes(v.init, 2), "00 00 | 01 F4 | 00 64");
    EXPECT_EQ(describe(t.t).at(0).substr(0, 12), "6 UCPT_two @");
  }
  {
    // Only the maximum: the minimum is skipped.
    Images v;
    Tree t;
    uint16_t len = 0;
    ASSERT_EQ(VeskGetCPT(info, 2, &t.t, nullptr, nullptr, &v.max, nullptr, &len), VeskOk);
    EXPECT_EQ(bytes(v.max, 2), "01 F4");
    EXPECT_EQ(len, 2);
  }
  {
    // Values that are not stored come back null.
    Images v;
    Tree t;
    uint32_t inheritable = 9;
    uint16_t len = 0;
    v.min = reinterpret_cast<uint8_t*>(&len);  // overwritten by the call
    ASSERT_EQ(VeskGetCPT(info, 1, &t.t, &inheritable, &v.min, &v.max, &v.init, &len), VeskOk);
    EXPECT_EQ(v.min, nullptr);
    EXPECT_EQ(v.max, nullptr);
    EXPECT_EQ(bytes(v.init, 2), "00 64");
    EXPECT_EQ(inheritable, 1u);
  }
  VeskCloseFile(info);
}

TEST_F(TypeCpt, ReadArgumentsAndPlaceholder) {
  const uint8_t init[] = {0x00, 0x64};
  FileInfo* info = create(4);
  ASSERT_EQ(storeCpt(info, 1, "UCPT_a", 0, nullptr, nullptr, init), VeskOk);
  // Deleting the slot just past the end adds an empty one, so going upwards from 2 extends the
  // file to four slots.
  for (uint16_t i = 2; i <= 4; ++i) ASSERT_EQ(VeskDeleteCPT(info, i), VeskOk);
  ASSERT_EQ(VeskCloseFile(info), VeskOk);

  info = reopen();
  Images v;
  Tree t;
  uint16_t len = 0;
  // Images without a place for their length are refused, for the empty slot 4 as well, and the
  // tree pointer is required in any case. No refusal may leave a tree behind.
  EXPECT_EQ(VeskGetCPT(info, 1, &t.t, nullptr, nullptr, nullptr, &v.init, nullptr), VeskErrParameter);
  EXPECT_EQ(VeskGetCPT(info, 4, &t.t, nullptr, nullptr, nullptr, &v.init, nullptr), VeskErrParameter);
  EXPECT_EQ(VeskGetCPT(info, 1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), VeskErrParameter);
  EXPECT_EQ(VeskGetCPT(info, 5, &t.t, nullptr, nullptr, nullptr, nullptr, nullptr), VeskErrNotFound);
  EXPECT_EQ(t.t, nullptr);
  ASSERT_EQ(VeskGetCPT(info, 1, &t.t, nullptr, nullptr, nullptr, nullptr, nullptr), VeskOk);
  t.reset();

  uint32_t inheritable = 9;
  v.min = v.max = reinterpret_cast<uint8_t*>(&len);
  // The placeholder is one byte wide with an initial value of 00. Its missing limits must
  // overwrite the two pointers set above with null.
  ASSERT_EQ(VeskGetCPT(info, 4, &t.t, &inheritable, &v.min, &v.max, &v.init, &len), VeskOk);
  EXPECT_EQ(describe(t.t).at(0).substr(0, 15), "4 UCPTempty4~ @");
  EXPECT_EQ(inheritable, 0u);
  EXPECT_EQ(v.min, nullptr);
  EXPECT_EQ(v.max, nullptr);
  EXPECT_EQ(len, 1);
  EXPECT_EQ(bytes(v.init, 1), "00");
  t.reset();
  // From here on the same slot answers an error instead of a placeholder.
  ASSERT_EQ(VeskEnableEmptyEntries(info), VeskOk);
  EXPECT_EQ(VeskGetCPT(info, 4, &t.t, nullptr, nullptr, nullptr, nullptr, nullptr), VeskErrEmptyRecord);
  EXPECT_EQ(VeskValidateCPT(info, 4), VeskErrEmptyRecord);
  uint16_t found = 0;
  EXPECT_EQ(VeskFindEmptyCPT(info, &found), VeskOk);
  EXPECT_EQ(found, 2);
  VeskCloseFile(info);
  EXPECT_EQ(VeskFreeByteArray(nullptr), VeskOk);
}

TEST_F(TypeCpt, StoreRefusalsChangeNothing) {
  const uint8_t value[] = {1, 2, 3};
  FileInfo* info = create(4);
  ASSERT_EQ(storeCpt(info, 1, "UCPT_a", 0, nullptr, nullptr, value), VeskOk);
  // The length must equal the type's size of 2, so both 3 and 0 are refused; the next call fails
  // for want of an initial value.
  EXPECT_EQ(storeCpt(info, 2, "UCPT_b", 0, nullptr, nullptr, value, 3), VeskErrParameter);
  EXPECT_EQ(storeCpt(info, 2, "UCPT_b", 0, nullptr, nullptr, value, 0), VeskErrParameter);
  EXPECT_EQ(storeCpt(info, 2, "UCPT_b", 0, value, value, nullptr), VeskErrParameter);
  EXPECT_EQ(storeCpt(info, 2, "UCPT_a", 0, nullptr, nullptr, value), VeskErrDuplicate);
  // Slot 2 is still free, and a store may not skip it: with one CPT in the file, 2 is the highest
  // index accepted.
  EXPECT_EQ(storeCpt(info, 3, "UCPT_b", 0, nullptr, nullptr, value), VeskErrParameter);
  ASSERT_EQ(VeskCloseFile(info), VeskOk);
  EXPECT_EQ(readImage(path).counts[1], 1);

  // Replacing by a type whose value block makes the body longer appends.
  const uint32_t before = dataLength();
  info = edit();
  ASSERT_EQ(storeCpt(info, 1, "UCPT_a", 0, value, value, value), VeskOk);
  uint8_t obsolete = 0;
  EXPECT_EQ(VeskSetCPTObsolete(info, 1), VeskOk);
  EXPECT_EQ(VeskGetCPTObsolete(info, 1, &obsolete), VeskOk);
  EXPECT_EQ(obsolete, 1);
  ASSERT_EQ(VeskCloseFile(info), VeskOk);
  const TypeImage im = readImage(path);
  // The data grows by the whole new record, 25 + 7 = 32 bytes, not by the 4 bytes of difference,
  // because the old record's space is not reused.
  EXPECT_EQ(im.dataLength, before + im.slotRecord(1, 1).size());
  EXPECT_EQ(hex(im.slotRecord(1, 1).substr(25)), "03 01 02 01 02 01 02");
}

}  // namespace
