// Every allocation of writing a profile with its members, replacing,
// deleting and reading profiles fails once in turn: the call answers an
// error (or succeeds where only a cache could not grow), the handle reads as
// before, and the file closed after it opens with both CRCs right and holds
// what the same calls store without the failure (without the failed call,
// or with it once it is repeated).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/profiles/fpt_fixture.h"
#include "tests/support/edit_sweep.h"
#include "tests/support/failing_new.h"

namespace vesk::test {
namespace {

using Call = EditCall;

// Keeps a null array apart from an empty one: null gives "null" and length 0 gives "". The bytes 1
// and 244 give "1.244.", the dot keeping 1, 244 distinct from 12, 44.
std::string bytesOf(const uint8_t* v, uint16_t len) {
  std::string out = v == nullptr ? "null" : "";
  for (uint16_t i = 0; v != nullptr && i < len; ++i) out += std::to_string(v[i]) + ".";
  return out;
}

// One profile with its members as a line of text.
std::string profileText(FileInfo* info, uint16_t index) {
  char name[300];
  // The length goes in as the size of the buffer, so it has to be set again before every call that
  // fills a name.
  uint16_t nameLen = sizeof name, key = 0;
  uint8_t nmScope = 0, cmtScope = 0, man[4] = {}, principal = 0;
  uint32_t nm = 0, cmt = 0;
  ResultCode rc = VeskGetFPT(info, index, &key, name, &nameLen, &nmScope, &nm, &cmtScope, &cmt, &man[0], &man[1],
                             &man[2], &man[3], &principal);
  // An unreadable profile becomes text as well, so a profile that stops being readable shows as a
  // difference and does not end the comparison.
  if (rc != VeskOk) return "rc " + std::to_string(rc);
  std::string out = std::string(name) + " key " + std::to_string(key) + " res " + std::to_string(nm) + "/" +
                    std::to_string(cmt) + " principal " + std::to_string(principal);
  // The first two counts cover the NV slots and the last two the CP slots; slots are numbered from
  // 1 through the sum.
  for (uint16_t slot = 1; slot <= man[0] + man[1]; ++slot) {
    char nv[300];
    uint16_t nvLen = sizeof nv, nvt = 0, valLen = 0, number = 0;
    uint32_t mandatory = 0;
    uint8_t dps = 0, *min = nullptr, *max = nullptr;
    rc = VeskGetFPTNV(info, index, slot, nv, &nvLen, &mandatory, nullptr, nullptr, nullptr, nullptr, nullptr, &nvt,
                      &dps, &valLen, &min, &max);
    // The result code is recorded before it is tested, so a slot that cannot be read still leaves
    // its mark in the line.
    out += " | NV " + std::to_string(rc);
    if (rc == VeskOk && VeskGetFPTNVMemberNumber(info, index, slot, &number) == VeskOk) {
      out += " #" + std::to_string(number) + " " + nv + " " + std::to_string(mandatory) + " " + std::to_string(nvt) +
             " " + std::to_string(dps) + " " + bytesOf(min, valLen) + " " + bytesOf(max, valLen);
    }
    // Freed whatever the call answered; the pointers start as null in each pass, so none is
    // carried over from the slot before.
    VeskFreeByteArray(min);
    VeskFreeByteArray(max);
  }
  for (uint16_t slot = 1; slot <= man[2] + man[3]; ++slot) {
    char cp[300];
    uint16_t cpLen = sizeof cp, applies = 0, cpt = 0, valLen = 0, number = 0, lo = 0, hi = 0;
    uint32_t mandatory = 0, defaults = 0;
    uint8_t modify = 0, *dflt = nullptr, *min = nullptr, *max = nullptr;
    rc = VeskGetFPTCP(info, index, slot, &applies, cp, &cpLen, &mandatory, nullptr, nullptr, nullptr, nullptr, nullptr,
                      &cpt, &modify, &valLen, &dflt, &min, &max);
    out += " | CP " + std::to_string(rc);
    if (rc == VeskOk && VeskGetFPTCPMemberNumber(info, index, slot, &number) == VeskOk) {
      // The result is not checked: if the call fails, `lo` and `hi` keep their zeros and the line
      // ends in "array 0..0".
      VeskGetFPTCPArrayDetails(info, index, slot, &lo, &hi, &defaults);
      out += " #" + std::to_string(number) + " " + cp + " applies " + std::to_string(applies) + " " +
             std::to_string(cpt) + " " + bytesOf(dflt, valLen) + " " + bytesOf(min, valLen) + " " +
             bytesOf(max, valLen) + " array " + std::to_string(lo) + ".." + std::to_string(hi);
    }
    VeskFreeByteArray(dflt);
    VeskFreeByteArray(min);
    VeskFreeByteArray(max);
  }
  return out;
}

// Gives one line per slot in index order, so the vector's size is the profile count, which
// storeMore relies on. A null handle or failed call leaves the count at 0 and the result empty.
std::vector<std::string> readContent(FileInfo* info) {
  uint16_t count = 0;
  EXPECT_EQ(VeskGetFPTFileInfo(info, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr, nullptr, &count),
            VeskOk);
  std::vector<std::string> out;
  for (uint16_t i = 1; i <= count; ++i) out.push_back(profileText(info, i));
  return out;
}

const uint8_t kLow[] = {0, 1}, kHigh[] = {1, 244}, kDefault[] = {0, 100};

class FptAllocTest : public FptTest {
 protected:
  // Builds one file of ten profiles, each with an NV and a CP member, then empties slot 7, so the
  // sweeps meet both filled and empty slots. The closed file is kept as bytes, which is cheaper
  // and more exact than building it again for each failing allocation.
  void SetUp() override {
    FptTest::SetUp();
    FileInfo* info = create(4);
    for (uint16_t i = 1; i <= 10; ++i) {
      ASSERT_EQ(setProfile(info, i, static_cast<uint16_t>(100 + i), "profile" + std::to_string(i), 1, 1), VeskOk);
      ASSERT_EQ(setNV(info, i, 1, "nvFirst"), VeskOk);
      ASSERT_EQ(setCP(info, i, 1, 0, "cpFirst", 0, 0, 20, 0, 2, kDefault, kLow, kHigh), VeskOk);
    }
    ASSERT_EQ(VeskDeleteFPT(info, 7), VeskOk);
    ASSERT_EQ(VeskCloseFile(info), VeskOk);
    baseBytes = readFileBytes(path);
  }

