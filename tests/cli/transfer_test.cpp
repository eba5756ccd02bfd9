// export and import: lossless round trips for every language format, the
// same bytes from the same JSON, and refusals that name the JSON path and
// leave no output behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

#include <string>
#include <vector>

#include "api/veskap32.h"
#include "tests/cli/cli_runner.h"
#include "tests/cli/sample_files.h"
#include "tests/support/lang_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using vesk::test::readFileBytes;
using vesk::test::ToolRun;
using vesk::test::TempDir;
using vesk::test::vesk;
using vesk::test::writeFileBytes;

// Texts that exercise the 8-bit mapping and JSON escapes.
const std::vector<std::string> kTexts = {
    "Temperatur", "Gr\xF6\xDF" "e \xB0" "C", "quote \" back\\slash\ttab\r\nline", "\x01\x7F\xFF", "", std::string(300, 'x')};

// A language file of `format` holding kTexts, with slot 3 emptied where the
// format allows it.
void makeSample(const std::string& path, uint32_t format) {
  ASSERT_EQ(vesk::test::makeLangFile(path, format, kTexts), VeskOk);
  // Formats 1 and 2 have no empty slots, so their samples keep the plain file.
  if (format < 3) return;
  FileInfo* h = nullptr;
  ASSERT_EQ(VeskEditFile(path.c_str(), VeskFileLanguage, &h), VeskOk);
  // Slot numbers start at 1, so this drops the text with the quotes and escapes. Its record,
  // strings[2] in the export, is the empty one that the refusal tests edit.
  ASSERT_EQ(VeskDeleteResourceString(h, 3), VeskOk);
  // kTexts has six entries, so this is slot 7, one past the last text.
  ASSERT_EQ(VeskDeleteResourceString(h, static_cast<uint32_t>(kTexts.size() + 1)), VeskOk);  // a trailing empty slot
  // Version 2.7 and scope 3 appear in the export as "minor": 7, "scope": 3 and the description's
  // "Data version 2.07". The refusal tests search for those texts, so a change here must be made
  // there too.
  ASSERT_EQ(VeskSetFileVersion(h, 2, 7, 3, vesk::test::kUserRefId), VeskOk);
  ASSERT_EQ(VeskCloseFile(h), VeskOk);
}

// Everything the API reports of a language file, as one comparable text.
std::string apiView(const std::string& path) {
  FileInfo* h = nullptr;
  if (VeskOpenFile(path.c_str(), VeskFileLanguage, 0, 1, &h) != VeskOk) return "unreadable";
  // Has to come before the slots are read: it lets an emptied slot be told from one that holds an
  // empty text, such as slots 3 and 5 of the format 3 sample.
  VeskEnableEmptyEntries(h);
  std::string v;
  char d[300], c[300], u[300];
  // The lengths go in as the sizes of d, c and u and must match their arrays.
  uint16_t dl = 300, cl = 300, ul = 300;
  uint32_t user = 0, di = 0, ci = 0, locale = 0, slots = 0;
  uint8_t ds = 0, cs = 0, fmaj = 0, fmin = 0, dmin = 0, mo = 0, day = 0, hr = 0, mi = 0, se = 0, scope = 0;
  uint16_t dmaj = 0, year = 0;
  uint8_t* ref = nullptr;
  VeskGetFileHdrInfo(h, &user, d, &dl, c, &cl, u, &ul, &ds, &di, &cs, &ci);
  VeskGetFileVersion(h, &fmaj, &fmin, &dmaj, &dmin, &year, &mo, &day, &hr, &mi, &se, &scope, &ref);
  VeskGetLangFileInfo(h, &locale, &slots);
  v += std::to_string(user) + "|" + d + "|" + c + "|" + u + "|" + std::to_string(ds) + ":" + std::to_string(di) + "|" +
       std::to_string(cs) + ":" + std::to_string(ci) + "|" + std::to_string(fmaj) + "." + std::to_string(fmin) + "|" +
       std::to_string(dmaj) + "." + std::to_string(dmin) + "|" + std::to_string(year) + "-" + std::to_string(mo) + "-" +
       std::to_string(day) + " " + std::to_string(hr) + ":" + std::to_string(mi) + ":" + std::to_string(se) + "|" +
       std::to_string(scope) + "|" + std::string(reinterpret_cast<char*>(ref), 8) + "|" + std::to_string(locale) + "\n";
  // The library hands out ref, and it is given back here once its 8 bytes are in the text. They
  // were copied by length, since an ID may contain zero bytes.
  VeskFreeByteArray(ref);
  for (uint32_t i = 1; i <= slots; ++i) {
    ResultCode rc = VeskOk;
    const std::string s = vesk::test::readString(h, i, &rc);
    v += std::to_string(i) + (rc == VeskErrEmptyRecord ? " empty" : " = " + s) + "\n";
  }
  VeskCloseFile(h);
  return v;
}

