// The file-backed registry: the reader's rules on text, the in-place
// writer, and the file handling (path, missing file, re-reading, refusing to
// replace what it cannot read).
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/env.h"
#include "platform/fault_env.h"
#include "platform/registry.h"
#include "tests/support/temp_dir.h"

namespace {

namespace reg = vesk::platform::regfile;
using vesk::platform::FaultEnv;
using vesk::platform::kClassesRoot;
using vesk::platform::kLocalMachine;
using vesk::test::readFileBytes;
using vesk::test::TempDir;
using vesk::test::writeFileBytes;

// A registry file: the header, then the lines, each ended by `eol`.
std::string regText(std::initializer_list<const char*> lines, const char* eol = "\n") {
  // The header takes the same `eol` as the lines, so a "\r\n" file has no stray "\n" in it. No
  // blank line follows the header, unlike in the text setValue writes from nothing; expected
  // strings built here and spelled out by hand differ in that.
  std::string s = std::string("REGEDIT4") + eol;
  for (const char* l : lines) s += std::string(l) + eol;
  return s;
}

std::string query(const std::string& file, const char* sub, const char* name, const char* root = kLocalMachine) {
  std::string out;
  return reg::queryValue(file, root, sub, name, &out) ? out : std::string("<none>");
}

// Each row runs one query against its own file text and compares the answer, so a new rule of the
// reader needs only a new row.
TEST(PlatformRegistryRead, Values) {
  const std::string tavrix = regText({
      "[HKEY_LOCAL_MACHINE\\Software\\Tavrix]",
      "\"Tavrix Path\"=\"/opt/devices\"",
      "@=\"default text\"",
      "\"Empty\"=\"\"",
  });
  // `file` is owned by the row because most rows build it from a temporary; a pointer into that
  // temporary would dangle before the loop runs.
  struct Case {
    const char* what;
    std::string file;
    const char* sub;
    const char* name;
    const char* want;  // "<none>": the query fails
  };
  // The rows on unknown escapes differ only in the closing quote. In `"x\ny\"` the last `\"` is an
  // escaped quote, so the text never ends and the line is dropped; with one more quote it ends,
  // and `\n` stays as a backslash and an n. In the rows on repeated names the last well-formed
  // line decides, whatever its type: `hex:01` after "1" hides the text, and "1" after `hex:01`
  // brings it back. A malformed line does not take part, so the earlier "1" survives seven of
  // them.
  const Case cases[] = {
      {"named value", tavrix, "Software\\Tavrix", "Tavrix Path", "/opt/devices"},
      {"letter case of key and value names", tavrix, "SOFTWARE\\tavrix", "TAVRIX path", "/opt/devices"},
      {"default value by null", tavrix, "Software\\Tavrix", nullptr, "default text"},
      {"default value by empty name", tavrix, "Software\\Tavrix", "", "default text"},
      {"empty text", tavrix, "Software\\Tavrix", "Empty", ""},
      {"absent value", tavrix, "Software\\Tavrix", "Other", "<none>"},
      {"values belong to their key only", tavrix, "Software", "Tavrix Path", "<none>"},
      {"no default value", regText({"[HKEY_LOCAL_MACHINE\\K]", "\"a\"=\"1\""}), "K", nullptr, "<none>"},
      {"CRLF line ends", regText({"[HKEY_LOCAL_MACHINE\\K]", "\"a\"=\"1\""}, "\r\n"), "K", "a", "1"},
      {"escapes", regText({"[HKEY_LOCAL_MACHINE\\K]", R"("a\"b"="C:\\dir\\\"q\"")"}), "K", "a\"b", "C:\\dir\\\"q\""},
      {"unknown escape kept", regText({"[HKEY_LOCAL_MACHINE\\K]", R"("a"="x\ny\")"}), "K", "a", "<none>"},
      {"unknown escape kept, closed", regText({"[HKEY_LOCAL_MACHINE\\K]", R"("a"="x\ny")"}), "K", "a", "x\\ny"},
      {"later line wins", regText({"[HKEY_LOCAL_MACHINE\\K]", "\"a\"=\"1\"", "\"A\"=\"2\""}), "K", "a", "2"},
      {"sections of one key add up",
       regText({"[HKEY_LOCAL_MACHINE\\K]", "\"a\"=\"1\"", "[HKEY_LOCAL_MACHINE\\L]", "\"a\"=\"x\"",
                "[hkey_local_machine\\k]", "\"b\"=\"2\""}),
       "K", "a", "1"},
      {"blanks around the equals sign", regText({"[HKEY_LOCAL_MACHINE\\K]", "  \"a\" = \"1\"  "}), "K", "a", "1"},
      {"value of another type", regText({"[HKEY_LOCAL_MACHINE\\K]", "\"a\"=dword:00000001"}), "K", "a", "<none>"},
      {"other type replaces text", regText({"[HKEY_LOCAL_MACHINE\\K]", "\"a\"=\"1\"", "\"a\"=hex:01"}), "K", "a",
       "<none>"},
      {"text replaces other type", regText({"[HKEY_LOCAL_MACHINE\\K]", "\"a\"=hex:01", "\"a\"=\"1\""}), "K", "a", "1"},
      {"continued value",
       regText({"[HKEY_LOCAL_MACHINE\\K]", "\"h\"=hex:01,02,\\", "  03,04", "\"a\"=\"1\""}), "K", "a", "1"},
      {"continuation stops at a section",
       regText({"[HKEY_LOCAL_MACHINE\\K]", "\"h\"=hex:01,\\", "[HKEY_LOCAL_MACHINE\\L]", "\"a\"=\"1\""}), "L", "a",
       "1"},
      {"malformed lines are ignored",
       regText({"[HKEY_LOCAL_MACHINE\\K]", "\"a\"=\"1\"", "\"a\"=\"open", "\"a\"=\"2\" junk", "a=\"3\"", "\"a\"",
                "\"a\"=", "; \"a\"=\"4\""}),
       "K", "a", "1"},
      {"values before any section", regText({"\"a\"=\"1\"", "[HKEY_LOCAL_MACHINE\\K]"}), "K", "a", "<none>"},
      {"values under a broken section go nowhere",
       regText({"[HKEY_LOCAL_MACHINE\\K]", "[HKEY_LOCAL_MACHINE\\K] junk", "\"a\"=\"1\""}), "K", "a", "<none>"},
      {"bracket inside a key name", regText({"[HKEY_LOCAL_MACHINE\\a]b]", "\"a\"=\"1\""}), "a]b", "a", "1"},
      {"byte order mark", "\xEF\xBB\xBF" + regText({"[HKEY_LOCAL_MACHINE\\K]", "\"a\"=\"1\""}), "K", "a", "1"},
      {"no header", "[HKEY_LOCAL_MACHINE\\K]\n\"a\"=\"1\"\n", "K", "a", "<none>"},
      {"wrong header", "REGEDIT5\n[HKEY_LOCAL_MACHINE\\K]\n\"a\"=\"1\"\n", "K", "a", "<none>"},
      {"last line without a line end", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\K]\n\"a\"=\"1\"", "K", "a", "1"},
      {"empty file", "", "K", "a", "<none>"},
  };
  // SCOPED_TRACE adds the row's label to a failure, which would otherwise show only the two
  // strings.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(query(c.file, c.sub, c.name), c.want);
  }

