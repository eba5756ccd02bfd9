// The POSIX Env: sharing modes and locks, positioned I/O, listing
// attributes, temporary names, file times and atomic replacement.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "platform/env.h"
#include "tests/support/temp_dir.h"

namespace {

using vesk::platform::DirEntry;
using vesk::platform::Env;
using vesk::platform::File;
using vesk::platform::OpenError;
using vesk::platform::OpenMode;
using vesk::test::readFileBytes;
using vesk::test::TempDir;
using vesk::test::writeFileBytes;

Env& posix() { return vesk::platform::posixEnv(); }

std::string readAll(File& f) {
  uint64_t n = 0;
  EXPECT_TRUE(f.size(&n));
  std::string s(static_cast<size_t>(n), '\0');
  size_t got = 0;
  EXPECT_TRUE(f.readAt(0, s.data(), s.size(), &got));
  s.resize(got);
  return s;
}

TEST(PlatformPosixLocks, WriterIsExclusiveReadersShareAndCloseReleases) {
  TempDir dir;
  std::string path = dir.file("a.bin");
  writeFileBytes(path, "abc");

  OpenError why = OpenError::Other;
  auto writer = posix().open(path, OpenMode::Update, &why);
  ASSERT_TRUE(writer);
  EXPECT_EQ(why, OpenError::None);

  // A second writer in the same process is refused, whether it updates or
  // creates; creating must not have cut the file under the holder.
  EXPECT_FALSE(posix().open(path, OpenMode::Update, &why));
  EXPECT_EQ(why, OpenError::Locked);
  EXPECT_FALSE(posix().open(path, OpenMode::Create, &why));
  EXPECT_EQ(why, OpenError::Locked);
  EXPECT_EQ(readFileBytes(path), "abc");

  // Readers take no lock.
  auto reader = posix().open(path, OpenMode::Read, &why);
  ASSERT_TRUE(reader);
  EXPECT_EQ(readAll(*reader), "abc");

  // Another process is refused too.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    OpenError w = OpenError::None;
    bool refused = !posix().open(path, OpenMode::Update, &w) && w == OpenError::Locked;
    ::_exit(refused ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  EXPECT_TRUE(writer->close());
  EXPECT_FALSE(writer->close());  // a second close fails
  auto again = posix().open(path, OpenMode::Update, &why);
  ASSERT_TRUE(again);
  again.reset();  // the destructor releases the lock as well
  auto created = posix().open(path, OpenMode::Create, &why);
  ASSERT_TRUE(created);
  uint64_t n = 99;
  EXPECT_TRUE(created->size(&n));
  EXPECT_EQ(n, 0u);  // Create truncates once it holds the lock
}

TEST(PlatformPosixOpen, FailuresAreClassified) {
  TempDir dir;
  OpenError why = OpenError::None;
  EXPECT_FALSE(posix().open(dir.file("missing"), OpenMode::Read, &why));
  EXPECT_EQ(why, OpenError::NotFound);
  EXPECT_FALSE(posix().open(dir.file("missing"), OpenMode::Update, &why));
  EXPECT_EQ(why, OpenError::NotFound);
  EXPECT_FALSE(posix().open(dir.file("no/such/dir"), OpenMode::Create, &why));
  EXPECT_EQ(why, OpenError::NotFound);
  EXPECT_FALSE(posix().open(dir.path(), OpenMode::Read, &why));
  EXPECT_EQ(why, OpenError::Other);

  // A FIFO is refused at once instead of waiting for a writer.
  std::string fifo = dir.file("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (OpenMode mode : {OpenMode::Read, OpenMode::Update, OpenMode::Create}) {
    EXPECT_FALSE(posix().open(fifo, mode, &why));
    EXPECT_EQ(why, OpenError::Other);
  }
  EXPECT_FALSE(posix().open(fifo, OpenMode::Read, nullptr));  // no reason asked for
}

TEST(PlatformPosixOpen, PermissionDenied) {
  TempDir dir;
  std::string locked = dir.file("private");
  writeFileBytes(locked, "x");
  ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  // Root reads every file, so as root the checks run in a child that has
  // given up its privileges (to the conventional unprivileged user 65534).
  const bool root = ::geteuid() == 0;
  pid_t child = root ? ::fork() : 0;
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (root && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
    OpenError readWhy = OpenError::None, updateWhy = OpenError::None;
    bool opened = bool(posix().open(locked, OpenMode::Read, &readWhy)) ||
                  bool(posix().open(locked, OpenMode::Update, &updateWhy));
    bool ok = !opened && readWhy == OpenError::Denied && updateWhy == OpenError::Denied;
    if (root) ::_exit(ok ? 0 : 1);
    EXPECT_TRUE(ok);
    return;
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the file opened or the reason was not Denied; 3: setuid failed";
}

TEST(PlatformPosixFile, PositionedReadWriteAndLength) {
  TempDir dir;
  std::string path = dir.file("f");
  auto f = posix().open(path, OpenMode::Create, nullptr);
  ASSERT_TRUE(f);
  ASSERT_TRUE(f->writeAt(0, "hello", 5));

  char buf[16];
  size_t got = 99;
  ASSERT_TRUE(f->readAt(3, buf, sizeof buf, &got));  // short at the end
  EXPECT_EQ(std::string(buf, got), "lo");
  ASSERT_TRUE(f->readAt(5, buf, sizeof buf, &got));
  EXPECT_EQ(got, 0u);
  ASSERT_TRUE(f->readAt(1000, buf, sizeof buf, &got));
  EXPECT_EQ(got, 0u);

  // Writing past the end leaves a hole of zeros.
  ASSERT_TRUE(f->writeAt(8, "!", 1));
  EXPECT_EQ(readAll(*f), std::string("hello\0\0\0!", 9));

  ASSERT_TRUE(f->setSize(3));
  EXPECT_EQ(readAll(*f), "hel");
  ASSERT_TRUE(f->setSize(6));
  EXPECT_EQ(readAll(*f), std::string("hel\0\0\0", 6));
  ASSERT_TRUE(f->close());
  EXPECT_EQ(readFileBytes(path), std::string("hel\0\0\0", 6));

  // A closed file refuses everything.
  uint64_t n = 0;
  EXPECT_FALSE(f->readAt(0, buf, 1, &got));
  EXPECT_FALSE(f->writeAt(0, "x", 1));
  EXPECT_FALSE(f->size(&n));
  EXPECT_FALSE(f->setSize(0));

  // A file opened for reading cannot be written.
  auto r = posix().open(path, OpenMode::Read, nullptr);
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->writeAt(0, "x", 1));
  EXPECT_FALSE(r->setSize(0));
}

TEST(PlatformPosixDirectory, ListingAttributes) {
  TempDir dir;
  writeFileBytes(dir.file("plain.cat"), "x");
  writeFileBytes(dir.file(".hidden"), "x");
  ASSERT_EQ(::mkdir(dir.file("sub").c_str(), 0700), 0);
  ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0600), 0);
  ASSERT_EQ(::symlink("plain.cat", dir.file("tofile").c_str()), 0);
  ASSERT_EQ(::symlink("sub", dir.file("todir").c_str()), 0);
  ASSERT_EQ(::symlink("/dev/null", dir.file("todevice").c_str()), 0);
  ASSERT_EQ(::symlink("nowhere", dir.file("dangling").c_str()), 0);

