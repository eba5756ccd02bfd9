// The mapping import reads a JSON file through: a zero byte after the file
// whatever its length, nothing mapped for what is not a plain file, and a
// file cut short by another process while mapped.
#include "cli/mapped_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "tests/support/temp_dir.h"

namespace {

using vesk::cli::MappedFile;

struct File {
  explicit File(const std::string& path, const char* mode = "rb") : f(std::fopen(path.c_str(), mode)) {}
  ~File() {
    if (f != nullptr) std::fclose(f);
  }
  FILE* f;
};

TEST(MappedFile, EndsInAZeroByteAndMapsOnlyPlainFiles) {
  vesk::test::TempDir dir;
  const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  for (size_t size : {size_t{1}, page - 1, page, 2 * page}) {
    vesk::test::writeFileBytes(dir.file("a.json"), std::string(size, 'x'));
    File in(dir.file("a.json"));
    MappedFile m;
    ASSERT_TRUE(m.map(in.f)) << size;
    EXPECT_EQ(m.size(), size);
    EXPECT_EQ(std::string(m.data(), size), std::string(size, 'x'));
    EXPECT_EQ(m.data()[size], '\0');
    MappedFile second;  // one at a time: the caller reads it as a stream
    File again(dir.file("a.json"));
    EXPECT_FALSE(second.map(again.f));
  }
  vesk::test::writeFileBytes(dir.file("empty.json"), "");
  File empty(dir.file("empty.json"));
  MappedFile m;
  EXPECT_FALSE(m.map(empty.f));
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  FILE* pipeIn = ::fdopen(fds[0], "rb");
  EXPECT_FALSE(m.map(pipeIn));
  std::fclose(pipeIn);
  ::close(fds[1]);
  vesk::test::writeFileBytes(dir.file("b.json"), "{}");
  File started(dir.file("b.json"));
  std::fgetc(started.f);  // already read from: its stream has what came before
  EXPECT_FALSE(m.map(started.f));
}

TEST(MappedFile, AFileCutShortReadsAsZerosAndSaysSo) {
  vesk::test::TempDir dir;
  const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  vesk::test::writeFileBytes(dir.file("a.json"), std::string(4 * page, 'x'));
  File in(dir.file("a.json"));
  {
    MappedFile m;
    ASSERT_TRUE(m.map(in.f));
    const volatile char* data = m.data();
    EXPECT_EQ(data[3 * page], 'x');
    ASSERT_EQ(::truncate(dir.file("a.json").c_str(), static_cast<off_t>(page)), 0);
    EXPECT_FALSE(m.cutShort());
    EXPECT_EQ(data[3 * page + 5], '\0');  // past the new end: the process goes on
    EXPECT_TRUE(m.cutShort());
    EXPECT_EQ(data[5], 'x');
  }
  MappedFile next;  // the next file starts afresh
  vesk::test::writeFileBytes(dir.file("b.json"), "{}");
  File other(dir.file("b.json"));
  ASSERT_TRUE(next.map(other.f));
  EXPECT_FALSE(next.cutShort());
}

}  // namespace
