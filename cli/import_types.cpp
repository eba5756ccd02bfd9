/*
 * Writes a type file's body from parsed JSON: dependency values, enumeration sets,
 * network-variable types, then configuration-property types. importTypeBody runs these steps in
 * that order on one open handle, and a fault in one ends the import by exception. Both type lists
 * go through types, where buildTree feeds the nodes of a type to the library one at a time and
 * details supplies what each kind of node needs. Slots are numbered from 1 and must be listed
 * without gaps, with empty ones marked.
 */
#include "cli/import_types.h"

#include <vector>

#include "cli/owners.h"
#include "cli/type_json.h"

namespace vesk::cli {
namespace {

// Takes signed and unsigned 32-bit values alike and keeps their bits: 4294967295 comes back as -1,
// and the lowest value accepted is -2147483648.
int32_t intMember(const rapidjson::Value& obj, const char* key, const std::string& path) {
  const rapidjson::Value& v = member(obj, key, path);
  if (!v.IsInt64() || v.GetInt64() < INT32_MIN || v.GetInt64() > UINT32_MAX)
    throw JsonFault{path + "." + key, "must be a 32-bit integer"};
  return static_cast<int32_t>(static_cast<uint32_t>(v.GetInt64()));
}

ResourceRef refMember(const rapidjson::Value& obj, const char* key, const std::string& path) {
  const rapidjson::Value& r = member(obj, key, path);
  const std::string p = path + "." + key;
  return {static_cast<uint8_t>(uintMember(r, "scope", p, 255)), static_cast<uint32_t>(uintMember(r, "index", p, 0xFFFFFF))};
}

// Floating-point values travel as text, not as JSON numbers; single chooses which precision the
// text is parsed for.
double floatMember(const rapidjson::Value& obj, const char* key, const std::string& path, bool single) {
  const rapidjson::Value& v = member(obj, key, path);
  double d = 0;
  if (!v.IsString() || !parseFloatText(v.GetString(), single, &d))
    throw JsonFault{path + "." + key, single ? "must be a single-precision number as text" : "must be a number as text"};
  return d;
}

// The details call of one node; the construction protocol's VeskErrIncomplete
// and VeskOk are both success.
ResultCode details(TypeTree* t, uint32_t kind, const rapidjson::Value& n, const std::string& path) {
  // Returns one of the three scale numbers. The whole array is checked for its shape on each call,
  // but only the number asked for is checked for its range.
  auto scale = [&](int i) {
    const rapidjson::Value& s = member(n, "scale", path);
    if (!s.IsArray() || s.Size() != 3 || !s[i].IsUint() || s[i].GetUint() > 65535)
      throw JsonFault{path + ".scale", "must be three 16-bit numbers"};
    return static_cast<int32_t>(s[i].GetUint());
  };
  switch (kind) {
    case 1: case 2: case 3: case 4: case 5: case 6: case 13: case 15:
      // The invalid value is optional and goes in before the details call, while the node is still
      // open.
      if (n.HasMember("invalid")) {
        const ResultCode rc = VeskSetScalarInvalidValue(t, intMember(n, "invalid", path));
        // Either code means that the node was accepted, so only other codes stop here.
        if (rc != VeskErrIncomplete && rc != VeskOk) return rc;
      }
      return VeskSetScalarDetails(t, intMember(n, "min", path), intMember(n, "max", path), scale(0), scale(1), scale(2));
    case 7: {
      const ResourceRef r = refMember(n, "enum_ref", path);
      return VeskSetEnumDetails(t, r.scope, r.index, intMember(n, "min", path), intMember(n, "max", path));
    }
    case 8:
      return VeskSetArrayDetails(t, static_cast<uint32_t>(uintMember(n, "count", path, 65535)));
    case 9: case 10:
      // Only the number of fields is given here; the field nodes themselves follow from buildTree.
      return VeskSetStructUnionDetails(t, member(n, "fields", path).Size());
    case 11:
      return VeskSetBitfieldDetails(t, static_cast<uint32_t>(uintMember(n, "bits", path, 255)),
                                    static_cast<uint32_t>(uintMember(n, "bit_offset", path, 255)),
                                    member(n, "signed", path).IsTrue() ? 1 : 0, intMember(n, "min", path),
                                    intMember(n, "max", path), scale(0), scale(1), scale(2));
    case 12:
      // The text was already parsed as single precision, so the narrowing happens on a value
      // checked for it.
      return VeskSetFloatDetails(t, static_cast<float>(floatMember(n, "min", path, true)),
                                 static_cast<float>(floatMember(n, "max", path, true)));
    case 16:
      return VeskSetDoubleFloatDetails(t, floatMember(n, "min", path, false), floatMember(n, "max", path, false));
    case 14: {
      const ResourceRef r = refMember(n, "type_ref", path);
      return VeskSetReferenceDetails(t, r.scope, r.index, static_cast<uint32_t>(uintMember(n, "size", path, 65535)));
    }
    default:
      // A kind without details of its own gives the code for "more to come", which buildTree
      // accepts.
      return VeskErrIncomplete;
  }
}

// Builds a tree from its node objects in pre-order, without recursion.
void buildTree(const rapidjson::Value& root, const std::string& rootPath, OwnedTree* tree) {
  // A stack of nodes still to be sent, each with its JSON path for messages. The pointers refer
  // into the document, which does not change, so they stay valid while the stack grows.
  std::vector<std::pair<const rapidjson::Value*, std::string>> todo{{&root, rootPath}};
  ResultCode rc = VeskErrIncomplete;
  while (!todo.empty()) {
    const rapidjson::Value& n = *todo.back().first;
    // The path is copied because pop_back destroys the entry; n refers to the document and is not
    // affected.
    const std::string path = todo.back().second;
    todo.pop_back();
    uint32_t kind = 0;
    const rapidjson::Value& k = member(n, "kind", path);
    if (!k.IsString() || !nodeKindFromName(k.GetString(), &kind)) throw JsonFault{path + ".kind", "is not a node kind"};
    const std::string name = textMember(n, "name", path);
    const ResourceRef nm = refMember(n, "name_ref", path), cm = refMember(n, "comment_ref", path),
                      un = refMember(n, "unit_ref", path);
    // The same tree pointer is passed for each node, so the library adds the node to the tree
    // built so far. No parent is named: the place follows from the order of the calls.
    rc = VeskNewTypeTreeNode(kind, name.c_str(), nm.scope, nm.index, cm.scope, cm.index, un.scope, un.index, &tree->t);
    // Details are sent only if the library says that the node is not finished.
    if (rc == VeskErrIncomplete) rc = details(tree->t, kind, n, path);
    if (rc != VeskErrIncomplete && rc != VeskOk) libraryFault(path, "cannot build the node", rc);
    if (kind == 8) todo.push_back({&member(n, "element", path), path + ".element"});
    if (kind == 9 || kind == 10) {
      const rapidjson::Value& fields = member(n, "fields", path);
      // Pushed from last to first, so that field 0 is on top and is taken next. For a struct with
      // an array A and a scalar B the order is struct, A, A's element, B: a field's whole subtree
      // is sent before the next field.
      for (rapidjson::SizeType i = fields.Size(); i-- > 0;)
        todo.push_back({&fields[i], path + ".fields[" + std::to_string(i) + "]"});
    }
  }
  // In between, "incomplete" is normal; after the last node it means that the library still
  // expects more, so only VeskOk will do here.
  if (rc != VeskOk) libraryFault(rootPath, "the type is incomplete", rc == VeskErrIncomplete ? VeskErrIncomplete : rc);
}

// Reports null through present, which sets it apart from an image of no bytes. No length is
// checked here; types compares the images with each other.
std::vector<uint8_t> hexBlock(const rapidjson::Value& obj, const char* key, const std::string& path, bool* present) {
  const rapidjson::Value& v = member(obj, key, path);
  *present = !v.IsNull();
  std::vector<uint8_t> out;
  if (!v.IsNull() && (!v.IsString() || !parseHexBytes(v.GetString(), &out)))
    throw JsonFault{path + "." + key, "must be hex digits or null"};
  return out;
}

const rapidjson::Value& arrayMember(const rapidjson::Value& top, const char* key) {
  const rapidjson::Value& a = member(top, key, "$");
  if (!a.IsArray()) throw JsonFault{std::string("$.") + key, "must be an array"};
  return a;
}

// The position counts from 0 and the index from 1, so the entry at position 4 must say 5. The
// limit of 65535 also bounds how many entries a list can have.
void slotIndex(const rapidjson::Value& e, const std::string& path, size_t position) {
  if (uintMember(e, "index", path, 65535) != position + 1)
    throw JsonFault{path + ".index", "must be " + std::to_string(position + 1) + ": slots are listed in order"};
}

void enumSets(FileInfo* h, const rapidjson::Value& top) {
  const rapidjson::Value& sets = arrayMember(top, "enum_sets");
  // An empty slot is made by creating a stand-in set there and deleting it
  // once every set exists (new sets take the first empty slot).
  std::vector<uint16_t> empties;
  for (rapidjson::SizeType i = 0; i < sets.Size(); ++i) {
    const std::string path = "$.enum_sets[" + std::to_string(i) + "]";
    const rapidjson::Value& e = sets[i];
    slotIndex(e, path, i);
    const bool empty = e.HasMember("empty");
    const std::string standIn = "~vesk empty slot " + std::to_string(i + 1);
    const std::string tag = empty ? standIn : textMember(e, "tag", path);
    const std::string file = empty ? standIn : textMember(e, "file", path);
    uint16_t slot = 0;
    // The new set also becomes the current one, and the VeskSetEnumMember calls below rely on
    // that, as they name no set.
    ResultCode rc = VeskSelectNewEnumSet(h, tag.c_str(), file.c_str(), &slot);
    if (rc != VeskOk) libraryFault(path, "cannot make the set", rc);
    if (empty) {
      // Keeps the number the library gave, which is what the deletion below needs.
      empties.push_back(slot);
      continue;
    }
    const rapidjson::Value& members = member(e, "members", path);
    for (rapidjson::SizeType m = 0; m < members.Size(); ++m) {
      const std::string mp = path + ".members[" + std::to_string(m) + "]";
      const ResourceRef r = refMember(members[m], "text_ref", mp);
      rc = VeskSetEnumMember(h, static_cast<uint8_t>(uintMember(members[m], "value", mp, 255)),
                             textMember(members[m], "text", mp).c_str(), r.scope, r.index);
      if (rc != VeskOk) libraryFault(mp, "cannot store the member", rc);
    }
  }
  for (uint16_t slot : empties) {
    const ResultCode rc = VeskDeleteEnumSet(h, slot);
    // The slot counts from 1 and the JSON array from 0, hence the subtraction: slot 3 is reported
    // as enum_sets[2].
    if (rc != VeskOk) libraryFault("$.enum_sets[" + std::to_string(slot - 1) + "]", "empty slots need format 4", rc);
  }
}

void types(FileInfo* h, const rapidjson::Value& top, bool cp) {
  const char* key = cp ? "cp_types" : "nv_types";
  const rapidjson::Value& list = arrayMember(top, key);
  for (rapidjson::SizeType i = 0; i < list.Size(); ++i) {
    const std::string path = std::string("$.") + key + "[" + std::to_string(i) + "]";
    const rapidjson::Value& e = list[i];
    slotIndex(e, path, i);
    // slotIndex has already refused positions beyond 65535, so the cast loses nothing.
    const uint16_t index = static_cast<uint16_t>(i + 1);
    ResultCode rc;
    if (e.HasMember("empty")) {
      rc = cp ? VeskDeleteCPT(h, index) : VeskDeleteNVT(h, index);
      if (rc != VeskOk) libraryFault(path, "empty slots need format 4", rc);
      continue;
    }
    // One tree per entry, owned here, so that it is released at the end of the pass and also when
    // a fault is thrown halfway through building it.
    OwnedTree tree;
    buildTree(member(e, "type", path), path + ".type", &tree);
    if (cp) {
      bool hasMin = false, hasMax = false, hasInit = false;
      const std::vector<uint8_t> mn = hexBlock(e, "min", path, &hasMin), mx = hexBlock(e, "max", path, &hasMax),
                                 init = hexBlock(e, "initial", path, &hasInit);
      // The common length is taken from the first image present, in the order initial, min, max.
      // With no initial, a min of 2 bytes and a max of 4, len is 2 and the max is refused below.
      // With all three null it is 0.
      const size_t len = hasInit ? init.size() : hasMin ? mn.size() : mx.size();
      // The upper limit guards the cast to 16 bits in the call that follows.
      if ((hasMin && mn.size() != len) || (hasMax && mx.size() != len) || len > 65535)
        throw JsonFault{path, "the value images must all have the same length"};
      // Null stands for an absent image, so the library can tell it from one that was given.
      rc = VeskSetCPT(h, index, tree.t, member(e, "inheritable", path).IsTrue() ? 1 : 0, hasMin ? mn.data() : nullptr,
                      hasMax ? mx.data() : nullptr, hasInit ? init.data() : nullptr, static_cast<uint16_t>(len));
    } else {
      rc = VeskSetNVT(h, index, tree.t);
    }
    if (rc != VeskOk) libraryFault(path, "cannot store the type", rc);
    // The mark is set after the type is stored, as it applies to an existing slot.
    if (member(e, "obsolete", path).IsTrue()) {
      rc = cp ? VeskSetCPTObsolete(h, index) : VeskSetNVTObsolete(h, index);
      if (rc != VeskOk) libraryFault(path + ".obsolete", "cannot mark the type obsolete", rc);
    }
  }
}

}  // namespace

// Fills all fourteen values or throws. The second group starts at deps[7], so typ_deps[2] lands in
// deps[9]; the FPT import uses the same layout.
void readDependencies(const rapidjson::Value& obj, const std::string& path, uint16_t deps[14]) {
  for (int group = 0; group < 2; ++group) {
    const char* key = group == 0 ? "res_deps" : "typ_deps";
    const rapidjson::Value& a = member(obj, key, path);
    if (!a.IsArray() || a.Size() != 7) throw JsonFault{path + "." + key, "must be seven 16-bit numbers"};
    for (rapidjson::SizeType i = 0; i < 7; ++i) {
      if (!a[i].IsUint() || a[i].GetUint() > 65535) throw JsonFault{path + "." + key, "must be seven 16-bit numbers"};
      deps[group * 7 + i] = static_cast<uint16_t>(a[i].GetUint());
    }
  }
}

void importTypeBody(FileInfo* h, const rapidjson::Value& top) {
  uint16_t d[14];
  readDependencies(member(top, "type_file", "$"), "$.type_file", d);
  const ResultCode rc =
      VeskSetTypeFileInfo(h, d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7], d[8], d[9], d[10], d[11], d[12], d[13]);
  if (rc != VeskOk) libraryFault("$.type_file", "cannot set the file information", rc);
  // Sets come before the types, and network-variable types before configuration-property types,
  // the same order in which export writes them.
  enumSets(h, top);
  types(h, top, false);
  types(h, top, true);
}

}  // namespace vesk::cli