  std::vector<DirEntry> list;
  ASSERT_TRUE(posix().listDirectory(dir.path(), &list));
  std::sort(list.begin(), list.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  struct Want {
    const char* name;
    bool hidden, system, directory;
  };
  const Want want[] = {
      {".hidden", true, false, false}, {"dangling", false, true, false}, {"pipe", false, true, false},
      {"plain.cat", false, false, false}, {"sub", false, false, true},   {"todevice", false, true, false},
      {"todir", false, false, true},     {"tofile", false, false, false},
  };
  ASSERT_EQ(list.size(), std::size(want));
  for (size_t i = 0; i < list.size(); ++i) {
    SCOPED_TRACE(want[i].name);
    EXPECT_EQ(list[i].name, want[i].name);
    EXPECT_EQ(list[i].hidden, want[i].hidden);
    EXPECT_EQ(list[i].system, want[i].system);
    EXPECT_EQ(list[i].directory, want[i].directory);
  }

  // A trailing separator of either kind is fine; a missing directory fails
  // and leaves nothing behind.
  ASSERT_TRUE(posix().listDirectory(dir.path() + "/", &list));
  EXPECT_EQ(list.size(), std::size(want));
  EXPECT_FALSE(posix().listDirectory(dir.file("nope"), &list));
  EXPECT_TRUE(list.empty());
  EXPECT_FALSE(posix().listDirectory(dir.file("plain.cat"), &list));
}

TEST(PlatformPosixTempName, UniqueReservedAndInTheDirectory) {
  TempDir dir;
  mode_t oldMask = ::umask(022);
  std::set<std::string> names;
  for (int i = 0; i < 200; ++i) {
    std::string name;
    ASSERT_TRUE(posix().tempName(dir.path(), &name));
    EXPECT_EQ(name.rfind(dir.path() + "/", 0), 0u) << name;
    EXPECT_TRUE(posix().exists(name));  // reserved, so no later call hands it out
    EXPECT_TRUE(names.insert(name).second) << name;
  }
  ::umask(oldMask);
  // The reserved file has the mode a new file gets, not a private one, so
  // an output renamed into place from it stays readable by others.
  struct stat st;
  ASSERT_EQ(::stat(names.begin()->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);

  std::string name;
  EXPECT_FALSE(posix().tempName(dir.file("missing"), &name));
}

TEST(PlatformPosixFileTimes, SizeModifiedAndCreated) {
  TempDir dir;
  std::string path = dir.file("t");
  writeFileBytes(path, "12345");
  struct timespec times[2] = {{1000000000, 0}, {1234567890, 0}};  // access, modification
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  vesk::platform::FileTimes t;
  ASSERT_TRUE(posix().fileTimes(path, &t));
  EXPECT_EQ(t.size, 5u);
  EXPECT_EQ(t.modified, 1234567890);
  // Birth time where the file system keeps one (about now), else the
  // modification time.
  int64_t now = static_cast<int64_t>(std::time(nullptr));
  EXPECT_TRUE(t.created == t.modified || (t.created > now - 3600 && t.created <= now + 1)) << t.created;
  EXPECT_FALSE(posix().fileTimes(dir.file("missing"), &t));
}

TEST(PlatformPosixTextFiles, ReadBoundAndAtomicReplace) {
  TempDir dir;
  std::string path = dir.file("r.txt");
  std::string text;
  EXPECT_FALSE(posix().readTextFile(path, 100, &text));

  ASSERT_TRUE(posix().writeFileAtomically(path, "first\r\n"));
  ASSERT_TRUE(posix().readTextFile(path, 100, &text));
  EXPECT_EQ(text, "first\r\n");  // bytes as they are
  EXPECT_FALSE(posix().readTextFile(path, 6, &text));
  EXPECT_TRUE(posix().readTextFile(path, 7, &text));

  // Replacing keeps the file's permission bits, writes through a link and
  // leaves no temporary file behind.
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  std::string link = dir.file("link.txt");
  ASSERT_EQ(::symlink("r.txt", link.c_str()), 0);
  ASSERT_TRUE(posix().writeFileAtomically(link, "second"));
  EXPECT_EQ(readFileBytes(path), "second");
  struct stat st;
  ASSERT_EQ(::lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  std::vector<DirEntry> list;
  ASSERT_TRUE(posix().listDirectory(dir.path(), &list));
  EXPECT_EQ(list.size(), 2u);

  // A directory in the way, or a missing directory, fails cleanly.
  ASSERT_EQ(::mkdir(dir.file("d").c_str(), 0700), 0);
  EXPECT_FALSE(posix().writeFileAtomically(dir.file("d"), "x"));
  EXPECT_FALSE(posix().writeFileAtomically(dir.file("none/x"), "x"));
  ASSERT_TRUE(posix().listDirectory(dir.path(), &list));
  EXPECT_EQ(list.size(), 3u);
}

TEST(PlatformPosixEnvMisc, ClockRandomAndOverride) {
  vesk::platform::UtcTime t = posix().nowUtc();
  EXPECT_GE(t.year, 2020);
  EXPECT_TRUE(t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= 31);
  EXPECT_TRUE(t.hour < 24 && t.minute < 60 && t.second < 60);

  std::set<uint32_t> seen;
  bool highBit = false;
  for (int i = 0; i < 64; ++i) {
    uint32_t r = posix().random();
    seen.insert(r);
    highBit |= (r & 0x80000000u) != 0;
  }
  EXPECT_GT(seen.size(), 60u);
  EXPECT_TRUE(highBit);  // all 32 bits are used

  EXPECT_EQ(posix().getEnv(nullptr), "");
  EXPECT_FALSE(posix().modulePath().empty());
  EXPECT_EQ(&vesk::platform::env(), &posix());
}

}  // namespace
