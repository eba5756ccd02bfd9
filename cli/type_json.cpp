/*
 * Streams a type tree as nested JSON objects while walkTree steps through it, and turns node kinds
 * and floating-point values into text and back. writeTree hands walkTree two callbacks that share
 * a stack of open aggregates: one starts each node's object and either finishes it through
 * writeDetails or pushes it as still open, the other closes the innermost open one. The getters
 * answer for the node the tree is positioned on, so a node's details have to be read during its
 * own visit.
 */
#include "cli/type_json.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace vesk::cli {
namespace {

// Indexed by node kind, so the order is fixed; the bound 16 in both lookups below has to change
// with the table.
const char* const kKindNames[] = {"unknown", "schar", "uchar", "sshort", "ushort", "slong", "ulong", "enum", "array",
                                  "struct", "union", "bitfield", "float", "squad", "reference", "uquad", "double"};

void writeRef(JsonOut& j, const char* key, const ResourceRef& r) {
  j.key(key);
  j.w().StartObject();
  j.field("scope", uint64_t{r.scope});
  j.field("index", uint64_t{r.index});
  j.w().EndObject();
}

// The detail members of one node, read again from the tree positioned on it.
void writeDetails(JsonOut& j, const TreeNode& n, TypeTree* t) {
  int32_t mn = 0, mx = 0;
  uint16_t a = 0, b = 0, c = 0;
  // Captures a, b and c by reference: a case must fetch them before it calls this.
  auto scale = [&] {
    j.key("scale");
    j.w().StartArray();
    j.w().Uint(a);
    j.w().Uint(b);
    j.w().Uint(c);
    j.w().EndArray();
  };
  switch (n.kind) {
    case 1: case 2: case 3: case 4: case 5: case 6: case 13: case 15: {
      VeskGetScalarDetails(t, &mn, &mx, &a, &b, &c);
      uint8_t present = 0;
      int32_t invalid = 0;
      VeskGetScalarInvalidValue(t, &present, &invalid);
      j.field("min", int64_t{mn});
      j.field("max", int64_t{mx});
      scale();
      // Left out when the type has no invalid value, so that an invalid value of 0 stays distinct
      // from none.
      if (present) j.field("invalid", int64_t{invalid});
      break;
    }
    case 7:
      // The target was filled in by writeTree's visit; only the range is still to be fetched here.
      writeRef(j, "enum_ref", n.target);
      VeskGetEnumDetails(t, nullptr, nullptr, &mn, &mx);
      j.field("min", int64_t{mn});
      j.field("max", int64_t{mx});
      break;
    case 11: {
      uint8_t bits = 0, at = 0;
      uint32_t sign = 0;
      VeskGetBitfieldDetails(t, &bits, &at, &sign, &mn, &mx, &a, &b, &c);
      j.field("bits", uint64_t{bits});
      j.field("bit_offset", uint64_t{at});
      j.boolean("signed", sign != 0);
      j.field("min", int64_t{mn});
      j.field("max", int64_t{mx});
      scale();
      break;
    }
    case 12: {
      float fmn = 0, fmx = 0;
      VeskGetFloatDetails(t, &fmn, &fmx);
      j.field("min", floatText(fmn, true));
      j.field("max", floatText(fmx, true));
      break;
    }
    case 16: {
      double dmn = 0, dmx = 0;
      VeskGetDoubleFloatDetails(t, &dmn, &dmx);
      j.field("min", floatText(dmn, false));
      j.field("max", floatText(dmx, false));
      break;
    }
    case 14:
      writeRef(j, "type_ref", n.target);
      j.field("size", uint64_t{n.size});
      break;
    default:
      break;
  }
}

}  // namespace

const char* nodeKindName(uint32_t kind) { return kind <= 16 ? kKindNames[kind] : nullptr; }

// Exact, case-sensitive match; *kind is left alone when nothing matches.
bool nodeKindFromName(const std::string& name, uint32_t* kind) {
  for (uint32_t k = 0; k <= 16; ++k) {
    if (name == kKindNames[k]) {
      *kind = k;
      return true;
    }
  }
  return false;
}

