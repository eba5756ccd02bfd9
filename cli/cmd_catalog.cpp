// vesk catalog DIR, vesk find DIR and vesk string DIR: the catalog of a
// resource directory, the search for the files serving a device, and a
// device's display string through the string service.
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>

#include "cli/commands.h"
#include "cli/export.h"
#include "cli/output.h"
#include "cli/records.h"

namespace vesk::cli {
namespace {

// Owns a catalog handle. Opened for update: a missing catalog is made and a
// stale one refreshed, as the library does on such an open.
class Catalog {
 public:
  // A failed open throws, so no Catalog object exists without an opened handle and the commands
  // can use get() without testing it.
  explicit Catalog(const std::string& dir) : dir_(dir) {
    const ResultCode rc = VeskOpenCatalog(dir.c_str(), 0, &h_);
    if (rc != VeskOk) throw CliError(libraryFailure(dir, "cannot open the catalog", rc), 2);
  }
  // Runs when a command leaves by an exception, and also at the normal end of find, which doesn't
  // call close(). The result of the close is dropped, because a destructor must not throw.
  ~Catalog() {
    if (h_) VeskCloseCatalog(h_);
  }
  // A copy would hold the same handle and close it a second time.
  Catalog(const Catalog&) = delete;
  Catalog& operator=(const Catalog&) = delete;
  CatalogInfo* get() const { return h_; }
  void check(ResultCode rc, const std::string& what) const {
    if (rc != VeskOk) throw CliError(libraryFailure(dir_, what, rc));
  }
  // Takes the handle out of h_ before closing it. If check then throws, the destructor finds null
  // and doesn't close again. After this call get() returns null, so it must come last.
  void close() {
    CatalogInfo* h = h_;
    h_ = nullptr;
    check(VeskCloseCatalog(h), "cannot write the catalog");
  }

