// CP members: the writing sequence after the NV members, the applies-to
// rules, modifyArray, value blocks, the search by attributes, member numbers
// and the array details by format, and slots that were never written.
#include <string>
#include <vector>

#include "tests/profiles/fpt_fixture.h"

namespace {

using vesk::test::readFileBytes;
using vesk::test::setCP;
using vesk::test::setNV;
using vesk::test::setProfile;

// Shared fixture for the CP member tests. Most tests create a file, write a profile with its NV
// and CP members in order, close it, and read it back through a second handle, so the checks see
// what reached the file. The two wrappers cover getters whose outputs need preparation: one marks
// the outputs before the call, the other supplies the name buffer and passes null for the
// attributes no test asks for.
class FPTCP : public vesk::test::FptTest {
 protected:
  // Marks all three outputs with 0x7777 first, so a later check for 0 or 1 proves that the getter
  // wrote them, on failing calls as well. Without this, values left from an earlier call could
  // satisfy the check.
  ResultCode details(FileInfo* info, uint16_t fpt, uint16_t slot, uint16_t* lo, uint16_t* hi, uint32_t* defaults) {
    *lo = *hi = 0x7777;
    *defaults = 0x7777;
    return VeskGetFPTCPArrayDetails(info, fpt, slot, lo, hi, defaults);
  }
  // Copies the name out only on VeskOk, so after a failed search *name keeps its old text. The
  // buffer is 40 bytes with the terminator, so test names must stay below that length.
  ResultCode byAttributes(FileInfo* info, uint16_t fpt, uint16_t appliesTo, uint8_t scope, uint16_t index,
                          uint16_t* slot, std::string* name = nullptr) {
    char buf[40];
    uint16_t len = sizeof buf;
    const ResultCode rc = VeskGetFPTCPByAttributes(info, fpt, appliesTo, scope, index, slot, buf, &len, nullptr,
                                                   nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                   nullptr, nullptr);
    if (rc == VeskOk && name) *name = buf;
    return rc;
  }
};

TEST_F(FPTCP, FollowsAllNVMembers) {
  FileInfo* info = create(3);
  ASSERT_EQ(setProfile(info, 1, 1, "none", 0, 1), VeskOk);
  EXPECT_EQ(setCP(info, 1, 1), VeskOk);  // N = 0 needs no NV member
  EXPECT_EQ(setCP(info, 1, 2), VeskErrParameter);  // M = 1
  ASSERT_EQ(setProfile(info, 2, 2, "two", 2, 2), VeskOk);
  ASSERT_EQ(setNV(info, 2, 1), VeskOk);
  // Only one of the two declared NV members is written at this point. The same call succeeds once
  // the second is there, so the refusal does not spoil the profile.
  EXPECT_EQ(setCP(info, 2, 1), VeskErrSequence);
  ASSERT_EQ(setNV(info, 2, 2), VeskOk);
  EXPECT_EQ(setCP(info, 1, 1), VeskErrParameter);  // not the profile being written
  EXPECT_EQ(setCP(info, 2, 1), VeskOk);
  // The refused duplicate uses up no slot: number 2 still fits into the second of the two declared
  // slots.
  EXPECT_EQ(setCP(info, 2, 1), VeskErrDuplicate);
  EXPECT_EQ(setCP(info, 2, 2), VeskOk);  // NV member number 2 exists too: CP numbers are their own
  EXPECT_EQ(setCP(info, 2, 3), VeskErrParameter);
  ASSERT_EQ(VeskCloseFile(info), VeskOk);
  info = edit();
  // The same call gave VeskErrParameter while profile 2 was being written with both slots full. On
  // a new handle no profile is being written, so the sequence error comes instead.
  EXPECT_EQ(setCP(info, 2, 3), VeskErrSequence);
  EXPECT_EQ(VeskCloseFile(info), VeskOk);
}

TEST_F(FPTCP, AppliesToRules) {
  FileInfo* info = create(3);
  ASSERT_EQ(setProfile(info, 1, 1, "p", 3, 6), VeskOk);
  ASSERT_EQ(setNV(info, 1, 1, "m1", 1), VeskOk);
  ASSERT_EQ(setNV(info, 1, 2, "o2", 0), VeskOk);
  ASSERT_EQ(setNV(info, 1, 3, "m3", 1), VeskOk);
  struct Case {
    uint16_t appliesTo;
    uint32_t mandatory;
    ResultCode want;
  };
  // NV members 1 and 3 are mandatory and 2 is optional. 0x8001 and 0xFFFF match no NV number, yet
  // they are accepted, as is 0, so these values do not need an NV member behind them.
  const Case cases[] = {
      {5, 0, VeskErrParameter},  // no NV member numbered 5
      {2, 1, VeskErrParameter},  // a mandatory CP member on an optional NV member
      {0, 1, VeskOk},      {0x8001, 1, VeskOk}, {2, 0, VeskOk},
      {3, 1, VeskOk},      {1, 0, VeskOk},      {0xFFFF, 0, VeskOk},
  };
  // Advances only after an accepted row, so the two refused rows take no number and the six
  // accepted ones fill exactly the six declared slots.
  uint16_t number = 1;
  for (const Case& c : cases) {
    EXPECT_EQ(setCP(info, 1, number, c.appliesTo, "cp", c.mandatory), c.want) << c.appliesTo;
    if (c.want == VeskOk) ++number;
  }
  ASSERT_EQ(VeskCloseFile(info), VeskOk);
  info = reopen();
  uint16_t applies = 0;
  uint32_t mandatory = 0;
  // Slot 3 holds the third accepted row, {2, 0}, because the refused rows left no gap.
  ASSERT_EQ(VeskGetFPTCP(info, 1, 3, &applies, nullptr, nullptr, &mandatory, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            VeskOk);
  EXPECT_EQ(applies, 2);
  EXPECT_EQ(mandatory, 0u);
  EXPECT_EQ(VeskCloseFile(info), VeskOk);

  // In format 2 appliesTo names the NV member's slot.
  path = dir.file("two.fpt");
  info = create(2);
  ASSERT_EQ(setProfile(info, 1, 1, "p", 1, 2), VeskOk);
  ASSERT_EQ(setNV(info, 1, 1), VeskOk);
  // The profile has a single NV slot, so slot 2 does not exist.
  EXPECT_EQ(setCP(info, 1, 1, 2), VeskErrParameter);
  EXPECT_EQ(setCP(info, 1, 2, 1), VeskErrParameter);  // the slot is the member number: 1 is next
  EXPECT_EQ(setCP(info, 1, 1, 1, "cp", 1), VeskOk);
  EXPECT_EQ(VeskCloseFile(info), VeskOk);
}

// modifyArray, the three value blocks and the truncation rule, read back.
TEST_F(FPTCP, AttributesAndValuesReadBack) {
  FileInfo* info = create(4);
  ASSERT_EQ(setProfile(info, 1, 1, "p", 0, 3), VeskOk);
  // 0x40 is the refused modifyArray value; 0x80, 0x3F and 0 are accepted below. Number 1 stays
  // free for the next call.
  EXPECT_EQ(setCP(info, 1, 1, 0, "x", 0, 0, 20, 0x40), VeskErrParameter);
  std::vector<uint8_t> dflt(300), lo(2, 0x11), hi(2, 0x22);
  // The pattern wraps after 255, so byte 256 is 0 again and the last byte is 43. A shifted or
  // shortened block would not compare equal, and 300 does not fit a one-byte length.
  for (size_t i = 0; i < dflt.size(); ++i) dflt[i] = uint8_t(i);
  ASSERT_EQ(setCP(info, 1, 1, 0, "only default", 1, 3, 77, 0x80, 300, dflt.data()), VeskOk);
  ASSERT_EQ(setCP(info, 1, 2, 0, "all", 0, 3, 78, 0x3F, 2, lo.data(), lo.data(), hi.data()), VeskOk);
  // A length of 4 without any block is legal: it reads back as valLen 4 with three null pointers.
  ASSERT_EQ(setCP(info, 1, 3, 0, "none", 0, 3, 79, 0, 4), VeskOk);
  ASSERT_EQ(VeskCloseFile(info), VeskOk);

  info = reopen();
  uint16_t applies = 1, cptIndex = 0, valLen = 0;
  uint8_t cptScope = 0, modify = 0;
  uint8_t *d = nullptr, *vmin = nullptr, *vmax = nullptr;
  ASSERT_EQ(VeskGetFPTCP(info, 1, 1, &applies, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         &cptScope, &cptIndex, &modify, &valLen, &d, &vmin, &vmax),
            VeskOk);
  EXPECT_EQ(applies, 0);
  EXPECT_EQ(cptScope, 3);
  EXPECT_EQ(cptIndex, 77);
  EXPECT_EQ(modify, 0x80);
  ASSERT_EQ(valLen, 300);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(d, d + 300), dflt);
  EXPECT_EQ(vmin, nullptr);
  EXPECT_EQ(vmax, nullptr);
  // Returned blocks belong to the caller, who frees each one separately.
  VeskFreeByteArray(d);
  ASSERT_EQ(VeskGetFPTCP(info, 1, 2, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, &modify, &valLen, &d, &vmin, &vmax),
            VeskOk);
  EXPECT_EQ(modify, 0x3F);
  ASSERT_TRUE(d && vmin && vmax);
  EXPECT_EQ(d[1], 0x11);
  EXPECT_EQ(vmin[0], 0x11);
  EXPECT_EQ(vmax[1], 0x22);
  VeskFreeByteArray(d);
  VeskFreeByteArray(vmin);
  VeskFreeByteArray(vmax);
  // The three pointers still hold freed addresses here, so the null check below proves that the
  // getter resets them for absent blocks.
  ASSERT_EQ(VeskGetFPTCP(info, 1, 3, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr, &valLen, &d, &vmin, &vmax),
            VeskOk);
  EXPECT_EQ(valLen, 4);
  EXPECT_TRUE(!d && !vmin && !vmax);

  char name[5];
  uint16_t len = sizeof name;
  uint32_t mandatory = 0x7777;
  applies = 0x7777;
  // Five bytes hold "only" and the terminator. Outputs that come before the name are filled, while
  // mandatory, which comes after it, keeps its marker although the stored value is 1.
  EXPECT_EQ(VeskGetFPTCP(info, 1, 1, &applies, name, &len, &mandatory, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr, &d, nullptr, nullptr),
            VeskErrTruncated);
  EXPECT_EQ(applies, 0);
  EXPECT_STREQ(name, "only");
  EXPECT_EQ(mandatory, 0x7777u);
  EXPECT_EQ(VeskCloseFile(info), VeskOk);
}

// A member that would make the record pass 65535 bytes is refused before
// anything is written; the slot can still be filled.
TEST_F(FPTCP, OversizedMemberIsRefusedUpFront) {
  // The reference file gets the same profile and member, but without the refused attempt.
  const std::string twin = dir.file("twin.fpt");
  FileInfo* a = create(4, twin);
  ASSERT_EQ(setProfile(a, 1, 1, "p", 0, 1), VeskOk);
  ASSERT_EQ(setCP(a, 1, 1), VeskOk);
  ASSERT_EQ(VeskCloseFile(a), VeskOk);

  FileInfo* info = create(4);
  ASSERT_EQ(setProfile(info, 1, 1, "p", 0, 1), VeskOk);
  // One block would fit a record; three need 90000 bytes, which is over the limit.
  const std::vector<uint8_t> block(30000, 1);
  EXPECT_EQ(setCP(info, 1, 1, 0, "cpMember", 0, 0, 20, 0, 30000, block.data(), block.data(), block.data()),
            VeskErrInternal);
  ASSERT_EQ(setCP(info, 1, 1), VeskOk);
  ASSERT_EQ(VeskCloseFile(info), VeskOk);
  // Comparing whole files catches any trace of the refused call, in the header as well as in the
  // data.
  EXPECT_EQ(readFileBytes(path), readFileBytes(twin));
}

TEST_F(FPTCP, SearchByAttributes) {
  FileInfo* info = create(3);
  ASSERT_EQ(setProfile(info, 1, 1, "p", 1, 5), VeskOk);
  // Number 4 sits in NV slot 1, so the CP members below can only refer to it by number, not by
  // slot.
  ASSERT_EQ(setNV(info, 1, 4), VeskOk);
  // Members 1 and 3 share all three attributes, so the search has to return the lower slot.
  ASSERT_EQ(setCP(info, 1, 1, 4, "first", 0, 2, 30), VeskOk);
  ASSERT_EQ(setCP(info, 1, 2, 0, "general", 0, 2, 30), VeskOk);
  ASSERT_EQ(setCP(info, 1, 3, 4, "second", 0, 2, 30), VeskOk);
  // Slots 4 and 5 stay unwritten: their zero bytes must not match
  // appliesTo 0, scope 0, index 0.
  ASSERT_EQ(VeskCloseFile(info), VeskOk);

  info = reopen();
  uint16_t slot = 0;
  std::string name;
  ASSERT_EQ(byAttributes(info, 1, 4, 2, 30, &slot, &name), VeskOk);
  EXPECT_EQ(slot, 1);
  EXPECT_EQ(name, "first");
  ASSERT_EQ(byAttributes(info, 1, 0, 2, 30, &slot, &name), VeskOk);  // appliesTo matches exactly
  EXPECT_EQ(slot, 2);
  EXPECT_EQ(byAttributes(info, 1, 4, 1, 30, &slot), VeskErrNotFound);
  EXPECT_EQ(byAttributes(info, 1, 5, 2, 30, &slot), VeskErrNotFound);
  EXPECT_EQ(byAttributes(info, 1, 0, 0, 0, &slot), VeskErrNotFound);
  // A profile slot that does not exist is a parameter error, not a failed search.
  EXPECT_EQ(byAttributes(info, 2, 0, 0, 0, &slot), VeskErrParameter);

  uint16_t number = 0;
  EXPECT_EQ(VeskGetFPTCPIndex(info, 1, 3, &slot), VeskOk);
  EXPECT_EQ(slot, 3);
  // Number 0 must not match the zero bytes of the unwritten slots.
  EXPECT_EQ(VeskGetFPTCPIndex(info, 1, 0, &slot), VeskErrNotFound);
  EXPECT_EQ(VeskGetFPTCPMemberNumber(info, 1, 2, &number), VeskOk);
  EXPECT_EQ(number, 2);
  // Slot 4 lies within the five declared slots but is empty; slot 6 is out of range and gets a
  // different code.
  EXPECT_EQ(VeskGetFPTCPMemberNumber(info, 1, 4, &number), VeskErrEmptyRecord);
  EXPECT_EQ(VeskGetFPTCPMemberNumber(info, 1, 6, &number), VeskErrParameter);
  EXPECT_EQ(VeskGetFPTCP(info, 1, 5, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            VeskErrEmptyRecord);
  EXPECT_EQ(VeskCloseFile(info), VeskOk);
}

TEST_F(FPTCP, Renumbering) {
  FileInfo* info = create(4);
  ASSERT_EQ(setProfile(info, 1, 1, "p", 1, 3), VeskOk);
  ASSERT_EQ(setNV(info, 1, 1), VeskOk);
  ASSERT_EQ(setCP(info, 1, 1), VeskOk);
  ASSERT_EQ(setCP(info, 1, 2), VeskOk);
  EXPECT_EQ(VeskChangeFPTCPMemberNumber(info, 1, 1, 2), VeskErrDuplicate);
  EXPECT_EQ(VeskChangeFPTCPMemberNumber(info, 1, 0, 7), VeskErrNotFound);  // slot 3 is unwritten
  // A new number may exceed the slot count of 3. The member stays in slot 2, as the lookup after
  // reopening shows.
  ASSERT_EQ(VeskChangeFPTCPMemberNumber(info, 1, 2, 1000), VeskOk);
  // Giving a member its own number again is no duplicate.
  EXPECT_EQ(VeskChangeFPTCPMemberNumber(info, 1, 1, 1), VeskOk);
  ASSERT_EQ(VeskCloseFile(info), VeskOk);
  info = reopen();
  uint16_t slot = 0, nvNumber = 0;
  EXPECT_EQ(VeskGetFPTCPIndex(info, 1, 1000, &slot), VeskOk);
  EXPECT_EQ(slot, 2);
  EXPECT_EQ(VeskGetFPTNVMemberNumber(info, 1, 1, &nvNumber), VeskOk);
  EXPECT_EQ(nvNumber, 1);  // the NV member is untouched
  EXPECT_EQ(VeskCloseFile(info), VeskOk);

  path = dir.file("two.fpt");
  info = create(2);
  ASSERT_EQ(setProfile(info, 1, 1, "p", 0, 2), VeskOk);
  ASSERT_EQ(setCP(info, 1, 1), VeskOk);
  // In format 2 the number is the slot itself, so it cannot be changed.
  EXPECT_EQ(VeskChangeFPTCPMemberNumber(info, 1, 1, 2), VeskErrFormatVersion);
  EXPECT_EQ(VeskGetFPTCPIndex(info, 1, 1, &slot), VeskOk);
  EXPECT_EQ(slot, 1);
  EXPECT_EQ(VeskGetFPTCPIndex(info, 1, 2, &slot), VeskErrNotFound);  // never written
  EXPECT_EQ(VeskGetFPTCPIndex(info, 1, 3, &slot), VeskErrParameter);
  EXPECT_EQ(VeskCloseFile(info), VeskOk);
}

TEST_F(FPTCP, ArrayDetailsInFormat4) {
  FileInfo* info = create(4);
  ASSERT_EQ(setProfile(info, 1, 1, "p", 0, 3), VeskOk);
  ASSERT_EQ(setCP(info, 1, 1), VeskOk);
  ASSERT_EQ(setCP(info, 1, 2), VeskOk);
  uint16_t lo = 0, hi = 0;
  uint32_t defaults = 0;
  EXPECT_EQ(details(info, 1, 1, &lo, &hi, &defaults), VeskOk);
  EXPECT_EQ(lo + hi + defaults, 0u);  // stored zeros: not defaults

  struct Case {
    uint16_t lo, hi;
    ResultCode want;
  };
  // A lower bound of 1 or one above the upper bound is refused; 0 and equal bounds are allowed.
  // The last row, {2, 2}, is what slot 2 must hold after reopening.
  const Case cases[] = {{1, 5, VeskErrParameter}, {2, 1, VeskErrParameter}, {5, 2, VeskErrParameter},
                        {0, 0, VeskOk},           {0, 8, VeskOk},           {2, 2, VeskOk}};
  for (const Case& c : cases) EXPECT_EQ(VeskSetFPTCPArrayDetails(info, 1, 2, c.lo, c.hi), c.want) << c.lo << "," << c.hi;
  EXPECT_EQ(VeskSetFPTCPArrayDetails(info, 1, 0, 0, 0), VeskErrParameter);
  EXPECT_EQ(VeskSetFPTCPArrayDetails(info, 1, 4, 0, 0), VeskErrParameter);
  // Slot 3 was never written: its entry has no room for the sizes, and the
  // bytes behind it belong to nobody.
  EXPECT_EQ(VeskSetFPTCPArrayDetails(info, 1, 3, 4, 9), VeskErrEmptyRecord);
  ASSERT_EQ(VeskSetFPTCPArrayDetails(info, 1, 1, 3, 40000), VeskOk);
  ASSERT_EQ(setProfile(info, 2, 2, "q"), VeskOk);  // details can be set at any time
  // The second call replaces 40000, although another profile now follows. Both values exceed
  // 32767, so a signed 16-bit reading would show.
  ASSERT_EQ(VeskSetFPTCPArrayDetails(info, 1, 1, 3, 60000), VeskOk);
  ASSERT_EQ(VeskCloseFile(info), VeskOk);

  info = reopen();
  ASSERT_EQ(details(info, 1, 1, &lo, &hi, &defaults), VeskOk);
  EXPECT_EQ(lo, 3);
  EXPECT_EQ(hi, 60000);
  EXPECT_EQ(defaults, 0u);
  ASSERT_EQ(details(info, 1, 2, &lo, &hi, &defaults), VeskOk);
  EXPECT_EQ(lo, 2);
  EXPECT_EQ(hi, 2);
  // On failure the getter still writes its outputs: sizes 0 and defaults 1.
  EXPECT_EQ(details(info, 1, 3, &lo, &hi, &defaults), VeskErrEmptyRecord);
  EXPECT_EQ(lo + hi, 0);
  EXPECT_EQ(defaults, 1u);
  EXPECT_EQ(details(info, 1, 0, &lo, &hi, &defaults), VeskErrParameter);
  EXPECT_EQ(lo + hi, 0);
  EXPECT_EQ(defaults, 1u);
  // Setting the sizes must leave the rest of the member readable.
  EXPECT_EQ(VeskGetFPTCP(info, 1, 2, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            VeskOk);
  EXPECT_EQ(VeskSetFPTCPArrayDetails(info, 1, 1, 0, 0), VeskErrNotModifiable);
  EXPECT_EQ(VeskCloseFile(info), VeskOk);
  EXPECT_EQ(details(info, 1, 1, &lo, &hi, &defaults), VeskErrHandle);  // outputs written all the same
  EXPECT_EQ(defaults, 1u);
}

TEST_F(FPTCP, ArrayDetailsBeforeFormat4) {
  for (uint32_t format : {1u, 3u}) {
    SCOPED_TRACE(format);
    path = dir.file("f" + std::to_string(format) + ".fpt");
    FileInfo* info = create(format);
    ASSERT_EQ(setProfile(info, 1, 1, "p", 0, 1), VeskOk);
    ASSERT_EQ(setCP(info, 1, 1), VeskOk);
    // 2 and 4 would be valid bounds in format 4, so only the format can cause this refusal.
    EXPECT_EQ(VeskSetFPTCPArrayDetails(info, 1, 1, 2, 4), VeskErrFormatVersion);
    uint16_t lo = 0, hi = 0;
    uint32_t defaults = 0;
    // Reading succeeds here with zeros and defaults 1, whereas zeros stored in format 4 come with
    // defaults 0. Callers need that flag to tell the two apart.
    EXPECT_EQ(details(info, 1, 1, &lo, &hi, &defaults), VeskOk);
    EXPECT_EQ(lo + hi, 0);
    EXPECT_EQ(defaults, 1u);
    EXPECT_EQ(VeskCloseFile(info), VeskOk);
  }
}

}  // namespace
