// An edit checks the head of every string at its open and refuses a file
// with a damaged one, answering for the first damaged string in index order,
// wherever its head lies: in the first bytes the open's CRC check reads,
// across the border of two of its reads, behind the end of the block, or in
// a record that lies before one of a lower index.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "api/veskap32.h"
#include "tests/catalog/cat_fixture.h"
#include "tests/support/lang_fixture.h"
#include "tests/support/temp_dir.h"

namespace vesk::test {
namespace {

using cat::fixCrcs;
using cat::getBE;
using cat::putBE;

constexpr size_t kIndexAt = 821;  // format 3: the index array behind the kind header
constexpr uint32_t kCount = 800;

struct File {
  std::string bytes;
  uint32_t offset(uint32_t index) const { return getBE(bytes, kIndexAt + 4 * (index - 1), 4); }
  void setOffset(uint32_t index, uint32_t at) { putBE(bytes, kIndexAt + 4 * (index - 1), 4, at); }
  uint32_t dataStart() const { return getBE(bytes, 794, 4) + 2; }
  uint32_t dataEnd() const { return getBE(bytes, 794, 4) + getBE(bytes, 798, 4); }
  // The first string whose record head (8 bytes) spans `at`.
  uint32_t headAcross(uint32_t at) const {
    for (uint32_t i = 1; i <= kCount; ++i) {
      if (offset(i) < at && offset(i) + 8 > at) return i;
    }
    return 0;
  }
};

TEST(HeadCheck, EditRefusesTheFirstDamagedHeadWhereverItLies) {
  TempDir dir;
  const std::string path = dir.file("heads.deu");
  // Records of 65 bytes, stored in index order behind each other (the
  // slots are reserved first, so that no record moves): the open reads the
  // block in chunks of 16 KiB here, and 16384 = 252 * 65 + 4 puts the head
  // of string 253 across the first border.
  std::vector<std::string> texts;
  for (uint32_t i = 1; i <= kCount; ++i) {
    std::string t = "string " + std::to_string(i) + " ";
    texts.push_back(t + std::string(56 - t.size(), 'x'));
  }
  FileInfo* made = nullptr;
  ASSERT_EQ(VeskEditFileVer(path.c_str(), VeskFileLanguage, 3, &made), VeskErrNewFile);
  ResultCode rc = prepareNewLangFile(made);
  for (uint32_t i = 1; rc == VeskOk && i <= kCount; ++i) rc = VeskDeleteResourceString(made, i);
  for (uint32_t i = 1; rc == VeskOk && i <= kCount; ++i) {
    rc = VeskSetASCIIResource(made, 0, i, texts[i - 1].c_str(), nullptr);
  }
  ASSERT_EQ(rc, VeskOk);
  ASSERT_EQ(VeskCloseFile(made), VeskOk);
  File good{readFileBytes(path)};
  const uint32_t across = good.headAcross(good.dataStart() + 16384);
  ASSERT_EQ(across, 253u);

  struct Case {
    const char* name;
    std::function<void(File&)> damage;
    ResultCode edit;
  };
  const Case cases[] = {
      {"sound file", [](File&) {}, VeskOk},
      {"first string not 8-bit", [](File& f) { f.bytes[f.offset(1) + 7] = 1; }, VeskErrUnimplemented},
      {"head across a read border not 8-bit", [&](File& f) { f.bytes[f.offset(across) + 7] = 1; },
       VeskErrUnimplemented},
      {"body length across a read border too long",
       [&](File& f) { putBE(f.bytes, f.offset(across) + 3, 2, 0xFFF0); }, VeskErrInternal},
      {"body length too short for hash and encoding", [](File& f) { putBE(f.bytes, f.offset(300) + 3, 2, 3); },
       VeskErrInternal},
      {"last head closer than 8 bytes to the block's end",
       [](File& f) { f.setOffset(kCount, f.dataEnd() - 6); }, VeskErrInternal},
      {"offset behind the block", [](File& f) { f.setOffset(500, f.dataEnd() + 100); }, VeskErrInternal},
      {"offset in front of the block", [](File& f) { f.setOffset(20, f.dataStart() - 4); }, VeskErrInternal},
      // Entry 3 names the record of entry 700, so entries 4 to 699 lie before
      // it: they are checked apart from the pass, and a fault among them is
      // still the answer before a later one found in the pass.
      {"fault in records before an earlier entry's",
       [](File& f) {
         const uint32_t third = f.offset(3);
         f.setOffset(3, f.offset(700));
         f.setOffset(700, third);
         f.bytes[f.offset(400) + 7] = 1;
         putBE(f.bytes, f.offset(750) + 3, 2, 0xFFF0);
       },
       VeskErrUnimplemented},
      {"records before an earlier entry's, all sound",
       [](File& f) {
         const uint32_t third = f.offset(3);
         f.setOffset(3, f.offset(700));
         f.setOffset(700, third);
       },
       VeskOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    File f = good;
    c.damage(f);
    fixCrcs(f.bytes);
    writeFileBytes(path, f.bytes);
    FileInfo* info = nullptr;
    ASSERT_EQ(VeskEditFile(path.c_str(), VeskFileLanguage, &info), c.edit);
    if (c.edit != VeskOk) continue;
    // A sound file shares as it did: the newest equal text is found.
    uint32_t dup = 0;
    EXPECT_EQ(VeskSetASCIIResource(info, 1, kCount + 1, texts[9].c_str(), &dup), VeskErrDuplicate);
    EXPECT_EQ(dup, 10u);
    EXPECT_EQ(VeskCloseFile(info), VeskErrIncomplete);  // no new version stamp
  }
}

}  // namespace
}  // namespace vesk::test
