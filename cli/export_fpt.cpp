// An FPT file's body: its dependency values and every profile slot, each a
// profile with its NV and CP members, or an empty slot.
#include "cli/export.h"
#include "cli/owners.h"

namespace vesk::cli {
namespace {

// Writes the pair even when both numbers are 0, so the shape of a reference does not vary.
void ref(JsonOut& j, const char* key, uint8_t scope, uint32_t index) {
  j.key(key);
  j.w().StartObject();
  j.field("scope", uint64_t{scope});
  j.field("index", uint64_t{index});
  j.w().EndObject();
}

// Turns a library result into an exception that names the place, such as "path: profile 3 NV 2: "
// and the error text. It ends the export, because a member left out would make the result
// incomplete without notice.
void check(ResultCode rc, const std::string& where) {
  if (rc != VeskOk) throw CliError(where + ": " + errorText(rc));
}

// Writes the two member arrays of profile p into the object its caller has open. Members are
// numbered from 1, separately for NVs and CPs. The counts are sums of two bytes, at most 510, so
// the 16-bit loop counters cannot wrap.
void members(JsonOut& j, FileInfo* h, uint16_t p, unsigned nvs, unsigned cps, const std::string& where) {
  char name[300];
  j.key("nv_members");
  j.w().StartArray();
  for (uint16_t m = 1; m <= nvs; ++m) {
    const std::string at = where + " NV " + std::to_string(m);
    // The length is set anew for each member, since the call receives it by pointer along with the
    // buffer.
    uint16_t len = sizeof name, nvtIndex = 0, valLen = 0, number = 0;
    uint32_t mandatory = 0, ni = 0, ci = 0;
    uint8_t ns = 0, cs = 0, nvtScope = 0, dir = 0;
    // Fresh owners for each member, so an image that the library does not supply stays distinct
    // from the previous member's and is written as null.
    OwnedBytes mn, mx;
    check(VeskGetFPTNV(h, p, m, name, &len, &mandatory, &ns, &ni, &cs, &ci, &nvtScope, &nvtIndex, &dir, &valLen, &mn.p,
                       &mx.p), at);
    check(VeskGetFPTNVMemberNumber(h, p, m, &number), at);
    j.w().StartObject();
    j.field("number", uint64_t{number});
    j.textField("name", name);
    j.boolean("mandatory", mandatory != 0);
    ref(j, "name_ref", ns, ni);
    ref(j, "comment_ref", cs, ci);
    ref(j, "type_ref", nvtScope, nvtIndex);
    j.field("direction", uint64_t{dir});
    j.field("value_length", uint64_t{valLen});
    // Both limits share the one length the call returned for this member.
    writeImage(j, "min", mn.p, valLen);
    writeImage(j, "max", mx.p, valLen);
    j.w().EndObject();
  }
  j.w().EndArray();
  j.key("cp_members");
  j.w().StartArray();
  for (uint16_t m = 1; m <= cps; ++m) {
    const std::string at = where + " CP " + std::to_string(m);
    uint16_t len = sizeof name, cptIndex = 0, valLen = 0, applies = 0, number = 0, arrMin = 0, arrMax = 0;
    uint32_t mandatory = 0, ni = 0, ci = 0, defaults = 1;
    uint8_t ns = 0, cs = 0, cptScope = 0, modify = 0;
    OwnedBytes dflt, mn, mx;
    // Returns three images, the default, minimum and maximum, which share valLen. The member
    // number and the array bounds come from separate calls with the same profile and member index.
    check(VeskGetFPTCP(h, p, m, &applies, name, &len, &mandatory, &ns, &ni, &cs, &ci, &cptScope, &cptIndex, &modify,
                       &valLen, &dflt.p, &mn.p, &mx.p), at);
    check(VeskGetFPTCPMemberNumber(h, p, m, &number), at);
    check(VeskGetFPTCPArrayDetails(h, p, m, &arrMin, &arrMax, &defaults), at);
    j.w().StartObject();
    j.field("number", uint64_t{number});
    j.field("applies_to", uint64_t{applies});
    j.textField("name", name);
    j.boolean("mandatory", mandatory != 0);
    ref(j, "name_ref", ns, ni);
    ref(j, "comment_ref", cs, ci);
    ref(j, "type_ref", cptScope, cptIndex);
    j.field("modify_array", uint64_t{modify});
    j.field("value_length", uint64_t{valLen});
    writeImage(j, "default", dflt.p, valLen);
    writeImage(j, "min", mn.p, valLen);
    writeImage(j, "max", mx.p, valLen);
    j.field("array_min", uint64_t{arrMin});
    j.field("array_max", uint64_t{arrMax});
    j.w().EndObject();
  }
  j.w().EndArray();
}

}  // namespace

void writeFptBody(JsonOut& j, const std::string& path, FileInfo* h) {
  // The fourteen values are passed on in the order the library fills them, and writeDependencies()
  // relies on that order for its names.
  uint16_t d[14] = {}, count = 0;
  check(VeskGetFPTFileInfo(h, &d[0], &d[1], &d[2], &d[3], &d[4], &d[5], &d[6], &d[7], &d[8], &d[9], &d[10], &d[11],
                           &d[12], &d[13], &count),
        path);
  j.key("fpt_file");
  j.w().StartObject();
  writeDependencies(j, d);
  j.w().EndObject();
  j.key("profiles");
  j.w().StartArray();
  char name[300];
  for (uint16_t i = 1; i <= count; ++i) {
    const std::string where = path + ": profile " + std::to_string(i);
    uint16_t key = 0, nameLen = sizeof name;
    uint8_t nmScope = 0, cmtScope = 0, manNV = 0, optNV = 0, manCP = 0, optCP = 0, principal = 0;
    uint32_t nmIndex = 0, cmtIndex = 0;
    // The code is not passed to check() at once, because an empty slot is an expected answer here.
    // exportFile() has to enable empty entries on the handle beforehand for slots to be reported
    // this way.
    const ResultCode rc = VeskGetFPT(h, i, &key, name, &nameLen, &nmScope, &nmIndex, &cmtScope, &cmtIndex, &manNV,
                                     &optNV, &manCP, &optCP, &principal);
    j.w().StartObject();
    j.field("index", uint64_t{i});
    // An empty slot keeps its place in the array as an object with its index and "empty": true.
    // This preserves the gaps, so the profiles after it keep their numbers.
    if (rc == VeskErrEmptyRecord) {
      j.boolean("empty", true);
      j.w().EndObject();
      continue;
    }
    check(rc, where);
    uint8_t obsolete = 0, inherit = 0;
    // Asked only after the empty case has been dealt with, since from here on any failure ends the
    // export.
    check(VeskGetFPTObsolete(h, i, &obsolete), where);
    check(VeskGetFPTInherit(h, i, &inherit), where);
    j.field("key", uint64_t{key});
    j.textField("name", name);
    ref(j, "name_ref", nmScope, nmIndex);
    ref(j, "comment_ref", cmtScope, cmtIndex);
    j.field("mandatory_nvs", uint64_t{manNV});
    j.field("optional_nvs", uint64_t{optNV});
    j.field("mandatory_cps", uint64_t{manCP});
    j.field("optional_cps", uint64_t{optCP});
    j.field("principal_nv", uint64_t{principal});
    j.boolean("obsolete", obsolete != 0);
    j.boolean("inherit", inherit != 0);
    // Mandatory and optional members are numbered in one run, so the count passed on is their sum:
    // 3 mandatory and 2 optional NVs give members 1 to 5. The addition is done in unsigned, so two
    // large byte counts do not wrap.
    members(j, h, i, unsigned(manNV) + optNV, unsigned(manCP) + optCP, where);
    j.w().EndObject();
  }
  j.w().EndArray();
}

}  // namespace vesk::cli