std::string floatText(double v, bool single) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  char buf[40];
  // Tries ever more digits until the text reads back equal; 17 are enough for any double. The
  // float nearest 0.1 gives "0.1" when single is set, but as a double the same value needs
  // "0.10000000149011612".
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(buf, sizeof buf, "%.*g", digits, v);
    const double back = std::strtod(buf, nullptr);
    if (single ? static_cast<float>(back) == static_cast<float>(v) : back == v) break;
  }
  return buf;
}

// *v may already be overwritten when this returns false.
bool parseFloatText(const std::string& text, bool single, double* v) {
  if (text == "nan") {
    *v = std::nan("");
    return true;
  }
  if (text == "inf" || text == "-inf") {
    *v = text[0] == '-' ? -HUGE_VAL : HUGE_VAL;
    return true;
  }
  // strtod alone would also take leading blanks, hex floats and words such as "infinity".
  if (text.empty() || text.size() > 40 || text.find_first_not_of("0123456789+-.eE") != std::string::npos) return false;
  char* end = nullptr;
  *v = std::strtod(text.c_str(), &end);
  // Refuses text that passes the character check but is not one number: "1-2" stops at the minus
  // sign.
  if (end != text.c_str() + text.size()) return false;
  return !single || std::isinf(*v) || std::fabs(*v) <= 3.4028234663852886e38;
}

void writeTree(JsonOut& j, TypeTree* t, const std::string& where) {
  struct Open {
    bool isArray;
    std::string name;    // an array's name, for the default name of its element
    uint16_t count = 0;  // an array's element count
  };
  std::vector<Open> open;
  bool any = false;
  // For an array "temp" of 4, an element called "temp[3]" gets an empty name.
  auto visit = [&](TreeNode& n, bool* aggregate, uint32_t* children) {
    // An element without a name of its own is shown under its array's name.
    if (!open.empty() && open.back().isArray &&
        n.name == open.back().name.substr(0, 64) + "[" + std::to_string(open.back().count - 1) + "]")
      n.name.clear();
    uint8_t scope = 0;
    uint16_t index = 0;
    if (n.kind == 7) VeskGetEnumDetails(t, &scope, &index, nullptr, nullptr);
    if (n.kind == 14) VeskGetReferenceDetails(t, &scope, &index);
    n.target = {scope, index};
    any = true;
    j.w().StartObject();
    const char* kind = nodeKindName(n.kind);
    j.field("kind", std::string(kind ? kind : "unknown"));
    j.textField("name", n.name);
    writeRef(j, "name_ref", n.nameRef);
    writeRef(j, "comment_ref", n.commentRef);
    writeRef(j, "unit_ref", n.unitRef);
    if (n.kind == 8) {
      uint16_t count = 0;
      VeskGetArrayDetails(t, 0, &count);
      j.field("count", uint64_t{count});
      // The key is left waiting for its value, which is the object the next visit writes.
      j.key("element");
      open.push_back({true, n.name, count});
      *aggregate = true;
      *children = 1;
    } else if (n.kind == 9 || n.kind == 10) {
      uint16_t fields = 0;
      VeskGetStructUnionDetails(t, &fields);
      j.key("fields");
      j.w().StartArray();
      open.push_back({false, "", 0});
      *aggregate = true;
      *children = fields;
    } else {
      // A leaf pushes nothing on the stack, so its object must be closed here.
      writeDetails(j, n, t);
      j.w().EndObject();
    }
    return VeskOk;
  };
  auto leave = [&] {
    // Only "fields" is a JSON array; an array's "element" is a single object.
    if (!open.back().isArray) j.w().EndArray();
    j.w().EndObject();
    open.pop_back();
  };
  const ResultCode rc = walkTree(t, visit, leave);
  // A walk that succeeds without visiting a node is an error too, reported as VeskErrInternal.
  // Nodes visited before a failure are already in the output.
  if (rc != VeskOk || !any) throw CliError(where + ": the type does not scan: " + errorText(rc == VeskOk ? VeskErrInternal : rc));
}

}  // namespace vesk::cli
