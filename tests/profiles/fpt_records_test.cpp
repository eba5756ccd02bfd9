// Profiles: file information, storing and replacing, finding by name and
// key, empty slots and their placeholder, deleting, the obsolete and inherit
// flags, name order and truncation, and the index arrays as they grow.
#include <string>
#include <vector>

#include "tests/profiles/fpt_fixture.h"

namespace {

using vesk::test::beU16;
using vesk::test::beU32;
using vesk::test::profileName;
using vesk::test::readFileBytes;
using vesk::test::setCP;
using vesk::test::setNV;
using vesk::test::setProfile;

// Shortens the getters to the outputs these tests look at; the others are passed as null, which
// skips them.
class FPTRecords : public vesk::test::FptTest {
 protected:
  // Counts empty slots too, so after a deletion the number stays the same.
  uint16_t profileCount(FileInfo* info) {
    uint16_t n = 0;
    EXPECT_EQ(VeskGetFPTFileInfo(info, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &n),
              VeskOk);
    return n;
  }
  // Hands on the result code unchecked, because many callers expect a failure.
  ResultCode byName(FileInfo* info, const char* name, uint16_t* index = nullptr, uint16_t* key = nullptr) {
    return VeskGetFPTByName(info, name, index, key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr);
  }
  ResultCode byKey(FileInfo* info, uint16_t key, uint16_t* index = nullptr, std::string* name = nullptr) {
    // Large enough for the longest name, 255 characters and a terminator.
    char buf[300];
    uint16_t len = sizeof buf;
    const ResultCode rc = VeskGetFPTByKey(info, key, index, buf, &len, nullptr, nullptr, nullptr, nullptr, nullptr,
                                          nullptr, nullptr, nullptr, nullptr);
    // On failure the caller's string keeps its old content.
    if (rc == VeskOk && name) *name = buf;
    return rc;
  }
};

TEST_F(FPTRecords, FileInfoIsRequiredAndHandlesAreChecked) {
  FileInfo* info = nullptr;
  // Opened directly, since create() would already set the file information whose absence is tested
  // here.
  ASSERT_EQ(VeskEditFileVer(path.c_str(), VeskFileFpt, 4, &info), VeskErrNewFile);
  ASSERT_EQ(VeskSetFileHdrInfo(info, "T", nullptr, nullptr, nullptr, 0, 0, 0, 0), VeskOk);
  ASSERT_EQ(VeskSetFileVersion(info, 1, 0, 3, vesk::test::kFptRefId), VeskOk);
  EXPECT_EQ(VeskCloseFile(info), VeskErrIncomplete);  // no VeskSetFPTFileInfo

  info = create(4, dir.file("b.fpt"));
  ASSERT_EQ(VeskCloseFile(info), VeskOk);
  info = reopen(dir.file("b.fpt"));
  EXPECT_EQ(VeskSetFPTFileInfo(info, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), VeskErrNotModifiable);
  EXPECT_EQ(setProfile(info, 1, 1, "x"), VeskErrNotModifiable);
  EXPECT_EQ(VeskCloseFile(info), VeskOk);
  // The handle was closed just above. It must be recognized as invalid and answered with an error.
  EXPECT_EQ(VeskValidateFPT(info, 1), VeskErrHandle);  // closed
  uint16_t found = 77;
  EXPECT_EQ(VeskFindEmptyFPT(info, &found), VeskErrHandle);
  // The output is reset to 0 even though the call failed; it started at 77.
  EXPECT_EQ(found, 0);

  FileInfo* lang = nullptr;
  // A valid handle of another file kind gets its own error, separate from that for a closed
  // handle.
  ASSERT_EQ(VeskEditFileVer(dir.file("x.deu").c_str(), VeskFileLanguage, 3, &lang), VeskErrNewFile);
  EXPECT_EQ(VeskGetFPT(lang, 1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr, nullptr),
            VeskErrNotFptFile);
  EXPECT_EQ(setNV(lang, 1, 1), VeskErrNotFptFile);
  VeskCloseFile(lang);
}

TEST_F(FPTRecords, ReadByIndexNameAndKeyAfterReopen) {
  FileInfo* info = create(3);
  EXPECT_EQ(byName(info, "none"), VeskErrNotFound);  // no profiles yet
  EXPECT_EQ(byKey(info, 1), VeskErrNotFound);
  // The names are unsorted and the keys fall from 900 to 500, so index, name and key order all
  // differ. A lookup that used the wrong array would return the wrong profile.
  const std::vector<std::string> names = {"kappa", "beta", "omega", "alpha", "mu"};
  for (size_t i = 0; i < names.size(); ++i)
    ASSERT_EQ(setProfile(info, uint16_t(i + 1), uint16_t(900 - 100 * i), names[i], uint8_t(i), 1), VeskOk);
  ASSERT_EQ(VeskCloseFile(info), VeskOk);

  info = reopen();
  EXPECT_EQ(profileCount(info), 5);
  for (size_t i = 0; i < names.size(); ++i) {
    const uint16_t index = uint16_t(i + 1), key = uint16_t(900 - 100 * i);
    EXPECT_EQ(profileName(info, index), names[i]);
    uint16_t gotIndex = 0, gotKey = 0;
    uint8_t optNVs = 9, manNVs = 0, principal = 0;
    uint32_t nmIndex = 0;
    ASSERT_EQ(VeskGetFPTByName(info, names[i].c_str(), &gotIndex, &gotKey, nullptr, &nmIndex, nullptr, nullptr,
                               &manNVs, &optNVs, nullptr, nullptr, &principal),
              VeskOk);
    EXPECT_EQ(gotIndex, index);
    EXPECT_EQ(gotKey, key);
    EXPECT_EQ(nmIndex, 100u + index);
    // The loop stored i mandatory NV slots with profile i + 1, so each record has its own count, 0
    // to 4.
    EXPECT_EQ(manNVs, i);
    EXPECT_EQ(optNVs, 0);
    EXPECT_EQ(principal, 1);
    std::string name;
    ASSERT_EQ(byKey(info, key, &gotIndex, &name), VeskOk);
    EXPECT_EQ(gotIndex, index);
    EXPECT_EQ(name, names[i]);
  }
  // A prefix of a stored name is no match; the whole name is compared.
  EXPECT_EQ(byName(info, "kapp"), VeskErrNotFound);
  EXPECT_EQ(byName(info, "zzz"), VeskErrNotFound);
  EXPECT_EQ(byName(info, nullptr), VeskErrParameter);
  // Below the lowest key, 500.
  EXPECT_EQ(byKey(info, 450), VeskErrNotFound);
  ResultCode rc = VeskOk;
  // With five profiles, index 6 is the next free one and answers NotFound, while 0 is no index at
  // all and is a parameter error.
  profileName(info, 6, &rc);
  EXPECT_EQ(rc, VeskErrNotFound);
  profileName(info, 0, &rc);
  EXPECT_EQ(rc, VeskErrParameter);
  EXPECT_EQ(VeskCloseFile(info), VeskOk);
}

// Two files built alike are byte-identical (the clock is fixed), so a file
// that also saw refused calls shows whether they changed anything.
TEST_F(FPTRecords, StoreRulesAndRefusalsChangeNothing) {
  const std::string twin = dir.file("twin.fpt");
  // An ASSERT that fails in here leaves only the lambda, not the test. The macros also need it to
  // return void.
  auto build = [&](FileInfo* info) {
    for (uint16_t i = 1; i <= 10; ++i) ASSERT_EQ(setProfile(info, i, i, "p" + std::to_string(i), 1), VeskOk);
    // Works only for profile 10, the one stored last.
    ASSERT_EQ(setNV(info, 10, 1), VeskOk);
  };
  FileInfo* a = create(4, twin);
  build(a);
  ASSERT_EQ(VeskCloseFile(a), VeskOk);

  FileInfo* info = create(4);
  build(info);
  // The arrays are full: a refused append must not grow them either.
  EXPECT_EQ(setProfile(info, 11, 500, "p3"), VeskErrDuplicate);
  EXPECT_EQ(setProfile(info, 11, 3, "new"), VeskErrDuplicate);
  EXPECT_EQ(setProfile(info, 2, 500, "p3"), VeskErrDuplicate);  // another profile's name
  // Profiles are appended without gaps: with ten stored, 11 is the only new index allowed.
  EXPECT_EQ(setProfile(info, 12, 12, "p12"), VeskErrParameter);  // count + 2
  EXPECT_EQ(setProfile(info, 0, 12, "p12"), VeskErrParameter);
  EXPECT_EQ(VeskSetFPT(info, 11, 12, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0), VeskErrParameter);
  // A name's length is stored in one byte, so 255 characters is the limit.
  EXPECT_EQ(setProfile(info, 11, 12, std::string(256, 'n')), VeskErrParameter);
  EXPECT_EQ(setNV(info, 10, 1), VeskErrParameter);  // the only NV slot is written
  ASSERT_EQ(VeskCloseFile(info), VeskOk);
  EXPECT_EQ(readFileBytes(path), readFileBytes(twin));

  // A failed store leaves the sequence as it was.
  info = edit();
  // A profile does not collide with itself when it is replaced. The store also starts a new
  // writing sequence, now with two NV slots.
  ASSERT_EQ(setProfile(info, 5, 5, "p5", 2), VeskOk);  // own name and key again
  // Key 5 belongs to profile 5. Because this store fails, profile 5 is still the one being
  // written, and the next setNV on it succeeds.
  EXPECT_EQ(setProfile(info, 6, 5, "p6"), VeskErrDuplicate);
  EXPECT_EQ(setNV(info, 5, 1), VeskOk);
  const std::string longest(255, 'L');
  // The eleventh profile goes past the ten entries first reserved, so the arrays grow on an edited
  // file as well.
  ASSERT_EQ(setProfile(info, 11, 11, longest), VeskOk);
  ASSERT_EQ(VeskCloseFile(info), VeskOk);
  info = reopen();
  EXPECT_EQ(profileCount(info), 11);
  EXPECT_EQ(profileName(info, 11), longest);
  uint16_t index = 0;
  EXPECT_EQ(byName(info, longest.c_str(), &index), VeskOk);
  EXPECT_EQ(index, 11);
  uint8_t manNVs = 0;
  ASSERT_EQ(VeskGetFPT(info, 5, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &manNVs, nullptr,
                       nullptr, nullptr, nullptr),
            VeskOk);
  // build() gave each profile one NV slot, so 2 can only come from the new record.
  EXPECT_EQ(manNVs, 2);  // the replacing record
  EXPECT_EQ(VeskGetFPTNVMemberNumber(info, 5, 1, &index), VeskOk);
  EXPECT_EQ(VeskCloseFile(info), VeskOk);
}

TEST_F(FPTRecords, NamesSortByUnsignedBytes) {
  FileInfo* info = create(2);
  // The first bytes are 0x61, 0xC4, 0x5A, 0x41 and 0x61. Compared as signed characters, 0xC4 would
  // be negative and sort first instead of last. The hex escape ends before the r, which is no hex
  // digit.
  const std::vector<std::string> names = {"alpha", "\xC4rger", "Zeta", "Alp", "al"};
  // The keys run from 0 to 4, so 0 is a valid key.
  for (size_t i = 0; i < names.size(); ++i) ASSERT_EQ(setProfile(info, uint16_t(i + 1), uint16_t(i), names[i]), VeskOk);
  ASSERT_EQ(VeskCloseFile(info), VeskOk);

  // The name array lies behind the primary array: five entries each.
  const std::string b = readFileBytes(path);
  // The arrays start at 841 in format 2 and the primary array takes 20 bytes, which puts the name
  // array at 861.
  const size_t nameArray = 802 + 39 + 5 * 4;
  std::vector<std::string> order;
  for (size_t i = 0; i < 5; ++i) {
    const uint32_t offset = beU32(b, nameArray + 4 * i);
    // Skips the record's index and length (4), the key (2) and the obsolete byte (1) to reach the
    // name's length byte.
    const size_t at = offset + 4 + 2 + 1;  // format 2: key and the obsolete byte
    order.push_back(b.substr(at + 1, uint8_t(b[at])));
  }
  EXPECT_EQ(order, (std::vector<std::string>{"Alp", "Zeta", "al", "alpha", "\xC4rger"}));
  info = reopen();
  for (size_t i = 0; i < names.size(); ++i) {
    uint16_t index = 0;
    EXPECT_EQ(byName(info, names[i].c_str(), &index), VeskOk) << names[i];
    EXPECT_EQ(index, i + 1);
  }
  EXPECT_EQ(VeskCloseFile(info), VeskOk);
}

TEST_F(FPTRecords, EmptySlotPlaceholder) {
  FileInfo* info = create(4);
  // Each call names the index one past the end, so it appends an empty slot; no profile is ever
  // stored.
  for (uint16_t i = 1; i <= 7; ++i) ASSERT_EQ(VeskDeleteFPT(info, i), VeskOk);  // seven reserved slots
  ASSERT_EQ(VeskCloseFile(info), VeskOk);

  info = reopen();
  uint16_t key = 0, len = 20;
  char name[20];
  uint8_t s[7];
  uint32_t nm = 9, cmt = 9;
  // Filled with 0x55 so that the zeros checked below must come from the getter.
  std::memset(s, 0x55, sizeof s);
  ASSERT_EQ(VeskGetFPT(info, 7, &key, name, &len, &s[0], &nm, &s[1], &cmt, &s[2], &s[3], &s[4], &s[5], &s[6]), VeskOk);
  EXPECT_EQ(key, 0xFFFF);
  // The placeholder is made from the slot number when it is read. It has 11 characters, 12 with
  // the terminator.
  EXPECT_STREQ(name, "UFPTempty7~");
  EXPECT_EQ(len, 12);
  for (uint8_t v : s) EXPECT_EQ(v, 0);
  EXPECT_EQ(nm + cmt, 0u);
  // Leaves room for four characters and the terminator; placeholders are truncated in the same way
  // as stored names.
  len = 5;
  EXPECT_EQ(VeskGetFPT(info, 7, &key, name, &len, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr),
            VeskErrTruncated);
  EXPECT_STREQ(name, "UFPT");
  EXPECT_EQ(byName(info, "UFPTempty7~"), VeskErrNotFound);  // never stored
  EXPECT_EQ(byKey(info, 0xFFFF), VeskErrNotFound);
  // From here on this handle reports an empty slot as an error instead of answering with the
  // placeholder.
  ASSERT_EQ(VeskEnableEmptyEntries(info), VeskOk);
  len = 20;
  key = 1;
  EXPECT_EQ(VeskGetFPT(info, 7, &key, name, &len, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr),
            VeskErrEmptyRecord);
  // The key keeps the 1 set above: nothing is written for an empty record.
  EXPECT_EQ(key, 1);
  EXPECT_EQ(VeskCloseFile(info), VeskOk);

  // A standard file names its placeholder "SFPT...".
  superUser();
  const std::string standard = dir.file("standard.fpt");
  ASSERT_EQ(VeskEditFileVer(standard.c_str(), VeskFileFpt, 4, &info), VeskErrNewFile);
  ASSERT_EQ(vesk::test::prepareNewFptFile(info, 0), VeskOk);
  for (uint16_t i = 1; i <= 12; ++i) ASSERT_EQ(VeskDeleteFPT(info, i), VeskOk);
  // Read from the handle that is still writing, before the file is closed.
  EXPECT_EQ(profileName(info, 12), "SFPTempty12~");
  EXPECT_EQ(VeskCloseFile(info), VeskOk);
}

TEST_F(FPTRecords, ValidateDeleteAndFindEmpty) {
  FileInfo* info = create(3);
  uint16_t found = 0;
  EXPECT_EQ(VeskFindEmptyFPT(info, &found), VeskOk);
  // Without an empty slot the answer is the next index to append: 1 in a new file and 2 after one
  // profile.
  EXPECT_EQ(found, 1);
  ASSERT_EQ(setProfile(info, 1, 1, "one"), VeskOk);
  // Format 3 has no empty count in its header and refuses deletion.
  EXPECT_EQ(VeskDeleteFPT(info, 1), VeskErrFormatVersion);
  EXPECT_EQ(VeskFindEmptyFPT(info, &found), VeskOk);
  EXPECT_EQ(found, 2);
  ASSERT_EQ(VeskCloseFile(info), VeskOk);

  path = dir.file("four.fpt");
  info = create(4);
  for (uint16_t i = 1; i <= 4; ++i) ASSERT_EQ(setProfile(info, i, i, "p" + std::to_string(i)), VeskOk);
  EXPECT_EQ(VeskValidateFPT(info, 0), VeskErrParameter);
  // One past the end is NotFound for validation, whereas deletion accepts that index and reserves
  // it, as further down.
  EXPECT_EQ(VeskValidateFPT(info, 5), VeskErrNotFound);
  EXPECT_EQ(VeskValidateFPT(info, 4), VeskOk);
  EXPECT_EQ(VeskDeleteFPT(info, 0), VeskErrParameter);
  // Two past the end would leave a gap, so it is refused.
  EXPECT_EQ(VeskDeleteFPT(info, 6), VeskErrParameter);
  ASSERT_EQ(VeskDeleteFPT(info, 3), VeskOk);
  EXPECT_EQ(VeskValidateFPT(info, 3), VeskErrEmptyRecord);
  // An empty slot cannot be emptied again.
  EXPECT_EQ(VeskDeleteFPT(info, 3), VeskErrEmptyRecord);
  EXPECT_EQ(byName(info, "p3"), VeskErrNotFound);
  EXPECT_EQ(byKey(info, 3), VeskErrNotFound);
  EXPECT_EQ(VeskFindEmptyFPT(info, &found), VeskOk);
  EXPECT_EQ(found, 3);
  ASSERT_EQ(VeskDeleteFPT(info, 5), VeskOk);  // reserve
  EXPECT_EQ(profileCount(info), 5);
  // The deleted profile's name and key are free again.
  ASSERT_EQ(setProfile(info, 3, 3, "p3"), VeskOk);
  ASSERT_EQ(VeskCloseFile(info), VeskOk);

  const std::string b = readFileBytes(path);
  EXPECT_EQ(beU16(b, 802 + 37), 5);
  // Slots 3 and 5 were empty for a while. Storing into slot 3 lowered the count again.
  EXPECT_EQ(beU16(b, 802 + 39), 1);  // slot 5 only
  info = reopen();
  EXPECT_EQ(profileName(info, 3), "p3");
  EXPECT_EQ(VeskFindEmptyFPT(info, &found), VeskOk);
  EXPECT_EQ(found, 5);
  EXPECT_EQ(VeskDeleteFPT(info, 1), VeskErrNotModifiable);
  EXPECT_EQ(VeskCloseFile(info), VeskOk);
}

// A format with the results expected from setting each flag in it; the expected flag values follow
// from these results.
struct FlagCase {
  uint32_t format;
  ResultCode setObsolete, setInherit;
};

// Runs the flag test once for each FlagCase listed below.
class FPTFlags : public vesk::test::FptTest, public ::testing::WithParamInterface<FlagCase> {};

TEST_P(FPTFlags, ObsoleteAndInheritByFormat) {
  const FlagCase c = GetParam();
  FileInfo* info = create(c.format);
  ASSERT_EQ(setProfile(info, 1, 1, "one"), VeskOk);
  ASSERT_EQ(setProfile(info, 2, 2, "two"), VeskOk);
  EXPECT_EQ(VeskSetFPTObsolete(info, 1), c.setObsolete);
  EXPECT_EQ(VeskSetFPTInherit(info, 2), c.setInherit);
  // With two profiles, index 3 is out of range for the flags, even though other calls treat it as
  // the next free one.
  EXPECT_EQ(VeskSetFPTObsolete(info, 3), VeskErrParameter);
  EXPECT_EQ(VeskSetFPTInherit(info, 0), VeskErrParameter);
  ASSERT_EQ(VeskCloseFile(info), VeskOk);

  info = reopen();
  uint8_t flag = 9;
  EXPECT_EQ(VeskGetFPTObsolete(info, 1, &flag), VeskOk);
  // Reading works in every format. Where setting was refused the flag reads 0.
  EXPECT_EQ(flag, c.setObsolete == VeskOk ? 1 : 0);
  EXPECT_EQ(VeskGetFPTObsolete(info, 2, &flag), VeskOk);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(VeskGetFPTInherit(info, 2, &flag), VeskOk);
  EXPECT_EQ(flag, c.setInherit == VeskOk ? 1 : 0);
  EXPECT_EQ(VeskGetFPTObsolete(info, 3, &flag), VeskErrParameter);  // count + 1 is no NotFound here
  EXPECT_EQ(VeskGetFPTInherit(info, 1, nullptr), VeskErrParameter);
  EXPECT_EQ(VeskSetFPTObsolete(info, 1), VeskErrNotModifiable);
  EXPECT_EQ(VeskCloseFile(info), VeskOk);

  // Storing a profile again clears both flags; clearing inherit works in place.
  info = edit();
  // Clearing is refused in the same formats as setting, even though the flag was never set there.
  EXPECT_EQ(VeskClearFPTInherit(info, 2), c.setInherit);
  ASSERT_EQ(setProfile(info, 1, 1, "one"), VeskOk);
  EXPECT_EQ(VeskGetFPTObsolete(info, 1, &flag), VeskOk);
  // The stored record is a new one and does not take over the flag that the old one had.
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(VeskGetFPTInherit(info, 2, &flag), VeskOk);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(VeskCloseFile(info), VeskOk);
}

INSTANTIATE_TEST_SUITE_P(Formats, FPTFlags,
                         ::testing::Values(FlagCase{1, VeskErrFormatVersion, VeskErrFormatVersion},
                                           FlagCase{2, VeskOk, VeskErrFormatVersion}, FlagCase{3, VeskOk, VeskOk},
                                           FlagCase{4, VeskOk, VeskOk}),
                         [](const auto& p) { return "Format" + std::to_string(p.param.format); });

TEST_F(FPTRecords, FlagsOfEmptySlotsAndStandardFiles) {
  FileInfo* info = create(4);
  ASSERT_EQ(VeskDeleteFPT(info, 1), VeskOk);
  uint8_t flag = 0;
  EXPECT_EQ(VeskGetFPTObsolete(info, 1, &flag), VeskOk);
  // An empty slot reads as both obsolete and inherited, although nobody set either flag.
  EXPECT_EQ(flag, 1);
  // Reset so that the next check cannot pass on the value left by the previous call.
  flag = 0;
  EXPECT_EQ(VeskGetFPTInherit(info, 1, &flag), VeskOk);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(VeskSetFPTObsolete(info, 1), VeskOk);  // nothing to change
  // The successful call above created no record; the slot is still empty.
  EXPECT_EQ(VeskValidateFPT(info, 1), VeskErrEmptyRecord);
  ASSERT_EQ(VeskEnableEmptyEntries(info), VeskOk);
  // With empty entries enabled, the flag calls report the empty slot too instead of answering for
  // it.
  EXPECT_EQ(VeskGetFPTObsolete(info, 1, &flag), VeskErrEmptyRecord);
  EXPECT_EQ(VeskSetFPTInherit(info, 1), VeskErrEmptyRecord);
  ASSERT_EQ(VeskCloseFile(info), VeskOk);

  superUser();
  const std::string standard = dir.file("standard.fpt");
  ASSERT_EQ(VeskEditFileVer(standard.c_str(), VeskFileFpt, 4, &info), VeskErrNewFile);
  ASSERT_EQ(vesk::test::prepareNewFptFile(info, 0), VeskOk);
  ASSERT_EQ(setProfile(info, 1, 1, "one"), VeskOk);
  // Setting and clearing inherit are both refused in a standard file, and with a parameter error,
  // not a format error; the obsolete flag is still allowed.
  EXPECT_EQ(VeskSetFPTInherit(info, 1), VeskErrParameter);
  EXPECT_EQ(VeskClearFPTInherit(info, 1), VeskErrParameter);
  EXPECT_EQ(VeskSetFPTObsolete(info, 1), VeskOk);
  EXPECT_EQ(VeskCloseFile(info), VeskOk);
}

TEST_F(FPTRecords, TruncatedNameStopsTheOutputs) {
  FileInfo* info = create(4);
  ASSERT_EQ(setProfile(info, 1, 42, "abcdef"), VeskOk);
  uint16_t key = 0, index = 0, len = 4;
  char name[8];
  uint8_t scope = 0x77;
  EXPECT_EQ(VeskGetFPT(info, 1, &key, name, &len, &scope, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr),
            VeskErrTruncated);
  // The key is written before the name and so is valid despite the truncation, whereas the scope
  // comes later and keeps its marker.
  EXPECT_EQ(key, 42);
  EXPECT_STREQ(name, "abc");
  // The length stays at the buffer size; it does not tell how much room the name would need.
  EXPECT_EQ(len, 4);
  EXPECT_EQ(scope, 0x77);
  EXPECT_EQ(VeskGetFPTByKey(info, 42, &index, name, &len, &scope, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr, nullptr),
            VeskErrTruncated);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(scope, 0x77);
  EXPECT_EQ(VeskGetFPT(info, 1, nullptr, name, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr, nullptr),
            VeskErrParameter);  // a buffer without its length
  // An exact fit: six characters and the terminator.
  len = 7;
  EXPECT_EQ(VeskGetFPT(info, 1, nullptr, name, &len, &scope, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr),
            VeskOk);
  EXPECT_EQ(len, 7);
  EXPECT_EQ(scope, 1);
  EXPECT_EQ(VeskCloseFile(info), VeskOk);
}

// Many profiles with members: the arrays grow several times, records slide
// to make room, and everything still reads back in both layouts.
TEST_F(FPTRecords, ManyProfilesAcrossGrowth) {
  // One format for each byte order of the index arrays.
  for (uint32_t format : {1u, 4u}) {
    SCOPED_TRACE(format);
    path = dir.file("many" + std::to_string(format) + ".fpt");
    FileInfo* info = create(format);
    for (uint16_t i = 1; i <= 35; ++i) {
      // The keys fall from 999 to 965, so each new key sorts in front of all the earlier ones. The
      // members must follow at once, before the next profile is stored.
      ASSERT_EQ(setProfile(info, i, uint16_t(1000 - i), "prof" + std::to_string(i), 2, 1), VeskOk);
      ASSERT_EQ(setNV(info, i, 1), VeskOk);
      ASSERT_EQ(setNV(info, i, 2, "second", 0), VeskOk);
      ASSERT_EQ(setCP(info, i, 1, 2), VeskOk);
    }
    ASSERT_EQ(VeskCloseFile(info), VeskOk);
    info = edit();
    // Appended through a second handle. The keys 36 to 42 stay clear of those used above.
    for (uint16_t i = 36; i <= 42; ++i) ASSERT_EQ(setProfile(info, i, i, "late" + std::to_string(i)), VeskOk);
    ASSERT_EQ(VeskCloseFile(info), VeskOk);

    info = reopen();
    EXPECT_EQ(profileCount(info), 42);
    for (uint16_t i = 1; i <= 35; ++i) {
      uint16_t index = 0, applies = 0;
      ASSERT_EQ(byName(info, ("prof" + std::to_string(i)).c_str(), &index), VeskOk);
      EXPECT_EQ(index, i);
      ASSERT_EQ(byKey(info, uint16_t(1000 - i), &index), VeskOk);
      EXPECT_EQ(index, i);
      char name[20];
      uint16_t len = sizeof name;
      ASSERT_EQ(VeskGetFPTNV(info, i, 2, name, &len, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr, nullptr),
                VeskOk);
      // Reading the second member shows that the whole record, and not only its start, was kept
      // when records moved.
      EXPECT_STREQ(name, "second");
      ASSERT_EQ(VeskGetFPTCP(info, i, 1, &applies, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
                VeskOk);
      EXPECT_EQ(applies, 2);
    }
    EXPECT_EQ(profileName(info, 42), "late42");
    EXPECT_EQ(VeskCloseFile(info), VeskOk);
  }
}

// The old layout stores the header length in 16 bits: 800 + 39 + 12 bytes
// per profile fit up to 5391 profiles. The next one is refused up front, and
// the file still closes and reads back.
TEST_F(FPTRecords, OldLayoutHeaderLimit) {
  FileInfo* info = create(1);
  // With 5391 profiles the header is 839 + 64692 = 65531 bytes. One more would make 65543, above
  // the 65535 that 16 bits can hold.
  for (uint32_t i = 1; i <= 5391; ++i) ASSERT_EQ(setProfile(info, uint16_t(i), uint16_t(i), std::to_string(i)), VeskOk);
  EXPECT_EQ(setProfile(info, 5392, 5392, "5392"), VeskErrFileFull);
  ASSERT_EQ(VeskCloseFile(info), VeskOk);
  EXPECT_EQ(beU16(readFileBytes(path), 788), 800 + 39 + 12 * 5391);
  info = reopen();
  EXPECT_EQ(profileCount(info), 5391);
  EXPECT_EQ(profileName(info, 5391), "5391");
  uint16_t index = 0;
  // The names sort as text, not as numbers, so this search crosses an order quite unlike that of
  // the indexes.
  EXPECT_EQ(byName(info, "4711", &index), VeskOk);
  EXPECT_EQ(index, 4711);
  EXPECT_EQ(VeskCloseFile(info), VeskOk);
}

TEST_F(FPTRecords, SequenceEndsWithItsProfile) {
  FileInfo* info = create(4);
  EXPECT_EQ(setNV(info, 1, 1), VeskErrSequence);  // no profile stored on this handle
  ASSERT_EQ(setProfile(info, 1, 1, "one", 2), VeskOk);
  ASSERT_EQ(setNV(info, 1, 1), VeskOk);
  ASSERT_EQ(VeskDeleteFPT(info, 1), VeskOk);
  // Deleting the profile ended its sequence. Its second slot was still unwritten, but there is no
  // record left to extend.
  EXPECT_EQ(setNV(info, 1, 2), VeskErrSequence);
  ASSERT_EQ(setProfile(info, 1, 1, "one", 1), VeskOk);  // a new sequence
  ASSERT_EQ(setProfile(info, 2, 2, "two", 1), VeskOk);
  // A sequence is running, but for profile 2, hence a parameter error. A sequence error means that
  // none is running.
  EXPECT_EQ(setNV(info, 1, 1), VeskErrParameter);  // not the profile being written
  EXPECT_EQ(setNV(info, 2, 1), VeskOk);
  EXPECT_EQ(VeskCloseFile(info), VeskOk);
  info = edit();
  // Profile 2 has only one NV slot, but the missing sequence is reported first.
  EXPECT_EQ(setNV(info, 2, 2), VeskErrSequence);  // the state lives only in the handle
  EXPECT_EQ(VeskCloseFile(info), VeskOk);
}

}  // namespace

namespace {

// What the getters answer for profile 1, member by member.
std::string describeMembers(FileInfo* info) {
  // Collects result codes, names and numbers in one string, so that two states of a handle can be
  // compared at once. Failures are part of the text, not errors of the test.
  std::string out;
  char name[300];
  for (uint16_t slot = 1; slot <= 3; ++slot) {
    // Set anew for each slot: len is both input and output, and number must be 0 if the lookup
    // writes nothing.
    uint16_t len = sizeof name, number = 0;
    const ResultCode rc = VeskGetFPTNV(info, 1, slot, name, &len, nullptr, nullptr, nullptr, nullptr, nullptr,
                                       nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    VeskGetFPTNVMemberNumber(info, 1, slot, &number);
    // The name is added only on success, since the buffer may still hold that of the previous
    // slot. Success prints as 0, giving "nv0:ten#10".
    out += "nv" + std::to_string(rc) + ":" + (rc == VeskOk ? std::string(name) : "") + "#" + std::to_string(number) + " ";
  }
  uint16_t len = sizeof name, number = 0, minSize = 0, maxSize = 0;
  uint32_t defaults = 0;
  const ResultCode rc = VeskGetFPTCP(info, 1, 1, nullptr, name, &len, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  VeskGetFPTCPMemberNumber(info, 1, 1, &number);
  // The results of this and the number lookup are ignored; values that were not written show up as
  // 0.
  VeskGetFPTCPArrayDetails(info, 1, 1, &minSize, &maxSize, &defaults);
  out += "cp" + std::to_string(rc) + ":" + (rc == VeskOk ? std::string(name) : "") + "#" + std::to_string(number) +
         " [" + std::to_string(minSize) + "," + std::to_string(maxSize) + "," + std::to_string(defaults) + "]";
  return out;
}

}  // namespace

// The getters of an editing handle answer what its own writes made, between
// any two of them, and the same as the closed file reopened.
TEST_F(FPTRecords, GettersSeeEveryWriteOfTheirHandle) {
  FileInfo* info = create(4);
  ASSERT_EQ(vesk::test::setProfile(info, 1, 7, "first", 3, 1), VeskOk);
  // The state with three NV slots and one CP slot, all unwritten. It serves again below as the
  // expected state after the profile is replaced.
  const std::string none = describeMembers(info);
  ASSERT_EQ(vesk::test::setNV(info, 1, 10, "ten"), VeskOk);
  // Guards against a getter that keeps answering from what it read before the write.
  EXPECT_NE(describeMembers(info), none);
  ASSERT_EQ(vesk::test::setNV(info, 1, 20, "twenty"), VeskOk);
  ASSERT_EQ(vesk::test::setNV(info, 1, 30, "thirty"), VeskOk);
  ASSERT_EQ(vesk::test::setCP(info, 1, 5, 0, "cp"), VeskOk);
  EXPECT_EQ(describeMembers(info), "nv0:ten#10 nv0:twenty#20 nv0:thirty#30 cp0:cp#5 [0,0,0]");
  // Members are changed in the middle of the record here, without another store of the profile.
  ASSERT_EQ(VeskChangeFPTNVMemberNumber(info, 1, 20, 21), VeskOk);
  ASSERT_EQ(VeskChangeFPTCPMemberNumber(info, 1, 5, 6), VeskOk);
  ASSERT_EQ(VeskSetFPTCPArrayDetails(info, 1, 1, 2, 9), VeskOk);
  const std::string edited = describeMembers(info);
  EXPECT_EQ(edited, "nv0:ten#10 nv0:twenty#21 nv0:thirty#30 cp0:cp#6 [2,9,0]");
  // A second profile moves the data block's end; a new store of profile 1
  // replaces its record.
  ASSERT_EQ(vesk::test::setProfile(info, 2, 8, "second", 1, 0), VeskOk);
  EXPECT_EQ(describeMembers(info), edited);
  ASSERT_EQ(vesk::test::setProfile(info, 1, 7, "first", 3, 1), VeskOk);
  // The new record starts without members, so those of the old one must no longer be answered.
  EXPECT_EQ(describeMembers(info), none);
  // Lands in slot 1 again, as the new store restarted the sequence.
  ASSERT_EQ(vesk::test::setNV(info, 1, 40, "forty"), VeskOk);
  const std::string last = describeMembers(info);
  ASSERT_EQ(VeskCloseFile(info), VeskOk);
  info = reopen();
  EXPECT_EQ(describeMembers(info), last);
  EXPECT_EQ(VeskCloseFile(info), VeskOk);
}