  // Puts the stored bytes back first, so nothing an earlier pass saved can leak into this one.
  // Empty entries are enabled so that slot 7 can be read and compared too.
  FileInfo* editBase() {
    writeFileBytes(path, baseBytes);
    FileInfo* fresh = edit();
    EXPECT_EQ(VeskEnableEmptyEntries(fresh), VeskOk);
    return fresh;
  }

  // Three more profiles stored before every close, so that the arrays
  // outgrow whatever the call under test left.
  void storeMore(FileInfo* info) {
    for (int k = 0; k < 3; ++k) {
      // The index is taken from the current count, as the call under test may or may not have
      // added a profile: after 10 profiles the new ones get 11 to 13, after 11 they get 12 to 14.
      const uint16_t index = static_cast<uint16_t>(readContent(info).size() + 1);
      EXPECT_EQ(setProfile(info, index, static_cast<uint16_t>(900 + k), "more" + std::to_string(k)), VeskOk);
    }
  }

  std::vector<std::string> closedContent() {
    FileInfo* info = nullptr;
    EXPECT_EQ(VeskOpenFile(path.c_str(), VeskFileFpt, 0, 1, &info), VeskOk);
    // EXPECT does not leave the function, so a failed open has to return here; the text matches no
    // real profile line and makes the comparison fail too.
    if (info == nullptr) return {"no open"};
    EXPECT_EQ(VeskCheckHeaderCRC(info), VeskOk);
    EXPECT_EQ(VeskCheckDataCRC(info), VeskOk);
    EXPECT_EQ(VeskEnableEmptyEntries(info), VeskOk);
    // Read with empty entries enabled, as in editBase, so that the content before and after
    // closing can be compared line by line.
    const std::vector<std::string> content = readContent(info);
    EXPECT_EQ(VeskCloseFile(info), VeskOk);
    return content;
  }

  void sweepEdit(const std::vector<Call>& prepare, const Call& call) {
    // The callbacks go in the order the sweep needs them: open a fresh base, read it, store more,
    // close, and read the closed file. The call after it is qualified because this method hides
    // the function of the same name.
    const EditSweep sweep = {[&] { return editBase(); }, readContent, [&](FileInfo* info) { storeMore(info); },
                             VeskCloseFile, [&] { return closedContent(); }};
    vesk::test::sweepEdit(sweep, prepare, call);
  }

