// FaultEnv: exactly the chosen call fails, counted per kind, and a failed
// call has no effect.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/fault_env.h"
#include "tests/support/temp_dir.h"

namespace {

using vesk::platform::DirEntry;
using vesk::platform::File;
using vesk::platform::OpenError;
using vesk::platform::OpenMode;
using Op = vesk::platform::FaultEnv::Op;
using vesk::platform::FaultEnv;
using vesk::test::readFileBytes;
using vesk::test::TempDir;
using vesk::test::writeFileBytes;

// Keeps one ten-byte file open for update through the FaultEnv under test. The FaultEnv is called
// directly and never installed as the process-wide environment, so only the calls made on it or on
// its files are counted.
class PlatformFaultEnvTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.file("data");
    writeFileBytes(path_, "0123456789");
    fileFe_ = fe_.open(path_, OpenMode::Update, nullptr);
    ASSERT_TRUE(fileFe_);
    // Opening the file above was itself a counted call; the reset lets each test start from zero.
    fe_.reset();
  }

  // One call of each kind; true when it succeeded.
  std::function<bool()> call(Op op) {
    // Each function must be repeatable and succeed every time when no fault is set, because the
    // tests call it several times and read any false as an injected failure.
    switch (op) {
      case Op::Open:
        return [this] { return fe_.open(path_, OpenMode::Read, nullptr) != nullptr; };
      case Op::Read:
        return [this] {
          char b[4];
          size_t got = 0;
          return fileFe_->readAt(0, b, sizeof b, &got);
        };
      // Overwrites one byte in place. The file has to stay ten bytes long, since the FileTimes and
      // ReadTextFile calls check for that size; SetSize uses 10 for the same reason.
      case Op::Write:
        return [this] { return fileFe_->writeAt(0, "w", 1); };
      case Op::Seek:
        // Asking for the size is the call that counts as a Seek.
        return [this] {
          uint64_t n = 0;
          return fileFe_->size(&n);
        };
      case Op::SetSize:
        return [this] { return fileFe_->setSize(10); };
      case Op::Sync:
        return [this] { return fileFe_->sync(); };
      case Op::SyncDirectory:
        return [this] { return fe_.syncDirectory(dir_.path()); };
      case Op::Close:
        // Opens a second handle each time, because closing fileFe_ would leave the other calls
        // without a file. Every round therefore counts one Open as well, but no failure of that
        // kind.
        return [this] {
          auto g = fe_.open(path_, OpenMode::Read, nullptr);
          return g && g->close();
        };
      case Op::Rename:
        // The source is written anew each time, since a successful rename has taken it away;
        // Remove does the same with its file.
        return [this] {
          writeFileBytes(dir_.file("from"), "r");
          return fe_.rename(dir_.file("from"), dir_.file("to"));
        };
      case Op::Remove:
        return [this] {
          writeFileBytes(dir_.file("gone"), "r");
          return fe_.remove(dir_.file("gone"));
        };
      case Op::ListDirectory:
        return [this] {
          std::vector<DirEntry> list;
          return fe_.listDirectory(dir_.path(), &list) && !list.empty();
        };
      case Op::TempName:
        return [this] {
          std::string name;
          return fe_.tempName(dir_.path(), &name);
        };
      case Op::FileTimes:
        return [this] {
          vesk::platform::FileTimes t;
          return fe_.fileTimes(path_, &t) && t.size == 10;
        };
      case Op::ReadTextFile:
        return [this] {
          std::string s;
          return fe_.readTextFile(path_, 100, &s) && s.size() == 10;
        };
      case Op::WriteFileAtomically:
        return [this] { return fe_.writeFileAtomically(dir_.file("atomic"), "a"); };
    }
    // A kind without a case above ends up here and returns false, so the loop over all kinds fails
    // at its first call.
    return [] { return false; };
  }

  // Members are destroyed in reverse order, so the open file goes first and the directory that
  // holds it last.
  TempDir dir_;
  std::string path_;
  FaultEnv fe_;
  std::unique_ptr<File> fileFe_;
};

TEST_F(PlatformFaultEnvTest, FailsExactlyTheNthCallOfEachKind) {
  for (size_t k = 0; k < FaultEnv::kOpCount; ++k) {
    Op op = static_cast<Op>(k);
    SCOPED_TRACE(k);
    auto once = call(op);
    fe_.reset();
    fe_.failAt(op, 3);
    std::vector<bool> results;
    for (int i = 0; i < 5; ++i) results.push_back(once());
    EXPECT_EQ(results, (std::vector<bool>{true, true, false, true, true}));
    // The failed call is counted like the others, which makes five calls and one failure.
    EXPECT_EQ(fe_.count(op), 5u);
    EXPECT_EQ(fe_.failures(op), 1u);
    // No other kind was touched by the fault.
    for (size_t other = 0; other < FaultEnv::kOpCount; ++other)
      if (other != k) {
        EXPECT_EQ(fe_.failures(static_cast<Op>(other)), 0u);
      }

    // From the n-th on; counted from the moment the fault is set.
    fe_.failFrom(op, 2);
    results.clear();
    for (int i = 0; i < 4; ++i) results.push_back(once());
    EXPECT_EQ(results, (std::vector<bool>{true, false, false, false}));
    // Setting a fault restarts the numbering for that fault but not the counter: 5 calls before
    // and 4 now make 9.
    EXPECT_EQ(fe_.count(op), 9u);
    fe_.clearFault(op);
    EXPECT_TRUE(once());
  }
}