class CliTransfer : public ::testing::TestWithParam<uint32_t> {
 protected:
  TempDir dir_;
};

// The chain is resource, JSON, resource, JSON. Equal JSON at both ends shows that import and
// export agree, but a field that export leaves out would slip through; the comparison through the
// API covers that.
TEST_P(CliTransfer, ExportImportExportIsByteIdenticalAndReadsBackTheSame) {
  const std::string original = dir_.file("orig.res");
  makeSample(original, GetParam());
  ToolRun first = vesk(dir_.path(), "export orig.res -o first.json");
  ASSERT_EQ(first.status, 0) << first.err;
  const std::string json = readFileBytes(dir_.file("first.json"));
  std::string why;
  EXPECT_TRUE(vesk::test::matchesSchema(json, &why)) << why;

  ToolRun imp = vesk(dir_.path(), "import first.json -o copy.res");
  ASSERT_EQ(imp.status, 0) << imp.err;
  ToolRun second = vesk(dir_.path(), "export copy.res");
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(second.out, json);
  EXPECT_EQ(apiView(dir_.file("copy.res")), apiView(original));
  // The file's 8-bit characters become UTF-8: F6 turns into C3 B6, DF into C3 9F and B0 into C2
  // B0.
  EXPECT_NE(json.find("\"text\":\"Gr\xC3\xB6\xC3\x9F" "e \xC2\xB0" "C\""), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(EveryFormat, CliTransfer, ::testing::Values(1u, 2u, 3u));

// A format-5 type file with every node kind, extended types, an invalid
// value, float limits that decimal text must carry exactly, and CPT value
// images with one absent.
void makeEveryKindTypeFile(const std::string& path) {
  using namespace vesk::test;
  FileInfo* info = nullptr;
  ASSERT_EQ(VeskEditFileVer(path.c_str(), VeskFileType, 5, &info), VeskErrNewFile);
  ASSERT_EQ(prepareTypeFile(info), VeskOk);
  Tree t;
  // The struct announces nine fields, and VeskErrIncomplete is the expected answer to an added
  // node until the tree has them all. The nested union and array each count as one field, with
  // their own members following at once; "last" is the ninth and turns the answer into VeskOk.
  ASSERT_EQ(t.aggregate(kStruct, "UNVT_all", 9), VeskErrIncomplete);
  ASSERT_EQ(t.node(kSLong, "sl", 3, 77), VeskErrIncomplete);
  ASSERT_EQ(VeskSetScalarInvalidValue(t.t, -1), VeskOk);
  ASSERT_EQ(VeskSetScalarDetails(t.t, -32768, 32767, 5, 1, 2), VeskErrIncomplete);
  ASSERT_EQ(t.bitfield("bf", 3, 2, 1, -4, 3), VeskErrIncomplete);
  // The float limit 0.1 must come out as the text 0.1, not as the longer decimal value of the
  // stored float. The double 0.30000000000000004 needs all its 17 digits, because 0.3 reads back
  // as another number.
  ASSERT_EQ(t.floating("f", 0.1f, 3.4e38f), VeskErrIncomplete);
  ASSERT_EQ(t.doubleFloat("d", -1e308, 0.30000000000000004), VeskErrIncomplete);
  ASSERT_EQ(t.scalar(kUQuad, "uq", 0, -1), VeskErrIncomplete);
  ASSERT_EQ(t.scalar(kSQuad, "sq", INT32_MIN, INT32_MAX), VeskErrIncomplete);
  ASSERT_EQ(t.aggregate(kUnion, "u", 2), VeskErrIncomplete);
  ASSERT_EQ(t.scalar(kUShort, "a", 0, 255), VeskErrIncomplete);
  ASSERT_EQ(t.scalar(kSChar, "b", -128, 127), VeskErrIncomplete);
  ASSERT_EQ(t.aggregate(kArray, "named", 2), VeskErrIncomplete);
  ASSERT_EQ(t.scalar(kUChar, "own name", 0, 9), VeskErrIncomplete);  // type records keep no element names
  ASSERT_EQ(t.scalar(kSShort, "last", -1, 1), VeskOk);
  ASSERT_EQ(VeskSetNVT(info, 1, t.t), VeskOk);
  ASSERT_EQ(VeskSetNVTObsolete(info, 1), VeskOk);
  Tree c;
  ASSERT_EQ(c.scalar(kUChar, "UCPT_level", 0, 100), VeskOk);
  const uint8_t mx[1] = {100}, init[1] = {50};
  // The null pointer leaves the minimum out, which the export shows as "min": null; the other two
  // are one-byte images, as the length 1 says.
  ASSERT_EQ(VeskSetCPT(info, 1, c.t, 0, nullptr, mx, init, 1), VeskOk);
  ASSERT_EQ(VeskCloseFile(info), VeskOk);
}

TEST(CliTypeTransfer, TypeFilesRoundTripLosslessly) {
  TempDir dir;
  vesk::test::makeTypeFile(dir.file("a.typ"));
  makeEveryKindTypeFile(dir.file("b.typ"));
  for (const char* name : {"a", "b"}) {
    SCOPED_TRACE(name);
    const std::string n = name;
    ToolRun first = vesk(dir.path(), "export " + n + ".typ -o " + n + ".json");
    ASSERT_EQ(first.status, 0) << first.err;
    const std::string json = readFileBytes(dir.file(n + ".json"));
    std::string why;
    EXPECT_TRUE(vesk::test::matchesSchema(json, &why)) << why;
    ToolRun imp = vesk(dir.path(), "import " + n + ".json -o " + n + "2.typ");
    ASSERT_EQ(imp.status, 0) << imp.err;
    EXPECT_EQ(vesk(dir.path(), "export " + n + "2.typ").out, json);
    // What the API reads back: the dump of both files, records and trees.
    EXPECT_EQ(vesk(dir.path(), "diff " + n + ".typ " + n + "2.typ").status, 0);
  }
  const std::string b = readFileBytes(dir.file("b.json"));
  for (const char* want : {"\"max\": \"0.30000000000000004\"", "\"min\": \"0.1\"", "\"invalid\": -1", "\"kind\": \"uquad\"",
                           "\"min\": null", "\"obsolete\": true"})
    EXPECT_NE(b.find(want), std::string::npos) << want << "\n" << b;
}

// An FPT file with flags, an empty slot, value images and array details.
void makeRichFptFile(const std::string& path) {
  using namespace vesk::test;
  vesk::test::makeFptFile(path);
  FileInfo* info = nullptr;
  ASSERT_EQ(VeskEditFile(path.c_str(), VeskFileFpt, &info), VeskOk);
  ASSERT_EQ(VeskSetFileVersion(info, 1, 1, 3, kFptRefId), VeskOk);
  ASSERT_EQ(VeskSetFPTObsolete(info, 1), VeskOk);
  ASSERT_EQ(VeskSetFPTInherit(info, 1), VeskOk);
  // Profile 2 was not written before; deleting it makes an empty slot, so profile 3 can follow and
  // the export shows "empty": true.
  ASSERT_EQ(VeskDeleteFPT(info, 2), VeskOk);
  const uint8_t mn[2] = {0, 1}, mx[2] = {0xFF, 0xFE}, dflt[2] = {0, 7};
  ASSERT_EQ(VeskSetFPT(info, 3, 9, "UFPT_dimmer", 0, 0, 0, 0, 1, 0, 0, 1, 1), VeskOk);
  ASSERT_EQ(VeskSetFPTNV(info, 3, 10, "nviLevel", 0, 3, 30, 3, 31, 3, 1, 8, 2, mn, nullptr), VeskOk);
  // Member numbers need not run from 1: this property has number 20 and applies to the variable
  // numbered 10 just above.
  ASSERT_EQ(VeskSetFPTCP(info, 3, 20, 10, "cpDefault", 0, 0, 0, 0, 0, 3, 1, 1, 2, dflt, mn, mx), VeskOk);
  ASSERT_EQ(VeskSetFPTCPArrayDetails(info, 3, 1, 2, 8), VeskOk);
  ASSERT_EQ(VeskCloseFile(info), VeskOk);
}

TEST(CliFptTransfer, FptFilesRoundTripLosslessly) {
  TempDir dir;
  makeRichFptFile(dir.file("a.fpt"));
  ToolRun first = vesk(dir.path(), "export a.fpt -o a.json");
  ASSERT_EQ(first.status, 0) << first.err;
  const std::string json = readFileBytes(dir.file("a.json"));
  std::string why;
  EXPECT_TRUE(vesk::test::matchesSchema(json, &why)) << why;
  ToolRun imp = vesk(dir.path(), "import a.json -o b.fpt");
  ASSERT_EQ(imp.status, 0) << imp.err;
  EXPECT_EQ(vesk(dir.path(), "export b.fpt").out, json);
  EXPECT_EQ(vesk(dir.path(), "diff a.fpt b.fpt").status, 0);
  for (const char* want : {"\"inherit\": true", "\"empty\": true", "\"array_min\": 2", "\"max\": \"FFFE\"",
                           "\"number\": 20", "\"applies_to\": 10"})
    EXPECT_NE(json.find(want), std::string::npos) << want << "\n" << json;
}

// The sample JSON files must be exactly what export writes, spacing included. After a change to
// the export format these samples have to be written anew, or this test fails.
TEST(CliExamples, TheSampleSetImportsToTheSameJson) {
  TempDir dir;
  for (const char* name : {"climate.deu", "climate.enu", "climate.typ", "climate.fpt"}) {
    SCOPED_TRACE(name);
    const std::string json = std::string(VESK_EXAMPLES) + "/resources/" + name + ".json";
    ToolRun imp = vesk(dir.path(), "import '" + json + "' -o " + name);
    ASSERT_EQ(imp.status, 0) << imp.err;
    EXPECT_EQ(vesk(dir.path(), std::string("export ") + name).out, readFileBytes(json));
  }
}

TEST(CliTypeTransfer, RefusedTypeJsonNamesThePath) {
  TempDir dir;
  vesk::test::makeTypeFile(dir.file("a.typ"));
  ASSERT_EQ(vesk(dir.path(), "export a.typ -o a.json").status, 0);
  const std::string good = readFileBytes(dir.file("a.json"));
  const struct {
    std::string from, to, path;
  } cases[] = {
      {"\"kind\": \"enum\"", "\"kind\": \"enumm\"", "$.nv_types[0].type.fields[0].kind"},
      {"\"count\": 4", "\"count\": 70000", "$.nv_types[0].type.fields[1].count"},
      {"\"initial\": \"000A\"", "\"initial\": \"000\"", "$.cp_types[0].initial"},
      {"\"tag\": \"modes\"", "\"tag\": \"\"", "$.enum_sets[0]"},
  };
  // Each case changes the first occurrence of one text in a good export. The count 70000 is above
  // 65535, and 000 is three hex digits, which make no whole number of bytes.
  for (const auto& c : cases) {
    std::string text = good;
    // Without this check, a text that the export no longer contains would make replace throw.
    ASSERT_NE(text.find(c.from), std::string::npos) << c.from;
    text.replace(text.find(c.from), c.from.size(), c.to);
    writeFileBytes(dir.file("bad.json"), text);
    ToolRun r = vesk(dir.path(), "import bad.json -o out.typ");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("bad.json: " + c.path), std::string::npos) << r.err;
    EXPECT_EQ(readFileBytes(dir.file("out.typ")), "");
  }
}

// Exports the format 3 sample once per test and keeps the JSON in good_, which the tests then
// alter and import. Their search texts rely on the sample's texts, its version and its empty slot
// 3.
class CliImport : public ::testing::Test {
 protected:
  void SetUp() override {
    makeSample(dir_.file("orig.res"), 3);
    ToolRun r = vesk(dir_.path(), "export orig.res -o good.json");
    ASSERT_EQ(r.status, 0) << r.err;
    good_ = readFileBytes(dir_.file("good.json"));
  }
  // The good export with the first `from` replaced by `to`.
  std::string edited(const std::string& from, const std::string& to) const {
    // A missing text is reported as a failure and the export is returned unchanged, so the caller
    // goes on without an exception.
    std::string s = good_;
    const size_t at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) s.replace(at, from.size(), to);
    return s;
  }
  TempDir dir_;
  std::string good_;
};

