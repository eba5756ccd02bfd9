// Import of an FPT file: dependency values, then every profile slot in
// order: the profile, its flags, its NV members and its CP members (with
// their array details), the way the library's own copier writes them.
#include "cli/import_fpt.h"

#include <vector>

#include "cli/import_types.h"

namespace vesk::cli {
namespace {

// Reads a scope and index pair. The scope fits 8 bits and the index 24 bits, so 16777215 is the
// highest index accepted, and a fault names the inner member, such as name_ref.index.
ResourceRef refOf(const rapidjson::Value& obj, const char* key, const std::string& path) {
  const rapidjson::Value& r = member(obj, key, path);
  const std::string p = path + "." + key;
  return {static_cast<uint8_t>(uintMember(r, "scope", p, 255)), static_cast<uint32_t>(uintMember(r, "index", p, 0xFFFFFF))};
}

// A value image of `length` bytes, or absent for null.
struct Block {
  std::vector<uint8_t> bytes;
  bool present = false;
  // An absent image becomes a null pointer in the library call. The pointer belongs to the vector,
  // so the Block has to outlive that call.
  const uint8_t* data() const { return present ? bytes.data() : nullptr; }
};

// The length comes from the entry's value_length, not from the text: with a value_length of 2, an
// image that parses to three bytes is refused, while null passes at any length.
Block block(const rapidjson::Value& obj, const char* key, const std::string& path, size_t length) {
  const rapidjson::Value& v = member(obj, key, path);
  Block b;
  if (v.IsNull()) return b;
  b.present = true;
  if (!v.IsString() || !parseHexBytes(v.GetString(), &b.bytes) || b.bytes.size() != length)
    throw JsonFault{path + "." + key, "must be " + std::to_string(length) + " bytes as hex digits, or null"};
  return b;
}

// Strict on purpose of the format: numbers and texts such as 1 or "true" are refused, not
// converted.
bool flag(const rapidjson::Value& obj, const char* key, const std::string& path) {
  const rapidjson::Value& v = member(obj, key, path);
  if (!v.IsBool()) throw JsonFault{path + "." + key, "must be true or false"};
  return v.GetBool();
}

// Adds the network-variable members of profile p, the slot number counted from 1. The profile
// itself must already be stored, and members are sent in list order.
void nvMembers(FileInfo* h, uint16_t p, const rapidjson::Value& list, const std::string& base) {
  for (rapidjson::SizeType m = 0; m < list.Size(); ++m) {
    const std::string path = base + ".nv_members[" + std::to_string(m) + "]";
    const rapidjson::Value& e = list[m];
    // Read first, because both images are checked against it.
    const size_t len = uintMember(e, "value_length", path, 65535);
    const Block mn = block(e, "min", path, len), mx = block(e, "max", path, len);
    const ResourceRef nm = refOf(e, "name_ref", path), cm = refOf(e, "comment_ref", path), ty = refOf(e, "type_ref", path);
    // The text made by textMember is a temporary that lives until this whole call has returned, so
    // its pointer stays valid inside it. C++ leaves the order of the arguments open, so when two
    // members are bad either one may be reported.
    const ResultCode rc = VeskSetFPTNV(
        h, p, static_cast<uint16_t>(uintMember(e, "number", path, 65535)), textMember(e, "name", path).c_str(),
        flag(e, "mandatory", path) ? 1 : 0, nm.scope, nm.index, cm.scope, cm.index, ty.scope,
        static_cast<uint16_t>(ty.index), static_cast<uint8_t>(uintMember(e, "direction", path, 255)),
        static_cast<uint16_t>(len), mn.data(), mx.data());
    if (rc != VeskOk) libraryFault(path, "cannot store the member", rc);
  }
}

// Works like nvMembers, with a default image beside the limits and an optional second call for
// array details.
void cpMembers(FileInfo* h, uint16_t p, const rapidjson::Value& list, const std::string& base) {
  for (rapidjson::SizeType m = 0; m < list.Size(); ++m) {
    const std::string path = base + ".cp_members[" + std::to_string(m) + "]";
    const rapidjson::Value& e = list[m];
    const size_t len = uintMember(e, "value_length", path, 65535);
    const Block df = block(e, "default", path, len), mn = block(e, "min", path, len), mx = block(e, "max", path, len);
    const ResourceRef nm = refOf(e, "name_ref", path), cm = refOf(e, "comment_ref", path), ty = refOf(e, "type_ref", path);
    ResultCode rc = VeskSetFPTCP(
        h, p, static_cast<uint16_t>(uintMember(e, "number", path, 65535)),
        static_cast<uint16_t>(uintMember(e, "applies_to", path, 65535)), textMember(e, "name", path).c_str(),
        flag(e, "mandatory", path) ? 1 : 0, nm.scope, nm.index, cm.scope, cm.index, ty.scope,
        static_cast<uint16_t>(ty.index), static_cast<uint8_t>(uintMember(e, "modify_array", path, 255)),
        static_cast<uint16_t>(len), df.data(), mn.data(), mx.data());
    if (rc != VeskOk) libraryFault(path, "cannot store the member", rc);
    const uint16_t arrMin = static_cast<uint16_t>(uintMember(e, "array_min", path, 65535));
    const uint16_t arrMax = static_cast<uint16_t>(uintMember(e, "array_max", path, 65535));
    // Two zeros mean that no array details are set; one bound other than zero is enough to send
    // both.
    if (arrMin != 0 || arrMax != 0) {
      // The member is addressed by its place in the list counted from 1, not by its "number": the
      // third entry has m = 2 and is sent as 3. This relies on the members being stored in list
      // order.
      rc = VeskSetFPTCPArrayDetails(h, p, static_cast<uint16_t>(m + 1), arrMin, arrMax);
      if (rc != VeskOk) libraryFault(path, "cannot set the array details", rc);
    }
  }
}

}  // namespace

void importFptBody(FileInfo* h, const rapidjson::Value& top) {
  uint16_t d[14];
  // Fourteen values come back, the seven res_deps followed by the seven typ_deps, and are passed
  // on in that order.
  readDependencies(member(top, "fpt_file", "$"), "$.fpt_file", d);
  ResultCode rc =
      VeskSetFPTFileInfo(h, d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7], d[8], d[9], d[10], d[11], d[12], d[13]);
  if (rc != VeskOk) libraryFault("$.fpt_file", "cannot set the file information", rc);
  const rapidjson::Value& list = member(top, "profiles", "$");
  if (!list.IsArray()) throw JsonFault{"$.profiles", "must be an array"};
  for (rapidjson::SizeType i = 0; i < list.Size(); ++i) {
    const std::string path = "$.profiles[" + std::to_string(i) + "]";
    const rapidjson::Value& e = list[i];
    // The limit of 65535 also bounds the list: entry 65536 would need an index that uintMember
    // refuses. The narrowing to 16 bits below therefore loses nothing.
    if (uintMember(e, "index", path, 65535) != i + 1)
      throw JsonFault{path + ".index", "must be " + std::to_string(i + 1) + ": slots are listed in order"};
    const uint16_t p = static_cast<uint16_t>(i + 1);
    // The presence of the member decides, whatever its value.
    if (e.HasMember("empty")) {
      // Deleting the slot keeps its number in use, so the profiles after it stay at their own
      // indexes.
      rc = VeskDeleteFPT(h, p);
      if (rc != VeskOk) libraryFault(path, "empty slots need format 4", rc);
      continue;
    }
    const ResourceRef nm = refOf(e, "name_ref", path), cm = refOf(e, "comment_ref", path);
    // Reads an 8-bit member of this entry. The counts are passed on as the document gives them and
    // are not compared here with the lengths of the member lists.
    auto count = [&](const char* key) { return static_cast<uint8_t>(uintMember(e, key, path, 255)); };
    rc = VeskSetFPT(h, p, static_cast<uint16_t>(uintMember(e, "key", path, 65535)), textMember(e, "name", path).c_str(),
                    nm.scope, nm.index, cm.scope, cm.index, count("mandatory_nvs"), count("optional_nvs"),
                    count("mandatory_cps"), count("optional_cps"), count("principal_nv"));
    if (rc != VeskOk) libraryFault(path, "cannot store the profile", rc);
    // The library is called only when the flag is true, and rc is assigned inside the condition.
    // The profile must exist before either flag can be set on it.
    if (flag(e, "obsolete", path) && (rc = VeskSetFPTObsolete(h, p)) != VeskOk)
      libraryFault(path + ".obsolete", "cannot mark the profile obsolete", rc);
    if (flag(e, "inherit", path) && (rc = VeskSetFPTInherit(h, p)) != VeskOk)
      libraryFault(path + ".inherit", "cannot set the inherit flag", rc);
    const rapidjson::Value& nvs = member(e, "nv_members", path);
    const rapidjson::Value& cps = member(e, "cp_members", path);
    // Both lists are checked before the first member is stored.
    if (!nvs.IsArray() || !cps.IsArray()) throw JsonFault{path, "members must be arrays"};
    nvMembers(h, p, nvs, path);
    cpMembers(h, p, cps, path);
  }
}

}  // namespace vesk::cli
