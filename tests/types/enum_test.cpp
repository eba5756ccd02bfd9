/*
 * Checks enum sets from the bytes of their record up to the rules for selecting, changing and
 * deleting them. Member calls work on the one set selected on the handle, so a test selects or
 * creates a set first and gets a sequence error otherwise. Changes stay with that selection until
 * another select call or the close writes them, which is why many tests close the file and reopen
 * it before they check the result. Sets are found by slot index, by tag or by file name, and the
 * slot index stays the same when other sets are deleted.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/types/type_fixture.h"

namespace {

using namespace vesk::test;

// Turns the results of the enum calls into short strings and numbers, so that one comparison
// covers all outputs of a call.
class TypeEnum : public TypeFileTest {
 protected:
  // Returns "tag|file" and makes the set the current selection, so tests also call it just for
  // that effect. The length variables carry the buffer sizes in, and 300 bytes leave room for the
  // longest text of 255 characters. The result code is only reported through rc, so a caller that
  // passes none checks the text alone.
  std::string selectTag(FileInfo* info, uint16_t index, ResultCode* rc = nullptr) {
    char tag[300] = {}, file[300] = {};
    uint16_t tagLen = sizeof tag, fileLen = sizeof file;
    const ResultCode r = VeskSelectEnumSet(info, index, tag, &tagLen, file, &fileLen);
    if (rc != nullptr) *rc = r;
    return std::string(tag) + "|" + file;
  }
  // Gives "value=text scope/resource", such as "3=OFF 4/5", or "rc N" when the call fails. The
  // index is the member's position counted from 1, not its value.
  std::string member(FileInfo* info, uint16_t index) {
    uint8_t value = 0, scope = 0;
    uint32_t res = 0;
    char text[300] = {};
    uint16_t len = sizeof text;
    const ResultCode rc = VeskGetEnumMemberByIndex(info, index, &value, text, &len, &scope, &res);
    if (rc != VeskOk) return "rc " + std::to_string(rc);
    return std::to_string(value) + "=" + text + " " + std::to_string(scope) + "/" + std::to_string(res);
  }
  uint16_t memberCount(FileInfo* info) {
    // A set holds at most 255 members, so 999 shows up as a count that was never written.
    uint16_t n = 999;
    EXPECT_EQ(VeskGetEnumMemberCount(info, &n), VeskOk);
    return n;
  }
};

TEST_F(TypeEnum, RecordBytesAndMemberCountByteOrder) {
  struct Case {
    uint32_t format;
    const char* count;
  };
  // Only the member count changes its byte order between the two formats: 3 is stored as 03 00 in
  // format 2 and as 00 03 in format 3. The other 16-bit fields have the high byte first in both.
  for (const Case c : {Case{2, "03 00"}, Case{3, "00 03"}}) {
    SCOPED_TRACE(c.format);
    std::remove(path.c_str());
    FileInfo* info = create(c.format);
    uint16_t index = 0;
    ASSERT_EQ(VeskSelectNewEnumSet(info, "tg", "f.h", &index), VeskOk);
    EXPECT_EQ(index, 1);
    ASSERT_EQ(VeskSetEnumMember(info, 1, "OFF", 3, 0x123456), VeskOk);
    ASSERT_EQ(VeskSetEnumMember(info, 2, "ON", 3, 7), VeskOk);
    ASSERT_EQ(VeskSetEnumMember(info, 9, "", 0, 0), VeskOk);
    ASSERT_EQ(VeskCloseFile(info), VeskOk);  // the close writes the selected set

    const TypeImage im = readImage(path);
    ASSERT_EQ(im.counts[2], 1);
    // The tag array and the file name array point to the same record as the primary array.
    EXPECT_EQ(im.arrays[5].at(0), im.arrays[4].at(0));
    EXPECT_EQ(im.arrays[6].at(0), im.arrays[4].at(0));
    // Texts start at record offset 4 + 3 + 4 + 2 + 21 = 34 (0x22).
    EXPECT_EQ(hex(im.slotRecord(2, 1)),
              std::string("00 01 00 26 02 74 67 03 66 2E 68 ") + c.count +
                  " 01 00 22 03 12 34 56 02 00 26 03 00 00 07 09 00 29 00 00 00 00"
                  " 03 4F 46 46 02 4F 4E 00");

    info = reopen();
    EXPECT_EQ(selectTag(info, 1), "tg|f.h");
    EXPECT_EQ(memberCount(info), 3);
    // 1193046 is 0x123456, so all three resource bytes come back.
    EXPECT_EQ(member(info, 1), "1=OFF 3/1193046");
    EXPECT_EQ(member(info, 3), "9= 0/0");
    VeskCloseFile(info);
  }
}

TEST_F(TypeEnum, MemberRules) {
  FileInfo* info = create(4);
  EXPECT_EQ(VeskGetEnumMember(info, 1, nullptr, nullptr, nullptr, nullptr), VeskErrSequence);
  EXPECT_EQ(VeskSetEnumMember(info, 1, "x", 0, 0), VeskErrSequence);
  ASSERT_EQ(VeskSelectNewEnumSet(info, "t", "f", nullptr), VeskOk);
  ASSERT_EQ(VeskSetEnumMember(info, 1, "OFF", 0, 1), VeskOk);
  ASSERT_EQ(VeskSetEnumMember(info, 2, "ON", 0, 2), VeskOk);
  // Value 2 belongs to one member and the text OFF to another, so no single member could take the
  // change. Both are left as they were.
  EXPECT_EQ(VeskSetEnumMember(info, 2, "OFF", 0, 0), VeskErrDuplicate);
  EXPECT_EQ(member(info, 2), "2=ON 0/2");
  ASSERT_EQ(VeskSetEnumMember(info, 3, "OFF", 4, 5), VeskOk);  // the text's member takes the value
  EXPECT_EQ(member(info, 1), "3=OFF 4/5");
  ASSERT_EQ(VeskSetEnumMember(info, 2, "AN", 0, 6), VeskOk);   // the value's member takes the text
  EXPECT_EQ(member(info, 2), "2=AN 0/6");
  EXPECT_EQ(memberCount(info), 2);

  uint8_t value = 0;
  EXPECT_EQ(VeskGetEnumValue(info, "AN", &value), VeskOk);
  EXPECT_EQ(value, 2);
  EXPECT_EQ(VeskGetEnumValue(info, "an", &value), VeskErrNotFound);
  EXPECT_EQ(VeskGetEnumValue(info, nullptr, &value), VeskErrParameter);
  char text[8];
  uint16_t len = sizeof text;
  // The lookup is by value: 3 now belongs to OFF, which still stands at position 1.
  EXPECT_EQ(VeskGetEnumMember(info, 3, text, &len, nullptr, nullptr), VeskOk);
  EXPECT_STREQ(text, "OFF");
  EXPECT_EQ(VeskGetEnumMember(info, 7, text, &len, nullptr, nullptr), VeskErrNotFound);
  // Position 0 is a bad argument, but a position past the last member is merely not found.
  // Deleting is stricter and reports both as bad arguments.
  EXPECT_EQ(member(info, 0), "rc " + std::to_string(VeskErrParameter));
  EXPECT_EQ(member(info, 3), "rc " + std::to_string(VeskErrNotFound));

  ASSERT_EQ(VeskSetEnumMember(info, 7, "SEVEN", 0, 0), VeskOk);
  // Members behind the deleted one move down, so position 1 now gives the member that was second.
  ASSERT_EQ(VeskDeleteEnumMemberByIndex(info, 1), VeskOk);
  EXPECT_EQ(member(info, 1), "2=AN 0/6");
  EXPECT_EQ(member(info, 2), "7=SEVEN 0/0");
  EXPECT_EQ(VeskDeleteEnumMemberByIndex(info, 3), VeskErrParameter);
  EXPECT_EQ(VeskDeleteEnumMemberByIndex(info, 0), VeskErrParameter);
  // Texts are stored behind a one-byte length, so 255 characters is the limit.
  EXPECT_EQ(VeskSetEnumMember(info, 8, std::string(256, 'x').c_str(), 0, 0), VeskErrParameter);

  // 255 members fit; the 256th does not.
  ASSERT_EQ(VeskSelectNewEnumSet(info, "full", "full.h", nullptr), VeskOk);
  // The values 0 to 254 fill the set, so value 255 is new and would need a 256th member. Its last
  // member is at position 255 and has the value 254.
  for (int v = 0; v < 255; ++v) ASSERT_EQ(VeskSetEnumMember(info, uint8_t(v), std::to_string(v).c_str(), 0, 0), VeskOk);
  EXPECT_EQ(VeskSetEnumMember(info, 255, "255", 0, 0), VeskErrFileFull);
  ASSERT_EQ(VeskCloseFile(info), VeskOk);
  info = reopen();
  EXPECT_EQ(selectTag(info, 2), "full|full.h");
  EXPECT_EQ(memberCount(info), 255);
  EXPECT_EQ(member(info, 255), "254=254 0/0");
  VeskCloseFile(info);
}

TEST_F(TypeEnum, RecordThatWouldOverflowIsRefused) {
  FileInfo* info = create(4);
  ASSERT_EQ(VeskSelectNewEnumSet(info, "big", "big.h", nullptr), VeskOk);
  // 255 members of 255 characters would not fit one record.
  const std::string text(250, 'x');
  ResultCode rc = VeskOk;
  int added = 0;
  // A member takes a 7-byte entry, a length byte and 251 to 253 characters. All 255 would need
  // 2590 + 23400 + 40455 = 66445 bytes, more than the 16-bit record length can hold. The loop
  // stops at the first refusal, so added counts exactly the members that must still be there after
  // reopening.
  for (int v = 0; v < 255 && rc == VeskOk; ++v) {
    rc = VeskSetEnumMember(info, uint8_t(v), (text + std::to_string(v)).c_str(), 0, 0);
    if (rc == VeskOk) ++added;
  }
  EXPECT_EQ(rc, VeskErrFileFull);
  EXPECT_GT(added, 200);
  ASSERT_EQ(VeskCloseFile(info), VeskOk);
  info = reopen();
  EXPECT_EQ(selectTag(info, 1), "big|big.h");
  EXPECT_EQ(memberCount(info), added);
  VeskCloseFile(info);
}

TEST_F(TypeEnum, SelectionWriteBack) {
  FileInfo* info = create(4);
  ASSERT_EQ(VeskSelectNewEnumSet(info, "a", "a.h", nullptr), VeskOk);
  ASSERT_EQ(VeskSetEnumMember(info, 1, "one", 0, 0), VeskOk);
  ASSERT_EQ(VeskSetEnumMember(info, 2, "two", 0, 0), VeskOk);
  ResultCode rc = VeskOk;
  selectTag(info, 2, &rc);  // beyond the count: the selection was written and dropped
  EXPECT_EQ(rc, VeskErrNotFound);
  EXPECT_EQ(VeskGetEnumMemberCount(info, nullptr), VeskErrSequence);
  ASSERT_EQ(VeskCloseFile(info), VeskOk);
  // The length serves as the baseline: any record written later makes the data block longer.
  const uint32_t written = dataLength();

  // Reading and selecting again write nothing.
  info = edit();
  EXPECT_EQ(selectTag(info, 1), "a|a.h");
  EXPECT_EQ(selectTag(info, 1), "a|a.h");
  ASSERT_EQ(VeskCloseFile(info), VeskOk);
  EXPECT_EQ(dataLength(), written);

  // A change appends one whole record, even when the set got shorter.
  info = edit();
  selectTag(info, 1);
  ASSERT_EQ(VeskDeleteEnumMemberByIndex(info, 2), VeskOk);
  // Creating the second set makes the library write the changed first one, so both new records are
  // in the file after the close.
  ASSERT_EQ(VeskSelectNewEnumSet(info, "b", "b.h", nullptr), VeskOk);
  ASSERT_EQ(VeskCloseFile(info), VeskOk);
  const TypeImage im = readImage(path);
  // The old record of slot 1 stays in the data block, so the length grows by the full size of both
  // new records.
  EXPECT_EQ(im.dataLength, written + im.slotRecord(2, 1).size() + im.slotRecord(2, 2).size());
  info = reopen();
  selectTag(info, 1);
  EXPECT_EQ(memberCount(info), 1);
  // A read-only handle changes nothing.
  EXPECT_EQ(VeskSetEnumMember(info, 5, "five", 0, 0), VeskErrNotModifiable);
  EXPECT_EQ(VeskSelectNewEnumSet(info, "c", "c.h", nullptr), VeskErrNotModifiable);
  VeskCloseFile(info);
}

TEST_F(TypeEnum, TagsAndFileNames) {
  FileInfo* info = create(4);
  ASSERT_EQ(VeskSelectNewEnumSet(info, "Mode", "Mode.H", nullptr), VeskOk);
  // File names are compared without regard to case, so mode.h collides with Mode.H although the
  // tag is new.
  EXPECT_EQ(VeskSelectNewEnumSet(info, "other", "mode.h", nullptr), VeskErrDuplicate);
  EXPECT_EQ(VeskSelectNewEnumSet(info, "Mode", "other.h", nullptr), VeskErrDuplicate);
  uint16_t index = 0;
  ASSERT_EQ(VeskSelectNewEnumSet(info, "mode", "lower.h", &index), VeskOk);  // tags keep their case
  EXPECT_EQ(index, 2);
  for (const char* bad : {"", static_cast<const char*>(nullptr)}) {
    EXPECT_EQ(VeskSelectNewEnumSet(info, bad, "x.h", nullptr), VeskErrParameter);
    EXPECT_EQ(VeskSelectNewEnumSet(info, "x", bad, nullptr), VeskErrParameter);
  }
  EXPECT_EQ(VeskSelectNewEnumSet(info, std::string(256, 't').c_str(), "x.h", nullptr), VeskErrParameter);
  EXPECT_EQ(VeskChangeSelectedEnumSetTag(info, "x"), VeskErrSequence);  // the refusals dropped the selection

  ASSERT_EQ(VeskSelectEnumSetByFile(info, "MODE.h", &index), VeskOk);
  EXPECT_EQ(index, 1);
  // Slot 2 already has this tag. A refused change, unlike a refused new set, keeps the selection,
  // so the calls below still act on slot 1.
  EXPECT_EQ(VeskChangeSelectedEnumSetTag(info, "mode"), VeskErrDuplicate);
  EXPECT_EQ(VeskChangeSelectedEnumSetFile(info, "LOWER.H"), VeskErrDuplicate);
  EXPECT_EQ(VeskChangeSelectedEnumSetFile(info, "mode.h"), VeskOk);  // its own name in another case
  EXPECT_EQ(VeskChangeSelectedEnumSetTag(info, "Zeta"), VeskOk);
  EXPECT_EQ(VeskChangeSelectedEnumSetTag(info, ""), VeskErrParameter);
  ASSERT_EQ(VeskSelectEnumSetByTag(info, "mode", &index), VeskOk);
  EXPECT_EQ(index, 2);
  ASSERT_EQ(VeskCloseFile(info), VeskOk);

  info = reopen();
  EXPECT_EQ(VeskSelectEnumSetByTag(info, "Mode", &index), VeskErrNotFound);
  EXPECT_EQ(VeskSelectEnumSetByTag(info, "Zeta", &index), VeskOk);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(selectTag(info, 1), "Zeta|mode.h");
  EXPECT_EQ(VeskSelectEnumSetByFile(info, "nothing.h", &index), VeskErrNotFound);
  // The failed search also ended the selection of slot 1 made just before.
  EXPECT_EQ(VeskGetEnumMemberCount(info, nullptr), VeskErrSequence);
  EXPECT_EQ(VeskSelectEnumSetByTag(info, nullptr, &index), VeskErrParameter);
  VeskCloseFile(info);
}

TEST_F(TypeEnum, EmptySlotsAndDeletion) {
  FileInfo* info = create(3);
  ASSERT_EQ(VeskSelectNewEnumSet(info, "a", "a.h", nullptr), VeskOk);
  // Deleting needs format 4. The index is judged first, since slot 2 gives a parameter error even
  // in this format.
  EXPECT_EQ(VeskDeleteEnumSet(info, 1), VeskErrFormatVersion);
  EXPECT_EQ(VeskDeleteEnumSet(info, 2), VeskErrParameter);
  VeskCloseFile(info);

  std::remove(path.c_str());
  info = create(4);
  for (const char* tag : {"a", "b", "c"}) ASSERT_EQ(VeskSelectNewEnumSet(info, tag, tag, nullptr), VeskOk);
  ASSERT_EQ(VeskSetEnumMember(info, 1, "x", 0, 0), VeskOk);
  // Deleting the selected set ends its selection; it is not written back.
  ASSERT_EQ(VeskDeleteEnumSet(info, 3), VeskOk);
  EXPECT_EQ(VeskGetEnumMemberCount(info, nullptr), VeskErrSequence);
  // The slot remains after the deletion, so index 3 is known but empty, while index 4 was never
  // used.
  EXPECT_EQ(VeskDeleteEnumSet(info, 3), VeskErrEmptyRecord);
  EXPECT_EQ(VeskDeleteEnumSet(info, 4), VeskErrParameter);
  EXPECT_EQ(VeskValidateEnumSet(info, 3), VeskErrEmptyRecord);
  ASSERT_EQ(VeskCloseFile(info), VeskOk);

  info = reopen();
  EXPECT_EQ(VeskValidateEnumSet(info, 0), VeskErrParameter);
  EXPECT_EQ(VeskValidateEnumSet(info, 2), VeskOk);
  EXPECT_EQ(VeskValidateEnumSet(info, 4), VeskErrNotFound);
  EXPECT_EQ(VeskSelectEnumSetByTag(info, "c", nullptr), VeskErrNotFound);
  ResultCode rc = VeskErrInternal;
  // By default an empty slot can be selected and reads as a set without members, named after its
  // slot number.
  EXPECT_EQ(selectTag(info, 3, &rc), "empty3~|empty3~");
  EXPECT_EQ(rc, VeskOk);
  EXPECT_EQ(memberCount(info), 0);
  EXPECT_EQ(selectTag(info, 3, &rc), "empty3~|empty3~");  // selected again: the same answer
  EXPECT_EQ(rc, VeskOk);
  // From here on the handle reports empty slots as errors instead of inventing a placeholder. That
  // holds even for the slot selected at this moment, and the refusal leaves nothing selected.
  ASSERT_EQ(VeskEnableEmptyEntries(info), VeskOk);
  selectTag(info, 3, &rc);
  EXPECT_EQ(rc, VeskErrEmptyRecord);
  selectTag(info, 2, &rc);
  selectTag(info, 3, &rc);
  EXPECT_EQ(rc, VeskErrEmptyRecord);
  EXPECT_EQ(VeskGetEnumMemberCount(info, nullptr), VeskErrSequence);
  VeskCloseFile(info);

  // A placeholder takes no changes; a new set fills the empty slot.
  info = edit();
  selectTag(info, 3, &rc);
  EXPECT_EQ(VeskSetEnumMember(info, 1, "x", 0, 0), VeskErrEmptyRecord);
  EXPECT_EQ(VeskChangeSelectedEnumSetTag(info, "z"), VeskErrEmptyRecord);
  uint16_t index = 0;
  // The new set reuses slot 3 instead of adding slot 4, so the file still has 3 slots and its
  // count of empty ones falls to 0.
  ASSERT_EQ(VeskSelectNewEnumSet(info, "d", "d.h", &index), VeskOk);
  EXPECT_EQ(index, 3);
  EXPECT_EQ(VeskValidateEnumSet(info, 3), VeskOk);  // selected, not written yet
  ASSERT_EQ(VeskCloseFile(info), VeskOk);
  const TypeImage im = readImage(path);
  EXPECT_EQ(im.counts[2], 3);
  EXPECT_EQ(im.empties[2], 0);
  info = reopen();
  EXPECT_EQ(selectTag(info, 3), "d|d.h");
  VeskCloseFile(info);
}

// The selected set finds its entries when it is written back, even after
// another set left the sorted arrays in front of it.
TEST_F(TypeEnum, DeletingAnotherSetKeepsTheSelectionsEntries) {
  FileInfo* info = create(4);
  for (const char* tag : {"a", "b", "c"}) ASSERT_EQ(VeskSelectNewEnumSet(info, tag, tag, nullptr), VeskOk);
  ASSERT_EQ(VeskSelectEnumSetByTag(info, "c", nullptr), VeskOk);
  ASSERT_EQ(VeskSetEnumMember(info, 1, "changed", 0, 0), VeskOk);
  // Removing a moves c from third to second place in the sorted arrays while its changes are still
  // unwritten. A position remembered from the time of selection would be wrong when the close
  // writes the set.
  ASSERT_EQ(VeskDeleteEnumSet(info, 1), VeskOk);
  ASSERT_EQ(VeskCloseFile(info), VeskOk);
  info = reopen();
  uint16_t index = 0;
  EXPECT_EQ(VeskSelectEnumSetByTag(info, "a", &index), VeskErrNotFound);
  ASSERT_EQ(VeskSelectEnumSetByTag(info, "b", &index), VeskOk);
  // Only the sorted arrays close up; b and c keep the slot numbers 2 and 3.
  EXPECT_EQ(index, 2);
  EXPECT_EQ(memberCount(info), 0);
  ASSERT_EQ(VeskSelectEnumSetByFile(info, "C", &index), VeskOk);
  EXPECT_EQ(index, 3);
  EXPECT_EQ(member(info, 1), "1=changed 0/0");
  VeskCloseFile(info);
}

}  // namespace
