// Import of a language file: the slots are stored in order as they stream in,
// a text with VeskSetASCIIResource (never shared, so every slot keeps its own
// record) and an empty slot with VeskDeleteResourceString, which reserves it.
#include "cli/import_language.h"

#include "cli/output.h"

namespace vesk::cli {

void LanguageImport::record(FileInfo* h, const RecordPath& at, const FlatRecord& e) {
  // The record schema has checked the members' types and ranges.
  const uint32_t index = static_cast<uint32_t>(e.find("index")->magnitude);
  if (index != at.position + 1)
    throw JsonFault{at.str() + ".index", "must be " + std::to_string(at.position + 1) + ": slots are listed in order"};
  const FlatRecord::Field* text = e.find("text");
  const bool empty = e.find("empty") != nullptr;
  if (empty == (text != nullptr)) throw JsonFault{at.str(), "must hold either \"text\" or \"empty\""};
  ResultCode rc;
  if (empty) {
    rc = VeskDeleteResourceString(h, index);
    if (rc == VeskErrFormatVersion) throw JsonFault{at.str(), "empty slots need format 3: " + errorText(rc)};
  } else {
    if (!text->eightBit) throw JsonFault{at.str() + ".text", "must be a text of characters U+0001 to U+00FF"};
    rc = VeskSetASCIIResource(h, 0, index, text->text.c_str(), nullptr);
  }
  if (rc != VeskOk) libraryFault(at.str(), "cannot store the string", rc);
  if (index % 65536 == 0) progress("importing: " + std::to_string(index) + " strings");
}

void LanguageImport::finish(FileInfo* h, const rapidjson::Value& top) {
  const rapidjson::Value& lang = member(top, "language", "$");
  const rapidjson::Value& loc = member(lang, "locale", "$.language");
  uint32_t locale = 0;
  if (loc.IsString() ? !parseLocale(loc.GetString(), &locale) : !loc.IsUint())
    throw JsonFault{"$.language.locale", "must be three letters or a 32-bit number"};
  if (loc.IsUint()) locale = loc.GetUint();
  const ResultCode rc = VeskSetLangFileInfo(h, locale);
  if (rc != VeskOk) libraryFault("$.language", "cannot set the locale", rc);
}

}  // namespace vesk::cli
