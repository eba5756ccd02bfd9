// Every failure of the operating system on the way through open, edit and
// close gives its code, releases what the call made and leaves an existing
// file as it was.
#include <gtest/gtest.h>

#include <string>

#include "api/veskap32.h"
#include "engine/stream.h"
#include "platform/fault_env.h"
#include "tests/support/lang_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using vesk::platform::FaultEnv;
using vesk::test::makeLangFile;
using vesk::test::readFileBytes;
using vesk::test::TempDir;

class Faults : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(makeLangFile(path, 3, {"one", "two", std::string(5000, 'x')}), VeskOk);
    original = readFileBytes(path);
    previous = vesk::platform::setEnvForTesting(&fe);
  }
  void TearDown() override { vesk::platform::setEnvForTesting(previous); }

  // Counts the calls of `op` that a clean run of `body` makes.
  template <class F>
  uint64_t callsOf(FaultEnv::Op op, F body) {
    fe.reset();
    body();
    return fe.count(op);
  }

  void writeFileBytesBack() { vesk::test::writeFileBytes(path, original); }

  TempDir dir;
  std::string path = dir.file("f.deu");
  std::string original;
  FaultEnv fe;
  vesk::platform::Env* previous = nullptr;
};

TEST_F(Faults, EveryFailedReadOfAnOpenIsASystemError) {
  auto open = [&] {
    FileInfo* info = nullptr;
    ResultCode rc = VeskOpenFile(path.c_str(), VeskFileLanguage, 0, 1, &info);
    if (rc == VeskOk) VeskCloseFile(info);
    return rc;
  };
  for (FaultEnv::Op op : {FaultEnv::Op::Read, FaultEnv::Op::Seek, FaultEnv::Op::Open}) {
    const uint64_t calls = callsOf(op, open);
    ASSERT_GT(calls, 0u);
    for (uint64_t n = 1; n <= calls; ++n) {
      fe.reset();
      fe.failAt(op, n);
      const ResultCode rc = open();
      // A stream that cannot be opened (or cannot learn its length or fill
      // its first window) is a file that cannot be read: not found. Any
      // later read is a system error.
      const bool later = op == FaultEnv::Op::Read && n > 1;
      EXPECT_EQ(rc, later ? VeskErrSystem : VeskErrNotFound) << int(op) << " #" << n;
    }
  }
}

TEST_F(Faults, FailedEditingCallsLeaveTheFileUntouched) {
  auto edit = [&] {
    FileInfo* info = nullptr;
    ResultCode rc = VeskEditFile(path.c_str(), VeskFileLanguage, &info);
    if (rc == VeskOk) VeskCloseFile(info);  // without a version stamp: changes nothing
    return rc;
  };
  const uint64_t reads = callsOf(FaultEnv::Op::Read, edit);
  writeFileBytesBack();
  for (uint64_t n = 1; n <= reads; ++n) {
    fe.reset();
    fe.failAt(FaultEnv::Op::Read, n);
    EXPECT_EQ(edit(), VeskErrSystem) << n;
    EXPECT_EQ(readFileBytes(path), original) << n;
  }
  fe.reset();
  fe.failAt(FaultEnv::Op::Open, 1);
  EXPECT_EQ(edit(), VeskErrSystem);
  EXPECT_EQ(readFileBytes(path), original);
}

TEST_F(Faults, FailedWritesAndClosesOfAnEditAreReported) {
  auto session = [&](uint64_t* writes) {
    FileInfo* info = nullptr;
    ResultCode rc = VeskEditFile(path.c_str(), VeskFileLanguage, &info);
    if (rc != VeskOk) return rc;
    VeskSetFileVersion(info, 1, 1, 3, vesk::test::kUserRefId);
    rc = VeskSetASCIIResource(info, 0, 4, std::string(6000, 'y').c_str(), nullptr);  // bypasses the buffer
    if (rc == VeskOk) rc = VeskSetASCIIResource(info, 0, 5, "five", nullptr);
    const ResultCode closed = VeskCloseFile(info);
    if (writes) *writes = fe.count(FaultEnv::Op::Write);
    return rc != VeskOk ? rc : closed;
  };
  uint64_t writes = 0;
  fe.reset();
  ASSERT_EQ(session(&writes), VeskOk);
  for (uint64_t n = 1; n <= writes; ++n) {
    writeFileBytesBack();
    fe.reset();
    fe.failAt(FaultEnv::Op::Write, n);
    const ResultCode rc = session(nullptr);
    EXPECT_TRUE(rc == VeskErrWrite || rc == VeskErrSystem) << n << ": " << rc;
  }
  writeFileBytesBack();
  fe.reset();
  fe.failAt(FaultEnv::Op::Sync, 1);
  EXPECT_EQ(session(nullptr), VeskErrSystem);
  EXPECT_EQ(readFileBytes(path), original);
  // The handle list is empty again: a fresh edit takes the lock.
  fe.reset();
  writeFileBytesBack();
  EXPECT_EQ(session(nullptr), VeskOk);
}

TEST_F(Faults, StreamErrorIsSticky) {
  vesk::platform::OpenError why;
  auto s = vesk::Stream::open(path, vesk::platform::OpenMode::Read, &why);
  ASSERT_TRUE(s);
  char buf[5000];
  EXPECT_EQ(s->read(buf, 0), 0u);
  EXPECT_EQ(s->read(buf, 5000), 5000u);  // larger than the window: straight from the file
  fe.failAt(FaultEnv::Op::Read, 1);
  EXPECT_EQ(s->seek(10), VeskOk);
  EXPECT_EQ(s->read(buf, 4), 0u);
  EXPECT_EQ(s->seek(0), VeskErrSystem);
  EXPECT_EQ(s->read(buf, 4), 0u);
  EXPECT_FALSE(s->close(0));
}

}  // namespace
