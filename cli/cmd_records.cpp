// vesk dump FILE and vesk check PATH...: every record, readable; and deep
// validation of files and whole directories.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>

#include "cli/commands.h"
#include "cli/export.h"
#include "cli/output.h"
#include "cli/records.h"

namespace vesk::cli {
namespace {


// Prints straight from the record callback and keeps no records, so memory use here does not grow
// with the file.
int dump(const std::string& path) {
  Handle h;
  const Kind k = openResource(path, false, &h);
  // Has to precede the walk over the records, which reads through this same handle.
  VeskEnableEmptyEntries(h.get());
  Header header;
  const ResultCode rc = readHeader(h.get(), &header);
  if (rc != VeskOk) throw CliError(libraryFailure(path, "cannot read the header", rc), 2);
  std::vector<std::string> lines;
  headerLines(k, header, &lines);
  std::printf("%s\n", path.c_str());
  for (const std::string& l : lines) std::printf("  %s\n", l.c_str());
  uint64_t n = 0;
  forEachRecord(k, h.get(), [&](const Record& r) {
    for (const std::string& l : r.lines) std::printf("  %s\n", l.c_str());
    // Reports once per 65536 records, so that a small file causes no progress output and a large
    // one not too much.
    if (++n % 65536 == 0) progress("dumping " + path + ": " + std::to_string(n) + " records");
  });
  return 0;
}

// Resolves references through a catalog: the type file that serves the
// checked file's reference ID under each scope, opened once.
class Resolver {
 public:
  explicit Resolver(const std::string& dir) {
    const ResultCode rc = VeskOpenCatalog(dir.c_str(), 0, &catalog_);  // made or refreshed when needed
    if (rc != VeskOk) throw CliError(libraryFailure(dir, "cannot open the catalog", rc), 2);
  }
  ~Resolver() {
    // The cache also holds null entries for lookups that failed, hence the test. The type files
    // are closed before the catalog they were found through.
    for (auto& [key, h] : files_)
      if (h) VeskCloseFile(h);
    VeskCloseCatalog(catalog_);
  }
  // Copies would close the same files and catalog a second time.
  Resolver(const Resolver&) = delete;
  Resolver& operator=(const Resolver&) = delete;

  // Empty when the reference resolves, else what is wrong.
  std::string check(const uint8_t refId[8], const Reference& ref) {
    const char* what = ref.target == Reference::EnumSet ? "enumeration set" : ref.target == Reference::Nvt ? "NVT" : "CPT";
    const std::string name = std::string(what) + " " + std::to_string(ref.scope) + ":" + std::to_string(ref.index);
    if (ref.index == 0) return "";  // names nothing
    // The reference is judged in two steps: first a type file must serve its scope, then the
    // library validates the entry in that file. A failure of the first gives its own message, such
    // as "NVT 3:7: no type file serves scope 3".
    FileInfo* h = typeFile(refId, ref.scope);
    if (h == nullptr) return name + ": no type file serves scope " + std::to_string(ref.scope);
    const uint16_t index = static_cast<uint16_t>(ref.index);
    const ResultCode rc = ref.target == Reference::EnumSet ? VeskValidateEnumSet(h, index)
                          : ref.target == Reference::Nvt   ? VeskValidateNVT(h, index)
                                                           : VeskValidateCPT(h, index);
    return rc == VeskOk ? "" : name + ": " + errorText(rc);
  }

 private:
  FileInfo* typeFile(const uint8_t refId[8], uint8_t scope) {
    // The length 8 is given explicitly because an ID may contain zero bytes, which would otherwise
    // cut the key short. The scope is the ninth byte, so the same ID under two scopes has two
    // entries.
    const std::string key = std::string(reinterpret_cast<const char*>(refId), 8) + char(scope);
    auto it = files_.find(key);
    if (it != files_.end()) return it->second;
    char path[1024];
    uint16_t len = sizeof path;
    FileInfo* h = nullptr;
    if (VeskSearchCatalog(catalog_, refId, scope, VeskFileType, 0, path, &len, nullptr, nullptr) == VeskOk &&
        VeskOpenFile(path, VeskFileType, 0, 0, &h) != VeskOk)
      h = nullptr;
    // Failures are stored as null too, so a scope that nothing serves is searched for once and not
    // again for each reference to it. The Resolver keeps ownership; callers must not close the
    // result.
    files_[key] = h;
    return h;
  }

