// File entries: cataloguing single files of each kind, reading entries back,
// and the format-file header grammar.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "tests/catalog/cat_fixture.h"

// Type and FPT files are finished through their kinds' file-information
// functions; taken weakly, so that these tests build (and skip) before
// those kinds exist.
#pragma weak VeskSetTypeFileInfo
#pragma weak VeskSetFPTFileInfo

namespace {

using namespace vesk::test;
using namespace vesk::test::cat;

// Keeps the catalog in one directory and the resource files in another, so entries come from the
// calls to add and not from scanning the catalog's own directory. An entry's number is therefore
// its place in the order of adding, counted from 1 within its kind.
class CatalogEntries : public ::testing::Test {
 protected:
  void SetUp() override {
    cat = std::make_unique<Catalog>(home.path(), false);
    ASSERT_EQ(cat->rc, VeskOk);
    // A borrowed copy of the handle; after cat->close() a test has to use the handle of a newly
    // opened catalog.
    info = cat->info;
  }
  ResultCode add(const std::string& path) { return VeskCatalogAddFile(info, path.c_str()); }

  TempDir home;  // stays empty: the catalog's own directory
  TempDir files;
  std::unique_ptr<Catalog> cat;
  CatalogInfo* info = nullptr;
};

TEST_F(CatalogEntries, LanguageFileEntry) {
  const std::string path = files.file("Strings.deu");
  // Scope, locale and both version numbers differ from makeLang's defaults and from one another,
  // so fields that were swapped or left unset would show.
  ASSERT_EQ(makeLang(path, kDevice, 5, kGerman, 3, 12), VeskOk);
  ASSERT_EQ(add(path), VeskOk);
  EXPECT_EQ(counts(info).stale, 0u);  // adding a file leaves the flag alone
  const FileEntry e = getFile(info, 2, 1);
  ASSERT_EQ(e.rc, VeskOk);
  EXPECT_EQ(e.scope, 5);
  EXPECT_EQ(e.id, kDevice);
  // A file added singly belongs to no listed directory. Directory numbers start at 1, which leaves
  // 0 free to say so.
  EXPECT_EQ(e.dir, 0);
  EXPECT_EQ(e.major, 3);
  EXPECT_EQ(e.minor, 12);
  EXPECT_EQ(e.locale, kGerman);
  EXPECT_EQ(e.path, path);  // stored as given

  EXPECT_EQ(add(path), VeskErrDuplicate);
  // Another file whose path differs only in letter case counts as the same.
  ASSERT_EQ(makeLang(files.file("STRINGS.DEU")), VeskOk);
  // The file itself is valid, so the refusal is due to the path alone.
  EXPECT_EQ(add(files.file("STRINGS.DEU")), VeskErrDuplicate);
  EXPECT_EQ(counts(info).lang, 1);

  // The entry survives a close and a reopen.
  ASSERT_EQ(cat->close(), VeskOk);
  Catalog again(home.path(), true);
  ASSERT_EQ(again.rc, VeskOk);
  // Read through the new handle, so the values come from the catalog on disk.
  const FileEntry r = getFile(again.info, 2, 1);
  EXPECT_EQ(r.path, path);
  EXPECT_EQ(r.locale, kGerman);
  EXPECT_EQ(r.major, 3);
}

TEST_F(CatalogEntries, RefusedFiles) {
  // Major version 0 is refused even though the minor version is 1.
  ASSERT_EQ(makeLang(files.file("v0.eng"), kDevice, 3, kEnglish, 0, 1), VeskOk);
  EXPECT_EQ(add(files.file("v0.eng")), VeskErrDataVersion);
  ASSERT_EQ(makeLang(files.file("crc.eng")), VeskOk);
  std::string b = readFileBytes(files.file("crc.eng"));
  // Flips one bit near the end without correcting the stored CRC, so the damage is found by the
  // sum.
  b[b.size() - 3] ^= 0x40;
  writeFileBytes(files.file("crc.eng"), b);
  EXPECT_EQ(add(files.file("crc.eng")), VeskErrCrc);
  { Catalog other(files.path(), false); }  // a new catalog appears when it is closed
  EXPECT_EQ(add(files.file("VESK.CAT")), VeskErrFileType);  // catalogs are never catalogued
  EXPECT_EQ(add(files.file("missing.eng")), VeskErrNotFound);
  writeFileBytes(files.file("short.eng"), "SRE");
  // Three bytes are too few to show a kind. The extension then settles the error: without .fmt the
  // type is unknown, while the same bytes under a .fmt name below are tried as a format file.
  EXPECT_EQ(add(files.file("short.eng")), VeskErrFileType);
  writeFileBytes(files.file("short.fmt"), "SRE");
  EXPECT_EQ(add(files.file("short.fmt")), VeskErrNotFormatFile);
  writeFileBytes(files.file("text.txt"), fmtText(kDevice, "standard"));
  EXPECT_EQ(add(files.file("text.txt")), VeskErrFileType);  // format files need the extension
  EXPECT_EQ(VeskCatalogAddFile(info, nullptr), VeskErrParameter);
  const Counts n = counts(info);
  // Summed over the four kinds, so a refused file may not have left an entry in any of them.
  EXPECT_EQ(n.lang + n.type + n.fpt + n.fmt, 0);
}

TEST_F(CatalogEntries, KindComesFromTheContentNotTheName) {
  // A valid language file under a format file's extension: the kind found in the content comes
  // before the name.
  ASSERT_EQ(makeLang(files.file("lang.fmt")), VeskOk);
  ASSERT_EQ(add(files.file("lang.fmt")), VeskOk);
  EXPECT_EQ(counts(info).lang, 1);
  EXPECT_EQ(counts(info).fmt, 0);
}

TEST_F(CatalogEntries, OverlongPathIsRefused) {
  // The directory name is sized so that deep has 251 characters whatever the length of the
  // temporary path. The separator and "over.fmt" bring the whole path to 260.
  const std::string deep = files.path() + kSep + std::string(250 - files.path().size(), 'q');
  std::filesystem::create_directory(deep);
  const std::string path = deep + kSep + "over.fmt";  // longer than a stored path may be
  makeFmt(path, kDevice, "standard");
  EXPECT_EQ(add(path), VeskErrParameter);
  EXPECT_EQ(counts(info).fmt, 0);
}

TEST_F(CatalogEntries, GetFileRefusals) {
  // These two selector fields give scope 4, which is checked further down.
  makeFmt(files.file("a.fmt"), kDevice, "manufacturer and device_class");
  ASSERT_EQ(add(files.file("a.fmt")), VeskOk);
  uint8_t* id = reinterpret_cast<uint8_t*>(&id);  // anything but null
  EXPECT_EQ(VeskCatalogGetFile(info, 1, 1, nullptr, &id, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            VeskErrFileType);
  // A refused call must clear the pointer, or a caller that frees it afterwards would free a stray
  // address.
  EXPECT_EQ(id, nullptr);
  // Kinds end at 5, so 6 is refused as a kind, while entry numbers 0 and 2 are refused as
  // parameters.
  EXPECT_EQ(getFile(info, 6, 1).rc, VeskErrFileType);
  EXPECT_EQ(getFile(info, 5, 0).rc, VeskErrParameter);
  EXPECT_EQ(getFile(info, 5, 2).rc, VeskErrParameter);
  // Set to a stray value again, since the first call has cleared it. The null handle must not keep
  // the pointer from being cleared.
  id = reinterpret_cast<uint8_t*>(&id);
  EXPECT_EQ(VeskCatalogGetFile(nullptr, 5, 1, nullptr, &id, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            VeskErrHandle);
  EXPECT_EQ(id, nullptr);

  // A cut path still delivers the fixed fields and the program ID.
  char small[8];
  // Eight bytes are too few for the path, so it is cut. The length is both input and output and
  // still reads 8 afterwards.
  uint16_t len = sizeof small;
  uint8_t scope = 99;
  EXPECT_EQ(VeskCatalogGetFile(info, 5, 1, &scope, &id, nullptr, nullptr, nullptr, nullptr, small, &len),
            VeskErrTruncated);
  // scope began at 99, so 4 can only have come from the call.
  EXPECT_EQ(scope, 4);
  ASSERT_NE(id, nullptr);
  EXPECT_EQ(Id(id, id + 8), kDevice);
  // The array belongs to the caller even though the call answered VeskErrTruncated.
  VeskFreeByteArray(id);
  EXPECT_EQ(len, sizeof small);
  // A buffer without its length is refused and hands out no array.
  EXPECT_EQ(VeskCatalogGetFile(info, 5, 1, nullptr, &id, nullptr, nullptr, nullptr, nullptr, small, nullptr),
            VeskErrParameter);
  EXPECT_EQ(id, nullptr);
  // All outputs null.
  EXPECT_EQ(VeskCatalogGetFile(info, 5, 1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            VeskOk);
}

TEST_F(CatalogEntries, RemovingSingleEntriesIsNotOffered) {
  makeFmt(files.file("a.fmt"), kDevice, "standard");
  ASSERT_EQ(add(files.file("a.fmt")), VeskOk);
  EXPECT_EQ(VeskCatalogRmvFile(info, files.file("a.fmt").c_str()), VeskErrUnimplemented);
  // The path is not looked at, so null gives the same answer as a real one.
  EXPECT_EQ(VeskCatalogRmvFile(info, nullptr), VeskErrUnimplemented);
  EXPECT_EQ(counts(info).fmt, 1);
  ASSERT_EQ(cat->close(), VeskOk);
  Catalog ro(home.path(), true);
  // A read-only handle is refused before the call gets to say that it is unimplemented, and a null
  // handle is refused as such.
  EXPECT_EQ(VeskCatalogRmvFile(ro.info, files.file("a.fmt").c_str()), VeskErrNotModifiable);
  EXPECT_EQ(VeskCatalogRmvFile(nullptr, "x"), VeskErrHandle);
}

TEST_F(CatalogEntries, ManyEntriesGrowTheArrays) {
  // The two kinds are added in turn, so one array grows while the other already holds entries.
  // Entries lost or mixed up in growing would show in the counts, the last paths or the duplicate
  // checks.
  for (int i = 0; i < 45; ++i) {
    makeFmt(files.file("m" + std::to_string(i) + ".fmt"), kDevice, "standard");
    ASSERT_EQ(add(files.file("m" + std::to_string(i) + ".fmt")), VeskOk);
    ASSERT_EQ(makeLang(files.file("l" + std::to_string(i) + ".eng")), VeskOk);
    ASSERT_EQ(add(files.file("l" + std::to_string(i) + ".eng")), VeskOk);
  }
  // The eighth format entry, stored long before the array reached its final size.
  EXPECT_EQ(add(files.file("m7.fmt")), VeskErrDuplicate);
  ASSERT_EQ(cat->close(), VeskOk);
  Catalog c(home.path(), false);
  ASSERT_EQ(c.rc, VeskOk);
  EXPECT_EQ(VeskCatalogAddFile(c.info, files.file("l44.eng").c_str()), VeskErrDuplicate);  // known after reopening
  EXPECT_EQ(counts(c.info).fmt, 45);
  // File names count from 0 and entries from 1, so entry 45 is m44.
  EXPECT_EQ(getFile(c.info, 5, 45).path, files.file("m44.fmt"));
  EXPECT_EQ(getFile(c.info, 2, 45).path, files.file("l44.eng"));
  EXPECT_EQ(getDir(c.info, 1), home.path() + kSep);
  EXPECT_EQ(VeskCheckDataCRC(c.info), VeskOk);
}

// Type and FPT files: catalogued with their identity and version and
// locale 0, once their kinds exist.
TEST_F(CatalogEntries, TypeAndFptFiles) {
  const std::string typ = files.file("t.typ"), fpt = files.file("p.fpt");
  FileInfo* f = nullptr;
  ResultCode rc = VeskEditFileVer(typ.c_str(), VeskFileType, 0, &f);
  // The kind may be missing in two ways: the library answers unimplemented, or the weakly declared
  // function was not linked and its address is null. The second check must come before the call
  // below, which would otherwise jump to a null address.
  if (rc == VeskErrUnimplemented || &VeskSetTypeFileInfo == nullptr) {
    // VeskErrNewFile came with an open handle, so it is closed before the test is left.
    if (rc == VeskErrNewFile) VeskCloseFile(f);
    GTEST_SKIP() << "type files not built yet";
  }
  ASSERT_EQ(rc, VeskErrNewFile);
  ASSERT_EQ(VeskSetFileHdrInfo(f, "T", nullptr, nullptr, "", 0, 0, 0, 0), VeskOk);
  // Version 2.7 and scope 4, in the order major, minor, scope; the entry is compared with these.
  ASSERT_EQ(VeskSetFileVersion(f, 2, 7, 4, kDevice.data()), VeskOk);
  ASSERT_EQ(VeskSetTypeFileInfo(f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), VeskOk);
  ASSERT_EQ(VeskCloseFile(f), VeskOk);
  ASSERT_EQ(add(typ), VeskOk);
  FileEntry e = getFile(info, 3, 1);
  EXPECT_EQ(e.scope, 4);
  EXPECT_EQ(e.major, 2);
  EXPECT_EQ(e.minor, 7);
  EXPECT_EQ(e.locale, 0u);
  EXPECT_EQ(e.id, kDevice);

  rc = VeskEditFileVer(fpt.c_str(), VeskFileFpt, 0, &f);
  // The same two checks for the second kind. A skip here comes after the checks on the type file
  // have run.
  if (rc == VeskErrUnimplemented || &VeskSetFPTFileInfo == nullptr) {
    if (rc == VeskErrNewFile) VeskCloseFile(f);
    GTEST_SKIP() << "FPT files not built yet";
  }
  ASSERT_EQ(rc, VeskErrNewFile);
  ASSERT_EQ(VeskSetFileHdrInfo(f, "T", nullptr, nullptr, "", 0, 0, 0, 0), VeskOk);
  ASSERT_EQ(VeskSetFileVersion(f, 1, 2, 6, kOtherDevice.data()), VeskOk);
  ASSERT_EQ(VeskSetFPTFileInfo(f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), VeskOk);
  ASSERT_EQ(VeskCloseFile(f), VeskOk);
  ASSERT_EQ(add(fpt), VeskOk);
  e = getFile(info, 4, 1);
  EXPECT_EQ(e.scope, 6);
  EXPECT_EQ(e.id, kOtherDevice);
  EXPECT_EQ(e.locale, 0u);
  ASSERT_EQ(cat->close(), VeskOk);

  // A refresh of a directory holding them finds both kinds.
  Catalog c(files.path(), false);
  ASSERT_EQ(c.rc, VeskOk);
  EXPECT_EQ(paths(c.info, 3), std::vector<std::string>{typ});
  EXPECT_EQ(paths(c.info, 4), std::vector<std::string>{fpt});
}

// One header text and the expected answer. scope is compared only when rc is VeskOk; refused cases
// carry 0 there without meaning.
struct GrammarCase {
  const char* name;
  // A std::string, because some of the texts contain zero bytes.
  std::string text;
  ResultCode rc;
  uint8_t scope;
};

// The bytes that kId stands for. The text mixes upper-case and lower-case digits, so accepted
// cases also prove that both are read alike.
const Id kParsed = {0x8A, 0xBC, 0x01, 0x02, 0xFE, 0x0D, 0x00, 0x7F};
const std::string kId = "8a:bC:01:02:FE:0d:00:7f";

// The accepted texts show the grammar: the program ID statement first, then the selector, each
// ended by a semicolon. Letter case and line breaks do not matter, and a "!" at the start of a
// word makes the rest of the line a comment.
std::vector<GrammarCase> grammarCases() {
  const std::string pid = "set program_id " + kId + ";\n";
  // Has no final newline, so cases that end with it also test a header that stops right at the
  // semicolon.
  const std::string sel4 = "set selector manufacturer and device_class;";
  // Texts with a zero byte are built with an explicit length, as a plain C string would stop
  // there: "set program_id", the zero, "junk junk" and the newline make 14 + 1 + 9 + 1 = 25. The
  // blank-line cases enclose the reading limit: a header after 5000 newlines is found, one after
  // 70000 is not. Selector scopes run from 0 for standard to 6 for all four fields.
  return {
      {"comment, lower-case hex, three lines", "! header\n" + pid + sel4 + "\n", VeskOk, 4},
      {"split over lines",
       "set\nprogram_id\n8a\n:\nbC\n:01:02:FE:0d:00:7f\n;\n\nset\n  selector\nmanufacturer\nand\n device_class\n;",
       VeskOk, 4},
      {"one line", "set program_id " + kId + "; " + sel4 + " more text", VeskOk, 4},
      {"letter case", "SET Program_ID " + kId + ";\nSet SELECTOR Manufacturer AND Device_Class;\n", VeskOk, 4},
      {"crlf and tabs", "set\tprogram_id\t" + kId + ";\r\n\tset selector manufacturer and device_class;\r\n", VeskOk,
       4},
      {"comments after statements", pid + " ! note\nset selector ! why\n manufacturer and device_class ; ! end",
       VeskOk, 4},
      {"long comment line", "!" + std::string(1000, 'c') + " set x\n" + pid + sel4, VeskOk, 4},
      {"zero byte ends its line", std::string("set program_id\0junk junk\n", 25) + kId + ";\n" + sel4, VeskOk, 4},
      {"standard", pid + "set selector standard;", VeskOk, 0},
      {"device_class", pid + "set selector device_class;", VeskOk, 1},
      {"device_class and sub_class", pid + "set selector device_class and sub_class;", VeskOk, 2},
      {"manufacturer", pid + "set selector manufacturer;", VeskOk, 3},
      {"manufacturer and device_class and sub_class",
       pid + "set selector manufacturer and device_class and sub_class;", VeskOk, 5},
      {"all fields", pid + "set selector manufacturer and device_class and sub_class and model;", VeskOk, 6},
      {"no final newline", pid + "set selector standard;", VeskOk, 0},
      {"one-digit byte", "set program_id 8a:b:01:02:FE:0d:00:7f;\nset selector standard;", VeskErrNotFormatFile, 0},
      {"three-digit byte", "set program_id 8a:0bc:01:02:FE:0d:00:7f;\nset selector standard;", VeskErrNotFormatFile,
       0},
      {"not hexadecimal", "set program_id 8a:bg:01:02:FE:0d:00:7f;\nset selector standard;", VeskErrNotFormatFile, 0},
      {"seven bytes", "set program_id 8a:bc:01:02:FE:0d:00;\nset selector standard;", VeskErrNotFormatFile, 0},
      {"manufacturer and model", pid + "set selector manufacturer and model;", VeskErrNotFormatFile, 0},
      {"sub_class alone", pid + "set selector sub_class;", VeskErrNotFormatFile, 0},
      {"wrong keyword", pid + "set selektor standard;", VeskErrNotFormatFile, 0},
      {"statements swapped", "set selector standard;\n" + pid, VeskErrNotFormatFile, 0},
      {"bang inside a word", "set! program_id " + kId + ";\nset selector standard;", VeskErrNotFormatFile, 0},
      {"ends before the final ;", pid + "set selector manufacturer and device_class", VeskErrNotFormatFile, 0},
      {"ends after the program ID", pid, VeskErrNotFormatFile, 0},
      {"empty", "", VeskErrNotFormatFile, 0},
      {"lone carriage return joins words", "set\rprogram_id " + kId + ";\nset selector standard;",
       VeskErrNotFormatFile, 0},
      {"huge token", std::string(100000, 'x'), VeskErrNotFormatFile, 0},
      {"binary", std::string("\x00\xff\xfe\x01set", 7), VeskErrNotFormatFile, 0},
      {"header beyond what is read", std::string(70000, '\n') + pid + "set selector standard;",
       VeskErrNotFormatFile, 0},
      {"header after many blank lines", std::string(5000, '\n') + pid + "set selector standard;", VeskOk, 0},
  };
}

TEST_F(CatalogEntries, FormatFileGrammar) {
  int n = 0;
  for (const GrammarCase& g : grammarCases()) {
    SCOPED_TRACE(g.name);
    // A new name for each case, since a path already in the catalog would be refused as a
    // duplicate.
    const std::string path = files.file("g" + std::to_string(n++) + ".fmt");
    writeFileBytes(path, g.text);
    // Accepted files stay in the catalog from case to case, so the count is taken afresh; a
    // refused text must leave it as it was.
    const uint16_t before = counts(info).fmt;
    ASSERT_EQ(add(path), g.rc);
    if (g.rc != VeskOk) {
      EXPECT_EQ(counts(info).fmt, before);
      continue;
    }
    // New entries go to the end, so the one just added has the number after the old count.
    const FileEntry e = getFile(info, 5, before + 1);
    EXPECT_EQ(e.scope, g.scope);
    EXPECT_EQ(e.id, kParsed);
    // A format header states no version and no locale, and the entry holds zeros for them.
    EXPECT_EQ(e.major, 0);
    EXPECT_EQ(e.minor, 0);
    EXPECT_EQ(e.locale, 0u);
  }
}

}  // namespace
