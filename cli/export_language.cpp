// A language file's body: its locale and every slot of the string index, in
// order, each a text or an empty slot.
#include <vector>

#include "cli/export.h"
#include "cli/output.h"

namespace vesk::cli {

void writeLanguageBody(JsonOut& j, const std::string& path, FileInfo* h) {
  uint32_t locale = 0, slots = 0;
  // Both counters start at zero, and slots is the number of string slots that the loop below
  // walks, numbered from 1.
  ResultCode rc = VeskGetLangFileInfo(h, &locale, &slots);
  if (rc != VeskOk) throw CliError(libraryFailure(path, "cannot read the language header", rc));
  j.key("language");
  j.w().StartObject();
  std::string letters;
  // A locale with no letter form is written as its raw number, and import reads back either form.
  if (localeLetters(locale, &letters)) {
    j.field("locale", letters);
  } else {
    j.field("locale", uint64_t{locale});
  }
  j.w().EndObject();
  j.key("strings");
  j.w().StartArray();
  j.beginRecords(4);
  std::vector<char> buf(65536);
  for (uint32_t i = 1; i <= slots; ++i) {
    // The length is set again for each slot because the call gets its address and can change it.
    uint16_t len = 65535;
    rc = VeskGetResourceString(h, i, buf.data(), &len);
    if (rc != VeskOk && rc != VeskErrEmptyRecord) throw CliError(libraryFailure(path, "record " + std::to_string(i), rc));
    std::string& r = j.record();
    r.append("{\"index\":");
    j.appendUint(i);
    if (rc == VeskErrEmptyRecord) {
      r.append(",\"empty\":true}");
    } else {
      r.append(",\"text\":");
      // The reported length counts one closing byte that is not text, so a length of 6 writes five
      // characters.
      j.appendText(buf.data(), len - 1u);
      r.push_back('}');
    }
    j.endRecord();
    if (i % 65536 == 0) progress("exporting " + path + ": " + std::to_string(i) + " of " + std::to_string(slots));
  }
  j.endRecords();
  j.w().EndArray();
}

}  // namespace vesk::cli
