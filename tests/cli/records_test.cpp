// dump, check and diff on type and FPT files, damaged files and directories;
// catalog and find on a resource directory; commands whose library
// functions are still being built are skipped until they exist.
#include <gtest/gtest.h>

#include <string>

#include "api/veskap32.h"
#include "tests/cli/cli_runner.h"
#include "tests/cli/sample_files.h"
#include "tests/support/lang_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using vesk::test::readFileBytes;
using vesk::test::TempDir;
using vesk::test::ToolRun;
using vesk::test::vesk;
using vesk::test::writeFileBytes;

// Gives each test its own directory holding one type file and one FPT file that refers to it. The
// profile names NVT 3:1 and CPT 3:1, which types.typ defines, and NVT 3:9, which it does not; the
// dump and catalog tests rest on that broken reference.
class CliRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    vesk::test::makeTypeFile(dir_.file("types.typ"));
    vesk::test::makeFptFile(dir_.file("profiles.fpt"));
  }
  TempDir dir_;
};

TEST_F(CliRecords, DumpShowsTypesAsTreesAndProfilesWithMembers) {
  ToolRun t = vesk(dir_.path(), "dump types.typ");
  ASSERT_EQ(t.status, 0) << t.err;
  // The offsets follow from the member sizes: mode takes byte 0 and levels bytes 1 to 4, so
  // levels[3] is at 1 + 3 = 4, and the 7-byte reference begins at 5. The CPT values 1000 and 10
  // appear as their two-byte images, 03E8 and 000A.
  for (const char* want : {"enum set 1: \"modes\" file \"modes.h\"", "  1 = \"ON\" text 3:6", "NVT 1: UNVT_state",
                           "    mode  offset 0 size 1  enum  enum set 3:1 min 0 max 1",
                           "    levels  offset 1 size 4  array  4 elements",
                           "      levels[3]  offset 4 size 1  unsigned char  min 0 max 200",
                           "    other  offset 5 size 7  reference  NVT 3:1", "NVT 2: (empty)",
                           "values: inheritable, min 0001 max 03E8 initial 000A"})
    EXPECT_NE(t.out.find(want), std::string::npos) << want << "\n" << t.out;
  ToolRun f = vesk(dir_.path(), "dump profiles.fpt");
  ASSERT_EQ(f.status, 0) << f.err;
  EXPECT_NE(f.out.find("profile 1: \"UFPT_switch\" key 7"), std::string::npos) << f.out;
  // The type 3:9 does not exist, yet dump prints the reference as stored; resolving it is the work
  // of check with a catalog.
  EXPECT_NE(f.out.find("NV 2: \"nvoGone\" mandatory type NVT 3:9"), std::string::npos) << f.out;
  EXPECT_NE(f.out.find("CP 1: \"cpLimit\" mandatory type CPT 3:1"), std::string::npos) << f.out;
}

TEST_F(CliRecords, CheckReportsDamageOneLinePerProblem) {
  // The broken reference in profiles.fpt is no problem here, because no catalog is given.
  ToolRun clean = vesk(dir_.path(), "check .");
  EXPECT_EQ(clean.status, 0) << clean.out << clean.err;
  EXPECT_EQ(clean.out, "");

  std::string bytes = readFileBytes(dir_.file("types.typ"));
  bytes[bytes.size() - 3] ^= 0x20;  // inside the last record: the data CRC no longer matches
  bytes[300] ^= 0x01;                // in the creator text: nor does the header CRC
  writeFileBytes(dir_.file("types.typ"), bytes);
  ToolRun bad = vesk(dir_.path(), "check types.typ profiles.fpt");
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.out.find("types.typ: header CRC: "), std::string::npos) << bad.out;
  EXPECT_NE(bad.out.find("types.typ: data CRC: "), std::string::npos) << bad.out;
  EXPECT_NE(bad.out.find("[VSK#3]"), std::string::npos) << bad.out;
  EXPECT_EQ(bad.out.find("profiles.fpt"), std::string::npos) << bad.out;

  ToolRun json = vesk(dir_.path(), "check --json types.typ");
  EXPECT_EQ(json.status, 1);
  EXPECT_NE(json.out.find("\"problem\": \"data CRC: "), std::string::npos) << json.out;

  // Takes the first 900 bytes of the already damaged copy. Damage and truncation both apply, so
  // the test asks for some problem line naming the file, not for a certain one.
  writeFileBytes(dir_.file("cut.typ"), bytes.substr(0, 900));
  ToolRun cut = vesk(dir_.path(), "check cut.typ");
  EXPECT_EQ(cut.status, 1);
  EXPECT_NE(cut.out.find("cut.typ: "), std::string::npos) << cut.out;
  // A file that cannot be read gives 2, to tell it from a damaged one, which gives 1.
  EXPECT_EQ(vesk(dir_.path(), "check missing.typ").status, 2);
}

