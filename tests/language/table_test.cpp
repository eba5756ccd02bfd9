/*
 * Writes small veskap32.inf tables into temporary directories and checks how the language queries
 * answer from them. A table is a count line followed by one line per entry, and the key that ties
 * the queries together is the entry's position, counted from 1. The fixture holds one such
 * directory and a test registry, and most tests pass the directory straight to the query. Where
 * the directory is to be found through the registry or the loaded module, or a read must fail, a
 * FaultEnv is put in place of the process-wide environment. It is a local of the test, so the
 * previous environment has to be put back before the test returns.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "api/veskap32.h"
#include "language/lang_table.h"
#include "platform/fault_env.h"
#include "tests/language/language_fixture.h"

namespace {

using vesk::platform::FaultEnv;
using vesk::test::kEnglish;
using vesk::test::kFrench;
using vesk::test::kGerman;
using vesk::test::kStandardId;
using vesk::test::makeLanguageFile;
using vesk::test::TempDir;
using vesk::test::TestRegistry;
using vesk::test::writeFileBytes;

// The columns are extension, name index, locale in hex and Microsoft locale ID in hex. The lines
// differ on purpose: capitals, a 0x prefix, a tab as separator, and words after the last field all
// have to be accepted.
const char kTable[] =
    "4\r\n"
    "enu 1 656e7500 409\r\n"
    "DEU 2 0x64657500 407\r\n"
    "fra\t3 66726100 40C trailing words\r\n"
    "frc 4 66726100 C0C";  // the same locale again, no final newline

class LanguageTable : public ::testing::Test {
 protected:
  void writeTable(const std::string& text, const std::string& dirPath) {
    writeFileBytes(dirPath + "/veskap32.inf", text);
  }
  // Starts from 999, which no table here holds, so a call that writes no count can be told from
  // one that writes 0.
  uint16_t count(ResultCode* rc) {
    uint16_t n = 999;
    *rc = VeskGetNumLanguages(dir.path().c_str(), &n);
    return n;
  }

  TempDir dir;
  // Built from dir, so it must stay declared after it: members are constructed in declaration
  // order.
  TestRegistry registry{dir};
};

TEST_F(LanguageTable, EveryQueryOnOneTable) {
  writeTable(kTable, dir.path());
  const char* inf = dir.path().c_str();
  uint16_t n = 0;
  ASSERT_EQ(VeskGetNumLanguages(inf, &n), VeskOk);
  EXPECT_EQ(n, 4);
  // The count pointer is optional; a null one still gets the table read and its result code
  // returned.
  EXPECT_EQ(VeskGetNumLanguages(inf, nullptr), VeskOk);

  uint32_t ms = 0, locale = 0;
  char ext[4] = "xxx";
  ASSERT_EQ(VeskGetLanguageInfo(inf, kEnglish, 3, nullptr, &ms, &locale, ext, nullptr, nullptr), VeskOk);
  EXPECT_EQ(ms, 0x40Cu);
  EXPECT_EQ(locale, kFrench);
  EXPECT_STREQ(ext, "fra");
  // With four entries the keys run from 1 to 4, so 0 and 5 are the nearest values outside the
  // range.
  for (uint16_t bad : {0, 5}) EXPECT_EQ(VeskGetLanguageInfo(inf, kEnglish, bad, nullptr, &ms, nullptr, nullptr, nullptr, nullptr), VeskErrParameter);

  uint16_t key = 0;
  EXPECT_EQ(VeskGetLanguageKeyFromLocale(inf, kGerman, &key), VeskOk);
  EXPECT_EQ(key, 2);
  EXPECT_EQ(VeskGetLanguageKeyFromLocale(inf, kFrench, &key), VeskOk);
  EXPECT_EQ(key, 3);  // the first of two entries with that locale
  EXPECT_EQ(VeskGetLanguageKeyFromLocale(inf, 0x12345600, &key), VeskErrNotFound);
  // Entries 3 and 4 share a locale but not this ID: 0xC0C stands only on the fourth line, so the
  // answer is 4 where the lookup by locale gave 3.
  EXPECT_EQ(VeskGetLanguageKeyFromMSLocaleID(inf, 0xC0C, &key), VeskOk);
  EXPECT_EQ(key, 4);
  EXPECT_EQ(VeskGetLanguageKeyFromMSLocaleID(inf, 0x411, nullptr), VeskErrNotFound);

  // Case is ignored on both sides: "deu" finds the table's DEU, and "EnU" finds its enu. The whole
  // extension has to match, so neither "de" nor "deux" finds deu. A null extension is a wrong
  // parameter rather than a failed search.
  struct {
    const char* extension;
    ResultCode rc;
    uint16_t key;
  } const cases[] = {{"deu", VeskOk, 2}, {"EnU", VeskOk, 1}, {"FRC", VeskOk, 4}, {"de", VeskErrNotFound, 0},
                     {"deux", VeskErrNotFound, 0}, {"", VeskErrNotFound, 0}, {nullptr, VeskErrParameter, 0}};
  for (const auto& c : cases) {
    // Without this reset the key found by an earlier row would still be there when a failing row
    // expects 0.
    key = 0;
    EXPECT_EQ(VeskGetLanguageKeyFromExtension(inf, c.extension, &key), c.rc) << (c.extension ? c.extension : "null");
    EXPECT_EQ(key, c.key);
  }
}

// What the reader makes of tables anyone may have edited.
TEST_F(LanguageTable, DamagedAndOddTables) {
  const std::string entry = "enu 1 656e7500 409";
  // The entry is 18 characters long, so 237 blanks bring it to 255. One row ends that line with
  // CR-LF and it still counts as one line; another adds an x as character 256, and what is left
  // over is then taken for entry 2 and does not parse.
  const std::string padded255 = entry + std::string(255 - entry.size(), ' ');
  struct {
    const char* what;
    // A std::string rather than a char pointer, because one row has a zero byte in the middle and
    // a pointer would lose everything after it.
    std::string text;
    ResultCode rc;
    uint16_t n;
  } const cases[] = {
      {"empty file", "", VeskOk, 0},
      {"first line without a number", "languages\nenu 1 656e7500 409\n", VeskOk, 0},
      {"count that lies", "3\nenu 1 656e7500 409\ndeu 2 64657500 407\n", VeskErrParameter, 0},
      {"missing field", "1\nenu 1 656e7500\n", VeskErrParameter, 0},
      {"name index not a number", "1\nenu one 656e7500 409\n", VeskErrParameter, 0},
      {"short extension line", "1\nen\n", VeskErrParameter, 0},
      {"zero byte ends the line", std::string("1\nenu 1 656e") + '\0' + "7500 409\n", VeskErrParameter, 0},
      {"hex beyond 32 bits", "1\nenu 1 1656e7500 409\n", VeskErrParameter, 0},
      {"name index beyond int32", "1\nenu 2147483648 656e7500 409\n", VeskErrParameter, 0},
      {"negative name index", "1\nenu -1 656e7500 409\n", VeskOk, 1},
      {"count beyond 16 bits", "65536\n", VeskErrParameter, 0},
      {"negative count", "-2\n", VeskErrParameter, 0},
      {"line of 255 and CR-LF is one line", "2\n" + padded255 + "\r\ndeu 2 64657500 407\n", VeskOk, 2},
      {"longer line goes on as the next", "2\n" + padded255 + "x\ndeu 2 64657500 407\n", VeskErrParameter, 0},
      {"a lone CR is white space", "1\nenu\r1 656e7500 409\r\n", VeskOk, 1},
  };
  for (const auto& c : cases) {
    writeTable(c.text, dir.path());
    ResultCode rc;
    // Fills rc as well, so it has to run before rc is compared.
    const uint16_t n = count(&rc);
    EXPECT_EQ(rc, c.rc) << c.what;
    EXPECT_EQ(n, rc == VeskOk ? c.n : 999) << c.what;  // a failed call writes no count
  }

  // A damaged table is every query's answer, even where the entries read
  // before the damage would have served it.
  writeTable("3\nenu 1 656e7500 409\ndeu 2 64657500 407\n", dir.path());
  const char* inf = dir.path().c_str();
  uint16_t key = 0;
  uint32_t locale = 0;
  EXPECT_EQ(VeskGetLanguageInfo(inf, kEnglish, 1, nullptr, nullptr, &locale, nullptr, nullptr, nullptr),
            VeskErrParameter);
  EXPECT_EQ(VeskGetLanguageKeyFromLocale(inf, kEnglish, &key), VeskErrParameter);
  EXPECT_EQ(VeskGetLanguageKeyFromMSLocaleID(inf, 0x409, &key), VeskErrParameter);
  EXPECT_EQ(VeskGetLanguageKeyFromExtension(inf, "enu", &key), VeskErrParameter);
  // Both variables still hold their starting 0, although entry 1 matched every one of these
  // queries.
  EXPECT_EQ(key, 0);
  EXPECT_EQ(locale, 0u);
}

// "%c%c%c": two letters and a blank make the extension, the next word is the
// name index.
TEST_F(LanguageTable, BlankAsThirdCharacter) {
  writeTable("1\nen 1033 656e7500 409\n", dir.path());
  char ext[4];
  uint32_t locale = 0;
  ASSERT_EQ(VeskGetLanguageInfo(dir.path().c_str(), kEnglish, 1, nullptr, nullptr, &locale, ext, nullptr, nullptr),
            VeskOk);
  EXPECT_STREQ(ext, "en ");
  EXPECT_EQ(locale, kEnglish);
  uint16_t key = 0;
  // The blank belongs to the extension in lookups too, while letter case still makes no
  // difference.
  EXPECT_EQ(VeskGetLanguageKeyFromExtension(dir.path().c_str(), "EN ", &key), VeskOk);
  EXPECT_EQ(key, 1);
}

TEST_F(LanguageTable, ReaderStopsAfterTheLinesItNeedsAndReportsReadFailures) {
  // A one-entry table in front of a megabyte of anything: the reader takes
  // its two lines and one buffer, not the rest.
  std::string text = "1\nenu 1 656e7500 409\n" + std::string(1 << 20, 'z');
  size_t taken = 0;
  vesk::lang::LanguageTable table;
  // Stands in for a file: hands out at most n bytes from where the last call stopped and reports
  // through got how many there were, which becomes 0 once the text is used up.
  auto reader = [&](uint8_t* buffer, size_t n, size_t* got) {
    *got = std::min(n, text.size() - taken);
    std::memcpy(buffer, text.data() + taken, *got);
    taken += *got;
    return true;
  };
  EXPECT_EQ(vesk::lang::parseLanguageTable(reader, &table), VeskOk);
  EXPECT_EQ(table.size(), 1u);
  // The text is 1048597 bytes long, 21 for the table and the rest filler, so a reader that took in
  // everything would go far over this limit.
  EXPECT_LE(taken, 8192u);

  writeTable(kTable, dir.path());
  FaultEnv fe;
  fe.failAt(FaultEnv::Op::Read, 1);
  // From here to the restore below, only EXPECT checks are used: a failing ASSERT would return
  // early and leave the environment pointing at a destroyed object.
  vesk::platform::Env* previous = vesk::platform::setEnvForTesting(&fe);
  uint16_t n = 0;
  EXPECT_EQ(VeskGetNumLanguages(dir.path().c_str(), &n), VeskErrSystem);
  vesk::platform::setEnvForTesting(previous);
}

TEST_F(LanguageTable, WhereTheTableIsFound) {
  TempDir libDir, moduleDir;
  // Each directory's table has a different extension, so the extension that comes back tells which
  // file was read.
  writeTable("1\nlib 1 656e7500 409\n", libDir.path());
  writeTable("1\nmod 1 656e7500 409\n", moduleDir.path());
  FaultEnv fe;
  fe.setModulePath(moduleDir.file("libveskap32.so"));
  vesk::platform::Env* previous = vesk::platform::setEnvForTesting(&fe);
  auto firstExtension = [](const char* inf, ResultCode* rc) {
    char ext[4] = "";
    *rc = VeskGetLanguageInfo(inf, kEnglish, 1, nullptr, nullptr, nullptr, ext, nullptr, nullptr);
    return std::string(ext);
  };
  ResultCode rc;
  // No registered path: beside the loaded module.
  EXPECT_EQ(firstExtension(nullptr, &rc), "mod");
  EXPECT_EQ(rc, VeskOk);
  EXPECT_EQ(firstExtension("", &rc), "mod");
  // The registered in-process server path wins.
  const std::string key = "[HKEY_CLASSES_ROOT\\CLSID\\{1CB4B4E3-EC74-11CF-8CC7-444553540000}\\InprocServer32]\n";
  registry.set(key + "@=\"" + libDir.file("veskap32.dll") + "\"\n");
  EXPECT_EQ(firstExtension(nullptr, &rc), "lib");
  // A registered path that does not fit its 256-byte buffer.
  registry.set(key + "@=\"/" + std::string(300, 'd') + "/veskap32.dll\"\n");
  // The path has 1 + 300 + 13 = 314 characters. The query fails instead of falling back to the
  // table beside the module, which is still there.
  EXPECT_EQ(firstExtension(nullptr, &rc), "");
  EXPECT_EQ(rc, VeskErrSystem);
  // The caller's directory wins over both; its table must be there.
  writeTable("1\ndir 1 656e7500 409\n", dir.path());
  // The unusable registered path is still set, so this also shows that a directory given by the
  // caller does not depend on it.
  EXPECT_EQ(firstExtension(dir.path().c_str(), &rc), "dir");
  TempDir empty;
  EXPECT_EQ(VeskGetNumLanguages(empty.path().c_str(), nullptr), VeskErrNotFound);
  const std::string longDir = "/" + std::string(242, 'd');  // + "/veskap32.inf" = 256 characters
  EXPECT_EQ(VeskGetNumLanguages(longDir.c_str(), nullptr), VeskErrTruncated);
  // Without the leading slash the full name has 255 characters and fits with its terminator, so
  // the lookup gets as far as finding no such file.
  EXPECT_EQ(VeskGetNumLanguages(longDir.substr(1).c_str(), nullptr), VeskErrNotFound);
  vesk::platform::setEnvForTesting(previous);
}

// The language's name comes from the standard language file of `myLocale`
// through the default catalog, which is created when missing.
TEST_F(LanguageTable, NameThroughTheDefaultCatalog) {
  writeTable(kTable, dir.path());
  const char* inf = dir.path().c_str();
  TempDir install;
  const std::string types = install.path() + "/TYPES";
  ASSERT_TRUE(std::filesystem::create_directory(types));
  // These numbers are what the name index column of kTable refers to: entry 2 has index 2 and so
  // is called German.
  ASSERT_EQ(makeLanguageFile(types + "/standard.eng", kStandardId, 0, kEnglish,
                             {{1, "English"}, {2, "German"}, {3, "French"}}),
            VeskOk);
  registry.set(std::string(vesk::test::kSuperUser) + "[HKEY_LOCAL_MACHINE\\Software\\Tavrix]\n\"Tavrix Path\"=\"" +
               install.path() + "\"\n");

  char name[32];
  // Holds the size of the buffer going in and the length written coming out, terminator included:
  // German gives 6 + 1 = 7.
  uint16_t len = sizeof name;
  uint32_t locale = 0;
  ASSERT_EQ(VeskGetLanguageInfo(inf, kEnglish, 2, nullptr, nullptr, &locale, nullptr, name, &len), VeskOk);
  EXPECT_STREQ(name, "German");
  EXPECT_EQ(len, 7);
  EXPECT_TRUE(vesk::test::readFileBytes(types + "/VESK.CAT").size() > 0);  // made by the first call
  // Room for three letters and the terminator, so French is cut to Fre and the call reports the
  // cut.
  len = 4;
  EXPECT_EQ(VeskGetLanguageInfo(inf, kEnglish, 3, types.c_str(), nullptr, nullptr, nullptr, name, &len),
            VeskErrTruncated);
  EXPECT_STREQ(name, "Fre");

  // No standard file of that locale: the other outputs are still written.
  len = sizeof name;
  locale = 0;
  char ext[4] = "";
  EXPECT_EQ(VeskGetLanguageInfo(inf, kGerman, 1, types.c_str(), nullptr, &locale, ext, name, &len), VeskErrNotFound);
  EXPECT_EQ(locale, kEnglish);
  EXPECT_STREQ(ext, "enu");
  EXPECT_EQ(VeskGetLanguageInfo(inf, kEnglish, 1, nullptr, nullptr, nullptr, nullptr, name, nullptr), VeskErrParameter);

  // Without a name no catalog is needed, even where none can be made.
  registry.set(vesk::test::kSuperUser);
  EXPECT_EQ(VeskGetLanguageInfo(inf, kEnglish, 1, "/nonexistent/dir", nullptr, &locale, nullptr, nullptr, nullptr),
            VeskOk);
  // Asking for the name brings the default catalog back in, and the registry no longer gives the
  // install path it needs.
  EXPECT_EQ(VeskGetLanguageInfo(inf, kEnglish, 1, nullptr, nullptr, nullptr, nullptr, name, &len), VeskErrSystem);
  // The temporary string lives until the end of the full expression, so the pointer from c_str()
  // stays valid during the call.
  EXPECT_EQ(VeskGetLanguageInfo(inf, kEnglish, 1, std::string(256, 'c').c_str(), nullptr, nullptr, nullptr, name,
                                &len),
            VeskErrTruncated);
}

}  // namespace