  // The file spells the hex digits of the class id in upper case and the query in lower case, so
  // the key is found only if letter case is ignored inside the braces too.
  std::string classes = regText({
      "[HKEY_CLASSES_ROOT\\CLSID\\{1CB4B4E3-EC74-11CF-8CC7-444553540000}\\InprocServer32]",
      "@=\"/usr/lib/libveskap32.so\"",
  });
  const char* clsid = "CLSID\\{1cb4b4e3-ec74-11cf-8cc7-444553540000}\\InprocServer32";
  EXPECT_EQ(query(classes, clsid, nullptr, kClassesRoot), "/usr/lib/libveskap32.so");
  // The same subkey path under the other root is another key, so the root has to be part of the
  // comparison.
  EXPECT_EQ(query(classes, clsid, nullptr, kLocalMachine), "<none>");
  EXPECT_TRUE(reg::queryValue(classes, kClassesRoot, clsid, nullptr, nullptr));  // presence only
}

// A key exists if a well-formed section names it or names something below it; no section for the
// key itself is needed. The check takes the file text alone, with no environment behind it.
TEST(PlatformRegistryRead, KeyExistence) {
  // The last two sections are broken on purpose. `Bad\\Name` holds two backslashes in the file,
  // since key names have no escapes, and so has an empty part between them; `Trailing]x` has text
  // after its closing bracket. Neither may create a key, not even the ancestor `Bad`.
  const std::string file = regText({
      "[HKEY_LOCAL_MACHINE\\Software\\Tavrix\\PelmoraSuperUser]",
      "[HKEY_LOCAL_MACHINE\\Software\\OtherX]",
      "[HKEY_LOCAL_MACHINE\\Bad\\\\Name]",
      "[HKEY_LOCAL_MACHINE\\Trailing]x",
  });
  struct Case {
    const char* root;
    const char* sub;
    bool want;
  };
  // `Software\Other` is a plain text prefix of the section `Software\OtherX`, so a comparison that
  // does not stop at a backslash would wrongly find it. A root exists with an empty subkey even
  // though no section names it alone, but an unknown root does not. A leading, doubled or trailing
  // backslash in the query makes an empty part and finds nothing.
  const Case cases[] = {
      {kLocalMachine, "Software\\Tavrix\\PelmoraSuperUser", true},
      {kLocalMachine, "software\\TAVRIX\\pelmorasuperuser", true},
      {kLocalMachine, "Software\\Tavrix", true},  // ancestors exist
      {kLocalMachine, "Software", true},
      {"hkey_local_machine", "Software", true},
      {kLocalMachine, "Software\\Other", false},  // a name part is compared whole
      {kLocalMachine, "Software\\Tavrix\\PelmoraSuperUser\\Below", false},
      {kClassesRoot, "Software", false},
      {"HKEY_NOWHERE", "Software", false},
      {kLocalMachine, "", true},  // the root itself
      {"HKEY_NOWHERE", "", false},
      {kLocalMachine, "Software\\\\Tavrix", false},
      {kLocalMachine, "\\Software", false},
      {kLocalMachine, "Software\\", false},
      {kLocalMachine, "Bad", false},  // a section with an empty part names nothing
      {kLocalMachine, "Trailing", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.root) + " / " + c.sub);
    EXPECT_EQ(reg::keyExists(file, c.root, c.sub), c.want);
  }
  // Empty text holds no keys, although the writer accepts it as the start of a new file.
  EXPECT_FALSE(reg::keyExists("", kLocalMachine, "Software"));
  // `REGEDIT4` and its line feed are 9 characters, so what is left begins at the first section.
  // That section is intact, yet without the header none of it counts.
  EXPECT_FALSE(reg::keyExists(file.substr(9), kLocalMachine, "Software"));  // header cut off
}