 private:
  std::string dir_;
  CatalogInfo* h_ = nullptr;
};

// The order here is the order in which find searches and prints when no --kind is given.
const Kind kFileKinds[] = {Kind::Language, Kind::Type, Kind::Fpt};

struct CatalogArgs {
  std::string dir;
  bool refresh = false;
  std::vector<std::string> addDirs, addFiles, removeDirs, removeFiles;
};

// Edits run in a fixed order, whatever their order on the command line: directories added,
// directories removed, files added, files removed. A directory named in both --add-dir and
// --remove-dir is thus added first and then removed. The first failure throws and the later edits
// are not tried.
int catalog(const CatalogArgs& a) {
  Catalog cat(a.dir);
  for (const std::string& d : a.addDirs) cat.check(VeskCatalogAddDir(cat.get(), d.c_str()), "cannot add " + d);
  for (const std::string& d : a.removeDirs) cat.check(VeskCatalogRmvDir(cat.get(), d.c_str()), "cannot remove " + d);
  for (const std::string& f : a.addFiles) cat.check(VeskCatalogAddFile(cat.get(), f.c_str()), "cannot add " + f);
  for (const std::string& f : a.removeFiles) cat.check(VeskCatalogRmvFile(cat.get(), f.c_str()), "cannot remove " + f);
  // The refresh follows all the edits, so it sees the final set of directories. Added directories
  // bring it on by themselves; removed directories and single files do not, unless --refresh is
  // given.
  if (a.refresh || !a.addDirs.empty()) {
    progress("refreshing the catalog of " + a.dir);
    cat.check(VeskCatalogRefresh(cat.get()), "cannot refresh the catalog");
  }
  uint32_t stale = 0;
  // Element 0 counts the directories and elements 1 to 4 the files of each type, in the order of
  // types[] below, so types[t] goes with counts[t + 1].
  uint16_t counts[5] = {};
  cat.check(VeskGetCatalogInfo(cat.get(), &stale, &counts[0], &counts[1], &counts[2], &counts[3], &counts[4]),
            "cannot read the catalog");
  // Stays null for text output, and the branches below test it to choose the form.
  std::unique_ptr<JsonOut> j;
  if (options().json) {
    j = std::make_unique<JsonOut>(stdout);
    j->w().StartObject();
    j->field("directory", a.dir);
    j->boolean("stale", stale != 0);
    j->key("directories");
    j->w().StartArray();
  } else {
    std::printf("%s%s\n  directories:\n", a.dir.c_str(), stale ? " (stale)" : "");
  }
  char name[2048];
  // Catalog positions start at 1, so the loop runs up to and including the count.
  for (uint16_t i = 1; i <= counts[0]; ++i) {
    // Set again on each round, because the call gets its address and may change it.
    uint16_t len = sizeof name;
    const ResultCode rc = VeskCatalogGetDir(cat.get(), i, name, &len);
    // A directory that can't be read shows its error text in parentheses and the listing goes on,
    // whereas a file entry that can't be read ends the command.
    const std::string text = rc == VeskOk ? name : "(" + errorText(rc) + ")";
    if (j) j->str(text);
    else std::printf("    %u: %s\n", unsigned(i), text.c_str());
  }
  if (j) {
    j->w().EndArray();
    j->key("files");
    j->w().StartArray();
  }
  // Must stay parallel to typeNames and in step with counts; a new type needs a place in all three
  // and a new loop limit.
  const uint32_t types[] = {VeskFileLanguage, VeskFileType, VeskFileFpt, VeskFileFormat};
  const char* typeNames[] = {"language", "type", "fpt", "format"};
  for (int t = 0; t < 4; ++t) {
    if (!j) std::printf("  %s files: %u\n", typeNames[t], unsigned(counts[t + 1]));
    for (uint16_t i = 1; i <= counts[t + 1]; ++i) {
      uint8_t scope = 0, minor = 0;
      uint8_t* id = nullptr;
      uint16_t dir = 0, major = 0, len = sizeof name;
      uint32_t locale = 0;
      const ResultCode rc =
          VeskCatalogGetFile(cat.get(), types[t], i, &scope, &id, &dir, &major, &minor, &locale, name, &len);
      // A null ID is shown as 16 zeros, the width of 8 bytes in hex. The text is made before the
      // bytes are freed, and both happen before rc is tested, so an ID handed back with an error
      // is freed too.
      const std::string ref = id ? hexId(id) : std::string(16, '0');
      VeskFreeByteArray(id);
      if (rc != VeskOk) throw CliError(libraryFailure(a.dir, "cannot read catalog entry " + std::to_string(i), rc));
      std::string loc;
      // A locale code that has no letter form is shown as its decimal number.
      if (!localeLetters(locale, &loc)) loc = std::to_string(locale);
      if (j) {
        j->w().StartObject();
        j->field("kind", std::string(typeNames[t]));
        j->field("file", std::string(name));
        j->field("directory", uint64_t{dir});
        j->field("scope", uint64_t{scope});
        j->field("ref_id", ref);
        j->field("version", std::to_string(major) + "." + std::to_string(minor));
        if (types[t] == VeskFileLanguage) j->field("locale", loc);
        j->w().EndObject();
      } else {
        // The minor version is padded to two digits here but not in JSON: major 1 and minor 5 give
        // 1.05 in text and "1.5" in JSON. The temporary string behind the last c_str() lives until
        // printf returns.
        std::printf("    %s  directory %u  scope %u  %s  version %u.%02u%s\n", name, unsigned(dir), unsigned(scope),
                    ref.c_str(), unsigned(major), unsigned(minor),
                    types[t] == VeskFileLanguage ? ("  " + loc).c_str() : "");
      }
    }
  }
  if (j) {
    j->w().EndArray();
    j->w().EndObject();
    j->finish();
  }
  // Closed here and not left to the destructor, so that a failed close becomes an error and the
  // command doesn't return 0.
  cat.close();
  return 0;
}

// The tests run left to right, so std::stoi sees one to three digits and can't throw: "007" gives
// 7, while "256", "-1" and "" are refused. Numbers above 7 other than 255 pass here, but
// VeskSearchCatalog answers them with a parameter error.
uint8_t parseScope(const std::string& s, const char* what) {
  if (s.empty() || s.size() > 3 || s.find_first_not_of("0123456789") != std::string::npos || std::stoi(s) > 255)
    throw CliError(std::string(what) + ": not a scope: " + s, 2);
  return static_cast<uint8_t>(std::stoi(s));
}

uint32_t localeArg(const std::string& s) {
  uint32_t locale = 0;
  if (!parseLocale(s, &locale)) throw CliError("not a locale (three letters, such as deu): " + s, 2);
  return locale;
}

// The defaults are text so that they go through the same parsing as what the user types.
struct FindArgs {
  std::string dir, progId, kind, scope = "255", locale = "enu";
};

// All arguments are parsed before the catalog is opened, because opening can create or refresh it
// and a mistyped option should not change the directory.
int find(const FindArgs& a) {
  uint8_t id[8];
  if (!parseHexId(a.progId, id)) throw CliError("--program-id: not 16 hex digits: " + a.progId, 2);
  std::vector<Kind> kinds(std::begin(kFileKinds), std::end(kFileKinds));
  if (!a.kind.empty()) {
    Kind k;
    // k is read only after kindFromName has succeeded. Catalog is a known kind name but not one
    // that can be searched for, so it gets the same message.
    if (!kindFromName(a.kind, &k) || k == Kind::Catalog) throw CliError("--kind: language, type or fpt", 2);
    kinds = {k};
  }
  const uint8_t scope = parseScope(a.scope, "--scope");
  const uint32_t locale = localeArg(a.locale);
  Catalog cat(a.dir);
  std::unique_ptr<JsonOut> j;
  if (options().json) {
    j = std::make_unique<JsonOut>(stdout);
    j->w().StartArray();
  }
  int found = 0;
  // Each kind is searched by itself. One search over any kind would stop at the first kind with a
  // match, while this loop reports the best file of each. The locale narrows the language search
  // alone; the library ignores it for the other two.
  for (Kind k : kinds) {
    char file[2048];
    uint16_t len = sizeof file, major = 0;
    uint8_t minor = 0;
    const ResultCode rc = VeskSearchCatalog(cat.get(), id, scope, fileTypeCode(k), locale, file, &len, &major, &minor);
    // Having no file of one kind is no failure and the next kind is tried. Other errors end the
    // command.
    if (rc == VeskErrNotFound) continue;
    if (rc != VeskOk) throw CliError(libraryFailure(a.dir, std::string("cannot search for a ") + kindName(k) + " file", rc));
    ++found;
    if (j) {
      j->w().StartObject();
      j->field("kind", std::string(kindName(k)));
      j->field("file", std::string(file));
      j->field("version", std::to_string(major) + "." + std::to_string(minor));
      j->w().EndObject();
    } else {
      std::printf("%-8s %s  (version %u.%02u)\n", kindName(k), file, unsigned(major), unsigned(minor));
    }
  }
  if (j) {
    j->w().EndArray();
    j->finish();
  }
  // One match in any of the kinds is enough for 0; a device with a type file but no language file
  // still counts as served.
  return found > 0 ? 0 : 1;
}

struct StringArgs {
  std::string dir, progId, ref, langs = "enu";
};

int stringCommand(const StringArgs& a) {
  uint8_t id[8];
  if (!parseHexId(a.progId, id)) throw CliError("--program-id: not 16 hex digits: " + a.progId, 2);
  // Splits at the first colon: "3:42" gives scope 3 and index 42. In "3:4:2" the rest, "4:2",
  // fails the digit test below.
  const size_t colon = a.ref.find(':');
  if (colon == std::string::npos) throw CliError("--ref: SCOPE:INDEX, such as 3:42", 2);
  const uint8_t scope = parseScope(a.ref.substr(0, colon), "--ref");
  const std::string indexText = a.ref.substr(colon + 1);
  // At most 8 digits, so the largest index is 99999999, which fits 32 bits; std::stoul can't
  // overflow and the cast loses nothing.
  if (indexText.empty() || indexText.size() > 8 || indexText.find_first_not_of("0123456789") != std::string::npos)
    throw CliError("--ref: not an index: " + indexText, 2);
  const uint32_t index = static_cast<uint32_t>(std::stoul(indexText));
  std::vector<uint32_t> locales;
  std::stringstream list(a.langs);
  // "deu,fra" gives two locales in that order. An empty list gives none and is caught by the next
  // test.
  for (std::string l; std::getline(list, l, ',');) locales.push_back(localeArg(l));
  if (locales.empty()) throw CliError("--lang: at least one locale", 2);

  StringService* svc = nullptr;
  // The first locale starts the service and the others are added one by one in the order typed,
  // which carries the user's preference.
  ResultCode rc = VeskStartStringService(locales[0], a.dir.c_str(), &svc);
  if (rc != VeskOk) throw CliError(libraryFailure(a.dir, "cannot start the string service", rc));
  // Stops the service on each way out from here, exceptions included. It holds the address of svc,
  // as the stop call wants, and is made only after the start has succeeded. Being declared after
  // svc, it is destroyed before it.
  std::unique_ptr<StringService*, void (*)(StringService**)> stop(&svc, [](StringService** s) { VeskStopStringService(s); });
  for (size_t i = 1; i < locales.size(); ++i) {
    rc = VeskAddStringServiceLocale(svc, locales[i]);
    if (rc != VeskOk) throw CliError(libraryFailure(a.dir, "cannot add a locale", rc));
  }
  // Zero-filled and one byte longer than the length passed, so even a text of 65535 bytes is
  // followed by a zero for the std::strlen below.
  std::vector<char> buf(65536);
  uint16_t len = 65535;
  rc = VeskStringServiceRequest(svc, id, scope, index, buf.data(), &len);
  // The result code says which answer came back: the string in a wanted
  // language, a fallback, or the standard message.
  if (rc != VeskOk && rc != VeskErrNotFound && rc != VeskErrStringService)
    throw CliError(libraryFailure(a.dir, "cannot serve string " + a.ref, rc));
  if (options().json) {
    JsonOut j(stdout);
    j.w().StartObject();
    j.textField("text", buf.data());
    j.field("result", uint64_t(rc));
    j.field("message", errorText(rc));
    j.w().EndObject();
    j.finish();
  } else {
    std::string shown;  // 8-bit text, each byte the character of the same number
    latin1ToUtf8(buf.data(), std::strlen(buf.data()), &shown);
    std::printf("%s\n", shown.c_str());
    // The note goes to stderr, so a pipe reading stdout gets the string alone. In JSON the result
    // and message are fields of the object instead.
    if (rc != VeskOk) std::fprintf(stderr, "vesk: %s: string %s: %s\n", a.dir.c_str(), a.ref.c_str(), errorText(rc).c_str());
  }
  return rc == VeskOk ? 0 : 1;
}

}  // namespace

// The callbacks run during parsing, after this function has returned. The options write into the
// shared argument structs, and each callback's copy of the pointer keeps its struct alive. The
// status variable is held by reference and must outlive the parse.
void addCatalog(CLI::App& app, int& status) {
  auto c = std::make_shared<CatalogArgs>();
  auto* cc = app.add_subcommand("catalog", "The catalog of a resource directory: summary and entries");
  cc->add_option("DIR", c->dir, "Resource directory")->required();
  cc->add_flag("--refresh", c->refresh, "Refresh the catalog from its directories");
  cc->add_option("--add-dir", c->addDirs, "Add a directory (and refresh)");
  cc->add_option("--add-file", c->addFiles, "Add one file");
  cc->add_option("--remove-dir", c->removeDirs, "Remove a directory");
  cc->add_option("--remove-file", c->removeFiles, "Remove one file");
  // All three subcommands bind --json to the same shared option, which the commands read through
  // options().
  cc->add_flag("--json", options().json, "Output as JSON");
  cc->callback([c, &status] { status = catalog(*c); });

  auto f = std::make_shared<FindArgs>();
  auto* fc = app.add_subcommand("find", "The files serving a device (exit 1 when none)");
  fc->add_option("DIR", f->dir, "Resource directory")->required();
  fc->add_option("--program-id", f->progId, "Program ID, 16 hex digits")->required();
  fc->add_option("--kind", f->kind, "language, type or fpt (all three when absent)");
  fc->add_option("--scope", f->scope, "Match scope 0 to 6, or 255 for any (default)");
  fc->add_option("--locale", f->locale, "Locale of language files (default enu)");
  fc->add_flag("--json", options().json, "Output as JSON");
  fc->callback([f, &status] { status = find(*f); });

  auto s = std::make_shared<StringArgs>();
  auto* sc = app.add_subcommand("string", "A device's display string through the string service");
  sc->add_option("DIR", s->dir, "Resource directory")->required();
  sc->add_option("--program-id", s->progId, "Program ID, 16 hex digits")->required();
  sc->add_option("--ref", s->ref, "Resource reference SCOPE:INDEX")->required();
  sc->add_option("--lang", s->langs, "Preferred locales in order, such as deu,fra (English is the fallback)");
  sc->add_flag("--json", options().json, "Output as JSON");
  sc->callback([s, &status] { status = stringCommand(*s); });
}

}  // namespace vesk::cli
