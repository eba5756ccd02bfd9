// info: what a file is, as text and as JSON; bad paths name the file.
#include <gtest/gtest.h>

#include "tests/cli/cli_runner.h"
#include "tests/support/lang_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using vesk::test::ToolRun;
using vesk::test::vesk;

TEST(CliInfo, DescribesALanguageFileAsTextAndJson) {
  vesk::test::TempDir dir;
  ASSERT_EQ(vesk::test::makeLangFile(dir.file("de.res"), 3, {"eins", "zwei"}), VeskOk);
  ToolRun text = vesk(dir.path(), "info de.res");
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find("kind:         language, format 3.0, user file"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("locale:       deu"), std::string::npos);
  EXPECT_NE(text.out.find("strings:      2"), std::string::npos);
  EXPECT_NE(text.out.find("reference ID 9000010203040506"), std::string::npos);

  // Two paths make the JSON an array, even when both name the same file.
  ToolRun json = vesk(dir.path(), "info --json de.res de.res");
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(json.out.front(), '[');
  EXPECT_NE(json.out.find("\"strings\": 2"), std::string::npos) << json.out;
  EXPECT_NE(json.out.find("\"file\": \"de.res\""), std::string::npos);
}

TEST(CliInfo, UnreadableAndForeignFilesAreNamed) {
  vesk::test::TempDir dir;
  vesk::test::writeFileBytes(dir.file("junk.bin"), "this is no resource file");
  const struct {
    const char* args;
    const char* message;
  } cases[] = {
      {"info missing.res", "missing.res: cannot be read"},
      {"info junk.bin", "junk.bin: not a language, type or FPT resource file"},
      {"export junk.bin", "junk.bin: not a language"},
  };
  // Status 2 means that a file could not be used at all, whether it is absent or of a foreign
  // kind.
  for (const auto& c : cases) {
    ToolRun r = vesk(dir.path(), c.args);
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  // A damaged file gets the library's own text.
  ASSERT_EQ(vesk::test::makeLangFile(dir.file("de.res"), 3, {"eins"}), VeskOk);
  std::string bytes = vesk::test::readFileBytes(dir.file("de.res"));
  // XOR with a nonzero mask is sure to change the byte, whatever it held. The file keeps its
  // length, so the damage has to be found in its content; offset 800 must lie inside the file.
  bytes[800] ^= 0x55;
  vesk::test::writeFileBytes(dir.file("de.res"), bytes);
  ToolRun r = vesk(dir.path(), "export de.res");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("de.res: cannot open: "), std::string::npos) << r.err;
  // The library's error number comes with its text; check is expected to print the same number 3
  // for a type file with broken CRCs.
  EXPECT_NE(r.err.find("[VSK#3]"), std::string::npos) << r.err;
}

TEST(CliInfo, VersionAndHelp) {
  vesk::test::TempDir dir;
  ToolRun v = vesk(dir.path(), "--version");
  EXPECT_EQ(v.status, 0);
  // rfind from position 0 can match at the start alone, so this is a prefix test.
  EXPECT_EQ(v.out.rfind("vesk ", 0), 0u) << v.out;
  for (const char* cmd : {"info", "export", "import"}) {
    ToolRun h = vesk(dir.path(), std::string(cmd) + " --help");
    EXPECT_EQ(h.status, 0) << cmd;
    EXPECT_NE(h.out.find("Usage"), std::string::npos) << cmd;
  }
  // An unknown command and a missing one are both usage errors, with the same status as an
  // unreadable file.
  EXPECT_EQ(vesk(dir.path(), "frobnicate").status, 2);
  EXPECT_EQ(vesk(dir.path(), "").status, 2);
}

}  // namespace
