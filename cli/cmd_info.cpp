// vesk info FILE...: kind, formats, versions, time stamp, scope, identity,
// header texts and counts of each file.
#include <cstdio>
#include <filesystem>
#include <utility>
#include <vector>

#include "cli/commands.h"
#include "cli/export.h"
#include "cli/output.h"
#include "cli/records.h"

namespace vesk::cli {
namespace {

using Counts = std::vector<std::pair<std::string, uint64_t>>;

// Returns name and value pairs in output order; the names serve both as JSON keys and as text
// labels. The result code is tested once after the branches, so values from a failed call are
// thrown away before they can be returned. A kind with no branch gives an empty list.
Counts countsOf(Kind k, const std::string& path, FileInfo* h, std::string* locale) {
  Counts c;
  ResultCode rc = VeskOk;
  if (k == Kind::Language) {
    uint32_t loc = 0, slots = 0;
    rc = VeskGetLangFileInfo(h, &loc, &slots);
    // A locale without a letter form is shown as its decimal number. Other kinds leave the string
    // untouched, and callers take an empty one to mean that no locale applies.
    if (!localeLetters(loc, locale)) *locale = std::to_string(loc);
    c = {{"strings", slots}};
  } else if (k == Kind::Type) {
    uint16_t nvt = 0, cpt = 0, sets = 0;
    rc = VeskGetTypeFileInfo(h, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr, nullptr, nullptr, &nvt, &cpt, &sets);
    c = {{"nv_types", nvt}, {"cp_types", cpt}, {"enum_sets", sets}};
  } else if (k == Kind::Fpt) {
    uint16_t fpts = 0;
    rc = VeskGetFPTFileInfo(h, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr, nullptr, nullptr, nullptr, &fpts);
    c = {{"profiles", fpts}};
  } else if (k == Kind::Catalog) {
    uint32_t stale = 0;
    uint16_t dirs = 0, lang = 0, typ = 0, fpt = 0, fmt = 0;
    rc = VeskGetCatalogInfo(h, &stale, &dirs, &lang, &typ, &fpt, &fmt);
    c = {{"stale", stale}, {"directories", dirs}, {"language_files", lang}, {"type_files", typ},
         {"fpt_files", fpt}, {"format_files", fmt}};
  }
  if (rc != VeskOk) throw CliError(libraryFailure(path, "cannot read the counts", rc));
  return c;
}

// Lets run() treat a catalog and a resource file alike through h. That pointer is borrowed: it
// refers to either the catalog or the file handle held here and is valid only as long as this
// object lives.
struct Opened {
  Kind kind = Kind::Unknown;
  FileInfo* h = nullptr;
  Handle file;
  CatalogInfo* catalog = nullptr;
  ~Opened() {
    if (catalog) VeskCloseCatalog(catalog);
  }
};

void open(const std::string& path, Opened* o) {
  o->kind = sniffKind(path);
  if (o->kind == Kind::Catalog) {
    const std::string dir = std::filesystem::path(path).parent_path().string();
    // The library opens a catalog by its directory, not its file name. A bare "VESK.CAT" has an
    // empty parent path, which is passed as "." for the current directory.
    const ResultCode rc = VeskOpenCatalog(dir.empty() ? "." : dir.c_str(), 1, &o->catalog);
    if (rc != VeskOk) throw CliError(libraryFailure(path, "cannot open the catalog", rc), 2);
    o->h = o->catalog;
    return;
  }
  openResource(path, false, &o->file);
  o->h = o->file.get();
}

void showText(const std::string& path, Kind k, const Header& h, const Counts& counts, const std::string& locale) {
  std::printf("%s\n", path.c_str());
  std::vector<std::string> lines;
  headerLines(k, h, &lines);
  // The locale goes in as the fifth header line, so headerLines() must have produced at least four
  // lines; with fewer, the iterator would be out of range.
  if (!locale.empty()) lines.insert(lines.begin() + 4, "locale:       " + locale);
  for (const std::string& l : lines) std::printf("  %s\n", l.c_str());
  // The colon is added before padding so that the values line up. The cast makes the argument
  // match %llu on platforms where uint64_t is a different type.
  for (const auto& [name, value] : counts) std::printf("  %-13s %llu\n", (name + ":").c_str(), (unsigned long long)value);
}

int run(const std::vector<std::string>& files) {
  std::unique_ptr<JsonOut> j;
  if (options().json) {
    // One array encloses the objects of the whole run, so several files still make a single JSON
    // document, and one file gives an array of one.
    j = std::make_unique<JsonOut>(stdout);
    j->w().StartArray();
  }
  for (const std::string& path : files) {
    // Declared inside the loop, so one file or catalog is closed before the next is opened.
    Opened o;
    open(path, &o);
    Header h;
    const ResultCode rc = readHeader(o.h, &h);
    // The first file that fails ends the run with an exception; the files after it are not shown.
    if (rc != VeskOk) throw CliError(libraryFailure(path, "cannot read the header", rc), 2);
    std::string locale;
    const Counts counts = countsOf(o.kind, path, o.h, &locale);
    if (!j) {
      showText(path, o.kind, h, counts, locale);
      continue;
    }
    j->w().StartObject();
    j->field("file", path);
    // Writes its members into the object opened above, the same ones an export begins with.
    writeHeader(*j, o.kind, h);
    if (!locale.empty()) j->field("locale", locale);
    j->key("counts");
    j->w().StartObject();
    for (const auto& [name, value] : counts) j->field(name.c_str(), value);
    j->w().EndObject();
    j->w().EndObject();
  }
  if (j) {
    j->w().EndArray();
    j->finish();
  }
  return 0;
}

}  // namespace

void addInfo(CLI::App& app, int& status) {
  auto* cmd = app.add_subcommand("info", "Kind, formats, versions, time stamp, scope, identity, header texts and counts");
  auto files = std::make_shared<std::vector<std::string>>();
  cmd->add_option("FILE", *files, "Resource files (a catalog by its VESK.CAT)")->required();
  cmd->add_flag("--json", options().json, "Output as JSON");
  // The list is captured by value as a shared pointer because it is filled and read only after
  // this function has returned.
  cmd->callback([files, &status] { status = run(*files); });
}

}  // namespace vesk::cli
