// vesk docs PATH... -o DIR [--format html|markdown] [--lang L]: a browsable
// reference of a resource set. One page per type or FPT file and an index:
// each type's layout as a table (field, offset, size, kind, limits and
// scaling), enumeration sets, profiles with their members linked to their
// types; names and comments resolved in the chosen language through the
// string service of each file's directory. HTML pages are self-contained.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "cli/commands.h"
#include "cli/output.h"
#include "cli/records.h"

namespace vesk::cli {
namespace {

namespace fs = std::filesystem;

// Bytes of 0x80 and above are taken as Latin-1 and written as two UTF-8 bytes, which is what the
// page's charset declaration expects: 0xE9 gives 0xC3 (0xC0 | 3) and 0xA9 (0x80 | 0x29). Text that
// is already UTF-8 would be encoded twice, so callers must pass raw text once.
std::string escapeHtml(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (c == '&') out += "&amp;";
    else if (c == '"') out += "&quot;";
    else if (c >= 0x80) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else out.push_back(static_cast<char>(c));
  }
  return out;
}

std::string escapeMarkdown(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    // The bar is escaped because it would otherwise end a table cell early. The characters listed
    // are ASCII, so the backslash never lands inside a two-byte sequence made below.
    if (c == '|' || c == '*' || c == '_' || c == '`' || c == '[' || c == ']' || c == '<' || c == '\\') out.push_back('\\');
    if (c >= 0x80) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      // A line break would end a table row or a heading in Markdown, so it becomes a space.
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else out.push_back(static_cast<char>(c == '\n' || c == '\r' ? ' ' : c));
  }
  return out;
}

// The strings of one device's language files, in one language with English
// as the fallback.
class Strings {
 public:
  // A service that cannot start is not an error here: svc_ stays null, get() then returns empty
  // text, and the page is still written without names and comments.
  Strings(const std::string& dir, uint32_t locale) {
    if (VeskStartStringService(locale, dir.c_str(), &svc_) != VeskOk) svc_ = nullptr;
  }
  ~Strings() {
    if (svc_) VeskStopStringService(&svc_);
  }
  // The destructor stops the service, so a copy would stop the same one twice.
  Strings(const Strings&) = delete;
  Strings& operator=(const Strings&) = delete;
  std::string get(const uint8_t id[8], const ResourceRef& ref) {
    // Index 0 is treated as a reference to no string, so the service is not asked.
    if (svc_ == nullptr || ref.index == 0) return "";
    std::vector<char> buf(65536);
    // The buffer is zero-filled and one byte longer than the 65535 offered, so the result still
    // ends in a null when the text fills the whole length.
    uint16_t len = 65535;
    return VeskStringServiceRequest(svc_, id, ref.scope, ref.index, buf.data(), &len) == VeskOk ? buf.data() : "";
  }

 private:
  StringService* svc_ = nullptr;
};