// Compares whole files byte for byte, so a change in spacing, order or escaping shows here even
// when the reader would still accept the result.
TEST(PlatformRegistryWrite, NewFileIsExact) {
  std::string file;
  // Empty text is taken as a new file: the header, a blank line and the section are all made by
  // this one call. The value text holds a backslash and two quotes, each of which gains a
  // backslash when written.
  ASSERT_TRUE(reg::setValue(&file, kLocalMachine, "Software\\Tavrix", "Tavrix Path", "C:\\a \"b\""));
  EXPECT_EQ(file,
            "REGEDIT4\n"
            "\n"
            "[HKEY_LOCAL_MACHINE\\Software\\Tavrix]\n"
            "\"Tavrix Path\"=\"C:\\\\a \\\"b\\\"\"\n");
  EXPECT_EQ(query(file, "Software\\Tavrix", "Tavrix Path"), "C:\\a \"b\"");
  // A null name is written as `@`. The key already has a section, so the line joins its end and no
  // second section is opened; the next call names a new subkey, which gets a section of its own
  // after a blank line.
  ASSERT_TRUE(reg::setValue(&file, kLocalMachine, "Software\\Tavrix", nullptr, "d"));
  ASSERT_TRUE(reg::setValue(&file, kLocalMachine, "Software\\Tavrix\\PelmoraSuperUser", "x", "y"));
  EXPECT_EQ(file,
            "REGEDIT4\n"
            "\n"
            "[HKEY_LOCAL_MACHINE\\Software\\Tavrix]\n"
            "\"Tavrix Path\"=\"C:\\\\a \\\"b\\\"\"\n"
            "@=\"d\"\n"
            "\n"
            "[HKEY_LOCAL_MACHINE\\Software\\Tavrix\\PelmoraSuperUser]\n"
            "\"x\"=\"y\"\n");
}