  CatalogInfo* catalog_ = nullptr;
  std::map<std::string, FileInfo*> files_;
};

// The member where holds the record's id, or is empty when the problem concerns the file as a
// whole.
struct Problem {
  std::string file, where, what;
};

// Checks one resource file; problems are added to `out`.
void checkFile(const std::string& path, Resolver* resolver, std::vector<Problem>* out) {
  const Kind k = sniffKind(path);
  Handle h;
  ResultCode rc = VeskOpenFile(path.c_str(), fileTypeCode(k), 0, 0, h.out());
  if (rc != VeskOk) {
    // A file that cannot be opened is one more problem in the list rather than an exception, so
    // the remaining files are still checked.
    out->push_back({path, "", "cannot be opened: " + errorText(rc)});
    return;
  }
  rc = VeskCheckHeaderCRC(h.get());
  // A CRC mismatch does not stop the check: the records are still walked, so one run can report
  // both the mismatch and the records at fault.
  if (rc != VeskOk) out->push_back({path, "", "header CRC: " + errorText(rc)});
  rc = VeskCheckDataCRC(h.get());
  if (rc != VeskOk) out->push_back({path, "", "data CRC: " + errorText(rc)});
  VeskEnableEmptyEntries(h.get());
  Header header;
  readHeader(h.get(), &header);
  uint64_t n = 0;
  forEachRecord(k, h.get(), [&](const Record& r) {
    if (!r.problem.empty()) out->push_back({path, r.id, r.problem});
    // Without a catalog directory there is no resolver, and references are left unchecked; only
    // the problems found in the records themselves are reported.
    if (resolver != nullptr) {
      for (const Reference& ref : r.refs) {
        const std::string bad = resolver->check(header.refId, ref);
        if (!bad.empty()) out->push_back({path, r.id, "reference to " + bad});
      }
    }
    if (++n % 65536 == 0) progress("checking " + path + ": " + std::to_string(n) + " records");
  });
}

int check(const std::vector<std::string>& paths, const std::string& catalogDir) {
  std::unique_ptr<Resolver> resolver;
  // One resolver serves the whole run, so type files opened for one input are reused for the next.
  if (!catalogDir.empty()) resolver = std::make_unique<Resolver>(catalogDir);
  std::vector<std::string> files;
  for (const std::string& p : paths)
    for (std::string& f : resourceFiles(p)) files.push_back(std::move(f));
  std::vector<Problem> problems;
  // Problems are gathered first and printed after the last file, which lets the JSON output give
  // the file count ahead of them.
  for (const std::string& f : files) checkFile(f, resolver.get(), &problems);
  progressDone();
  if (options().json) {
    JsonOut j(stdout);
    j.w().StartObject();
    j.field("files", uint64_t{files.size()});
    j.key("problems");
    j.w().StartArray();
    for (const Problem& p : problems) {
      j.w().StartObject();
      j.field("file", p.file);
      // Empty for a problem of the whole file; the text output leaves out the "record" part in
      // that case.
      j.field("record", p.where);
      j.field("problem", p.what);
      j.w().EndObject();
    }
    j.w().EndArray();
    j.w().EndObject();
    j.finish();
  } else {
    for (const Problem& p : problems)
      std::printf("%s: %s%s\n", p.file.c_str(), p.where.empty() ? "" : ("record " + p.where + ": ").c_str(), p.what.c_str());
  }
  // A single problem in any of the files is enough for exit status 1.
  return problems.empty() ? 0 : 1;
}

}  // namespace

void addRecords(CLI::App& app, int& status) {
  auto file = std::make_shared<std::string>();
  auto* d = app.add_subcommand("dump", "Every record of a file, readable");
  d->add_option("FILE", *file, "Language, type or FPT file")->required();
  d->callback([file, &status] { status = dump(*file); });

  struct Args {
    std::vector<std::string> paths;
    std::string catalog;
  };
  auto args = std::make_shared<Args>();
  auto* c = app.add_subcommand("check", "Deep validation of files or directories (exit 0 clean, 1 problems, 2 unreadable)");
  c->add_option("PATH", args->paths, "Files or directories")->required();
  c->add_option("--catalog", args->catalog, "Resource directory whose catalog resolves references");
  c->add_flag("--json", options().json, "Output as JSON");
  c->callback([args, &status] { status = check(args->paths, args->catalog); });
}

}  // namespace vesk::cli
