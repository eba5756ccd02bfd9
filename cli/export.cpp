/*
 * Writes a resource file as one JSON object, streaming it through a single JsonOut. exportFile()
 * opens the file, reads its header, writes the shared header members and then hands the same
 * writer and handle to the body writer for the file's kind. The helpers add members to whatever
 * object is open and do not open or close the outer one, so their callers must do that around
 * them.
 */
#include "cli/export.h"

namespace vesk::cli {

void writeHeader(JsonOut& j, Kind k, const Header& h) {
  j.field("vesk_json", uint64_t{kJsonFormat});
  j.field("kind", std::string(kindName(k)));
  j.key("format");
  j.w().StartObject();
  j.field("major", uint64_t{h.formatMajor});
  j.field("minor", uint64_t{h.formatMinor});
  j.w().EndObject();
  j.boolean("standard", h.standard);
  j.field("scope", uint64_t{h.scope});
  j.field("ref_id", hexId(h.refId));
  j.key("data_version");
  j.w().StartObject();
  j.field("major", uint64_t{h.dataMajor});
  j.field("minor", uint64_t{h.dataMinor});
  j.w().EndObject();
  j.field("time_stamp", formatStamp(h.stamp));
  j.textField("description", h.description);
  j.textField("creator", h.creator);
  j.textField("url", h.url);
  // The two references have the same shape, so one loop writes both, the description's first.
  for (const auto& [name, ref] : {std::pair{"description_ref", h.descriptionRef}, std::pair{"creator_ref", h.creatorRef}}) {
    j.key(name);
    j.w().StartObject();
    j.field("scope", uint64_t{ref.scope});
    j.field("index", uint64_t{ref.index});
    j.w().EndObject();
  }
}

// The key is written in either case, so a reader can tell an absent image (null) from one of
// length zero.
void writeImage(JsonOut& j, const char* key, const uint8_t* p, uint16_t n) {
  j.key(key);
  if (p == nullptr) {
    j.w().Null();
  } else {
    j.str(hexBytes(p, n));
  }
}

void exportFile(const std::string& path, FILE* out) {
  Handle handle;
  const Kind k = openResource(path, true, &handle);
  // Empty slots are reported as such, not as placeholder records.
  VeskEnableEmptyEntries(handle.get());
  Header h;
  const ResultCode rc = readHeader(handle.get(), &h);
  if (rc != VeskOk) throw CliError(libraryFailure(path, "cannot read the header", rc));
  // Output begins only after the header has been read, so a failure before this point writes no
  // JSON.
  JsonOut j(out);
  j.w().StartObject();
  writeHeader(j, k, h);
  if (k == Kind::Language) writeLanguageBody(j, path, handle.get());
  if (k == Kind::Type) writeTypeBody(j, path, handle.get());
  if (k == Kind::Fpt) writeFptBody(j, path, handle.get());
  j.w().EndObject();
  j.finish();
}

}  // namespace vesk::cli