TEST_F(CliImport, TheSameJsonBuildsTheSameBytesWhateverTheClock) {
  ASSERT_EQ(vesk(dir_.path(), "import good.json -o a.res").status, 0);
  // The second import runs with SOURCE_DATE_EPOCH set to one day after the epoch. Equal bytes show
  // that the time in the file comes from the JSON, not from the clock or this variable.
  ASSERT_EQ(vesk(dir_.path(), "import good.json -o b.res", "SOURCE_DATE_EPOCH=86400").status, 0);
  EXPECT_EQ(readFileBytes(dir_.file("a.res")), readFileBytes(dir_.file("b.res")));
  EXPECT_EQ(vesk(dir_.path(), "export a.res").out, good_);
}

TEST_F(CliImport, NeverOverwritesWithoutForce) {
  writeFileBytes(dir_.file("out.res"), "keep");
  ToolRun r = vesk(dir_.path(), "import good.json -o out.res");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("out.res"), std::string::npos) << r.err;
  EXPECT_EQ(readFileBytes(dir_.file("out.res")), "keep");

  // A refused import with --force leaves the old file as it was.
  writeFileBytes(dir_.file("bad.json"), edited("\"minor\": 7", "\"minor\": 700"));
  // A minor version of 700 does not fit in the byte the API holds it in, so the import fails
  // although --force is given; the old file must outlive that failure.
  EXPECT_NE(vesk(dir_.path(), "import bad.json -o out.res --force").status, 0);
  EXPECT_EQ(readFileBytes(dir_.file("out.res")), "keep");

  ASSERT_EQ(vesk(dir_.path(), "import good.json -o out.res --force").status, 0);
  EXPECT_EQ(vesk(dir_.path(), "export out.res").out, good_);
}

