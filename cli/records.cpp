/*
 * Reads the records of language, type and FPT files through the library and turns them into
 * printable lines, together with the references they make to other types. forEachRecord() picks
 * the reader for the file kind, and the reader builds one Record at a time and hands it to the
 * visitor. Type trees go through walkTree(), which follows the nesting; scanTree() collects the
 * nodes with their details and renderTree() prints them. A record that is empty or cannot be read
 * is still visited, with a line saying so, and the listing goes on with the next one.
 */
#include "cli/records.h"

#include "cli/owners.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>

namespace vesk::cli {
namespace {

// Scope and index as "3:12" for scope 3, index 12.
std::string ref(const ResourceRef& r) { return std::to_string(r.scope) + ":" + std::to_string(r.index); }

// A missing or zero-length value image shows as "-".
std::string hex(const uint8_t* p, uint16_t n) { return p == nullptr || n == 0 ? "-" : hexBytes(p, n); }

// Reads the details of the node just read.
ResultCode details(TypeTree* t, TreeNode* n, uint16_t* children) {
  char b[200];
  // While a tree is being read, VeskErrIncomplete is the library's success answer. Starting with
  // it lets kinds without a case pass, since the return below maps it to VeskOk.
  ResultCode rc = VeskErrIncomplete;
  *children = 0;
  int32_t mn = 0, mx = 0;
  uint16_t a = 0, bb = 0, c = 0;
  switch (n->kind) {
    case 1: case 2: case 3: case 4: case 5: case 6: case 13: case 15: {
      rc = VeskGetScalarDetails(t, &mn, &mx, &a, &bb, &c);
      uint8_t present = 0;
      int32_t invalid = 0;
      // Asked only when the details were read; otherwise `present` stays 0 and no invalid value is
      // shown.
      if (rc == VeskErrIncomplete) rc = VeskGetScalarInvalidValue(t, &present, &invalid);
      std::snprintf(b, sizeof b, "min %d max %d scale %u,%u,%u", mn, mx, a, bb, c);
      n->details = b;
      if (present) n->details += " invalid " + std::to_string(invalid);
      break;
    }
    case 7: {
      uint8_t scope = 0;
      uint16_t index = 0;
      rc = VeskGetEnumDetails(t, &scope, &index, &mn, &mx);
      std::snprintf(b, sizeof b, "enum set %u:%u min %d max %d", scope, index, mn, mx);
      n->details = b;
      // treeRecord() turns the flag and the target into a reference of the record.
      n->refersToEnum = true;
      n->target = {scope, index};
      break;
    }
    case 8: {
      uint16_t count = 0;
      // The element count is for display only. The element type stands in the tree once, so an
      // array of 10 elements has one child node.
      rc = VeskGetArrayDetails(t, 0, &count);
      n->details = std::to_string(count) + " elements";
      *children = 1;
      break;
    }
    case 9: case 10: {
      uint16_t fields = 0;
      rc = VeskGetStructUnionDetails(t, &fields);
      // One child node follows per field; walkTree() counts them to know where the aggregate ends.
      n->details = std::to_string(fields) + " fields";
      *children = fields;
      break;
    }
    case 11: {
      uint8_t bits = 0, at = 0;
      uint32_t sign = 0;
      rc = VeskGetBitfieldDetails(t, &bits, &at, &sign, &mn, &mx, &a, &bb, &c);
      std::snprintf(b, sizeof b, "bits %u at %u %s min %d max %d scale %u,%u,%u", bits, at, sign ? "signed" : "unsigned",
                    mn, mx, a, bb, c);
      n->details = b;
      break;
    }
    case 12: {
      float fmn = 0, fmx = 0;
      rc = VeskGetFloatDetails(t, &fmn, &fmx);
      // Nine significant digits are enough to read the same float back, and the 17 used for kind
      // 16 do so for a double: 0.1f prints as 0.100000001.
      std::snprintf(b, sizeof b, "min %.9g max %.9g", fmn, fmx);
      n->details = b;
      break;
    }
    case 16: {
      double dmn = 0, dmx = 0;
      rc = VeskGetDoubleFloatDetails(t, &dmn, &dmx);
      std::snprintf(b, sizeof b, "min %.17g max %.17g", dmn, dmx);
      n->details = b;
      break;
    }
    case 14: {
      uint8_t scope = 0;
      uint16_t index = 0;
      rc = VeskGetReferenceDetails(t, &scope, &index);
      std::snprintf(b, sizeof b, "NVT %u:%u", scope, index);
      n->details = b;
      // The type referred to is named, not expanded: the node has no children here.
      n->refersToType = true;
      n->target = {scope, index};
      break;
    }
    default:
      break;
  }
  return rc == VeskErrIncomplete ? VeskOk : rc;
}

// Sorts out the answer of a library call. An empty record is a normal result, so r->rc goes back
// to VeskOk with `empty` set. Callers therefore have to test their own rc, not r->rc, before they
// use what the call should have filled.
void emptyOrFailed(Record* r, ResultCode rc, const std::string& what) {
  r->rc = rc;
  if (rc == VeskErrEmptyRecord) {
    r->empty = true;
    r->rc = VeskOk;
    r->lines.push_back(r->id + ": (empty)");
  } else if (rc != VeskOk) {
    r->problem = what + ": " + errorText(rc);
    r->lines.push_back(r->id + ": " + r->problem);
  }
}

void languageRecords(FileInfo* h, const std::function<void(const Record&)>& visit) {
  // Starts at 0, so that no string is visited when the call does not set it.
  uint32_t slots = 0;
  VeskGetLangFileInfo(h, nullptr, &slots);
  std::vector<char> buf(65536);
  for (uint32_t i = 1; i <= slots; ++i) {
    Record r;
    r.id = "string " + std::to_string(i);
    r.number = i;
    // The length is passed by pointer, so it is set to the room in the buffer again for each
    // string. 65535 is the most a uint16_t can say, and the buffer is one byte larger.
    uint16_t len = 65535;
    const ResultCode rc = VeskGetResourceString(h, i, buf.data(), &len);
    emptyOrFailed(&r, rc, "cannot be read");
    if (rc == VeskOk) r.lines.push_back(r.id + ": " + quoted(buf.data()));
    visit(r);
  }
}

// Shows whatever part of the tree could be read. When the scan fails, the nodes up to and
// including the failing one are still printed and their references kept, and the problem line
// comes after them.
void treeRecord(Record* r, TypeTree* tree, uint8_t obsolete) {
  std::vector<TreeNode> nodes;
  const ResultCode rc = scanTree(tree, &nodes);
  // The first node is the root, and its name stands for the whole type.
  const std::string name = nodes.empty() ? "" : nodes[0].name;
  r->lines.push_back(r->id + ": " + name + (obsolete ? " (obsolete)" : ""));
  renderTree(nodes, 2, &r->lines);
  for (const TreeNode& n : nodes) {
    if (n.refersToEnum) r->refs.push_back({Reference::EnumSet, n.target.scope, n.target.index});
    if (n.refersToType) r->refs.push_back({Reference::Nvt, n.target.scope, n.target.index});
  }
  if (rc != VeskOk) {
    r->rc = rc;
    r->problem = "type tree does not scan: " + errorText(rc);
    r->lines.push_back("  " + r->problem);
  }
}

// Visits the enum sets first, then the NVTs, then the CPTs, each numbered from 1. The null
// arguments skip header values not needed here; only the three counts at the end are taken.
void typeRecords(FileInfo* h, const std::function<void(const Record&)>& visit) {
  uint16_t nvts = 0, cpts = 0, sets = 0;
  VeskGetTypeFileInfo(h, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                      nullptr, nullptr, nullptr, nullptr, &nvts, &cpts, &sets);
  char tag[300], file[300], text[300];
  for (uint16_t i = 1; i <= sets; ++i) {
    Record r;
    r.id = "enum set " + std::to_string(i);
    r.number = i;
    uint16_t tagLen = sizeof tag, fileLen = sizeof file;
    // Has to come before the member calls: they carry no set number and work on the set selected
    // here.
    ResultCode rc = VeskSelectEnumSet(h, i, tag, &tagLen, file, &fileLen);
    emptyOrFailed(&r, rc, "cannot be read");
    if (rc == VeskOk) {
      uint16_t members = 0;
      rc = VeskGetEnumMemberCount(h, &members);
      r.lines.push_back(r.id + ": " + quoted(tag) + " file " + quoted(file));
      // Stops at the first member that fails; the lines of those before it stay in the record.
      for (uint16_t m = 1; rc == VeskOk && m <= members; ++m) {
        uint8_t value = 0, scope = 0;
        uint32_t index = 0;
        uint16_t textLen = sizeof text;
        rc = VeskGetEnumMemberByIndex(h, m, &value, text, &textLen, &scope, &index);
        if (rc == VeskOk)
          r.lines.push_back("  " + std::to_string(value) + " = " + quoted(text) + " text " + ref({scope, index}));
      }
      if (rc != VeskOk) emptyOrFailed(&r, rc, "member cannot be read");
    }
    visit(r);
  }
  for (uint16_t i = 1; i <= nvts; ++i) {
    Record r;
    r.id = "NVT " + std::to_string(i);
    r.number = i;
    // Declared inside the loop, so the tree is freed at the end of each pass, after the record was
    // visited.
    OwnedTree tree;
    const ResultCode rc = VeskGetNVT(h, i, &tree.t);
    emptyOrFailed(&r, rc, "cannot be decoded");
    if (rc == VeskOk) {
      uint8_t obsolete = 0;
      VeskGetNVTObsolete(h, i, &obsolete);
      treeRecord(&r, tree.t, obsolete);
    }
    visit(r);
  }
  for (uint16_t i = 1; i <= cpts; ++i) {
    Record r;
    r.id = "CPT " + std::to_string(i);
    r.number = i;
    OwnedTree tree;
    uint32_t inheritable = 0;
    // The three images share one length, `len`, and are released with the tree at the end of the
    // pass.
    OwnedBytes mn, mx, init;
    uint16_t len = 0;
    const ResultCode rc = VeskGetCPT(h, i, &tree.t, &inheritable, &mn.p, &mx.p, &init.p, &len);
    emptyOrFailed(&r, rc, "cannot be decoded");
    if (rc == VeskOk) {
      uint8_t obsolete = 0;
      VeskGetCPTObsolete(h, i, &obsolete);
      treeRecord(&r, tree.t, obsolete);
      r.lines.push_back(std::string("  values: ") + (inheritable ? "inheritable, " : "") + "min " + hex(mn.p, len) +
                        " max " + hex(mx.p, len) + " initial " + hex(init.p, len));
    }
    visit(r);
  }
}

// Reads a profile's own data, then its network variables, then its configuration properties. Each
// member that can be read adds one line and one reference to its type. A failing member ends the
// reading of that profile, not of the file.
void fptRecords(FileInfo* h, const std::function<void(const Record&)>& visit) {
  uint16_t fpts = 0;
  VeskGetFPTFileInfo(h, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr, nullptr, nullptr, nullptr, &fpts);
  char name[300];
  for (uint16_t i = 1; i <= fpts; ++i) {
    Record r;
    r.id = "profile " + std::to_string(i);
    r.number = i;
    uint16_t key = 0, nameLen = sizeof name;
    uint8_t nmScope = 0, cmtScope = 0, manNV = 0, optNV = 0, manCP = 0, optCP = 0, principal = 0;
    uint32_t nmIndex = 0, cmtIndex = 0;
    ResultCode rc = VeskGetFPT(h, i, &key, name, &nameLen, &nmScope, &nmIndex, &cmtScope, &cmtIndex, &manNV, &optNV,
                               &manCP, &optCP, &principal);
    emptyOrFailed(&r, rc, "cannot be read");
    // Without the profile's data there are no member counts to go by, so the record is handed over
    // as it is.
    if (rc != VeskOk) {
      visit(r);
      continue;
    }
    uint8_t obsolete = 0, inherit = 0;
    VeskGetFPTObsolete(h, i, &obsolete);
    VeskGetFPTInherit(h, i, &inherit);
    r.lines.push_back(r.id + ": " + quoted(name) + " key " + std::to_string(key) + (obsolete ? " (obsolete)" : "") +
                      (inherit ? " (inherits)" : "") + " text " + ref({nmScope, nmIndex}) + " comment " +
                      ref({cmtScope, cmtIndex}) + " principal NV " + std::to_string(principal));
    // Mandatory and optional members share one numbering from 1: with 3 mandatory and 2 optional
    // ones, m runs from 1 to 5. The `mandatory` flag filled by the call tells them apart.
    for (uint16_t m = 1; rc == VeskOk && m <= uint16_t(manNV + optNV); ++m) {
      // `name` is used again for the member names; the profile's own name is already in its first
      // line. The length has to be reset to the full buffer before each call.
      uint16_t len = sizeof name, nvtIndex = 0, valLen = 0;
      uint32_t mandatory = 0, ni = 0, ci = 0;
      uint8_t ns = 0, cs = 0, nvtScope = 0, dir = 0;
      OwnedBytes mn, mx;
      rc = VeskGetFPTNV(h, i, m, name, &len, &mandatory, &ns, &ni, &cs, &ci, &nvtScope, &nvtIndex, &dir, &valLen,
                        &mn.p, &mx.p);
      if (rc == VeskOk) r.refs.push_back({Reference::Nvt, nvtScope, nvtIndex});
      if (rc == VeskOk)
        r.lines.push_back("  NV " + std::to_string(m) + ": " + quoted(name) + (mandatory ? " mandatory" : " optional") +
                          " type NVT " + ref({nvtScope, nvtIndex}) + " direction " + std::to_string(dir) + " text " +
                          ref({ns, ni}) + " comment " + ref({cs, ci}) + " min " + hex(mn.p, valLen) + " max " +
                          hex(mx.p, valLen));
    }
    // Skipped when a network variable failed, because rc carries over from the loop above.
    for (uint16_t m = 1; rc == VeskOk && m <= uint16_t(manCP + optCP); ++m) {
      uint16_t len = sizeof name, cptIndex = 0, valLen = 0, applies = 0;
      uint32_t mandatory = 0, ni = 0, ci = 0;
      uint8_t ns = 0, cs = 0, cptScope = 0, modify = 0;
      OwnedBytes dflt, mn, mx;
      rc = VeskGetFPTCP(h, i, m, &applies, name, &len, &mandatory, &ns, &ni, &cs, &ci, &cptScope, &cptIndex, &modify,
                        &valLen, &dflt.p, &mn.p, &mx.p);
      if (rc == VeskOk) r.refs.push_back({Reference::Cpt, cptScope, cptIndex});
      if (rc == VeskOk)
        r.lines.push_back("  CP " + std::to_string(m) + ": " + quoted(name) + (mandatory ? " mandatory" : " optional") +
                          " type CPT " + ref({cptScope, cptIndex}) + " applies to " + std::to_string(applies) +
                          " modify " + std::to_string(modify) + " text " + ref({ns, ni}) + " comment " + ref({cs, ci}) +
                          " default " + hex(dflt.p, valLen) + " min " + hex(mn.p, valLen) + " max " + hex(mx.p, valLen));
    }
    // Reports a failure from either loop; the members read before it keep their lines and
    // references.
    if (rc != VeskOk) {
      r.rc = rc;
      r.problem = "member cannot be read: " + errorText(rc);
      r.lines.push_back("  " + r.problem);
    }
    visit(r);
  }
}

}  // namespace

// Makes a text printable on one line of UTF-8. Quotes and backslashes are escaped, and other
// control characters become a number, so the byte 01 shows as \x01. Bytes from 80 up are taken as
// character numbers and written as two bytes: E9 becomes C3 A9. The unsigned loop variable
// matters, as a signed char would make those bytes negative and fail the comparisons.
std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      char b[8];
      std::snprintf(b, sizeof b, "\\x%02X", c);
      out += b;
    } else if (c >= 0x80) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));  // shown as the character of the same number
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out + "\"";
}

