// vesk diff A B: record-by-record differences of two files, two exports or
// two directories; exit 0 same, 1 different.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "cli/commands.h"
#include "cli/import.h"
#include "cli/output.h"
#include "cli/records.h"
#include "cli/system.h"

namespace vesk::cli {
namespace {

namespace fs = std::filesystem;

// A temporary directory for the files that exports are imported into.
class Scratch {
 public:
  Scratch() {
    dir_ = sys::makeTemporaryDirectory((fs::temp_directory_path() / "vesk-diff-").string());
    if (dir_.empty()) throw CliError("cannot make a temporary directory");
  }
  // The error code form of remove_all doesn't throw, so this can run while another exception
  // unwinds; a failed removal goes unreported.
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // Two copies would share one directory, and the first to go would delete the other's files.
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  std::string file(const std::string& name) const { return (dir_ / name).string(); }

 private:
  fs::path dir_;
};

// Decides by the first byte that is not a blank, tab or line end. A file that is empty, blank or
// can't be opened gives false and is then treated as a resource file.
bool looksLikeJson(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char c = 0;
  while (in.get(c))
    if (c != ' ' && c != '\n' && c != '\r' && c != '\t') return c == '{';
  return false;
}

// The resource file a path names: an export is imported first.
std::string resourcePath(const std::string& path, Scratch& scratch, const char* as) {
  // Files that are not exports are used where they are. An import is written to the scratch
  // directory under the name in as, so the two sides need different names and the Scratch must
  // outlive the use of the path.
  if (!looksLikeJson(path)) return path;
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!f) throw CliError(path + ": cannot be read", 2);
  ImportSource src;
  src.file = f.get();
  src.name = path;
  const std::string out = scratch.file(as);
  importJson(src, out, true);
  return out;
}

struct Side {
  Kind kind = Kind::Unknown;
  std::vector<std::string> header;
  // Needed beside records because the map sorts by id and loses the file order in which
  // differences are printed.
  std::vector<std::string> order;  // record ids in file order
  std::map<std::string, std::vector<std::string>> records;
};

void load(const std::string& path, Side* s) {
  Handle h;
  s->kind = openResource(path, false, &h);
  VeskEnableEmptyEntries(h.get());
  Header header;
  const ResultCode rc = readHeader(h.get(), &header);
  if (rc != VeskOk) throw CliError(libraryFailure(path, "cannot read the header", rc), 2);
  headerLines(s->kind, header, &s->header);
  // Copies the ids and lines out, so the comparison needs no open file.
  forEachRecord(s->kind, h.get(), [s](const Record& r) {
    s->order.push_back(r.id);
    s->records[r.id] = r.lines;
  });
}

// Compares by content, not by position: {x, y} against {y, z} prints "- x" and "+ z". Lines that
// were only reordered still count as a difference for the caller, but just the title is printed
// for them.
void showChange(const std::string& what, const std::vector<std::string>& a, const std::vector<std::string>& b) {
  std::printf("%s:\n", what.c_str());
  for (const std::string& l : a)
    if (std::find(b.begin(), b.end(), l) == b.end()) std::printf("- %s\n", l.c_str());
  for (const std::string& l : b)
    if (std::find(a.begin(), a.end(), l) == a.end()) std::printf("+ %s\n", l.c_str());
}

// Prints the differences of two files; true when they hold the same.
bool diffFiles(const std::string& a, const std::string& b, const std::string& nameA, const std::string& nameB) {
  Scratch scratch;
  Side sa, sb;
  load(resourcePath(a, scratch, "a"), &sa);
  load(resourcePath(b, scratch, "b"), &sb);
  bool same = true;
  // Prints the two file names ahead of the first difference and clears same, so each branch that
  // reports something must call it before printing.
  auto title = [&] {
    if (same) std::printf("--- %s\n+++ %s\n", nameA.c_str(), nameB.c_str());
    same = false;
  };
  if (sa.header != sb.header) {
    title();
    showChange("header", sa.header, sb.header);
  }
  // This pass follows B's order and reports records that are new or changed. The second pass has
  // only those missing from B left to report, so no changed record is shown twice.
  for (const std::string& id : sb.order) {
    auto it = sa.records.find(id);
    if (it == sa.records.end()) {
      title();
      std::printf("%s: only in %s\n", id.c_str(), nameB.c_str());
    } else if (it->second != sb.records[id]) {
      // The id comes from sb.order, and load gives each such id an entry in records, so the []
      // here adds nothing.
      title();
      showChange(id, it->second, sb.records[id]);
    }
  }
  for (const std::string& id : sa.order) {
    if (sb.records.count(id) == 0) {
      title();
      std::printf("%s: only in %s\n", id.c_str(), nameA.c_str());
    }
  }
  return same;
}

// Resource files and exports below a directory, by their path within it.
std::map<std::string, std::string> listing(const fs::path& dir) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    const std::string p = it->path().string();
    const Kind k = sniffKind(p);
    if ((k != Kind::Unknown && k != Kind::Catalog) || looksLikeJson(p)) out[fs::relative(it->path(), dir).string()] = p;
  }
  if (ec) throw CliError(dir.string() + ": cannot be listed: " + ec.message(), 2);
  return out;
}

int diff(const std::string& a, const std::string& b) {
  std::error_code ec;
  // For a missing path is_directory gives false without throwing. The loop below reports it before
  // the two kinds of path are compared, so the user is told about the missing path and not about a
  // mismatch.
  const bool dirA = fs::is_directory(a, ec), dirB = fs::is_directory(b, ec);
  for (const std::string& p : {a, b})
    if (!fs::exists(p, ec)) throw CliError(p + ": cannot be read", 2);
  if (dirA != dirB) throw CliError("diff compares two files or two directories", 2);
  if (!dirA) return diffFiles(a, b, a, b) ? 0 : 1;
  const auto la = listing(a), lb = listing(b);
  bool same = true;
  for (const auto& [rel, path] : la) {
    auto it = lb.find(rel);
    if (it == lb.end()) {
      std::printf("%s: only in %s\n", rel.c_str(), a.c_str());
      same = false;
    } else {
      progress("comparing " + rel);
      // The call stands left of && so that it runs even after an earlier pair differed; the other
      // way round, the first difference would silence the rest.
      same = diffFiles(path, it->second, path, it->second) && same;
    }
  }
  // Pairs were compared above, so this pass reports only what a lacks.
  for (const auto& [rel, path] : lb) {
    if (la.count(rel) == 0) {
      std::printf("%s: only in %s\n", rel.c_str(), b.c_str());
      same = false;
    }
  }
  return same ? 0 : 1;
}

}  // namespace

void addDiff(CLI::App& app, int& status) {
  struct Args {
    std::string a, b;
  };
  // Shared with the callback, which runs after addDiff has returned and reads the paths the parser
  // stored here.
  auto args = std::make_shared<Args>();
  auto* d = app.add_subcommand("diff", "Record-by-record differences (exit 0 same, 1 different)");
  d->add_option("A", args->a, "File, export or directory")->required();
  d->add_option("B", args->b, "File, export or directory")->required();
  d->callback([args, &status] { status = diff(args->a, args->b); });
}

}  // namespace vesk::cli