TEST_F(PlatformFaultEnvTest, FailedCallsDoNothing) {
  fe_.failAt(Op::Write, 1);
  EXPECT_FALSE(fileFe_->writeAt(0, "XYZ", 3));
  fe_.failAt(Op::SetSize, 1);
  EXPECT_FALSE(fileFe_->setSize(2));
  // Checked after both faults: neither the three letters nor the cut to two bytes may have reached
  // the file.
  EXPECT_EQ(readFileBytes(path_), "0123456789");

  writeFileBytes(dir_.file("a"), "a");
  fe_.failAt(Op::Rename, 1);
  EXPECT_FALSE(fe_.rename(dir_.file("a"), dir_.file("b")));
  fe_.failAt(Op::Remove, 1);
  EXPECT_FALSE(fe_.remove(dir_.file("a")));
  // The rename and the removal both failed, so the file is still there under its old name and the
  // new name does not exist.
  EXPECT_TRUE(fe_.exists(dir_.file("a")));
  EXPECT_FALSE(fe_.exists(dir_.file("b")));

  fe_.failAt(Op::WriteFileAtomically, 1);
  EXPECT_FALSE(fe_.writeFileAtomically(path_, "new"));
  EXPECT_EQ(readFileBytes(path_), "0123456789");

  // An injected open failure gives the reason asked for.
  OpenError why = OpenError::None;
  fe_.failAt(Op::Open, 1);
  EXPECT_FALSE(fe_.open(path_, OpenMode::Read, &why));
  // Other is the reason given until setOpenError chooses a different one.
  EXPECT_EQ(why, OpenError::Other);
  fe_.setOpenError(OpenError::Locked);
  fe_.failAt(Op::Open, 1);
  EXPECT_FALSE(fe_.open(path_, OpenMode::Read, &why));
  EXPECT_EQ(why, OpenError::Locked);

  // A failing close still releases the lock, as a real one does.
  fe_.failAt(Op::Close, 1);
  EXPECT_FALSE(fileFe_->close());
  // fileFe_ has held the file for update since SetUp, so a second open for update works only if
  // the failed close let go of it.
  auto again = fe_.open(path_, OpenMode::Update, &why);
  EXPECT_TRUE(again);
}

TEST_F(PlatformFaultEnvTest, OverridesAndReset) {
  EXPECT_EQ(fe_.getEnv("VESK_TEST_SURELY_UNSET"), "");
  fe_.setEnvValue("VESK_TEST_SURELY_UNSET", "/tmp/r.reg");
  fe_.setEnvValue("PATH", "");  // an override beats the real value
  EXPECT_EQ(fe_.getEnv("VESK_TEST_SURELY_UNSET"), "/tmp/r.reg");
  EXPECT_EQ(fe_.getEnv("PATH"), "");
  fe_.clearEnvValue("PATH");
  // Clearing an override uncovers the real variable again; it does not leave the name unset.
  EXPECT_EQ(fe_.getEnv("PATH"), vesk::platform::systemEnv().getEnv("PATH"));

  vesk::platform::UtcTime fixed;
  fixed.year = 1999;
  fixed.month = 12;
  fixed.day = 31;
  fixed.hour = 23;
  fixed.minute = 59;
  fixed.second = 58;
  fe_.setNow(fixed);
  EXPECT_EQ(fe_.nowUtc().year, 1999);
  EXPECT_EQ(fe_.nowUtc().second, 58);

  fe_.setRandomSequence({7, 8});
  EXPECT_EQ(fe_.random(), 7u);
  EXPECT_EQ(fe_.random(), 8u);
  // After its last value the sequence starts again from the first.
  EXPECT_EQ(fe_.random(), 7u);

  fe_.failFrom(Op::Read, 1);
  // Clears everything set so far: the checks below find the override gone, the clock running
  // again, the read fault lifted and the counter back at zero.
  fe_.reset();
  EXPECT_EQ(fe_.getEnv("VESK_TEST_SURELY_UNSET"), "");
  EXPECT_GE(fe_.nowUtc().year, 2020);
  char b;
  size_t got = 0;
  EXPECT_TRUE(fileFe_->readAt(0, &b, 1, &got));
  EXPECT_EQ(fe_.count(Op::Read), 1u);
}

TEST(PlatformFaultEnvLifetime, FilesOutliveTheEnvAndEnvSwaps) {
  TempDir dir;
  writeFileBytes(dir.file("f"), "abc");
  // Declared outside the block so that the file is still open when the FaultEnv that opened it has
  // been destroyed.
  std::unique_ptr<File> f;
  {
    FaultEnv fe;
    vesk::platform::Env* previous = vesk::platform::setEnvForTesting(&fe);
    EXPECT_EQ(&vesk::platform::env(), &fe);
    f = vesk::platform::env().open(dir.file("f"), OpenMode::Read, nullptr);
    // Shows that the open made through env() really went to the installed object.
    EXPECT_EQ(fe.count(Op::Open), 1u);
    // Has to come before the end of the block, or env() would go on returning a destroyed object.
    vesk::platform::setEnvForTesting(previous);
    EXPECT_EQ(&vesk::platform::env(), &vesk::platform::systemEnv());
  }
  ASSERT_TRUE(f);
  char b[3];
  size_t got = 0;
  EXPECT_TRUE(f->readAt(0, b, 3, &got));
  EXPECT_EQ(got, 3u);
  EXPECT_TRUE(f->close());
}

}  // namespace