// A kind the library has no name for is shown by its number, as "kind 99".
std::string typeName(uint32_t kind) {
  char b[100];
  uint16_t len = sizeof b;
  if (VeskGetTypeNameString(static_cast<int32_t>(kind), b, &len) != VeskOk) return "kind " + std::to_string(kind);
  return b;
}

// Visits the nodes in the order the library gives them, parents before children, and calls `leave`
// when an aggregate's last child is done. Take a struct of two fields whose first is an array: the
// struct pushes 2, the array lowers that to 1 and pushes its own 1, and the element lowers this to
// 0. The next pass closes the array and reads the second field at depth 1 again. After an error no
// `leave` follows for aggregates still open.
ResultCode walkTree(TypeTree* t, const TreeVisit& visit, const std::function<void()>& leave) {
  uint16_t size = 0;
  ResultCode rc = VeskScanTypeTree(t, &size, nullptr);
  if (rc != VeskOk) return rc;
  std::vector<uint32_t> open;  // children still to come, per enclosing aggregate
  // Closing one aggregate can uncover another that is finished too, hence the loop. `all` closes
  // even those that still expect children, for the end of the tree.
  auto close = [&](bool all) {
    while (!open.empty() && (all || open.back() == 0)) {
      open.pop_back();
      leave();
    }
  };
  // A tree's node count is bounded by what the library decoded; the guard
  // only keeps a faulty walk from running forever.
  for (size_t guard = 0; guard < 1000000; ++guard) {
    // Done before the next node is read, because that node's depth is the number of aggregates
    // still open.
    close(false);
    TreeNode n;
    char name[300];
    uint16_t nameLen = sizeof name;
    rc = VeskReadTypeTreeNode(t, &n.kind, &n.offset, &n.size, name, &nameLen, &n.nameRef.scope, &n.nameRef.index,
                              &n.commentRef.scope, &n.commentRef.index, &n.unitRef.scope, &n.unitRef.index);
    if (rc == VeskErrNoMoreNodes) {
      close(true);
      return VeskOk;
    }
    // VeskErrIncomplete means that a node was read; any other answer ends the walk as a failure.
    if (rc != VeskErrIncomplete) return rc;
    n.name = name;
    n.depth = static_cast<unsigned>(open.size());
    // The node is counted off its parent before it may open an aggregate of its own; after the
    // push, back() would be the node itself.
    if (!open.empty()) --open.back();
    bool aggregate = false;
    uint32_t children = 0;
    rc = visit(n, &aggregate, &children);
    if (rc != VeskOk) return rc;
    if (aggregate) open.push_back(children);
  }
  return VeskErrInternal;
}

