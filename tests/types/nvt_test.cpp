/*
 * Stores, replaces, deletes and looks up network variable types and checks both the returned trees
 * and the bytes in the file. A type goes into an existing slot or the one right after the last,
 * and its name is stored without its first four characters and kept unique. Deleting leaves an
 * empty slot, which reads as a placeholder until the handle is told to report empty slots as
 * errors. The tests write through one handle, close it and then check the saved image or reopen
 * the file, because a read-only handle refuses changes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "tests/types/type_fixture.h"

namespace {

using namespace vesk::test;

class TypeNvt : public TypeFileTest {};

TEST_F(TypeNvt, EmptySlotsReadAsPlaceholders) {
  FileInfo* info = create(4);
  for (uint16_t i = 1; i <= 6; ++i) ASSERT_EQ(storeScalar(info, i, "UNVT_s" + std::to_string(i)), VeskOk);
  ASSERT_EQ(VeskDeleteNVT(info, 7), VeskOk);  // reserves slot 7 without a type
  ASSERT_EQ(VeskDeleteNVT(info, 3), VeskOk);
  ASSERT_EQ(VeskCloseFile(info), VeskOk);

  info = reopen();
  // Slot 3 once held a type and slot 7 never did, yet both must read the same way.
  for (uint16_t slot : {3, 7}) {
    const std::vector<std::string> lines = nvtLines(info, slot);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "4 UNVTempty" + std::to_string(slot) + "~ @0:1 refs 0/0 0/0 0/0 0..255 scale 1,0,0 inv 0:0");
  }
  struct Case {
    uint16_t index;
    ResultCode rc;
  };
  for (const Case c : {Case{0, VeskErrParameter}, Case{3, VeskErrEmptyRecord}, Case{8, VeskErrNotFound},
                       Case{6, VeskOk}}) {
    EXPECT_EQ(VeskValidateNVT(info, c.index), c.rc) << c.index;
  }
  // The switch only affects empty slots: 7 now gives an error, while 8 is past the end and is not
  // found either way.
  ASSERT_EQ(VeskEnableEmptyEntries(info), VeskOk);
  Tree t;
  EXPECT_EQ(VeskGetNVT(info, 7, &t.t), VeskErrEmptyRecord);
  EXPECT_EQ(t.t, nullptr);
  EXPECT_EQ(VeskGetNVT(info, 8, &t.t), VeskErrNotFound);
  EXPECT_EQ(VeskGetNVT(info, 6, nullptr), VeskErrParameter);
  VeskCloseFile(info);
}

TEST_F(TypeNvt, StandardPlaceholderAndNamePrefix) {
  SuperUser su(dir);
  path = dir.file("Standard.Names.typ");
  FileInfo* info = nullptr;
  ASSERT_EQ(VeskEditFileVer(path.c_str(), VeskFileType, 4, &info), VeskErrNewFile);
  ASSERT_EQ(prepareTypeFile(info, 0), VeskOk);
  // The four characters in front of the stored name are not kept.
  ASSERT_EQ(storeScalar(info, 1, "UNVTtemp"), VeskOk);
  // The file has one slot, so only slot 2 can be reserved next. The loop below adds slots one at a
  // time until 12 is the next one.
  ASSERT_EQ(VeskDeleteNVT(info, 12), VeskErrParameter);
  for (uint16_t i = 2; i <= 11; ++i) ASSERT_EQ(VeskDeleteNVT(info, i), VeskOk);
  ASSERT_EQ(VeskDeleteNVT(info, 12), VeskOk);
  ASSERT_EQ(VeskCloseFile(info), VeskOk);

  info = reopen();
  EXPECT_EQ(nvtLines(info, 12).at(0).substr(0, 15), "4 SNVTempty12~ ");
  // Of the prefix only the first letter counts here, and its case matters: SXYZ finds the type,
  // while U and a small s do not. A name with nothing behind the four characters is a bad
  // argument.
  for (const char* name : {"SNVTtemp", "SXYZtemp"}) {
    Tree t;
    EXPECT_EQ(VeskGetNVTByName(info, name, nullptr, &t.t), VeskOk) << name;
    EXPECT_EQ(describe(t.t).at(0).substr(0, 11), "6 SNVTtemp ");
  }
  Tree t;
  EXPECT_EQ(VeskGetNVTByName(info, "UNVTtemp", nullptr, &t.t), VeskErrNotFound);
  EXPECT_EQ(VeskGetNVTByName(info, "sNVTtemp", nullptr, &t.t), VeskErrNotFound);
  EXPECT_EQ(VeskGetNVTByName(info, "SNVT", nullptr, &t.t), VeskErrParameter);
  EXPECT_EQ(VeskGetNVTByName(info, nullptr, nullptr, &t.t), VeskErrParameter);
  EXPECT_EQ(VeskGetNVTByName(info, "SNVTtemp", nullptr, nullptr), VeskErrParameter);
  EXPECT_EQ(t.t, nullptr);
  VeskCloseFile(info);
}

TEST_F(TypeNvt, StoreRefusalsChangeNothing) {
  FileInfo* info = create(4);
  ASSERT_EQ(storeScalar(info, 1, "UNVT_a"), VeskOk);
  ASSERT_EQ(storeScalar(info, 2, "UNVT_b"), VeskOk);
  Tree dbl;
  ASSERT_EQ(dbl.doubleFloat("UNVT_d", 0, 1), VeskOk);
  // Slot 3 is the next free one, so the refusal comes from the type, which format 4 can't hold,
  // and not from the index.
  EXPECT_EQ(VeskSetNVT(info, 3, dbl.t), VeskErrFormatVersion);
  EXPECT_EQ(storeScalar(info, 4, "UNVT_c"), VeskErrParameter);
  EXPECT_EQ(storeScalar(info, 0, "UNVT_c"), VeskErrParameter);
  EXPECT_EQ(storeScalar(info, 3, "UXYZ_a"), VeskErrDuplicate);  // the stored name "_a" is taken
  // Replacing slot 2 does not excuse a name that slot 1 already has.
  EXPECT_EQ(storeScalar(info, 2, "UNVT_a"), VeskErrDuplicate);
  EXPECT_EQ(VeskSetNVT(info, 3, nullptr), VeskErrTreeHandle);
  ASSERT_EQ(VeskCloseFile(info), VeskOk);
  const TypeImage before = readImage(path);
  // The count is still 2, so none of the refused calls added a slot.
  EXPECT_EQ(before.counts[0], 2);

  info = reopen();
  EXPECT_EQ(storeScalar(info, 3, "UNVT_c"), VeskErrNotModifiable);
  VeskCloseFile(info);

  // Format 5 takes the extended kinds.
  path = dir.file("five.typ");
  info = create(5);
  // The same tree is accepted now, so the earlier refusal left it usable.
  EXPECT_EQ(VeskSetNVT(info, 1, dbl.t), VeskOk);
  EXPECT_EQ(VeskCloseFile(info), VeskOk);
}

TEST_F(TypeNvt, ReplacementInPlaceOrAppended) {
  FileInfo* info = create(4);
  Tree big(structType("UNVT_t", 5));
  ASSERT_EQ(VeskSetNVT(info, 1, big.t), VeskOk);
  ASSERT_EQ(storeScalar(info, 2, "UNVT_z"), VeskOk);
  ASSERT_EQ(VeskCloseFile(info), VeskOk);
  const TypeImage first = readImage(path);
  const uint32_t offset = first.arrays[0][0];

  // A smaller type under the same index and name takes the old place.
  info = edit();
  Tree smaller(structType("UNVT_t", 3));
  ASSERT_EQ(VeskSetNVT(info, 1, smaller.t), VeskOk);
  ASSERT_EQ(VeskCloseFile(info), VeskOk);
  const TypeImage second = readImage(path);
  // The block does not shrink when the new record is shorter than the one it replaces.
  EXPECT_EQ(second.dataLength, first.dataLength);
  EXPECT_EQ(second.arrays[0][0], offset);

  // A larger one, under a new name, is appended and the old bytes stay.
  info = edit();
  Tree larger(structType("UNVT_u", 6));
  ASSERT_EQ(VeskSetNVT(info, 1, larger.t), VeskOk);
  ASSERT_EQ(VeskCloseFile(info), VeskOk);
  const TypeImage third = readImage(path);
  const uint32_t added = static_cast<uint32_t>(third.slotRecord(0, 1).size());
  EXPECT_EQ(third.dataLength, second.dataLength + added);
  // The new record starts exactly where the data block ended before, and the slot's entry now
  // points there.
  EXPECT_EQ(third.arrays[0][0], second.dataOffset + second.dataLength);

  info = reopen();
  Tree t;
  uint16_t index = 0;
  // The old name must leave the name array along with the replacement, or it would still lead to
  // slot 1.
  EXPECT_EQ(VeskGetNVTByName(info, "UNVT_t", &index, &t.t), VeskErrNotFound);
  ASSERT_EQ(VeskGetNVTByName(info, "UNVT_u", &index, &t.t), VeskOk);
  EXPECT_EQ(index, 1);
  // The tree can still be read after it was stored, so the caller keeps it.
  EXPECT_EQ(describe(t.t), describe(larger.t));
  EXPECT_EQ(nvtLines(info, 2).size(), 1u);
  VeskCloseFile(info);
}

TEST_F(TypeNvt, DeleteAndFindEmpty) {
  FileInfo* info = create(3);
  uint16_t found = 99;
  EXPECT_EQ(VeskFindEmptyNVT(info, &found), VeskOk);
  // With no empty slot the answer is the number after the last one: 1 in a new file, and 5 below
  // with four types.
  EXPECT_EQ(found, 1);
  ASSERT_EQ(storeScalar(info, 1, "UNVT_a"), VeskOk);
  EXPECT_EQ(VeskDeleteNVT(info, 1), VeskErrFormatVersion);
  VeskCloseFile(info);

  std::remove(path.c_str());
  info = create(4);
  for (uint16_t i = 1; i <= 4; ++i) ASSERT_EQ(storeScalar(info, i, "UNVT_" + std::to_string(i)), VeskOk);
  EXPECT_EQ(VeskFindEmptyNVT(info, &found), VeskOk);
  EXPECT_EQ(found, 5);
  EXPECT_EQ(VeskDeleteNVT(info, 3), VeskOk);
  EXPECT_EQ(VeskDeleteNVT(info, 3), VeskErrEmptyRecord);
  // Index 5 would reserve a new slot, but 6 would leave a gap.
  EXPECT_EQ(VeskDeleteNVT(info, 6), VeskErrParameter);
  EXPECT_EQ(VeskDeleteNVT(info, 0), VeskErrParameter);
  EXPECT_EQ(VeskFindEmptyNVT(info, &found), VeskOk);
  EXPECT_EQ(found, 3);
  // The deleted type's name is free again; the slot is filled.
  ASSERT_EQ(storeScalar(info, 3, "UNVT_3"), VeskOk);
  EXPECT_EQ(VeskFindEmptyNVT(info, &found), VeskOk);
  EXPECT_EQ(found, 5);
  ASSERT_EQ(VeskCloseFile(info), VeskOk);
  EXPECT_EQ(readImage(path).empties[0], 0);
  found = 7;
  EXPECT_EQ(VeskFindEmptyNVT(info, &found), VeskErrHandle);
  // The output is cleared even when the call fails on the closed handle, so the old 7 can't be
  // taken for a result.
  EXPECT_EQ(found, 0);
  info = reopen();
  EXPECT_EQ(VeskDeleteNVT(info, 1), VeskErrNotModifiable);
  VeskCloseFile(info);
}

TEST_F(TypeNvt, ObsoleteFlag) {
  FileInfo* info = create(2);
  ASSERT_EQ(storeScalar(info, 1, "UNVT_a"), VeskOk);
  uint8_t obsolete = 9;
  EXPECT_EQ(VeskGetNVTObsolete(info, 1, &obsolete), VeskOk);
  EXPECT_EQ(obsolete, 0);
  // Format 2 can report the flag as 0 but has no way to set it.
  EXPECT_EQ(VeskSetNVTObsolete(info, 1), VeskErrFormatVersion);
  VeskCloseFile(info);

  std::remove(path.c_str());
  info = create(4);
  ASSERT_EQ(storeScalar(info, 1, "UNVT_a"), VeskOk);
  ASSERT_EQ(VeskDeleteNVT(info, 2), VeskOk);
  EXPECT_EQ(VeskSetNVTObsolete(info, 1), VeskOk);
  EXPECT_EQ(VeskSetNVTObsolete(info, 2), VeskOk);  // an empty slot, nothing changes
  EXPECT_EQ(VeskSetNVTObsolete(info, 3), VeskErrParameter);
  EXPECT_EQ(VeskGetNVTObsolete(info, 3, &obsolete), VeskErrParameter);
  EXPECT_EQ(VeskGetNVTObsolete(info, 1, nullptr), VeskErrParameter);
  ASSERT_EQ(VeskCloseFile(info), VeskOk);
  // The flag is the byte at offset 4 of the record, right behind the key and the length.
  EXPECT_EQ(readImage(path).slotRecord(0, 1).at(4), 1);

  info = reopen();
  EXPECT_EQ(VeskGetNVTObsolete(info, 1, &obsolete), VeskOk);
  EXPECT_EQ(obsolete, 1);
  EXPECT_EQ(VeskGetNVTObsolete(info, 2, &obsolete), VeskOk);
  EXPECT_EQ(obsolete, 1);  // an empty slot counts as obsolete
  EXPECT_EQ(VeskSetNVTObsolete(info, 1), VeskErrNotModifiable);
  ASSERT_EQ(VeskEnableEmptyEntries(info), VeskOk);
  // With empty slots reported as errors, the flag of slot 2 is no longer made up.
  EXPECT_EQ(VeskGetNVTObsolete(info, 2, &obsolete), VeskErrEmptyRecord);
  VeskCloseFile(info);

  // Storing the type again clears the flag.
  info = edit();
  ASSERT_EQ(storeScalar(info, 1, "UNVT_a"), VeskOk);
  ASSERT_EQ(VeskCloseFile(info), VeskOk);
  info = reopen();
  EXPECT_EQ(VeskGetNVTObsolete(info, 1, &obsolete), VeskOk);
  EXPECT_EQ(obsolete, 0);
  VeskCloseFile(info);
}

// Stored in random order, the names sort byte by byte as unsigned values and
// every one is found again.
TEST_F(TypeNvt, NameArrayStaysSorted) {
  std::vector<std::string> names;
  // 7919 and 1000 share no factor, so the 300 numbers all differ and no store fails as a
  // duplicate. The five leading characters include one above 127, which tells signed and unsigned
  // order apart.
  for (int i = 0; i < 300; ++i) names.push_back("UNVT" + std::string(1, "aBz_\xE9"[i % 5]) + std::to_string(i * 7919 % 1000));
  std::mt19937 rng(7);
  std::shuffle(names.begin(), names.end(), rng);
  FileInfo* info = create(4);
  for (size_t i = 0; i < names.size(); ++i) ASSERT_EQ(storeScalar(info, uint16_t(i + 1), names[i]), VeskOk);
  ASSERT_EQ(VeskCloseFile(info), VeskOk);

  const TypeImage im = readImage(path);
  std::vector<std::string> stored;
  // The name array holds record offsets in name order. In the record the name's length is at
  // offset 7 and its text starts at 8.
  for (uint32_t offset : im.arrays[1]) stored.push_back(im.bytes.substr(offset + 8, im.u8(offset + 7)));
  std::vector<std::string> expected;
  for (const std::string& n : names) expected.push_back(n.substr(4));
  std::sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
    // As unsigned values \xE9 is 233 and sorts after z (122). Compared as signed characters it
    // would be negative and come first.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return uint8_t(x) < uint8_t(y); });
  });
  EXPECT_EQ(stored, expected);

  info = reopen();
  for (size_t i = 0; i < names.size(); ++i) {
    Tree t;
    uint16_t index = 0;
    ASSERT_EQ(VeskGetNVTByName(info, names[i].c_str(), &index, &t.t), VeskOk) << names[i];
    // The name array is sorted separately, so a type keeps the slot it was stored in, whatever its
    // name.
    EXPECT_EQ(index, i + 1);
  }
  VeskCloseFile(info);
}

}  // namespace