struct BadJson {
  const char* what;
  std::string from, to;  // replaced in the good export
  const char* path;      // expected in the message
};

TEST_F(CliImport, RefusesBadJsonWithItsPathAndWritesNothing) {
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  // Each search text must occur in the good export, and its first occurrence is edited. Slots
  // count from 1 and paths from 0: the empty text in slot 5 is $.strings[4]. Two rows need more
  // than a replacement: the date row replaces a text by itself, and the truncated row inserts the
  // start of a record; the loop completes both.
  const std::vector<BadJson> cases = {
      {"wrong type", "\"scope\": 3", "\"scope\": \"3\"", "$.scope"},
      {"huge number", "\"scope\": 3", "\"scope\": 123456789012345678901234567890", "$.scope"},
      {"fraction", "\"scope\": 3", "\"scope\": 3.5", "$.scope"},
      {"deep nesting", "\"scope\": 3", "\"scope\": " + deep, "$.scope"},
      {"duplicate key", "\"scope\": 3,", "\"scope\": 3, \"scope\": 3,", "$.scope"},
      {"duplicate record array", "\"strings\": [", "\"strings\": [], \"strings\": [", "$.strings"},
      {"unknown member", "\"scope\": 3,", "\"scope\": 3, \"colour\": 1,", "$.colour"},
      {"text too long", "\"text\":\"\"", "\"text\":\"" + std::string(65531, 'a') + "\"", "$.strings[4].text"},
      {"beyond 8 bits", "\"text\":\"Temperatur\"", "\"text\":\"\\u20AC\"", "$.strings[0].text"},
      {"NUL in a text", "\"text\":\"Temperatur\"", "\"text\":\"a\\u0000b\"", "$.strings[0].text"},
      {"invalid UTF-8", "\"text\":\"Temperatur\"", "\"text\":\"\xC3\x28\"", "$.strings[0]"},
      {"slot out of order", "{\"index\":2,", "{\"index\":9,", "$.strings[1].index"},
      {"text and empty", "\"empty\":true}", "\"empty\":true,\"text\":\"x\"}", "$.strings[2]"},
      {"kind", "\"kind\": \"language\"", "\"kind\": \"catalog\"", "$.kind"},
      {"format out of range", "\"major\": 3", "\"major\": 4", "$.format.major"},
      {"minor format", "\"minor\": 0", "\"minor\": 1", "$.format.minor"},
      {"records before the format", "\"format\": {", "\"strings\": [], \"format\": {", "$"},
      {"description", "Data version 2.07", "Data version 2.08", "$.description"},
      {"creator", "This file was created", "This file was made", "$.creator"},
      {"impossible date", "\"time_stamp\": \"", "\"time_stamp\": \"", "$.time_stamp"},
      {"scope of a user file", "\"scope\": 3", "\"scope\": 0", "$.scope"},
      {"standard without permission", "\"standard\": false", "\"standard\": true", "$.standard"},
      {"reference ID", "\"ref_id\": \"", "\"ref_id\": \"X", "$.ref_id"},
      {"truncated", "\"strings\": [", "\"strings\": [{\"index\":1,", "$.strings[0]"},
  };
  for (const BadJson& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text = edited(c.from, c.to);
    if (std::string(c.what) == "impossible date") {
      // The searched text is 15 characters long, so at + 15 is the first digit of the date, and 10
      // characters cover year, month and day. 2025 is no leap year, so it has no 29 February.
      const size_t at = text.find("\"time_stamp\": \"");
      text.replace(at + 15, 10, "2025-02-29");
    }
    // Cuts right after the 12 characters searched for, so the file ends inside the first record.
    if (std::string(c.what) == "truncated") text.resize(text.find("[{\"index\":1,") + 12);
    writeFileBytes(dir_.file("bad.json"), text);
    ToolRun r = vesk(dir_.path(), "import bad.json -o out.res");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(std::string("bad.json: ") + c.path), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;  // one line
    EXPECT_EQ(readFileBytes(dir_.file("out.res")), "");
    EXPECT_EQ(vesk(dir_.path(), "export out.res").status, 2);  // nothing, not even a temporary file
  }
}

