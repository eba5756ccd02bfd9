// A language file's body: its locale and every slot of the string index, in
// order, each a text or an empty slot.
#include <vector>

#include "cli/export.h"

namespace vesk::cli {

void writeLanguageBody(JsonOut& j, const std::string& path, FileInfo* h) {
  uint32_t locale = 0, slots = 0;
  ResultCode rc = VeskGetLangFileInfo(h, &locale, &slots);
  if (rc != VeskOk) throw CliError(libraryFailure(path, "cannot read the language header", rc));
  j.key("language");
  j.w().StartObject();
  std::string letters;
  if (localeLetters(locale, &letters)) {
    j.field("locale", letters);
  } else {
    j.field("locale", uint64_t{locale});
  }
  j.w().EndObject();
  j.key("strings");
  j.w().StartArray();
  std::vector<char> buf(65536);
  for (uint32_t i = 1; i <= slots; ++i) {
    uint16_t len = 65535;
    rc = VeskGetResourceString(h, i, buf.data(), &len);
    auto& line = j.line();
    line.StartObject();
    line.Key("index");
    line.Uint(i);
    if (rc == VeskErrEmptyRecord) {
      line.Key("empty");
      line.Bool(true);
    } else if (rc == VeskOk) {
      line.Key("text");
      j.lineText(buf.data(), len - 1u);
    } else {
      throw CliError(libraryFailure(path, "record " + std::to_string(i), rc));
    }
    line.EndObject();
    j.endLine();
  }
  j.w().EndArray();
}

}  // namespace vesk::cli