// Builds one page in memory, in HTML or Markdown, so the callers need not know the format beyond
// escaping. Headings, link texts and column heads are escaped here; paragraphs and table cells are
// taken as finished markup, because they may hold links. Callers must pass those through esc() or
// link() first.
class Page {
 public:
  Page(bool html, const std::string& title) : html_(html) {
    if (html_) {
      out_ = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + escapeHtml(title) +
             "</title>\n<style>body{font-family:sans-serif;margin:2em}table{border-collapse:collapse;margin:1em 0}"
             "td,th{border:1px solid #bbb;padding:2px 8px;text-align:left}th{background:#eee}code{font-size:95%}"
             "</style></head><body>\n";
    }
    heading(1, title, "");
  }
  std::string esc(const std::string& s) const { return html_ ? escapeHtml(s) : escapeMarkdown(s); }
  // The anchor is written unescaped and must match the fragment used in links exactly. Markdown
  // has no heading ids of its own, so an empty a element is put before the heading; level 3 gives
  // "### ".
  void heading(int level, const std::string& text, const std::string& anchor) {
    if (html_) {
      out_ += "<h" + std::to_string(level) + (anchor.empty() ? "" : " id=\"" + anchor + "\"") + ">" + esc(text) + "</h" +
              std::to_string(level) + ">\n";
    } else {
      out_ += (anchor.empty() ? "" : "<a id=\"" + anchor + "\"></a>\n") + std::string(level, '#') + " " + esc(text) + "\n\n";
    }
  }
  void para(const std::string& rawText) { out_ += html_ ? "<p>" + rawText + "</p>\n" : rawText + "\n\n"; }
  std::string link(const std::string& target, const std::string& text) const {
    return html_ ? "<a href=\"" + target + "\">" + esc(text) + "</a>" : "[" + esc(text) + "](" + target + ")";
  }
  // Cells go in raw while heads are escaped. Markdown needs the " --- " row with one entry per
  // head, and the blank line at the end keeps following text out of the table.
  void table(const std::vector<std::string>& head, const std::vector<std::vector<std::string>>& rows) {
    if (html_) {
      out_ += "<table><tr>";
      for (const auto& h : head) out_ += "<th>" + esc(h) + "</th>";
      out_ += "</tr>\n";
      for (const auto& r : rows) {
        out_ += "<tr>";
        for (const auto& c : r) out_ += "<td>" + c + "</td>";
        out_ += "</tr>\n";
      }
      out_ += "</table>\n";
      return;
    }
    out_ += "|";
    for (const auto& h : head) out_ += " " + esc(h) + " |";
    out_ += "\n|";
    for (size_t i = 0; i < head.size(); ++i) out_ += " --- |";
    out_ += "\n";
    for (const auto& r : rows) {
      out_ += "|";
      for (const auto& c : r) out_ += " " + c + " |";
      out_ += "\n";
    }
    out_ += "\n";
  }
  // Returns a completed copy and leaves out_ as it was, so the closing tags are not stored in the
  // page.
  std::string finish() { return html_ ? out_ + "</body></html>\n" : out_; }

 private:
  bool html_;
  std::string out_;
};

// One input file as the first pass of docs() found it. The page name and header are kept so that
// links can be resolved without opening the file again.
struct DocFile {
  std::string path, page;
  Kind kind;
  Header header;
};

// The page of the type file that serves `refId` under `scope`, among the set.
std::string typePage(const std::vector<DocFile>& files, const uint8_t refId[8], uint8_t scope) {
  // The first match in input order wins when several type files serve the same ID and scope. An
  // empty result tells the caller to write plain text in place of a link.
  for (const DocFile& f : files) {
    if (f.kind == Kind::Type && f.header.scope == scope && VeskMatchProgID(scope, f.header.refId, refId) == VeskOk)
      return f.page;
  }
  return "";
}