TEST_F(CliImport, EmptySlotsNeedFormatThree) {
  // The format is lowered to 2 while slot 3 stays empty; counted from 0, that slot is strings[2].
  // The data version's major is 2, so the search for "major": 3 finds the format.
  writeFileBytes(dir_.file("bad.json"), edited("\"major\": 3", "\"major\": 2"));
  ToolRun r = vesk(dir_.path(), "import bad.json -o out.res");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("$.strings[2]: empty slots need format 3"), std::string::npos) << r.err;
}

// A JSON file is read through a mapping, its plain records by a reader of
// their own; a pipe is read as a stream by the JSON parser alone. Both must
// build the same file, or refuse with the same message.
class CliImportPaths : public CliImport {
 protected:
  struct Outcome {
    int status;
    std::string err, bytes;
  };
  Outcome run(const std::string& json, bool throughPipe) {
    writeFileBytes(dir_.file("in.json"), json);
    // Import refuses to replace a file, and a refused import must not leave the bytes of the run
    // before to be read as its own.
    std::remove(dir_.file("out.res").c_str());
    ToolRun r;
    if (throughPipe) {
      // mkfifo fails on a name that exists, and one test comes through here many times.
      std::remove(dir_.file("pipe.json").c_str());
      EXPECT_EQ(::mkfifo(dir_.file("pipe.json").c_str(), 0600), 0);
      // The env argument carries a whole background command here. In the shell, the & takes the cd
      // before it into the background too, so the tool starts in the directory of the test
      // process; that is why both paths are given in full. cat waits at the pipe until the tool
      // opens it for reading, so the two need no other timing.
      r = vesk(dir_.path(), "import '" + dir_.file("pipe.json") + "' -o '" + dir_.file("out.res") + "'",
               "cat '" + dir_.file("in.json") + "' >'" + dir_.file("pipe.json") + "' &");
    } else {
      r = vesk(dir_.path(), "import '" + dir_.file("in.json") + "' -o '" + dir_.file("out.res") + "'");
    }
    std::string err = r.err;
    const std::string name = dir_.file(throughPipe ? "pipe.json" : "in.json");
    // The two ways read files of different names; with INPUT in their place the messages can be
    // compared.
    if (err.find(name) != std::string::npos) err.replace(err.find(name), name.size(), "INPUT");
    return {r.status, err, readFileBytes(dir_.file("out.res"))};
  }
  void expectSameBothWays(const std::string& json, const char* what) {
    SCOPED_TRACE(what);
    // The two runs share out.res one after the other: the first has read its bytes into the
    // outcome before the second removes the file.
    const Outcome mapped = run(json, false), streamed = run(json, true);
    EXPECT_EQ(mapped.status, streamed.status);
    EXPECT_EQ(mapped.err, streamed.err);
    EXPECT_EQ(mapped.bytes, streamed.bytes);
  }
};

