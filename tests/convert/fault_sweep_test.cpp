// Fails every call the writers make to the operating system, one at a time:
// each failure is reported, the files are exactly as before (or, when the
// only failure was the directory sync after the commit, exactly as a clean
// run leaves them), nothing is left behind, and the next run succeeds.
#include <gtest/gtest.h>

#include "platform/fault_env.h"
#include "tests/convert/scenarios.h"

namespace vesk::test {
namespace {

using platform::FaultEnv;
using Op = FaultEnv::Op;

struct Fault {
  Op op;
  bool shortWrite;
  const char* name;
};

const Fault kFaults[] = {
    {Op::Open, false, "open"},       {Op::Read, false, "read"},       {Op::Write, false, "write (EIO)"},
    {Op::Write, true, "write (ENOSPC, short)"},                        {Op::Seek, false, "size"},
    {Op::SetSize, false, "truncate"}, {Op::Sync, false, "fsync"},     {Op::Rename, false, "rename"},
    {Op::SyncDirectory, false, "directory fsync"},                     {Op::Close, false, "close"},
    {Op::Remove, false, "remove"},   {Op::ListDirectory, false, "list"}, {Op::FileTimes, false, "stat"},
};

class FaultSweep : public ::testing::TestWithParam<size_t> {
 protected:
  void SetUp() override { previous = platform::setEnvForTesting(&env); }
  void TearDown() override { platform::setEnvForTesting(previous); }
  void arm() {
    env.reset();
    env.setNow({2030, 1, 1, 12, 0, 0});
  }

  FaultEnv env;
  platform::Env* previous = nullptr;
  TempDir dir;
  ScenarioPaths paths;
};

TEST_P(FaultSweep, EveryFailureIsReportedAndChangesNothing) {
  const Scenario s = scenarios(paths)[GetParam()];
  arm();
  s.setUp(dir);
  const Snapshot before = snapshot(dir.path());
  arm();
  ASSERT_EQ(s.run(), VeskOk);
  const Snapshot after = snapshot(dir.path());
  ASSERT_NE(after, before);
  // A catalog refresh skips a file it cannot read, and still succeeds.
  const bool skips = std::string(s.name) == "catalog refresh";
  for (const Fault& f : kFaults) {
    restore(dir.path(), before);
    arm();
    ASSERT_EQ(s.run(), VeskOk);
    const uint64_t calls = env.count(f.op);
    for (uint64_t n = 1; n <= calls; ++n) {
      SCOPED_TRACE(std::string(s.name) + ", " + f.name + " #" + std::to_string(n) + " of " + std::to_string(calls));
      restore(dir.path(), before);
      arm();
      env.setShortWrites(f.shortWrite);
      env.failAt(f.op, n);
      const ResultCode rc = s.run();
      const Snapshot now = snapshot(dir.path());
      if (rc == VeskOk) {
        // Only a failure that loses nothing may go unreported: closing a
        // descriptor after its commit, or a file the refresh skipped.
        if (!skips) {
          EXPECT_EQ(summary(now), summary(after));
        }
        EXPECT_TRUE(f.op == Op::Close || skips) << "unreported";
      } else if (f.op == Op::SyncDirectory) {
        EXPECT_EQ(summary(now), summary(after));  // committed, but not known to be durable
      } else if (f.op == Op::Remove) {
        // The failed removal of the replacement leaves only that.
        Snapshot rest = now;
        for (auto it = rest.begin(); it != rest.end();) {
          it = it->first.find(".vesk-new") != std::string::npos ? rest.erase(it) : std::next(it);
        }
        EXPECT_EQ(summary(rest), summary(before));
      } else {
        EXPECT_EQ(summary(now), summary(before));
      }
      // Nothing blocks the next writer, whatever was left.
      if (rc == VeskOk || f.op == Op::SyncDirectory) restore(dir.path(), before);
      arm();
      EXPECT_EQ(s.run(), VeskOk);
      if (!skips) {
        EXPECT_EQ(summary(snapshot(dir.path())), summary(after));
      }
      if (::testing::Test::HasFailure()) return;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Writers, FaultSweep, ::testing::Range<size_t>(0, 6),
                         [](const auto& i) { return scenarioTestName(i.param); });

}  // namespace
}  // namespace vesk::test
