// Fails every allocation the writers make, one at a time. A conversion or a
// purge that runs out of memory reports it and leaves every file as it was;
// an edit session or a catalog refresh in which a call ran out of memory
// leaves files that open with good checksums (the failed call changed
// nothing, the close kept the rest); nothing is left beside the files, and
// the next writer succeeds.
#include <gtest/gtest.h>

#include "platform/fault_env.h"
#include "tests/convert/scenarios.h"
#include "tests/support/failing_new.h"

namespace vesk::test {
namespace {

// Whether a file the scenario wrote opens with its CRCs checked.
bool opensCleanly(const std::string& dir, const std::string& name) {
  FileInfo* f = nullptr;
  if (name == "VESK.CAT") {
    if (VeskOpenCatalog(dir.c_str(), 1, &f) != VeskOk) return false;
    return VeskCloseCatalog(f) == VeskOk;
  }
  for (uint32_t kind : {VeskFileLanguage, VeskFileType, VeskFileFpt}) {
    if (VeskOpenFile((dir + "/" + name).c_str(), kind, 0, 1, &f) == VeskOk) return VeskCloseFile(f) == VeskOk;
  }
  return false;
}

class AllocSweep : public ::testing::TestWithParam<size_t> {
 protected:
  // A fixed clock, so that every run stamps the same time.
  void SetUp() override {
    env.setNow({2030, 1, 1, 12, 0, 0});
    previous = platform::setEnvForTesting(&env);
  }
  void TearDown() override { platform::setEnvForTesting(previous); }

  platform::FaultEnv env;
  platform::Env* previous = nullptr;
  TempDir dir;
  ScenarioPaths paths;
};

TEST_P(AllocSweep, RunningOutOfMemoryNeverDamagesAFile) {
  const Scenario s = scenarios(paths)[GetParam()];
  s.setUp(dir);
  const Snapshot before = snapshot(dir.path());
  ASSERT_EQ(s.run(), VeskOk);
  const Snapshot after = snapshot(dir.path());
  const std::string name = s.name;
  const bool whole = name == "convert" || name == "purge";
  // Every allocation; under the sanitizers, which make each run slow, every
  // seventh.
#if defined(__SANITIZE_ADDRESS__)
  const uint64_t stride = 7;
#else
  const uint64_t stride = 1;
#endif
  for (uint64_t n = 1;; n += stride) {
    SCOPED_TRACE(name + ", allocation #" + std::to_string(n));
    restore(dir.path(), before);
    const ArmedResult r = withFailingAllocation(n, s.run);
    if (!r.failed) break;  // past the last allocation
    const Snapshot now = snapshot(dir.path());
    EXPECT_EQ(now.size(), before.size()) << "something was left behind: " << summary(now);
    if (r.rc == VeskOk) {
      EXPECT_EQ(summary(now), summary(after));
    } else if (whole) {
      EXPECT_EQ(r.rc, VeskErrSystem);
      EXPECT_EQ(summary(now), summary(before));
    } else {
      for (const auto& [file, bytes] : now) {
        const auto old = before.find(file);
        if (old == before.end() || bytes != old->second) {
          EXPECT_TRUE(opensCleanly(dir.path(), file)) << file;
        }
      }
    }
    restore(dir.path(), before);
    EXPECT_EQ(s.run(), VeskOk);
    if (::testing::Test::HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Writers, AllocSweep, ::testing::Range<size_t>(0, 6),
                         [](const auto& i) { return scenarioTestName(i.param); });

}  // namespace
}  // namespace vesk::test