TEST_F(CliImportPaths, PlainRecordsReadAsTheParserReadsThem) {
  // Must be spelled exactly as export writes the first record, since edited() searches for it.
  const std::string first = "{\"index\":1,\"text\":\"Temperatur\"}";
  const struct {
    const char* what;
    std::string record;  // in place of the first record
    bool valid;
  } cases[] = {
      {"spaces", "{ \"index\" :\t1 ,\r\n \"text\" : \"Temperatur\" }", true},
      {"members swapped", "{\"text\":\"Temperatur\",\"index\":1}", true},
      {"escapes", "{\"index\":1,\"text\":\"T\\u0065mp\\/\\u00e4\\\"\\b\\f\\n\\r\\t\\\\\"}", true},
      {"8-bit characters", "{\"index\":1,\"text\":\"Gr\xC3\xB6\xC3\x9F" "e \xC2\xB0" "C\"}", true},
      {"long text", "{\"index\":1,\"text\":\"" + std::string(40, 'a') + "\xC3\xA4" + std::string(40, 'b') + "\"}", true},
      {"leading zero", "{\"index\":01,\"text\":\"x\"}", false},
      {"fraction", "{\"index\":1.0,\"text\":\"x\"}", false},
      {"exponent", "{\"index\":1e0,\"text\":\"x\"}", false},
      {"negative", "{\"index\":-1,\"text\":\"x\"}", false},
      {"twenty digits", "{\"index\":18446744073709551616,\"text\":\"x\"}", false},
      {"NUL escape", "{\"index\":1,\"text\":\"a\\u0000b\"}", false},
      {"above 8 bits", "{\"index\":1,\"text\":\"\\u20AC\"}", false},
      {"three-byte UTF-8", "{\"index\":1,\"text\":\"\xE2\x82\xAC\"}", false},
      {"raw control character", "{\"index\":1,\"text\":\"a\tb\"}", false},
      {"unknown escape", "{\"index\":1,\"text\":\"a\\xb\"}", false},
      {"extra member", "{\"index\":1,\"text\":\"x\",\"more\":1}", false},
      {"duplicate key", "{\"index\":1,\"index\":1,\"text\":\"x\"}", false},
      {"empty false", "{\"index\":1,\"empty\":false}", false},
      {"text not a string", "{\"index\":1,\"text\":5}", false},
      {"missing comma", first + first, false},
      {"two commas", first + ",", false},
      {"text too long", "{\"index\":1,\"text\":\"" + std::string(70000, 'a') + "\"}", false},
  };
  for (const auto& c : cases) {
    const std::string json = edited(first, c.record);
    const Outcome o = run(json, false);
    EXPECT_EQ(o.status, c.valid ? 0 : 1) << c.what << ": " << o.err;
    expectSameBothWays(json, c.what);
    // The schema is the rule: what the general validator refuses in a record
    // is refused at the same place, for the same keyword where one is named.
    std::string why;
    // JSON that does not parse gives a reason without a pointer, so cases such as the leading zero
    // skip this part. The others have the form "/strings/0/text: keyword".
    if (!vesk::test::matchesSchema(json, &why) && why.rfind("/strings/", 0) == 0) {
      const std::string pointer = why.substr(0, why.find(": ")), keyword = why.substr(why.find(": ") + 2);
      std::string path = "$";
      // Turns the JSON pointer into the tool's path form: the tokens of /strings/0/text make
      // $.strings[0].text. Starting at 1 skips the leading slash, and min turns the npos after the
      // last token into the length, which ends the loop.
      for (size_t i = 1; i < pointer.size();) {
        const size_t j = std::min(pointer.find('/', i), pointer.size());
        const std::string token = pointer.substr(i, j - i);
        path += std::isdigit(static_cast<unsigned char>(token[0])) ? "[" + token + "]" : "." + token;
        i = j + 1;
      }
      EXPECT_EQ(o.status, 1) << c.what;
      EXPECT_NE(o.err.find("INPUT: " + path), std::string::npos) << c.what << ": " << why << " / " << o.err;
      if (o.err.find("(schema: ") != std::string::npos) {
        EXPECT_NE(o.err.find("(schema: \"" + keyword + "\")"), std::string::npos) << c.what << ": " << o.err;
      }
    }
  }
  // The array ending at once, after the last record, or in the middle of one.
  std::string last = good_.substr(0, good_.find("\"strings\": [") + 12);
  expectSameBothWays(last + "]}", "no records");
  expectSameBothWays(last + first + "]}", "one record");
  expectSameBothWays(last + first + " ,\n]}", "a comma after the last record");
  // Twenty characters of the record reach to the T of its text, so the input ends within a string.
  expectSameBothWays(last + first + "," + first.substr(0, 20), "cut in a record");
}

