// A writer killed at a random moment of its edit, again and again: the file
// always opens with good checksums and holds one whole round of strings, and
// what the killed writer left never stops the next one.
#include <gtest/gtest.h>

// Killing a child process is what this test does: POSIX only.
#if !defined(_WIN32)
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>

#include "tests/support/lang_fixture.h"
#include "tests/support/temp_dir.h"

namespace vesk::test {
namespace {

constexpr int kStrings = 60;

std::string text(int round, int i) { return "round " + std::to_string(round) + " #" + std::to_string(i) + std::string(400, '.'); }

// The round every string of the file holds, or -1 when they disagree or the
// file cannot be read.
int roundOf(const std::string& path) {
  FileInfo* f = nullptr;
  if (VeskOpenFile(path.c_str(), VeskFileLanguage, 0, 1, &f) != VeskOk) return -1;
  int round = -1;
  for (int i = 0; i < kStrings; ++i) {
    const std::string s = readString(f, i + 1);
    const int r = std::atoi(s.c_str() + 6);
    if (i == 0) round = r;
    if (s != text(r, i) || r != round) round = -1;
  }
  VeskCloseFile(f);
  return round;
}

[[noreturn]] void editForever(const std::string& path) {
  for (int round = roundOf(path) + 1;; ++round) {
    FileInfo* f = nullptr;
    if (VeskEditFile(path.c_str(), VeskFileLanguage, &f) != VeskOk) _exit(2);
    VeskSetFileVersion(f, 1, 1, 3, kUserRefId);
    for (int i = 0; i < kStrings; ++i) VeskSetASCIIResource(f, 0, i + 1, text(round, i).c_str(), nullptr);
    if (VeskCloseFile(f) != VeskOk) _exit(3);
  }
}

TEST(Crash, KilledWriterLeavesOneWholeRound) {
  TempDir dir;
  const std::string path = dir.file("crash.deu");
  std::vector<std::string> first;
  for (int i = 0; i < kStrings; ++i) first.push_back(text(0, i));
  ASSERT_EQ(makeLangFile(path, 3, first), VeskOk);
  std::mt19937 rng(12345);
  int last = 0;
  for (int kill = 0; kill < 40; ++kill) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) editForever(path);
    ::usleep(1000 + rng() % 20000);
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself: " << WEXITSTATUS(status);
    const int round = roundOf(path);
    ASSERT_GE(round, last) << "after kill " << kill;
    last = round;
  }
  EXPECT_GT(last, 0);  // the writers got somewhere
  // At most the last writer's replacement is left, and it is taken over.
  size_t entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) entries += e.is_regular_file();
  EXPECT_LE(entries, 2u);
  FileInfo* f = nullptr;
  ASSERT_EQ(VeskEditFile(path.c_str(), VeskFileLanguage, &f), VeskOk);
  EXPECT_EQ(VeskCloseFile(f), VeskErrIncomplete);
  entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) entries += e.is_regular_file();
  EXPECT_EQ(entries, 1u);
}

}  // namespace
}  // namespace vesk::test

#endif  // !_WIN32