// Flattens the tree into a list in which `depth` alone keeps the nesting, so nothing has to be
// done on leaving an aggregate.
ResultCode scanTree(TypeTree* t, std::vector<TreeNode>* nodes) {
  return walkTree(
      t,
      [&](TreeNode& n, bool* aggregate, uint32_t* children) {
        uint16_t count = 0;
        // The detail calls take the tree and no node number, so they have to run inside the visit,
        // before the walk reads on.
        const ResultCode rc = details(t, &n, &count);
        // Stored before rc is returned, so that a node whose details failed is still in the list.
        nodes->push_back(std::move(n));
        *aggregate = count > 0;
        *children = count;
        return rc;
      },
      [] {});
}

void renderTree(const std::vector<TreeNode>& nodes, unsigned indent, std::vector<std::string>* lines) {
  for (const TreeNode& n : nodes) {
    // Two spaces per level on top of `indent`: with indent 2, a field at depth 1 starts after 4
    // spaces.
    std::string line(indent + 2 * n.depth, ' ');
    line += (n.name.empty() ? std::string("(unnamed)") : n.name) + "  offset " + std::to_string(n.offset) + " size " +
            std::to_string(n.size) + "  " + typeName(n.kind);
    if (!n.details.empty()) line += "  " + n.details;
    // An index of 0 counts as no text. One reference that is set is enough to show all three, so
    // that their places in the line stay the same.
    if (n.nameRef.index || n.commentRef.index || n.unitRef.index)
      line += "  text " + ref(n.nameRef) + " comment " + ref(n.commentRef) + " unit " + ref(n.unitRef);
    lines->push_back(line);
  }
}