  std::string baseBytes;
};

TEST_F(FptAllocTest, WritingAProfileWithMembers) {
  // Each step of the writing sequence in turn, after the steps before it.
  const std::vector<Call> steps = {
      [](FileInfo* i) { return setProfile(i, 11, 111, "profileNew", 2, 2); },
      [](FileInfo* i) { return setNV(i, 11, 5, "nvOne", 1, 0, 2, kLow, kHigh); },
      [](FileInfo* i) { return setNV(i, 11, 6, "nvTwo"); },
      [](FileInfo* i) { return setCP(i, 11, 1, 5, "cpOne", 1, 0, 20, 0, 2, kDefault, kLow, kHigh); },
      [](FileInfo* i) { return setCP(i, 11, 2, 6, "cpTwo"); },
      [](FileInfo* i) { return VeskSetFPTCPArrayDetails(i, 11, 2, 2, 4); },
  };
  // Step k runs after steps 0 to k-1, which are passed as preparation and not as the call under
  // test. For k = 3 the profile and both NV members are stored first, then `cpOne` is swept.
  for (size_t k = 0; k < steps.size(); ++k) {
    SCOPED_TRACE("step " + std::to_string(k));
    sweepEdit(std::vector<Call>(steps.begin(), steps.begin() + static_cast<long>(k)), steps[k]);
  }
}

TEST_F(FptAllocTest, ReplacingAndDeletingProfiles) {
  // Covers replacing a filled slot, filling the empty slot 7, deleting a filled slot, and a delete
  // at 11, one past the ten stored profiles. Each call starts from the base file with no
  // preparation, so their order does not matter.
  const std::vector<Call> calls = {
      [](FileInfo* i) { return setProfile(i, 3, 103, "renamed", 1, 0); },
      [](FileInfo* i) { return setProfile(i, 7, 107, "refilled", 0, 1); },
      [](FileInfo* i) { return VeskDeleteFPT(i, 2); },
      [](FileInfo* i) { return VeskDeleteFPT(i, 11); },
      [](FileInfo* i) { return VeskChangeFPTNVMemberNumber(i, 4, 1, 9); },
      [](FileInfo* i) { return VeskSetFPTObsolete(i, 5); },
  };
  for (size_t k = 0; k < calls.size(); ++k) {
    SCOPED_TRACE("call " + std::to_string(k));
    sweepEdit({}, calls[k]);
  }
}

// All runs share one handle, unlike the edit sweeps, so damage from any failed read would carry on
// to the comparison at the end.
TEST_F(FptAllocTest, ReadsFailCleanly) {
  FileInfo* info = reopen();
  const std::vector<std::string> content = readContent(info);
  const std::vector<std::function<ResultCode()>> reads = {
      [&] {
        char name[300];
        uint16_t len = sizeof name;
        return VeskGetFPT(info, 7, nullptr, name, &len, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr);  // the placeholder of an empty slot
      },
      [&] {
        uint16_t index = 0;
        return VeskGetFPTByName(info, "profile4", &index, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr, nullptr, nullptr, nullptr);
      },
      [&] {
        uint8_t *dflt = nullptr, *min = nullptr, *max = nullptr;
        uint16_t len = 0;
        const ResultCode rc = VeskGetFPTCP(info, 3, 1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                           nullptr, nullptr, nullptr, nullptr, &len, &dflt, &min, &max);
        // Frees the arrays on every run, including those where the call failed with only some of
        // them made; all three start as null.
        for (uint8_t* v : {dflt, min, max}) VeskFreeByteArray(v);
        return rc;
      },
  };
  for (size_t k = 0; k < reads.size(); ++k) {
    SCOPED_TRACE(k);
    forEachAllocation([&](uint64_t n) {
      // Runs the read with allocation n made to fail. The returned flag says whether that
      // allocation was reached at all, which is false once n is past the last one.
      const ArmedResult r = withFailingAllocation(n, reads[k]);
      // Success is allowed even when an allocation failed, but a system error only if one really
      // did; any other code fails the test.
      EXPECT_TRUE(r.rc == VeskOk || (r.failed && r.rc == VeskErrSystem)) << n << ": " << r.rc;
      return r.failed;
    });
  }
  // After all the failures the same handle must still give the content read before the first one.
  EXPECT_EQ(readContent(info), content);
  EXPECT_EQ(VeskCloseFile(info), VeskOk);
}

}  // namespace
}  // namespace vesk::test
