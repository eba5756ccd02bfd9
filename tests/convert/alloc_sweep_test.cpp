// Fails every allocation the writers make, one at a time: a conversion, a
// purge, an edit session or a catalog refresh in which memory ran out
// reports it, leaves every file as it was and nothing beside them, and the
// next writer succeeds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "tests/convert/scenarios.h"

namespace {

// The allocation counter: armed only around the scenario's run.
bool gArmed = false;
uint64_t gCount = 0;
uint64_t gFailAt = 0;

void* allocate(size_t n) {
  if (gArmed && ++gCount == gFailAt) throw std::bad_alloc();
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(size_t n) { return allocate(n); }
void* operator new[](size_t n) { return allocate(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept {
  try {
    return allocate(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace vesk::test {
namespace {

// Runs the scenario with the n-th allocation failing (0: none); returns the
// result and how many allocations it made.
ResultCode runFailing(const Scenario& s, uint64_t n, uint64_t* made) {
  gCount = 0;
  gFailAt = n;
  gArmed = true;
  const ResultCode rc = s.run();
  gArmed = false;
  *made = gCount;
  return rc;
}

class AllocSweep : public ::testing::TestWithParam<size_t> {
 protected:
  TempDir dir;
  ScenarioPaths paths;
};

TEST_P(AllocSweep, RunningOutOfMemoryNeverDamagesAFile) {
  const Scenario s = scenarios(paths)[GetParam()];
  s.setUp(dir);
  const Snapshot before = snapshot(dir.path());
  uint64_t calls = 0;
  ASSERT_EQ(runFailing(s, 0, &calls), VeskOk);
  const Snapshot after = snapshot(dir.path());
  const std::string name = s.name;
  // Every allocation; under the sanitizers, which make each run slow, an
  // even sample of them.
#if defined(__SANITIZE_ADDRESS__)
  const uint64_t step = calls > 300 ? calls / 300 : 1;
#else
  const uint64_t step = 1;
#endif
  for (uint64_t n = 1; n <= calls; n += step) {
    SCOPED_TRACE(name + ", allocation #" + std::to_string(n) + " of " + std::to_string(calls));
    restore(dir.path(), before);
    uint64_t made = 0;
    const ResultCode rc = runFailing(s, n, &made);
    const Snapshot now = snapshot(dir.path());
    EXPECT_EQ(now.size(), before.size()) << "something was left behind: " << summary(now);
    if (rc == VeskOk) {
      EXPECT_EQ(summary(now), summary(after));
    } else {
      EXPECT_EQ(rc, VeskErrSystem);
      EXPECT_EQ(summary(now), summary(before));
    }
    restore(dir.path(), before);
    EXPECT_EQ(runFailing(s, 0, &made), VeskOk);
    if (::testing::Test::HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Writers, AllocSweep, ::testing::Range<size_t>(0, 6), [](const auto& i) {
  ScenarioPaths p;
  std::string name = scenarios(p)[i.param].name;
  for (char& c : name) c = c == ' ' ? '_' : c;
  return name;
});

}  // namespace
}  // namespace vesk::test
