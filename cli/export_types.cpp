// A type file's body: its dependency values, then every slot of its
// enumeration sets, network-variable types and configuration-property types,
// each a record or an empty slot.
#include <vector>

#include "cli/export.h"
#include "cli/owners.h"
#include "cli/type_json.h"

namespace vesk::cli {
namespace {

void fail(const std::string& path, const std::string& what, ResultCode rc) {
  throw CliError(libraryFailure(path, what, rc));
}

}  // namespace

// The array holds two runs of seven: deps[0] to deps[6] go out as res_deps and deps[7] to deps[13]
// as typ_deps. readDependencies takes them back in the same layout, so both must change together.
void writeDependencies(JsonOut& j, const uint16_t deps[14]) {
  for (int group = 0; group < 2; ++group) {
    j.key(group == 0 ? "res_deps" : "typ_deps");
    j.w().StartArray();
    for (int i = 0; i < 7; ++i) j.w().Uint(deps[group * 7 + i]);
    j.w().EndArray();
  }
}

void writeTypeBody(JsonOut& j, const std::string& path, FileInfo* h) {
  VeskExtendedDataTypeAware(h, 15);  // extended types as they are stored, not their substitutes
  VeskExtendedDataTypeAware(h, 16);
  uint16_t d[14] = {}, nvts = 0, cpts = 0, sets = 0;
  ResultCode rc = VeskGetTypeFileInfo(h, &d[0], &d[1], &d[2], &d[3], &d[4], &d[5], &d[6], &d[7], &d[8], &d[9], &d[10],
                                      &d[11], &d[12], &d[13], &nvts, &cpts, &sets);
  if (rc != VeskOk) fail(path, "cannot read the type file header", rc);
  j.key("type_file");
  j.w().StartObject();
  writeDependencies(j, d);
  j.w().EndObject();

  char tag[300], file[300], text[300];
  j.key("enum_sets");
  j.w().StartArray();
  for (uint16_t i = 1; i <= sets; ++i) {
    j.w().StartObject();
    j.field("index", uint64_t{i});
    // The lengths go in as buffer sizes and are passed by address, so they are set afresh for each
    // set.
    uint16_t tagLen = sizeof tag, fileLen = sizeof file, members = 0;
    // Selecting also makes this the current set: the member calls below name no set and work on
    // the one chosen here.
    rc = VeskSelectEnumSet(h, i, tag, &tagLen, file, &fileLen);
    // An empty slot is still written, with its index, so that later sets keep their numbers. It is
    // tested before other codes, which end the export.
    if (rc == VeskErrEmptyRecord) {
      j.boolean("empty", true);
      j.w().EndObject();
      continue;
    }
    // The count is asked for only when the selection succeeded, so one check below covers both
    // calls.
    if (rc == VeskOk) rc = VeskGetEnumMemberCount(h, &members);
    if (rc != VeskOk) fail(path, "enum set " + std::to_string(i), rc);
    j.textField("tag", tag);
    j.textField("file", file);
    j.key("members");
    j.w().StartArray();
    for (uint16_t m = 1; m <= members; ++m) {
      uint8_t value = 0, scope = 0;
      uint32_t index = 0;
      uint16_t len = sizeof text;
      rc = VeskGetEnumMemberByIndex(h, m, &value, text, &len, &scope, &index);
      if (rc != VeskOk) fail(path, "enum set " + std::to_string(i) + " member " + std::to_string(m), rc);
      j.w().StartObject();
      j.field("value", uint64_t{value});
      j.textField("text", text);
      // The member's text is written twice over, as resolved characters and as the reference it
      // came with; import stores both.
      j.key("text_ref");
      j.w().StartObject();
      j.field("scope", uint64_t{scope});
      j.field("index", uint64_t{index});
      j.w().EndObject();
      j.w().EndObject();
    }
    j.w().EndArray();
    j.w().EndObject();
  }
  j.w().EndArray();

  // Both type lists share one loop body, network-variable types first; cp switches the library
  // calls and adds the members that only configuration types have.
  for (int group = 0; group < 2; ++group) {
    const bool cp = group == 1;
    const uint16_t count = cp ? cpts : nvts;
    j.key(cp ? "cp_types" : "nv_types");
    j.w().StartArray();
    for (uint16_t i = 1; i <= count; ++i) {
      const std::string where = path + ": " + (cp ? "CPT " : "NVT ") + std::to_string(i);
      j.w().StartObject();
      j.field("index", uint64_t{i});
      // The owners live for one pass of the loop, so the tree and images of a slot are released
      // before the next, also on the continue for an empty slot and when an error is thrown.
      OwnedTree tree;
      OwnedBytes mn, mx, init;
      uint32_t inheritable = 0;
      uint16_t len = 0;
      // VeskGetNVT fills in the tree alone; the images, their length and the inheritable flag stay
      // at their defaults and are not written for that group.
      rc = cp ? VeskGetCPT(h, i, &tree.t, &inheritable, &mn.p, &mx.p, &init.p, &len) : VeskGetNVT(h, i, &tree.t);
      if (rc == VeskErrEmptyRecord) {
        j.boolean("empty", true);
        j.w().EndObject();
        continue;
      }
      if (rc != VeskOk) throw CliError(where + ": " + errorText(rc));
      uint8_t obsolete = 0;
      rc = cp ? VeskGetCPTObsolete(h, i, &obsolete) : VeskGetNVTObsolete(h, i, &obsolete);
      if (rc != VeskOk) throw CliError(where + ": " + errorText(rc));
      j.boolean("obsolete", obsolete != 0);
      if (cp) {
        j.boolean("inheritable", inheritable != 0);
        // One length serves all three images, which is why import insists that they are equally
        // long.
        writeImage(j, "min", mn.p, len);
        writeImage(j, "max", mx.p, len);
        writeImage(j, "initial", init.p, len);
      }
      j.key("type");
      writeTree(j, tree.t, where);
      j.w().EndObject();
    }
    j.w().EndArray();
  }
}

}  // namespace vesk::cli