// Writes the enumeration sets, then the network-variable types, then the configuration-property
// types. Indexes start at 1 and go into the anchors, so an entry that cannot be read is skipped
// without renumbering those after it.
void typeSections(Page& p, FileInfo* h, const DocFile& f, Strings& strings) {
  uint16_t nvts = 0, cpts = 0, sets = 0;
  VeskGetTypeFileInfo(h, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                      nullptr, nullptr, nullptr, nullptr, &nvts, &cpts, &sets);
  // Renders one type tree for either group. The group name is part of the anchor: group "NVT" and
  // index 5 give "NVT-5", the form that links here and in profileSections() point to.
  auto tree = [&](const char* group, uint16_t i, TypeTree* t) {
    std::vector<TreeNode> nodes;
    const ResultCode rc = scanTree(t, &nodes);
    // The first node stands for the type itself, so its name and comment head the section. It is
    // empty when the scan yielded nothing.
    const std::string name = nodes.empty() ? "" : nodes[0].name;
    p.heading(3, std::string(group) + " " + std::to_string(i) + ": " + name, std::string(group) + "-" + std::to_string(i));
    if (!nodes.empty()) {
      const std::string display = strings.get(f.header.refId, nodes[0].nameRef);
      const std::string comment = strings.get(f.header.refId, nodes[0].commentRef);
      if (!display.empty() || !comment.empty()) p.para(p.esc(display) + (comment.empty() ? "" : ": " + p.esc(comment)));
    }
    std::vector<std::vector<std::string>> rows;
    for (const TreeNode& n : nodes) {
      std::string details = p.esc(n.details);
      if (n.refersToType) {
        // Only this file is offered to typePage(), so a link is made just when the target scope is
        // served by this same page; that is why the fragment alone is enough. Other targets keep
        // their details as text.
        const std::string page = typePage({f}, f.header.refId, n.target.scope);
        if (!page.empty()) details = p.link("#NVT-" + std::to_string(n.target.index), n.details);
      }
      const std::string unit = strings.get(f.header.refId, n.unitRef);
      // Nesting is shown by two dots per level, so a field at depth 2 appears as "....name".
      rows.push_back({p.esc(std::string(2 * n.depth, '.') + n.name), std::to_string(n.offset), std::to_string(n.size),
                      p.esc(typeName(n.kind)), details, p.esc(strings.get(f.header.refId, n.nameRef)), p.esc(unit)});
    }
    p.table({"field", "offset", "size", "kind", "limits and scaling", "name", "unit"}, rows);
    // The nodes gathered before the failure are still shown in the table, and this note tells the
    // reader that it may be incomplete.
    if (rc != VeskOk) p.para(p.esc("The type does not scan completely: " + errorText(rc)));
  };
  p.heading(2, "Enumeration sets", "");
  char tag[300], file[300], text[300];
  for (uint16_t i = 1; i <= sets; ++i) {
    uint16_t tl = sizeof tag, fl = sizeof file, members = 0;
    // Selecting the set comes first because the member calls below take only the handle and a
    // member number, not the set.
    if (VeskSelectEnumSet(h, i, tag, &tl, file, &fl) != VeskOk) continue;
    p.heading(3, "Enumeration set " + std::to_string(i) + ": " + tag, "enum-" + std::to_string(i));
    VeskGetEnumMemberCount(h, &members);
    std::vector<std::vector<std::string>> rows;
    for (uint16_t m = 1; m <= members; ++m) {
      uint8_t value = 0, scope = 0;
      uint32_t index = 0;
      uint16_t len = sizeof text;
      if (VeskGetEnumMemberByIndex(h, m, &value, text, &len, &scope, &index) == VeskOk)
        rows.push_back({std::to_string(value), p.esc(text), p.esc(strings.get(f.header.refId, {scope, index}))});
    }
    p.table({"value", "member", "text"}, rows);
  }
  p.heading(2, "Network-variable types", "");
  for (uint16_t i = 1; i <= nvts; ++i) {
    TypeTree* t = nullptr;
    if (VeskGetNVT(h, i, &t) != VeskOk) continue;
    tree("NVT", i, t);
    // The tree is released only after its section has been rendered from it.
    VeskFreeTypeTree(t);
  }
  p.heading(2, "Configuration-property types", "");
  for (uint16_t i = 1; i <= cpts; ++i) {
    TypeTree* t = nullptr;
    if (VeskGetCPT(h, i, &t, nullptr, nullptr, nullptr, nullptr, nullptr) != VeskOk) continue;
    tree("CPT", i, t);
    VeskFreeTypeTree(t);
  }
}

// Takes the whole file list, unlike typeSections(), because the types of a profile's members
// usually live in other files and so on other pages.
void profileSections(Page& p, FileInfo* h, const DocFile& f, const std::vector<DocFile>& all) {
  p.heading(2, "Profiles", "");
  forEachRecord(Kind::Fpt, h, [&](const Record& r) {
    if (r.empty || r.lines.empty()) return;
    p.heading(3, r.lines[0], "profile-" + std::to_string(r.number));
    std::vector<std::vector<std::string>> rows;
    size_t ref = 0;
    for (size_t i = 1; i < r.lines.size(); ++i) {
      std::string type;
      if (ref < r.refs.size()) {
        const Reference& t = r.refs[ref++];
        const std::string group = t.target == Reference::Nvt ? "NVT" : "CPT";
        const std::string label = group + " " + std::to_string(t.scope) + ":" + std::to_string(t.index);
        // The lookup uses the reference ID of the FPT file itself together with the scope of the
        // reference.
        const std::string page = typePage(all, f.header.refId, t.scope);
        // With page "x.html" and CPT index 12 the link is "x.html#CPT-12", which is the anchor
        // typeSections() gives that type. The label shows scope and index, such as "CPT 0:12".
        type = page.empty() ? p.esc(label) : p.link(page + "#" + group + "-" + std::to_string(t.index), label);
      }
      // The first two characters of a member line are dropped, so the lines must be at least that
      // long; substr throws on shorter ones.
      rows.push_back({p.esc(r.lines[i].substr(2)), type});
    }
    p.table({"member", "type"}, rows);
  });
}