void headerLines(Kind k, const Header& h, std::vector<std::string>* lines) {
  char b[100];
  std::snprintf(b, sizeof b, "%s, format %u.%u, %s file", kindName(k), unsigned(h.formatMajor), unsigned(h.formatMinor),
                h.standard ? "standard" : "user");
  lines->push_back(std::string("kind:         ") + b);
  // The minor number is padded to two digits: 3 and 5 give "3.05".
  std::snprintf(b, sizeof b, "%u.%02u", unsigned(h.dataMajor), unsigned(h.dataMinor));
  lines->push_back(std::string("data version: ") + b);
  lines->push_back("time stamp:   " + formatStamp(h.stamp));
  // A catalog gets a dash in place of scope and reference ID.
  lines->push_back(k == Kind::Catalog ? "scope:        -"
                                      : "scope:        " + std::to_string(h.scope) + ", reference ID " + hexId(h.refId));
  lines->push_back("description:  " + quoted(h.description));
  lines->push_back("creator:      " + quoted(h.creator));
  lines->push_back("url:          " + quoted(h.url));
  lines->push_back("text refs:    description " + ref(h.descriptionRef) + ", creator " + ref(h.creatorRef));
}

// The resource files a path names: the file itself, or every language, type
// and FPT file below a directory, in name order.
std::vector<std::string> resourceFiles(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // A path that does not exist is no directory either, so it lands in this branch, where the
  // exists() test separates a missing file from one of the wrong kind.
  if (!fs::is_directory(path, ec)) {
    const Kind k = sniffKind(path);
    if (k == Kind::Unknown || k == Kind::Catalog) {
      if (!fs::exists(path, ec)) throw CliError(path + ": cannot be read", 2);
      throw CliError(path + ": not a language, type or FPT resource file", 2);
    }
    return {path};
  }
  std::vector<std::string> files;
  // An error while stepping ends the loop and is reported after it, so a directory read only in
  // part does not pass for a complete list. Files of other kinds are passed over, and a directory
  // without matches gives an empty list.
  for (fs::recursive_directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    const Kind k = sniffKind(it->path().string());
    if (k != Kind::Unknown && k != Kind::Catalog) files.push_back(it->path().string());
  }
  if (ec) throw CliError(path + ": cannot be listed: " + ec.message(), 2);
  // Directory iteration has no defined order; sorting makes runs over the same files comparable.
  std::sort(files.begin(), files.end());
  return files;
}

// Kinds other than these three yield no records. Each Record lives only for the duration of the
// visit, so a visitor copies what it wants to keep.
void forEachRecord(Kind k, FileInfo* h, const std::function<void(const Record&)>& visit) {
  if (k == Kind::Language) languageRecords(h, visit);
  if (k == Kind::Type) typeRecords(h, visit);
  if (k == Kind::Fpt) fptRecords(h, visit);
}

}  // namespace vesk::cli