// The key `Software\Tavrix` has two sections here, in different letter case, with another key
// between them. Both have to be treated as one key while the lines around them stay byte for byte.
TEST(PlatformRegistryWrite, EditsInPlaceAndKeepsTheRest) {
  std::string file = regText(
      {
          "; kept comment",
          "[HKEY_LOCAL_MACHINE\\Software\\Tavrix]",
          "\"Tavrix Path\"=\"/old\"",
          "\"Flags\"=dword:00000003",
          "\"blob\"=hex:01,02,\\",
          "  03,04",
          "",
          "[HKEY_LOCAL_MACHINE\\Software\\Other]",
          "\"Tavrix Path\"=\"/other\"",
          "",
          "[hkey_local_machine\\software\\tavrix]",
          "\"TAVRIX PATH\"=\"/older\"",
          "\"keep\"=\"k\"",
          "",
      },
      "\r\n");
  // The old value stands in both sections, as "/old" and "/older". Both lines go and one new line
  // is added at the end of the key's last section, before its trailing blank line; a line left
  // behind would be a second, stale value. The name is written as the caller spells it, not as the
  // file had it.
  ASSERT_TRUE(reg::setValue(&file, kLocalMachine, "Software\\Tavrix", "tavrix path", "/new"));
  // The old value covers two lines, joined by the trailing backslash. Both must go: a `  03,04`
  // left alone would be a malformed line in the file.
  ASSERT_TRUE(reg::setValue(&file, kLocalMachine, "Software\\Tavrix", "blob", "text now"));
  // The new lines end in "\r\n" as the rest of the file does, so an edit does not mix line ends.
  EXPECT_EQ(file, regText(
                      {
                          "; kept comment",
                          "[HKEY_LOCAL_MACHINE\\Software\\Tavrix]",
                          "\"Flags\"=dword:00000003",
                          "",
                          "[HKEY_LOCAL_MACHINE\\Software\\Other]",
                          "\"Tavrix Path\"=\"/other\"",
                          "",
                          "[hkey_local_machine\\software\\tavrix]",
                          "\"keep\"=\"k\"",
                          "\"tavrix path\"=\"/new\"",
                          "\"blob\"=\"text now\"",
                          "",
                      },
                      "\r\n"));

  // A last line without its line end gets one before the new line.
  std::string bare = "REGEDIT4\n[HKEY_LOCAL_MACHINE\\K]";
  // Without the added line end the new value would be glued to the closing bracket, and the
  // section line itself would become malformed.
  ASSERT_TRUE(reg::setValue(&bare, kLocalMachine, "K", "a", "1"));
  EXPECT_EQ(bare, "REGEDIT4\n[HKEY_LOCAL_MACHINE\\K]\n\"a\"=\"1\"\n");
  std::string bare2 = "REGEDIT4";
  // Here the header is the unfinished line. It is ended first, then come the blank line and the
  // new section, the same layout as in a file made from nothing.
  ASSERT_TRUE(reg::setValue(&bare2, kLocalMachine, "K", "a", "1"));
  EXPECT_EQ(bare2, "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\K]\n\"a\"=\"1\"\n");
}

