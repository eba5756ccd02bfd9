/*
 * Checks type files from the outside: what a fresh file looks like on disk in each format, which
 * calls are refused, and what survives deletion, growth and reopening. The layout cases write
 * through a handle, close it, and then decode the raw bytes with readImage or open the same path
 * again, so that what is compared is what reached the disk. All cases share the fixture's path,
 * and a case that makes several files must remove the old one or change the path first, because
 * create() expects a path with no file.
 */
#include <gtest/gtest.h>

#include "tests/types/type_fixture.h"

namespace {

using namespace vesk::test;

class TypeFile : public TypeFileTest {
 protected:
  // Returns the NVT slot count, empty slots included. The fourteen leading outputs are passed as
  // null, and so is cpts when the caller leaves it out.
  uint16_t nvtCount(FileInfo* info, uint16_t* cpts = nullptr) {
    uint16_t nvts = 0;
    EXPECT_EQ(VeskGetTypeFileInfo(info, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &nvts, cpts, nullptr),
              VeskOk);
    return nvts;
  }
};

TEST_F(TypeFile, NewFileLayoutPerFormat) {
  struct Case {
    uint32_t format;
    uint32_t commonHeader;
    uint32_t kindPart;
  };
  // The kind part is 9 + 28 bytes and three 2-byte counts, 43 in all; from format 4 on, three
  // 2-byte counts of empty slots make it 49. Format 2 has a common header 2 bytes shorter because
  // its header length field takes 2 bytes instead of 4. A new format 5 file thus has a header of
  // 802 + 49 = 851 bytes and its data at 851 + 308 = 1159.
  for (const Case c : {Case{2, 800, 43}, Case{3, 802, 43}, Case{4, 802, 49}, Case{5, 802, 49}}) {
    SCOPED_TRACE(c.format);
    ASSERT_EQ(VeskCloseFile(create(c.format)), VeskOk);
    const TypeImage im = readImage(path);
    EXPECT_EQ(im.format, c.format);
    // Nothing of an array is written while its count is 0.
    EXPECT_EQ(im.headerLength, c.commonHeader + c.kindPart);
    EXPECT_EQ(im.arraysAt, im.headerLength);
    EXPECT_EQ(im.counts[0] + im.counts[1] + im.counts[2], 0);
    // The three groups grew once: 7 arrays of 10 entries, 44 bytes each.
    EXPECT_EQ(im.dataOffset, c.commonHeader + c.kindPart + 7 * 44);

    FileInfo* info = reopen();
    // The counts start at 9, so a call that left them untouched would not pass for one that
    // reports zero.
    uint16_t dep[14] = {}, n[3] = {9, 9, 9};
    ASSERT_EQ(VeskGetTypeFileInfo(info, &dep[0], &dep[1], &dep[2], &dep[3], &dep[4], &dep[5], &dep[6], &dep[7],
                                  &dep[8], &dep[9], &dep[10], &dep[11], &dep[12], &dep[13], &n[0], &n[1], &n[2]),
              VeskOk);
    // prepareTypeFile stored 1 to 14 in this order, so two swapped fields would show up here.
    for (int i = 0; i < 14; ++i) EXPECT_EQ(dep[i], i + 1);
    EXPECT_EQ(n[0] + n[1] + n[2], 0);
    EXPECT_EQ(VeskCloseFile(info), VeskOk);
    // Without this the next round's create() would find an existing file and not get
    // VeskErrNewFile.
    std::remove(path.c_str());
  }
}

TEST_F(TypeFile, InfoRefusals) {
  FileInfo* lang = nullptr;
  // A valid handle of another file kind is told apart from a dead one: it gives
  // VeskErrNotTypeFile, not VeskErrHandle.
  ASSERT_EQ(VeskEditFileVer(dir.file("x.deu").c_str(), VeskFileLanguage, 3, &lang), VeskErrNewFile);
  uint16_t count = 0;
  EXPECT_EQ(VeskGetTypeFileInfo(lang, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr, nullptr),
            VeskErrNotTypeFile);
  EXPECT_EQ(VeskSetTypeFileInfo(lang, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), VeskErrNotTypeFile);
  VeskCloseFile(lang);

  // A new file without its file information cannot be closed.
  FileInfo* info = nullptr;
  ASSERT_EQ(VeskEditFileVer(path.c_str(), VeskFileType, 4, &info), VeskErrNewFile);
  ASSERT_EQ(VeskSetFileHdrInfo(info, "T", nullptr, nullptr, nullptr, 0, 0, 0, 0), VeskOk);
  ASSERT_EQ(VeskSetFileVersion(info, 1, 0, 3, kTypeRefId), VeskOk);
  EXPECT_EQ(VeskCloseFile(info), VeskErrIncomplete);
  // The refused close has still ended the handle, so it must not be closed again.
  EXPECT_EQ(VeskGetTypeFileInfo(info, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            VeskErrHandle);
  std::remove(path.c_str());

  ASSERT_EQ(VeskCloseFile(create(4)), VeskOk);
  info = reopen();
  // The handle from reopen() is read-only; reading the first field back as 1 shows that none of
  // the 9s got into it.
  EXPECT_EQ(VeskSetTypeFileInfo(info, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9), VeskErrNotModifiable);
  uint16_t dep0 = 0;
  VeskGetTypeFileInfo(info, &dep0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(dep0, 1);
  VeskCloseFile(info);
}

TEST_F(TypeFile, IndexEntryByteOrder) {
  for (uint32_t format : {2u, 3u}) {
    SCOPED_TRACE(format);
    FileInfo* info = create(format);
    ASSERT_EQ(storeScalar(info, 1, "UNVT_a"), VeskOk);
    ASSERT_EQ(VeskCloseFile(info), VeskOk);
    const TypeImage im = readImage(path);
    const uint32_t offset = im.dataOffset + 2;  // the first record sits behind the data CRC
    // Format 2 keeps its index entries little-endian, later formats big-endian: an offset of 0x481
    // is stored as 81 04 00 00 in format 2 and as 00 00 04 81 in format 3.
    EXPECT_EQ(format == 2 ? im.u32le(im.arraysAt) : im.u32(im.arraysAt), offset);
    EXPECT_EQ(im.arrays[1].at(0), offset);  // the name array holds the same offset
    std::remove(path.c_str());
  }
}

TEST_F(TypeFile, StandardFileHoldsAtMost250Nvts) {
  // Must outlive every call on the standard file, the reopening included, so it is declared before
  // the handle is made.
  SuperUser su(dir);
  path = dir.file("standard.limits.typ");
  FileInfo* info = nullptr;
  ASSERT_EQ(VeskEditFileVer(path.c_str(), VeskFileType, 4, &info), VeskErrNewFile);
  ASSERT_EQ(prepareTypeFile(info, 0), VeskOk);
  for (uint16_t i = 1; i <= 250; ++i) ASSERT_EQ(storeScalar(info, i, "SNVT_n" + std::to_string(i)), VeskOk) << i;
  EXPECT_EQ(storeScalar(info, 251, "SNVT_n251"), VeskErrFileFull);
  // Deleting the slot just past the last one would append an empty slot, which counts as an NVT
  // slot and so meets the same limit.
  EXPECT_EQ(VeskDeleteNVT(info, 251), VeskErrFileFull);
  // CPTs are not limited in a standard file.
  for (uint16_t i = 1; i <= 251; ++i) {
    Tree t(scalarType(("SCPT_c" + std::to_string(i)).c_str(), kUChar, 0, 1));
    const uint8_t init = 0;
    ASSERT_EQ(VeskSetCPT(info, i, t.t, 0, nullptr, nullptr, &init, 1), VeskOk) << i;
  }
  ASSERT_EQ(VeskCloseFile(info), VeskOk);

  info = reopen();
  uint16_t cpts = 0;
  EXPECT_EQ(nvtCount(info, &cpts), 250);
  EXPECT_EQ(cpts, 251);
  Tree t;
  // The last NVT accepted before the limit is also reachable through the name index.
  EXPECT_EQ(VeskGetNVTByName(info, "SNVT_n250", nullptr, &t.t), VeskOk);
  VeskCloseFile(info);

  // A user file takes the 251st NVT.
  path = dir.file("user.typ");
  info = create(4);
  for (uint16_t i = 1; i <= 251; ++i) ASSERT_EQ(storeScalar(info, i, "UNVT_n" + std::to_string(i)), VeskOk);
  EXPECT_EQ(VeskCloseFile(info), VeskOk);
}

TEST_F(TypeFile, CountsIncludeEmptySlots) {
  FileInfo* info = create(4);
  ASSERT_EQ(storeScalar(info, 1, "UNVT_a"), VeskOk);
  ASSERT_EQ(storeScalar(info, 2, "UNVT_b"), VeskOk);
  ASSERT_EQ(VeskDeleteNVT(info, 2), VeskOk);
  // Deleting empties slot 2 but keeps it, so later indexes would not shift and the count stays 2.
  EXPECT_EQ(nvtCount(info), 2);
  ASSERT_EQ(VeskCloseFile(info), VeskOk);
  const TypeImage im = readImage(path);
  EXPECT_EQ(im.counts[0], 2);
  EXPECT_EQ(im.empties[0], 1);
  ASSERT_EQ(im.arrays[0].size(), 2u);
  // An empty slot has offset 0 in the slot array. The name array has no entry for it and holds 2 -
  // 1 = 1.
  EXPECT_EQ(im.arrays[0][1], 0u);
  EXPECT_EQ(im.arrays[1].size(), 1u);
  info = reopen();
  EXPECT_EQ(nvtCount(info), 2);
  VeskCloseFile(info);
}

// Growing an index moves the records at the front of the data block; every
// kind of record stays reachable, the selected set included.
TEST_F(TypeFile, GrowthMovesRecordsUnderTheSelection) {
  FileInfo* info = create(4);
  ASSERT_EQ(VeskSelectNewEnumSet(info, "first", "first.h", nullptr), VeskOk);
  ASSERT_EQ(VeskSetEnumMember(info, 1, "one", 0, 0), VeskOk);
  ASSERT_EQ(VeskSelectEnumSet(info, 1, nullptr, nullptr, nullptr, nullptr), VeskOk);  // nothing written yet
  ASSERT_EQ(VeskSelectNewEnumSet(info, "second", "second.h", nullptr), VeskOk);         // writes "first"
  // Leaves set 1 selected while the NVTs below are stored.
  ASSERT_EQ(VeskSelectEnumSetByTag(info, "first", nullptr), VeskOk);                    // writes "second"
  // A new file has room for 10 entries per index array, so 25 NVTs force the arrays to grow into
  // the data block.
  for (uint16_t i = 1; i <= 25; ++i) ASSERT_EQ(storeScalar(info, i, "UNVT_g" + std::to_string(i)), VeskOk);
  // Both edits go to the set selected before the records moved; had the selection kept a stale
  // position, the new tag or member would miss the record.
  ASSERT_EQ(VeskChangeSelectedEnumSetTag(info, "renamed"), VeskOk);
  ASSERT_EQ(VeskSetEnumMember(info, 2, "two", 0, 0), VeskOk);
  ASSERT_EQ(VeskCloseFile(info), VeskOk);

  const TypeImage im = readImage(path);
  EXPECT_GT(im.dataOffset, 802u + 49 + 7 * 44);  // the data block moved up
  info = reopen();
  uint16_t index = 0, members = 0;
  // The old tag must be gone, which shows that the set was renamed in place and not copied.
  EXPECT_EQ(VeskSelectEnumSetByTag(info, "first", &index), VeskErrNotFound);
  ASSERT_EQ(VeskSelectEnumSetByTag(info, "renamed", &index), VeskOk);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(VeskGetEnumMemberCount(info, &members), VeskOk);
  EXPECT_EQ(members, 2);
  // Lookup by file name ignores case: the set was made with "second.h".
  EXPECT_EQ(VeskSelectEnumSetByFile(info, "SECOND.H", &index), VeskOk);
  EXPECT_EQ(index, 2);
  for (uint16_t i = 1; i <= 25; ++i) {
    Tree t;
    uint16_t at = 0;
    ASSERT_EQ(VeskGetNVTByName(info, ("UNVT_g" + std::to_string(i)).c_str(), &at, &t.t), VeskOk);
    EXPECT_EQ(at, i);
  }
  VeskCloseFile(info);
}

}  // namespace
