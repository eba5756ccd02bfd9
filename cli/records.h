// Every record of a language, type or FPT file, read through the public
// functions and rendered as indented text lines: what dump prints, what
// check inspects and what diff compares. Records are delivered one at a
// time, so a large file is never held whole.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cli/resource_file.h"

namespace vesk::cli {

// A record of another file that a record names: an enumeration set, an NVT
// or a CPT of the type file that serves the device under `scope`.
struct Reference {
  enum Target { EnumSet, Nvt, Cpt } target;
  uint8_t scope = 0;
  uint32_t index = 0;
};

struct Record {
  std::string id;                  // "string 3", "NVT 2", "enum set 1", "profile 4"
  uint32_t number = 0;             // the record number within its group
  bool empty = false;              // an empty slot
  ResultCode rc = VeskOk;          // the first failure reading it (VeskOk when it read)
  std::string problem;             // what failed, for check
  std::vector<std::string> lines;  // the rendering, indented by two spaces per level
  std::vector<Reference> refs;     // the records of type files it names
};

// The resource files a path names: the file itself, or every language, type
// and FPT file below a directory, in name order. Throws CliError (exit 2)
// for a path that is neither.
std::vector<std::string> resourceFiles(const std::string& path);

// Reads every record of the open file `h` of kind `k` in file order. Empty
// entries must be enabled on the handle.
void forEachRecord(Kind k, FileInfo* h, const std::function<void(const Record&)>& visit);

// One node of a scanned type tree.
struct TreeNode {
  unsigned depth = 0;
  uint32_t kind = 0;
  uint16_t offset = 0, size = 0;
  std::string name, details;
  ResourceRef nameRef, commentRef, unitRef;
  // Set for enum (7) and reference (14) nodes: the record they name.
  bool refersToEnum = false, refersToType = false;
  ResourceRef target;
};

// Reads every node of a tree in order, arrays visited once. `visit` gets each
// node with its depth set; for an array, struct or union it sets *aggregate
// and how many nodes make up its children, and a code other than VeskOk
// stops the walk with that code. `leave` runs once for each aggregate when
// its last child has been read (at once for one without children),
// innermost first, so nesting can be closed as it ends.
using TreeVisit = std::function<ResultCode(TreeNode& node, bool* aggregate, uint32_t* children)>;
ResultCode walkTree(TypeTree* tree, const TreeVisit& visit, const std::function<void()>& leave);
// Scans a whole tree (arrays visited once); the first failure is returned.
ResultCode scanTree(TypeTree* tree, std::vector<TreeNode>* nodes);
std::string typeName(uint32_t kind);
// "name  off 0 size 2  kind  details" lines of a scanned tree, indented.
void renderTree(const std::vector<TreeNode>& nodes, unsigned indent, std::vector<std::string>* lines);
// The common header as "name: value" lines (kind, versions, time stamp,
// scope and identity, texts with control characters escaped).
void headerLines(Kind k, const Header& h, std::vector<std::string>* lines);
// A quoted, escaped form of an 8-bit text for one-line output.
std::string quoted(const std::string& s);

}  // namespace vesk::cli