// Refused input must leave the text untouched, because the caller would otherwise store a
// half-made edit.
TEST(PlatformRegistryWrite, RefusesWhatTheFormatCannotHold) {
  const std::string good = regText({"[HKEY_LOCAL_MACHINE\\K]"});
  // `text` is a std::string so that a NUL can be inside it. `name` reaches setValue through
  // c_str(), so a NUL in a name would only cut it short and cannot be tried in this table.
  struct Case {
    const char* what;
    std::string file, root, sub, name, text;
    bool deleteRefused;  // deleting the key is refused as well
  };
  // A line feed in a value would end the line early and let the rest be read as a line of its own,
  // here as a section for another key. The NUL row splits its literal because "\02" would be read
  // as one octal escape; as written it is the three characters 1, NUL and 2. Rows marked false
  // leave deletion untested.
  const Case cases[] = {
      {"not a registry file", "hello\n", kLocalMachine, "K", "a", "1", true},
      {"unknown root", good, "HKEY_NOWHERE", "K", "a", "1", true},
      {"the root itself", good, kLocalMachine, "", "a", "1", true},
      {"empty name part", good, kLocalMachine, "K\\\\L", "a", "1", true},
      {"line feed in text", good, kLocalMachine, "K", "a", "1\n[HKEY_LOCAL_MACHINE\\Evil]", false},
      {"carriage return in a name", good, kLocalMachine, "K", "a\rb", "1", false},
      {"line feed in a key", good, kLocalMachine, "K\nL", "a", "1", false},
      {"NUL in text", good, kLocalMachine, "K", "a", std::string("1\0" "2", 3), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The edit works on a copy, so `c.file` stays as the reference for the comparisons after each
    // refused call.
    std::string file = c.file;
    EXPECT_FALSE(reg::setValue(&file, c.root, c.sub, c.name.c_str(), c.text));
    EXPECT_EQ(file, c.file);
    // Starts as true so that the check below holds only if deleteKey writes false even when it
    // refuses.
    bool changed = true;
    if (c.deleteRefused) {
      EXPECT_FALSE(reg::deleteKey(&file, c.root, c.sub, &changed));
      EXPECT_FALSE(changed);
      EXPECT_EQ(file, c.file);
    }
  }
}

// Deleting has to match whole name parts, ignore letter case and stay under one root, all on
// sections that are not next to each other.
TEST(PlatformRegistryWrite, DeleteTakesSubkeysKeepsParentAndSiblings) {
  // `PelmoraX` shares the deleted name as a text prefix, and the classes root holds the same path;
  // both must stay. `PELMORA\Sub\Deeper` comes last and in other letter case, so stopping at the
  // first section that does not match would leave it behind.
  std::string file = regText({
      "[HKEY_LOCAL_MACHINE\\Software\\Tavrix\\Pelmora]",
      "\"a\"=\"1\"",
      "; comment inside",
      "[HKEY_LOCAL_MACHINE\\Software\\Tavrix\\Pelmora\\Sub]",
      "[HKEY_LOCAL_MACHINE\\Software\\Tavrix\\PelmoraX]",
      "\"b\"=\"2\"",
      "[HKEY_CLASSES_ROOT\\Software\\Tavrix\\Pelmora]",
      "[HKEY_LOCAL_MACHINE\\software\\tavrix\\PELMORA\\Sub\\Deeper]",
  });
  bool changed = false;
  ASSERT_TRUE(reg::deleteKey(&file, kLocalMachine, "Software\\Tavrix\\Pelmora", &changed));
  EXPECT_TRUE(changed);
  // The comment line inside the deleted section goes with it, since a section reaches to the next
  // bracket line.
  EXPECT_EQ(file, regText({
                      "[HKEY_LOCAL_MACHINE\\Software\\Tavrix\\PelmoraX]",
                      "\"b\"=\"2\"",
                      "[HKEY_CLASSES_ROOT\\Software\\Tavrix\\Pelmora]",
                  }));
  // No section names `Software\Tavrix` itself; it exists here through `PelmoraX`.
  EXPECT_TRUE(reg::keyExists(file, kLocalMachine, "Software\\Tavrix"));

  // A parent that existed only through the deleted key is kept.
  ASSERT_TRUE(reg::deleteKey(&file, kLocalMachine, "Software\\Tavrix\\PelmoraX", &changed));
  // `PelmoraX` was the last section under this root, so the parent can no longer be inferred from
  // a subkey. It must still be found, which means the deletion has to leave something in the file
  // that names it.
  EXPECT_FALSE(reg::keyExists(file, kLocalMachine, "Software\\Tavrix\\PelmoraX"));
  EXPECT_TRUE(reg::keyExists(file, kLocalMachine, "Software\\Tavrix"));
  EXPECT_TRUE(reg::keyExists(file, kClassesRoot, "Software\\Tavrix\\Pelmora"));

  // Deleting what is not there changes nothing.
  std::string before = file;
  // An absent key counts as success with `changed` false, which lets a caller skip the write.
  // Empty text gets the same answer and stays empty, without a header being added.
  ASSERT_TRUE(reg::deleteKey(&file, kLocalMachine, "Software\\Nothing", &changed));
  EXPECT_FALSE(changed);
  EXPECT_EQ(file, before);
  std::string empty;
  ASSERT_TRUE(reg::deleteKey(&empty, kLocalMachine, "Software", &changed));
  EXPECT_FALSE(changed);
  EXPECT_EQ(empty, "");
}

// Random bytes and random mixtures of the format's own tokens: no crash,
// and on every file that has the header a write is seen by the next read.
TEST(PlatformRegistryRobustness, GarbageAndWriteReadBack) {
  // "(NUL)" only marks a place: a NUL in a C string would end it, so the loop below builds that
  // piece itself when it draws the last index. Keep it last when adding tokens.
  static const char* const kTokens[] = {
      "[", "]", "\\", "\\\\", "\"", "@", "=", " ", "\t", "\r", "\n", "\r\n", ";", "HKEY_LOCAL_MACHINE",
      "HKEY_CLASSES_ROOT", "Software", "software", "Tavrix", "x", "X", "hex:01,", "dword:1", "\\\n", "\xEF\xBB\xBF",
      "(NUL)"};
  static const char* const kSubs[] = {"Software", "Software\\Tavrix", "software\\TAVRIX\\x", "a]b"};
  // The empty name is the default value, and the last name holds a quote and a trailing backslash,
  // so names need escaping as well as texts.
  static const char* const kNames[] = {"x", "X", "", "Tavrix Path", "a\"b\\"};
  // The fixed seed gives the same files on every run, so the round number printed by a failure is
  // enough to reproduce it.
  std::mt19937 rng(12345);
  for (int round = 0; round < 3000; ++round) {
    // Every fourth round starts without the header, to reach the refusals. Every fifth round below
    // adds random bytes in place of tokens, so rounds 0, 20, 40 and so on are bytes with no header
    // in front.
    std::string file = (round % 4 == 0) ? std::string() : std::string("REGEDIT4\n");
    int pieces = static_cast<int>(rng() % 60);
    for (int i = 0; i < pieces; ++i) {
      if (round % 5 == 0) {
        file += static_cast<char>(rng());
      } else {
        size_t t = rng() % std::size(kTokens);
        file += t == std::size(kTokens) - 1 ? std::string(1, '\0') : std::string(kTokens[t]);
      }
    }
    const char* sub = kSubs[rng() % std::size(kSubs)];
    const char* name = kNames[rng() % std::size(kNames)];
    const char* root = (rng() % 2) ? kLocalMachine : kClassesRoot;
    std::string got;
    (void)reg::queryValue(file, root, sub, name, &got);
    (void)reg::keyExists(file, root, sub);

    // setValue must accept exactly the files that start with the header and the empty one; the
    // `rfind` at position 0 is a starts-with test. The tokens cannot form the header by
    // themselves, so in token rounds without it only a draw of zero pieces is accepted.
    bool header = file.rfind("REGEDIT4", 0) == 0 || file.empty();
    std::string edited = file;
    // The text holds a backslash followed by a quote, the pair that goes wrong if the two are
    // escaped or undone in the wrong order.
    bool set = reg::setValue(&edited, root, sub, name, "v\\\"al");
    EXPECT_EQ(set, header) << round;
    if (set) {
      ASSERT_TRUE(reg::queryValue(edited, root, sub, name, &got)) << round << "\n" << edited;
      EXPECT_EQ(got, "v\\\"al");
      EXPECT_TRUE(reg::keyExists(edited, root, sub));
    }
    bool changed = false;
    // A refused deletion, as on a file without the header, leaves nothing to check.
    if (reg::deleteKey(&edited, root, sub, &changed)) {
      EXPECT_FALSE(reg::keyExists(edited, root, sub)) << round << "\n" << edited;
      std::string parent(sub);
      size_t cut = parent.rfind('\\');
      // Only a successful set proves that the key, and so its parent, was there before the
      // deletion. A subkey without a backslash has just the root above it and is skipped; for
      // `software\TAVRIX\x` the parent checked is `software\TAVRIX`.
      if (set && cut != std::string::npos) {
        EXPECT_TRUE(reg::keyExists(edited, root, parent.substr(0, cut))) << round << "\n" << edited;
      }
    }
  }
}

// Inputs built to make a careless parser go quadratic or deep.
TEST(PlatformRegistryRobustness, PathologicalLines) {
  // One section name of 200000 parts: recursion per part could exhaust the stack, and copying the
  // rest of the name at each part would take quadratic time.
  std::string deepName;
  for (int i = 0; i < 200000; ++i) deepName += "\\a";
  std::string deep = "REGEDIT4\n[HKEY_LOCAL_MACHINE" + deepName + "]\n\"x\"=\"1\"\n";
  EXPECT_TRUE(reg::keyExists(deep, kLocalMachine, "a\\a\\a"));
  // The value belongs to the deepest key; its ancestors exist but own no values.
  EXPECT_EQ(query(deep, "a", "x"), "<none>");

  std::string continued = "REGEDIT4\n[HKEY_LOCAL_MACHINE\\K]\n";
  // Each line ends in the continuation mark and is followed by a line that looks like a value of
  // its own. The `x` line after them must still be read as a value and not be swallowed by the
  // last `hex:\`.
  for (int i = 0; i < 200000; ++i) continued += "\"h\"=hex:\\\n";
  continued += "\"x\"=\"1\"\n";
  EXPECT_EQ(query(continued, "K", "x"), "1");
  // The set has to remove all 200000 old lines for `h`; removing them one at a time from a single
  // string would move the tail each time.
  ASSERT_TRUE(reg::setValue(&continued, kLocalMachine, "K", "h", "t"));
  EXPECT_EQ(query(continued, "K", "h"), "t");

  // 1 << 20 is an even count, so the backslashes pair up as escapes and the name never gets its
  // closing quote. The line is malformed and must be dropped after one pass.
  std::string quotes = "REGEDIT4\n[HKEY_LOCAL_MACHINE\\K]\n\"" + std::string(1 << 20, '\\') + "\n";
  EXPECT_EQ(query(quotes, "K", "x"), "<none>");
}

// The registry as the library reaches it: through env(), at the path the
// environment names, read again at every call.
class PlatformRegistryFile : public ::testing::Test {
 protected:
  void SetUp() override {
#if defined(_WIN32)
    GTEST_SKIP() << "the system registry serves on Windows; the file store is the POSIX one";
#endif
    // The file is only named here, not created, so each test starts with a missing registry and
    // writes its own.
    path_ = dir_.file("registry.reg");
    fe_.setEnvValue("VESKAP32_REGISTRY", path_);
    // The replaced environment is kept for TearDown. `fe_` is a member and dies with the fixture,
    // so it must be taken out again before that.
    previous_ = vesk::platform::setEnvForTesting(&fe_);
  }
  void TearDown() override { vesk::platform::setEnvForTesting(previous_); }

  TempDir dir_;
  std::string path_;
  FaultEnv fe_;
  vesk::platform::Env* previous_ = nullptr;
};

TEST_F(PlatformRegistryFile, PathComesFromTheEnvironment) {
  EXPECT_EQ(vesk::platform::registryPath(), path_);
  // An empty variable counts like an unset one and selects the built-in path. Only the path is
  // asked for here; nothing is read from it.
  fe_.setEnvValue("VESKAP32_REGISTRY", "");
  EXPECT_EQ(vesk::platform::registryPath(), "/etc/veskap32/registry.reg");
}

TEST_F(PlatformRegistryFile, MissingFileIsEmptyAndEveryQueryRereads) {
  using namespace vesk::platform;
  // This key is the deepest of the three levels, so its presence and absence follow directly from
  // which file was written last.
  const char* su = "Software\\Tavrix\\PelmoraSuperUser";
  EXPECT_FALSE(registryKeyExists(kLocalMachine, su));
  EXPECT_FALSE(registryQueryValue(kLocalMachine, "Software\\Tavrix", "Tavrix Path", nullptr));
  // A missing file is treated as one without keys, and deleting an absent key succeeds.
  EXPECT_TRUE(registryDeleteKey(kLocalMachine, su));
  EXPECT_FALSE(fe_.exists(path_));  // deleting from nothing writes nothing

  writeFileBytes(path_, regText({"[HKEY_LOCAL_MACHINE\\Software\\Tavrix\\PelmoraSuperUser]"}));
  EXPECT_TRUE(registryKeyExists(kLocalMachine, su));
  // The new text names the parent but no longer the subkey, so an answer kept from the query
  // before would be wrong.
  writeFileBytes(path_, regText({"[HKEY_LOCAL_MACHINE\\Software\\Tavrix]", "\"Tavrix Path\"=\"/opt\""}));
  EXPECT_FALSE(registryKeyExists(kLocalMachine, su));
  std::string value;
  ASSERT_TRUE(registryQueryValue(kLocalMachine, "Software\\Tavrix", "Tavrix Path", &value));
  EXPECT_EQ(value, "/opt");
  ::unlink(path_.c_str());
  EXPECT_FALSE(registryQueryValue(kLocalMachine, "Software\\Tavrix", "Tavrix Path", &value));
}

TEST_F(PlatformRegistryFile, SetAndDeleteRoundTrip) {
  using namespace vesk::platform;
  const char* key = "CLSID\\{1CB4B4E3-EC74-11CF-8CC7-444553540000}\\InprocServer32";
  // The first call makes the file; the second must find and extend it, keeping the default value
  // that is read back below.
  ASSERT_TRUE(registrySetValue(kClassesRoot, key, nullptr, "/usr/lib/libveskap32.so"));
  ASSERT_TRUE(registrySetValue(kClassesRoot, key, "ThreadingModel", "Apartment"));
  EXPECT_EQ(readFileBytes(path_).rfind("REGEDIT4\n", 0), 0u);
  std::string value;
  ASSERT_TRUE(registryQueryValue(kClassesRoot, key, nullptr, &value));
  EXPECT_EQ(value, "/usr/lib/libveskap32.so");
  // Two sets make two whole-file replacements, one each, and the queries add none.
  EXPECT_EQ(fe_.count(FaultEnv::Op::WriteFileAtomically), 2u);

  // The key named here has no section of its own, only `InprocServer32` below it, yet it can be
  // deleted and takes that subkey along. `CLSID` existed only through it and is kept.
  ASSERT_TRUE(registryDeleteKey(kClassesRoot, "CLSID\\{1CB4B4E3-EC74-11CF-8CC7-444553540000}"));
  EXPECT_FALSE(registryKeyExists(kClassesRoot, key));
  EXPECT_TRUE(registryKeyExists(kClassesRoot, "CLSID"));
}

TEST_F(PlatformRegistryFile, NeverReplacesWhatItCannotRead) {
  using namespace vesk::platform;
  const std::string original = regText({"[HKEY_LOCAL_MACHINE\\K]", "\"a\"=\"1\""});
  writeFileBytes(path_, original);

  // A failed read must not be taken for a missing file: the set would then start from empty text
  // and replace the stored values with just its own.
  fe_.failAt(FaultEnv::Op::ReadTextFile, 1);
  EXPECT_FALSE(registrySetValue(kLocalMachine, "K", "b", "2"));
  fe_.failAt(FaultEnv::Op::ReadTextFile, 1);
  EXPECT_FALSE(registryDeleteKey(kLocalMachine, "K"));
  // This time the read works and the write fails, so the error must reach the caller and the old
  // file must remain.
  fe_.failAt(FaultEnv::Op::WriteFileAtomically, 1);
  EXPECT_FALSE(registrySetValue(kLocalMachine, "K", "b", "2"));
  EXPECT_EQ(readFileBytes(path_), original);

  // Above the size bound the file is not read at all.
  ASSERT_EQ(::truncate(path_.c_str(), static_cast<off_t>(kRegistryMaxBytes + 1)), 0);
  EXPECT_FALSE(registryKeyExists(kLocalMachine, "K"));
  EXPECT_FALSE(registrySetValue(kLocalMachine, "K", "b", "2"));
  struct stat st;
  ASSERT_EQ(::stat(path_.c_str(), &st), 0);
  // An unchanged size shows that the refused set neither shortened nor replaced the file.
  EXPECT_EQ(static_cast<uint64_t>(st.st_size), kRegistryMaxBytes + 1);

  // A file that is not a registry file stays as it is.
  writeFileBytes(path_, "some other file\n");
  // The file can be read but lacks the header, so the set is refused as it is for text in memory.
  EXPECT_FALSE(registrySetValue(kLocalMachine, "K", "b", "2"));
  EXPECT_EQ(readFileBytes(path_), "some other file\n");
}

}  // namespace