// The mapping ends in a zero byte whatever the file's size, and gives the
// pages behind the parser back as it goes.
TEST_F(CliImportPaths, FilesOfAnyLengthReadAsAStream) {
  const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  std::string padded = good_;
  // Adds between one byte and a whole page; a file already made of full pages gets one page more.
  // Spaces after the last brace are legal JSON and leave the content as it was.
  padded.append(page - padded.size() % page, ' ');
  ASSERT_EQ(padded.size() % page, 0u);
  expectSameBothWays(padded, "a whole number of pages");
  // The run of T is two pages long and starts after other text, so it reaches beyond the cut and
  // the file stops inside the string.
  std::string cut = edited("\"text\":\"Temperatur\"", "\"text\":\"" + std::string(2 * page, 'T') + "\"");
  cut.resize(2 * page);
  expectSameBothWays(cut, "cut at a page's end inside a text");

  std::vector<std::string> texts;
  // The number makes each text different, and 40 to 62 letters follow it.
  for (int i = 0; i < 40000; ++i) texts.push_back(std::to_string(i) + ": " + std::string(40 + i % 23, 'a' + i % 26));
  ASSERT_EQ(vesk::test::makeLangFile(dir_.file("large.res"), 3, texts), VeskOk);
  ASSERT_EQ(vesk(dir_.path(), "export large.res -o large.json").status, 0);
  const std::string large = readFileBytes(dir_.file("large.json"));
  // Makes sure the file passes 3 MiB, 3145728 bytes, so that the import has many pages to give
  // back.
  ASSERT_GT(large.size(), size_t{3} << 20);
  const Outcome o = run(large, false);
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(vesk(dir_.path(), "export out.res").out, large);
  // The last 100 bytes include the closing brackets, so what remains is no complete JSON, and both
  // ways have to end alike.
  expectSameBothWays(large.substr(0, large.size() - 100), "a large file cut short");
}

