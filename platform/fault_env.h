// An Env for tests that passes every call to another Env (the POSIX one by
// default) and makes a chosen call fail: the n-th call of one kind, or every
// call of that kind from the n-th on. Files it opens are wrapped so that
// their reads, writes, size queries, length changes and closes are counted
// and can fail too. It also lets a test fix what getEnv, nowUtc, random and
// modulePath answer, without touching the process.
//
//   FaultEnv fe;
//   fe.failAt(FaultEnv::Op::Write, 3);   // the third write from now fails
//   Env* previous = setEnvForTesting(&fe);
//   ... run the code under test, expect its write error ...
//   setEnvForTesting(previous);
//   EXPECT_EQ(fe.count(FaultEnv::Op::Write), 3u);
//
// A failed call does nothing (unless short writes are asked for): no byte is
// read or written, no file opened,
// renamed or removed (a failing close still closes the file and releases its
// lock, as a real one does, but reports the failure). readTextFile and
// writeFileAtomically are one call each of their own kind; the base Env does
// their work without passing through the counters.
//
// Counters and faults are shared with the files it opened, so a file may
// outlive the FaultEnv. The object is safe to use from several threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/env.h"

namespace vesk::platform {

class FaultEnv final : public Env {
 public:
  enum class Op {
    Open,
    Read,
    Write,
    Seek,  // File::size: the stream learns the file's length that way
    SetSize,
    Close,
    Rename,
    Remove,
    ListDirectory,
    TempName,
    FileTimes,
    ReadTextFile,
    WriteFileAtomically,
    Sync,           // File::sync
    SyncDirectory,  // openReplacement counts as an Open
  };
  static constexpr size_t kOpCount = static_cast<size_t>(Op::SyncDirectory) + 1;

  // `base` does the real work; null means systemEnv(). It must not be the
  // FaultEnv itself (nor env() while the FaultEnv is installed).
  explicit FaultEnv(Env* base = nullptr);
  ~FaultEnv() override;
  FaultEnv(const FaultEnv&) = delete;
  FaultEnv& operator=(const FaultEnv&) = delete;

  // Fails the n-th call of `op` counted from now (1: the next one); the
  // calls after it succeed again. n = 0 removes the fault. One fault per
  // kind: a new one replaces the old.
  void failAt(Op op, uint64_t n);
  // Fails the n-th call of `op` from now and every later one.
  void failFrom(Op op, uint64_t n);
  void clearFault(Op op);
  void clearFaults();

  // Calls of `op` since construction or reset(), the failed ones included.
  uint64_t count(Op op) const;
  // How many calls of `op` were made to fail.
  uint64_t failures(Op op) const;
  // Clears faults, counters and every override below.
  void reset();

  // A failing write first writes the first half of its bytes (a disk that
  // fills up mid-write), instead of writing nothing.
  void setShortWrites(bool on);
  // What an injected open failure reports (OpenError::Other unless set).
  void setOpenError(OpenError why);
  // getEnv(name) answers `value` (an empty value reads as unset).
  void setEnvValue(const std::string& name, const std::string& value);
  void clearEnvValue(const std::string& name);
  // nowUtc answers this fixed time.
  void setNow(const UtcTime& now);
  void clearNow();
  // random answers these values in turn, starting over after the last; an
  // empty list goes back to the base Env.
  void setRandomSequence(std::vector<uint32_t> values);
  // modulePath answers this path (empty goes back to the base Env).
  void setModulePath(const std::string& path);

  std::unique_ptr<File> open(const std::string& path, OpenMode mode, OpenError* why) override;
  bool exists(const std::string& path) override;
  bool isDirectory(const std::string& path) override;
  bool remove(const std::string& path) override;
  bool rename(const std::string& from, const std::string& to) override;
  bool tempName(const std::string& directory, std::string* out) override;
  bool listDirectory(const std::string& directory, std::vector<DirEntry>* out) override;
  bool fileTimes(const std::string& path, FileTimes* out) override;
  bool readTextFile(const std::string& path, size_t maxBytes, std::string* out) override;
  bool writeFileAtomically(const std::string& path, const std::string& contents) override;
  std::string resolvePath(const std::string& path) override;
  std::unique_ptr<File> openReplacement(const std::string& path, const std::string& likeFile,
                                        OpenError* why) override;
  bool syncDirectory(const std::string& directory) override;
  std::string getEnv(const char* name) override;
  std::string modulePath() override;
  UtcTime nowUtc() override;
  uint32_t random() override;

  struct State;  // counters, faults and overrides, shared with open files

 private:
  Env* base_;
  std::shared_ptr<State> state_;
};

}  // namespace vesk::platform