TEST_F(CliRecords, CheckWithACatalogResolvesReferences) {
  ToolRun r = vesk(dir_.path(), "check --catalog . profiles.fpt types.typ");
  EXPECT_EQ(r.status, 1) << r.err;
  // The whole output is compared, so the references to NVT 3:1 and CPT 3:1 must resolve without a
  // line. The ending is fetched from the library's own error text, which keeps the test
  // independent of its wording; n passes in the size of the buffer.
  EXPECT_EQ(r.out, "profiles.fpt: record profile 1: reference to NVT 3:9: " + [] {
    char b[200];
    uint16_t n = sizeof b;
    VeskGetVSKAPIErrorString(VeskErrNotFound, b, &n);
    return std::string(b);
  }() + "\n");
}

TEST_F(CliRecords, DiffOfFilesExportsAndDirectories) {
  ASSERT_EQ(vesk::test::makeLangFile(dir_.file("a.res"), 3, {"one", "two", "three"}), VeskOk);
  ASSERT_EQ(vesk(dir_.path(), "export a.res -o a.json").status, 0);
  // diff compares content, so a resource file and its own export count as equal.
  ToolRun same = vesk(dir_.path(), "diff a.res a.json");
  EXPECT_EQ(same.status, 0) << same.out << same.err;
  EXPECT_EQ(same.out, "");

  std::string json = readFileBytes(dir_.file("a.json"));
  // The replaced lengths include the quotes: 5 for "two", and 8 for "three" with its closing
  // brace. The second edit closes that record again and appends a fourth.
  json.replace(json.find("\"two\""), 5, "\"zwei\"");
  json.replace(json.find("\"three\"}"), 8, "\"three\"},\n    {\"index\":4,\"text\":\"four\"}");
  writeFileBytes(dir_.file("b.json"), json);
  ToolRun changed = vesk(dir_.path(), "diff a.json b.json");
  EXPECT_EQ(changed.status, 1) << changed.err;
  EXPECT_NE(changed.out.find("string 2:\n- string 2: \"two\"\n+ string 2: \"zwei\"\n"), std::string::npos) << changed.out;
  EXPECT_NE(changed.out.find("string 4: only in b.json"), std::string::npos) << changed.out;
  EXPECT_EQ(changed.out.find("string 1"), std::string::npos) << changed.out;

  // Directories: pairs by name, and files only on one side.
  ASSERT_EQ(::system(("mkdir -p '" + dir_.file("x") + "' '" + dir_.file("y") + "' && cp '" + dir_.file("a.res") +
                      "' '" + dir_.file("types.typ") + "' '" + dir_.file("x") + "' && cp '" + dir_.file("a.res") +
                      "' '" + dir_.file("y") + "'").c_str()),
            0);
  ToolRun dirs = vesk(dir_.path(), "diff x y");
  EXPECT_EQ(dirs.status, 1);
  // a.res is the same in both directories and so gives no line; the whole output is the one
  // unpaired file.
  EXPECT_EQ(dirs.out, "types.typ: only in x\n");
  // A directory can be compared with a directory but not with a single file.
  EXPECT_EQ(vesk(dir_.path(), "diff x a.res").status, 2);
}

TEST_F(CliRecords, CatalogAndFind) {
  ASSERT_EQ(vesk::test::makeLangFile(dir_.file("de.res"), 3, {"Hallo"}), VeskOk);
  ToolRun cat = vesk(dir_.path(), "catalog . --json");
  ASSERT_EQ(cat.status, 0) << cat.err;
  // The closing quote and comma in the first three pin the end of a path, leaving room for a
  // directory in front of the name.
  for (const char* want : {"de.res\",", "types.typ\",", "profiles.fpt\",", "\"locale\": \"deu\""})
    EXPECT_NE(cat.out.find(want), std::string::npos) << want << "\n" << cat.out;

  // The ID asked for ends in 99, while de.res carries 9000010203040506. The files must be found
  // all the same, so this search does not demand that the last byte be equal.
  ToolRun found = vesk(dir_.path(), "find . --program-id 9000010203040599 --locale deu");
  EXPECT_EQ(found.status, 0) << found.err;
  for (const char* want : {"language", "de.res", "type", "types.typ", "fpt", "profiles.fpt"})
    EXPECT_NE(found.out.find(want), std::string::npos) << want << "\n" << found.out;
  // No match is status 1 with nothing printed, unlike the status 2 below for an ID of two digits
  // instead of sixteen.
  ToolRun none = vesk(dir_.path(), "find . --program-id 9300090A0B0C0D0E --kind type --scope 6");
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(vesk(dir_.path(), "find . --program-id 12").status, 2);

  // The catalog keeps no single-file removal: the library's own answer.
  ToolRun removed = vesk(dir_.path(), "catalog . --remove-file de.res");
  EXPECT_EQ(removed.status, 1);
  EXPECT_NE(removed.err.find("cannot remove de.res: "), std::string::npos) << removed.err;
  EXPECT_NE(removed.err.find("[VSK#27]"), std::string::npos) << removed.err;
}