TEST(CliStandardFile, ASuperUserRoundTripsAStandardFile) {
  TempDir dir;
  const std::string reg = vesk::test::superUserRegistry(dir.path());
  // The registry setting has to cover the library calls made in this process. It is removed again
  // before the tool runs, because a child process would inherit it and the import without
  // permission could not be tested.
  FileInfo* h = nullptr;
  ::setenv("VESKAP32_REGISTRY", reg.c_str(), 1);
  ASSERT_EQ(VeskEditFileVer(dir.file("standard.res").c_str(), VeskFileLanguage, 3, &h), VeskErrNewFile);
  ASSERT_EQ(VeskSetFileHdrInfo(h, "Std", nullptr, nullptr, "", 0, 0, 0, 0), VeskOk);
  const uint8_t zero[8] = {};
  // Scope 0 goes with a standard file; in the refusal table a user file is turned away for it.
  ASSERT_EQ(VeskSetFileVersion(h, 1, 0, 0, zero), VeskOk);
  ASSERT_EQ(VeskSetLangFileInfo(h, 0x656E7500), VeskOk);
  ASSERT_EQ(VeskSetASCIIResource(h, 0, 1, "standard text", nullptr), VeskOk);
  ASSERT_EQ(VeskCloseFile(h), VeskOk);
  ::unsetenv("VESKAP32_REGISTRY");

  const std::string env = "VESKAP32_REGISTRY='" + reg + "'";
  ToolRun ex = vesk(dir.path(), "export standard.res -o std.json");
  ASSERT_EQ(ex.status, 0) << ex.err;
  EXPECT_NE(readFileBytes(dir.file("std.json")).find("\"standard\": true"), std::string::npos);
  // An ordinary user is refused at $.standard. Nothing may be written, for the next import uses
  // the same name without --force.
  ToolRun refused = vesk(dir.path(), "import std.json -o standard.copy.res");
  EXPECT_NE(refused.err.find("$.standard"), std::string::npos) << refused.err;
  ToolRun imp = vesk(dir.path(), "import std.json -o standard.copy.res", env);
  ASSERT_EQ(imp.status, 0) << imp.err;
  EXPECT_EQ(vesk(dir.path(), "export standard.copy.res").out, readFileBytes(dir.file("std.json")));
}

}  // namespace
