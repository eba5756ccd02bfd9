// The sweep of an editing call under failing allocations, for files whose
// content a test can put as lines of text. For n = 1, 2, ... a fresh handle
// on the same file runs the call with its n-th allocation failing. A call
// that fails must answer VeskErrSystem and leave the handle reading as
// before; every other failed call is repeated, to show the handle still
// works. Some calls get over a failure (a cache that stops growing, a
// second way to open a file) and succeed. Then the handle is closed, and
// the file, opened again with its CRCs checked, must hold what the same
// steps store without any failure: without the call where it failed, with
// it where it succeeded.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "api/veskap32.h"
#include "tests/support/failing_new.h"

namespace vesk::test {

using Lines = std::vector<std::string>;
using EditCall = std::function<ResultCode(FileInfo*)>;

struct EditSweep {
  std::function<FileInfo*()> open;         // a handle editing the file as the sweep starts it
  std::function<Lines(FileInfo*)> read;    // what a handle holds
  std::function<void(FileInfo*)> more;     // unarmed changes before every close (may be empty)
  std::function<ResultCode(FileInfo*)> close;
  std::function<Lines()> closedContent;    // the closed file, its CRCs checked
};

// What the file holds after `steps` run unarmed.
inline Lines referenceContent(const EditSweep& s, const std::vector<EditCall>& steps) {
  FileInfo* info = s.open();
  for (const EditCall& step : steps) EXPECT_EQ(step(info), VeskOk);
  if (s.more) s.more(info);
  EXPECT_EQ(s.close(info), VeskOk);
  return s.closedContent();
}

// Sweeps the allocations of `call`, run after the steps of `prepare`.
inline void sweepEdit(const EditSweep& s, const std::vector<EditCall>& prepare, const EditCall& call) {
  const Lines before = referenceContent(s, prepare);
  std::vector<EditCall> all = prepare;
  all.push_back(call);
  const Lines after = referenceContent(s, all);
  forEachAllocation([&](uint64_t n) {
    SCOPED_TRACE("allocation " + std::to_string(n));
    FileInfo* info = s.open();
    for (const EditCall& step : prepare) EXPECT_EQ(step(info), VeskOk);
    const Lines handleBefore = s.read(info);
    const ArmedResult r = withFailingAllocation(n, [&] { return call(info); });
    bool done = r.rc == VeskOk;
    if (!done) {
      EXPECT_EQ(r.rc, VeskErrSystem);
      EXPECT_EQ(s.read(info), handleBefore);
      if (n % 2 == 0) {
        EXPECT_EQ(call(info), VeskOk);
        done = true;
      }
    }
    if (s.more) s.more(info);
    EXPECT_EQ(s.close(info), VeskOk);
    EXPECT_EQ(s.closedContent(), done ? after : before);
    return r.failed && !::testing::Test::HasFailure();
  });
}

}  // namespace vesk::test