int docs(const std::vector<std::string>& paths, const std::string& outDir, const std::string& format,
         const std::string& lang) {
  // Both options are checked before a file is read or the output directory is made, so a mistyped
  // option leaves nothing behind.
  if (format != "html" && format != "markdown") throw CliError("--format: html or markdown", 2);
  uint32_t locale = 0;
  if (!parseLocale(lang, &locale)) throw CliError("--lang: not a locale (three letters, such as deu): " + lang, 2);
  const bool html = format == "html";
  const std::string ext = html ? ".html" : ".md";
  std::vector<DocFile> files;
  // First pass: collects the headers and page names of the whole set before a page is written,
  // since a profile may refer to a type file that comes later in the list. Files of other kinds
  // are passed over silently.
  for (const std::string& p : paths) {
    for (const std::string& path : resourceFiles(p)) {
      DocFile f;
      f.path = path;
      f.kind = sniffKind(path);
      if (f.kind != Kind::Type && f.kind != Kind::Fpt) continue;
      Handle h;
      openResource(path, false, &h);
      readHeader(h.get(), &f.header);
      f.page = fs::path(path).filename().string() + ext;
      files.push_back(std::move(f));
    }
  }
  std::error_code ec;
  fs::create_directories(outDir, ec);
  if (ec) throw CliError(outDir + ": cannot be made: " + ec.message());
  // Binary mode keeps the line ends the same on Windows as elsewhere.
  auto write = [&](const std::string& name, const std::string& text) {
    std::ofstream out(fs::path(outDir) / name, std::ios::binary);
    if (!(out << text)) throw CliError((fs::path(outDir) / name).string() + ": cannot be written");
  };
  Page index(html, "Resource set");
  std::vector<std::vector<std::string>> rows;
  for (const DocFile& f : files) {
    progress("documenting " + f.path);
    Handle h;
    openResource(f.path, false, &h);
    VeskEnableEmptyEntries(h.get());
    // The strings come from the directory of the file being documented, so inputs from several
    // directories each use their own language files.
    Strings strings(fs::path(f.path).parent_path().string(), locale);
    Page p(html, fs::path(f.path).filename().string());
    std::vector<std::string> lines;
    headerLines(f.kind, f.header, &lines);
    for (const std::string& l : lines) p.para(p.esc(l));
    if (f.kind == Kind::Type) typeSections(p, h.get(), f, strings);
    if (f.kind == Kind::Fpt) profileSections(p, h.get(), f, files);
    write(f.page, p.finish());
    // The first cell is a ready link, whose text link() has escaped.
    rows.push_back({index.link(f.page, fs::path(f.path).filename().string()), kindName(f.kind),
                    std::to_string(f.header.scope), hexId(f.header.refId)});
  }
  // The index is written last, once its rows have been gathered from the finished pages.
  index.table({"file", "kind", "scope", "reference ID"}, rows);
  write(html ? "index.html" : "index.md", index.finish());
  return 0;
}

}  // namespace

void addDocs(CLI::App& app, int& status) {
  struct Args {
    std::vector<std::string> paths;
    std::string out, format = "html", lang = "enu";
  };
  // The callback runs during parsing, after this function has returned, so it shares ownership of
  // the arguments. The status is held by reference and must outlive the parse.
  auto a = std::make_shared<Args>();
  auto* d = app.add_subcommand("docs", "A browsable reference of a resource set");
  d->add_option("PATH", a->paths, "Type and FPT files or directories")->required();
  d->add_option("-o,--output", a->out, "Output directory")->required();
  d->add_option("--format", a->format, "html (default) or markdown");
  d->add_option("--lang", a->lang, "Language of names and comments (default enu; English is the fallback)");
  d->callback([a, &status] { status = docs(a->paths, a->out, a->format, a->lang); });
}

}  // namespace vesk::cli
