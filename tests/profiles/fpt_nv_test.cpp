// NV members: the writing sequence and the ways it breaks, member numbers
// and renumbering, the dirPollServ rules, value blocks, truncation, and slots
// that were never written.
#include <string>
#include <vector>

#include "tests/profiles/fpt_fixture.h"

namespace {

using vesk::test::readFileBytes;
using vesk::test::setCP;
using vesk::test::setNV;
using vesk::test::setProfile;

// Wraps the two lookups between slot and member number, which run in opposite directions. Slots
// count from 1 in the order of writing, while numbers are chosen by the caller from format 3 on.
class FPTNV : public vesk::test::FptTest {
 protected:
  uint16_t numberOf(FileInfo* info, uint16_t fpt, uint16_t slot, ResultCode* rc = nullptr) {
    // A marker: if the call writes nothing, the caller gets 0xBEEF back and can tell that from a
    // real number.
    uint16_t n = 0xBEEF;
    const ResultCode r = VeskGetFPTNVMemberNumber(info, fpt, slot, &n);
    if (rc) *rc = r;
    return n;
  }
  ResultCode slotOf(FileInfo* info, uint16_t fpt, uint16_t number, uint16_t* slot) {
    return VeskGetFPTNVIndex(info, fpt, number, slot);
  }
};

TEST_F(FPTNV, MemberNumbersFillSlotsInOrder) {
  FileInfo* info = create(3);
  ASSERT_EQ(setProfile(info, 1, 1, "p", 3, 1), VeskOk);
  ASSERT_EQ(setNV(info, 1, 10, "ten"), VeskOk);
  // The refused duplicate uses up no slot, so member 20 still lands in slot 2, as the lookup after
  // reopening shows.
  EXPECT_EQ(setNV(info, 1, 10, "again"), VeskErrDuplicate);
  ASSERT_EQ(setNV(info, 1, 20, "twenty"), VeskOk);
  ASSERT_EQ(setNV(info, 1, 30, "thirty"), VeskOk);
  EXPECT_EQ(setNV(info, 1, 40), VeskErrParameter);  // N = 3
  ASSERT_EQ(setCP(info, 1, 20), VeskOk);            // a CP member may share an NV member's number
  ASSERT_EQ(VeskCloseFile(info), VeskOk);

  info = reopen();
  uint16_t slot = 0;
  ASSERT_EQ(slotOf(info, 1, 20, &slot), VeskOk);
  EXPECT_EQ(slot, 2);
  EXPECT_EQ(numberOf(info, 1, 3), 30);
  // An unknown number is NotFound, whereas a slot outside the profile's range, as below, is a
  // parameter error.
  EXPECT_EQ(slotOf(info, 1, 25, &slot), VeskErrNotFound);
  EXPECT_EQ(numberOf(info, 1, 4), 0xBEEF);  // slot 4 does not exist: VeskErrParameter, nothing written
  ResultCode rc = VeskOk;
  numberOf(info, 1, 0, &rc);
  EXPECT_EQ(rc, VeskErrParameter);
  numberOf(info, 2, 1, &rc);
  EXPECT_EQ(rc, VeskErrParameter);  // no profile 2
  EXPECT_EQ(VeskChangeFPTNVMemberNumber(info, 1, 10, 11), VeskErrNotModifiable);
  EXPECT_EQ(VeskCloseFile(info), VeskOk);
}

// In formats 1 and 2 the member number is the slot: it must name the next
// one, and the lookups answer the slot.
TEST_F(FPTNV, SlotNumbersInOldFormats) {
  for (uint32_t format : {1u, 2u}) {
    SCOPED_TRACE(format);
    // Each format gets its own file, because create() expects the path to be new.
    path = dir.file("f" + std::to_string(format) + ".fpt");
    FileInfo* info = create(format);
    ASSERT_EQ(setProfile(info, 1, 1, "p", 3), VeskOk);
    EXPECT_EQ(setNV(info, 1, 2), VeskErrParameter);  // slot 1 is next
    EXPECT_EQ(setNV(info, 1, 0), VeskErrParameter);
    ASSERT_EQ(setNV(info, 1, 1), VeskOk);
    ASSERT_EQ(setNV(info, 1, 2), VeskOk);
    // The number is the slot itself here, so there is nothing that could be changed.
    EXPECT_EQ(VeskChangeFPTNVMemberNumber(info, 1, 1, 5), VeskErrFormatVersion);
    ASSERT_EQ(VeskCloseFile(info), VeskOk);
    info = reopen();
    EXPECT_EQ(numberOf(info, 1, 2), 2);
    uint16_t slot = 0;
    ASSERT_EQ(slotOf(info, 1, 2, &slot), VeskOk);
    EXPECT_EQ(slot, 2);
    // The profile has three slots. Number 4 is out of range and so a parameter error, while 3 is
    // in range but unused and so NotFound.
    EXPECT_EQ(slotOf(info, 1, 4, &slot), VeskErrParameter);
    EXPECT_EQ(slotOf(info, 1, 3, &slot), VeskErrNotFound);  // slot 3 was never written
    EXPECT_EQ(VeskCloseFile(info), VeskOk);
  }
}

TEST_F(FPTNV, WritingSequenceBreaks) {
  FileInfo* info = create(4);
  EXPECT_EQ(setNV(info, 1, 1), VeskErrSequence);  // no profile stored yet
  // Ten profiles fill the room that a new file reserves in its arrays, so that one more slot
  // forces them to grow.
  for (uint16_t i = 1; i <= 10; ++i) ASSERT_EQ(setProfile(info, i, i, "p" + std::to_string(i), 2), VeskOk);
  // Profile 9 exists, but only the profile stored last takes members.
  EXPECT_EQ(setNV(info, 9, 1), VeskErrParameter);
  EXPECT_EQ(setNV(info, 0, 1), VeskErrParameter);
  EXPECT_EQ(setNV(info, 11, 1), VeskErrParameter);
  ASSERT_EQ(setNV(info, 10, 1), VeskOk);
  // Flags change in place; the record still ends the data block.
  ASSERT_EQ(VeskSetFPTObsolete(info, 10), VeskOk);
  // Marks profile 1 so that the check after reopening can tell whether the flag survived the move.
  ASSERT_EQ(VeskSetFPTObsolete(info, 1), VeskOk);
  // Reserving slot 11 grows the arrays, which moves profile 1 (behind the
  // data CRC) to the end of the data block: profile 10 no longer ends it.
  ASSERT_EQ(VeskDeleteFPT(info, 11), VeskOk);
  EXPECT_EQ(setNV(info, 10, 2), VeskErrSequence);
  // The same call again shows that the break is lasting: the first refusal does not reset the
  // state.
  EXPECT_EQ(setNV(info, 10, 2), VeskErrSequence);
  ASSERT_EQ(VeskCloseFile(info), VeskOk);

  info = reopen();
  char name[20];
  uint16_t len = sizeof name;
  EXPECT_EQ(VeskGetFPTNV(info, 10, 1, name, &len, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr, nullptr),
            VeskOk);
  // The profile was stored with two NV slots and only the first was filled. The second still
  // exists and answers as empty, not as out of range.
  EXPECT_EQ(VeskGetFPTNV(info, 10, 2, name, &len, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr, nullptr),
            VeskErrEmptyRecord);
  uint8_t obsolete = 0;
  EXPECT_EQ(VeskGetFPTObsolete(info, 1, &obsolete), VeskOk);
  EXPECT_EQ(obsolete, 1);  // moved with its record
  EXPECT_EQ(vesk::test::profileName(info, 1), "p1");
  EXPECT_EQ(VeskCloseFile(info), VeskOk);
}

// A refused call leaves the next slot where it was: the following good call
// fills slot 1, and the file equals one built without the refused calls.
TEST_F(FPTNV, RefusedCallsChangeNothing) {
  // The twin is built without refused calls. With the clock fixed, comparing the two files byte by
  // byte reveals any trace that a refusal left behind.
  const std::string twin = dir.file("twin.fpt");
  FileInfo* a = create(3, twin);
  ASSERT_EQ(setProfile(a, 1, 1, "p", 2), VeskOk);
  ASSERT_EQ(setNV(a, 1, 7), VeskOk);
  ASSERT_EQ(VeskCloseFile(a), VeskOk);

  FileInfo* info = create(3);
  ASSERT_EQ(setProfile(info, 1, 1, "p", 2), VeskOk);
  // Single bits as well as combinations are refused: 0x24 fails although 0x04 and 0x20 each pass
  // alone in the next test.
  for (uint8_t dps : {0x01, 0x02, 0x0C, 0x30, 0x24}) EXPECT_EQ(setNV(info, 1, 7, "n", 1, dps), VeskErrParameter) << int(dps);
  EXPECT_EQ(setNV(info, 1, 7, nullptr), VeskErrParameter);
  // One character more than a length byte can count. The temporary string lives until the end of
  // the full expression, so the pointer stays valid during the call.
  EXPECT_EQ(setNV(info, 1, 7, std::string(256, 'x').c_str()), VeskErrParameter);
  const std::vector<uint8_t> big(256, 1);
  EXPECT_EQ(setNV(info, 1, 7, "n", 1, 0, 256, big.data()), VeskErrParameter);  // the value length is one byte
  ASSERT_EQ(setNV(info, 1, 7), VeskOk);
  ASSERT_EQ(VeskCloseFile(info), VeskOk);
  EXPECT_EQ(readFileBytes(path), readFileBytes(twin));
}

TEST_F(FPTNV, DirPollServAndValuesReadBack) {
  FileInfo* info = create(4);
  ASSERT_EQ(setProfile(info, 1, 1, "p", 5), VeskOk);
  const uint8_t lo[3] = {1, 2, 3}, hi[3] = {7, 8, 9};
  // 255 bytes is the longest value block, since its length is stored in one byte; 256 is refused
  // in the test above.
  const std::vector<uint8_t> wide(255, 0x5A);
  ASSERT_EQ(setNV(info, 1, 1, "a", 1, 0x00, 3, lo, hi), VeskOk);
  ASSERT_EQ(setNV(info, 1, 2, "b", 0, 0x04, 3, nullptr, hi), VeskOk);
  // The mandatory argument 7 is stored as a plain flag and reads back as 1.
  ASSERT_EQ(setNV(info, 1, 3, "c", 7, 0x20, 255, wide.data(), nullptr), VeskOk);
  ASSERT_EQ(setNV(info, 1, 4, "", 1, 0xC4, 2), VeskOk);  // a value length without blocks
  ASSERT_EQ(VeskCloseFile(info), VeskOk);

  // The expected answer for one slot. It differs from the arguments only where the library
  // normalizes them.
  struct Want {
    const char* name;
    uint32_t mandatory;
    uint8_t dps;
    uint16_t valLen;
    bool hasMin, hasMax;
  };
  // dps is what the caller passed: the stored byte also marks which value blocks are present, but
  // that does not show in the output.
  const Want want[4] = {{"a", 1, 0x00, 3, true, true},
                        {"b", 0, 0x04, 3, false, true},
                        {"c", 1, 0x20, 255, true, false},
                        {"", 1, 0xC4, 2, false, false}};
  info = reopen();
  for (uint16_t slot = 1; slot <= 4; ++slot) {
    SCOPED_TRACE(slot);
    const Want& w = want[slot - 1];
    char name[8];
    uint16_t len = sizeof name, nvtIndex = 0, valLen = 0;
    // The outputs start at values that no slot expects, such as 9 for mandatory, so one left
    // unwritten is noticed.
    uint32_t mandatory = 9, nmIndex = 0, cmtIndex = 0;
    uint8_t nmScope = 0, cmtScope = 0, nvtScope = 9, dps = 0;
    uint8_t* vmin = nullptr;
    uint8_t* vmax = nullptr;
    ASSERT_EQ(VeskGetFPTNV(info, 1, slot, name, &len, &mandatory, &nmScope, &nmIndex, &cmtScope, &cmtIndex,
                           &nvtScope, &nvtIndex, &dps, &valLen, &vmin, &vmax),
              VeskOk);
    EXPECT_STREQ(name, w.name);
    EXPECT_EQ(mandatory, w.mandatory);
    EXPECT_EQ(nmScope, 3);
    EXPECT_EQ(nmIndex, 300u + slot);
    EXPECT_EQ(cmtScope, 4);
    EXPECT_EQ(cmtIndex, 400u + slot);
    EXPECT_EQ(nvtScope, 0);
    // setNV derives this from the member number, which equals the slot in this test: slot 3 has
    // type index 13.
    EXPECT_EQ(nvtIndex, 10 + slot);
    EXPECT_EQ(dps, w.dps);
    EXPECT_EQ(valLen, w.valLen);
    EXPECT_EQ(vmin != nullptr, w.hasMin);
    EXPECT_EQ(vmax != nullptr, w.hasMax);
    if (vmin) {
      // Checks the last byte, so a block cut short would fail. Only slots 1 and 3 have a minimum:
      // lo ends in 3 and wide is filled with 0x5A.
      EXPECT_EQ(vmin[valLen - 1], slot == 1 ? 3 : 0x5A);
    }
    if (vmax) {
      EXPECT_EQ(vmax[0], 7);
    }
    VeskFreeByteArray(vmin);
    VeskFreeByteArray(vmax);
  }
  // Unwanted value outputs are skipped.
  EXPECT_EQ(VeskGetFPTNV(info, 1, 1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr, nullptr),
            VeskOk);
  EXPECT_EQ(VeskCloseFile(info), VeskOk);
}

TEST_F(FPTNV, TruncatedNameStopsTheOutputs) {
  FileInfo* info = create(4);
  ASSERT_EQ(setProfile(info, 1, 1, "p", 1), VeskOk);
  const uint8_t v[1] = {4};
  ASSERT_EQ(setNV(info, 1, 1, "longName", 1, 0, 1, v, v), VeskOk);
  // Room for three characters and the terminator, so "longName" is cut to "lon".
  char name[4];
  uint16_t len = sizeof name, valLen = 0x7777;
  uint32_t mandatory = 0x7777;
  uint8_t* vmin = nullptr;
  EXPECT_EQ(VeskGetFPTNV(info, 1, 1, name, &len, &mandatory, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, &valLen, &vmin, nullptr),
            VeskErrTruncated);
  EXPECT_STREQ(name, "lon");
  // The outputs behind the name keep their markers, and no value array is handed out that would
  // need freeing.
  EXPECT_EQ(mandatory, 0x7777u);
  EXPECT_EQ(valLen, 0x7777);
  EXPECT_EQ(vmin, nullptr);
  EXPECT_EQ(VeskCloseFile(info), VeskOk);
}

TEST_F(FPTNV, Renumbering) {
  FileInfo* info = create(3);
  ASSERT_EQ(setProfile(info, 1, 1, "p", 3), VeskOk);
  ASSERT_EQ(setNV(info, 1, 1), VeskOk);
  ASSERT_EQ(setNV(info, 1, 2), VeskOk);
  ASSERT_EQ(setProfile(info, 2, 2, "q"), VeskOk);  // renumbering needs no sequence
  EXPECT_EQ(VeskChangeFPTNVMemberNumber(info, 1, 1, 2), VeskErrDuplicate);
  EXPECT_EQ(VeskChangeFPTNVMemberNumber(info, 1, 9, 3), VeskErrNotFound);
  // A member may be given the number it already has; that is not a duplicate.
  EXPECT_EQ(VeskChangeFPTNVMemberNumber(info, 1, 2, 2), VeskOk);
  // Only the number changes, not the slot: after reopening, slot 1 answers 100.
  ASSERT_EQ(VeskChangeFPTNVMemberNumber(info, 1, 1, 100), VeskOk);
  EXPECT_EQ(VeskChangeFPTNVMemberNumber(info, 0, 1, 100), VeskErrParameter);
  // Slot 3 was never written: it holds no member and its zero bytes are no
  // member number 0; renumbering never touches it.
  EXPECT_EQ(VeskChangeFPTNVMemberNumber(info, 1, 0, 5), VeskErrNotFound);
  ASSERT_EQ(VeskCloseFile(info), VeskOk);

  info = reopen();
  EXPECT_EQ(numberOf(info, 1, 1), 100);
  EXPECT_EQ(numberOf(info, 1, 2), 2);
  uint16_t slot = 0;
  EXPECT_EQ(slotOf(info, 1, 100, &slot), VeskOk);
  EXPECT_EQ(slot, 1);
  EXPECT_EQ(slotOf(info, 1, 0, &slot), VeskErrNotFound);
  ResultCode rc = VeskOk;
  EXPECT_EQ(numberOf(info, 1, 3, &rc), 0xBEEF);
  // An unwritten slot within the range is an empty record, and neither the number nor the name
  // buffer is touched.
  EXPECT_EQ(rc, VeskErrEmptyRecord);
  char name[4] = "xx";
  uint16_t len = sizeof name;
  EXPECT_EQ(VeskGetFPTNV(info, 1, 3, name, &len, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr, nullptr),
            VeskErrEmptyRecord);
  EXPECT_STREQ(name, "xx");
  EXPECT_EQ(VeskCloseFile(info), VeskOk);
}

}  // namespace