TEST_F(CliRecords, StringServiceWithEnglishFallback) {
  if (!vesk::test::libraryHas("VeskStringServiceRequest")) GTEST_SKIP() << "the string service is not in the library yet";
  ASSERT_EQ(vesk::test::makeLangFile(dir_.file("de.res"), 3, {"Hallo"}), VeskOk);
  // The English file, made from the German one's export.
  ASSERT_EQ(vesk(dir_.path(), "export de.res -o de.json").status, 0);
  std::string json = readFileBytes(dir_.file("de.json"));
  // The edits touch the locale and the strings, so the English file keeps the German one's
  // reference ID and both answer for the same program. It gains string 2, which the German file
  // lacks.
  json.replace(json.find("\"deu\""), 5, "\"enu\"");
  json.replace(json.find("\"Hallo\"}"), 8, "\"Hello\"},\n    {\"index\":2,\"text\":\"Only English\"}");
  writeFileBytes(dir_.file("en.json"), json);
  ASSERT_EQ(vesk(dir_.path(), "import en.json -o en.res").status, 0);

  ToolRun r = vesk(dir_.path(), "string . --program-id 9000010203040506 --ref 3:1 --lang deu");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Hallo\n");
  // String 2 is missing from the German file, so the answer has to come from the English one.
  ToolRun fallback = vesk(dir_.path(), "string . --program-id 9000010203040506 --ref 3:2 --lang deu --json");
  EXPECT_NE(fallback.out.find("\"text\": \"Only English\""), std::string::npos) << fallback.out << fallback.err;
}

TEST_F(CliRecords, DocsLinksProfileMembersToTheirTypes) {
  ToolRun html = vesk(dir_.path(), "docs . -o site");
  ASSERT_EQ(html.status, 0) << html.err;
  const std::string index = readFileBytes(dir_.file("site/index.html"));
  EXPECT_NE(index.find("<a href=\"types.typ.html\">types.typ</a>"), std::string::npos) << index;
  const std::string types = readFileBytes(dir_.file("site/types.typ.html"));
  EXPECT_NE(types.find("<td>..levels</td><td>1</td><td>4</td><td>array</td>"), std::string::npos) << types;
  EXPECT_NE(types.find("id=\"NVT-1\""), std::string::npos);
  const std::string profiles = readFileBytes(dir_.file("site/profiles.fpt.html"));
  // The links lead to anchors on another page: NVT 3:1 becomes types.typ.html#NVT-1, whose id was
  // checked above.
  EXPECT_NE(profiles.find("<a href=\"types.typ.html#NVT-1\">NVT 3:1</a>"), std::string::npos) << profiles;
  EXPECT_NE(profiles.find("<a href=\"types.typ.html#CPT-1\">CPT 3:1</a>"), std::string::npos);

  ToolRun md = vesk(dir_.path(), "docs types.typ -o md --format markdown");
  ASSERT_EQ(md.status, 0) << md.err;
  EXPECT_NE(readFileBytes(dir_.file("md/types.typ.md")).find("| ..levels | 1 | 4 | array |"), std::string::npos);
  EXPECT_EQ(vesk(dir_.path(), "docs . -o x --format pdf").status, 2);
}

TEST_F(CliRecords, ConvertAndPurge) {
  if (!vesk::test::libraryHas("VeskConvertFile")) GTEST_SKIP() << "conversion is not in the library yet";
  ToolRun c = vesk(dir_.path(), "convert types.typ types5.typ --to 5");
  ASSERT_EQ(c.status, 0) << c.err;
  EXPECT_NE(vesk(dir_.path(), "info types5.typ").out.find("format 5.0"), std::string::npos);
  // purged.typ does not exist yet, so this first run succeeds; the same command again must stop at
  // the file it made.
  ToolRun p = vesk(dir_.path(), "purge types.typ purged.typ");
  ASSERT_EQ(p.status, 0) << p.err;
  EXPECT_EQ(vesk(dir_.path(), "purge types.typ purged.typ").status, 1);  // no overwrite without --force
}

}  // namespace
