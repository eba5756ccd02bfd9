// Import of a language file: the slots are stored in order as they stream in,
// a text with VeskSetASCIIResource (never shared, so every slot keeps its own
// record) and an empty slot with VeskDeleteResourceString, which reserves it.
#include "cli/import_language.h"

namespace vesk::cli {

void LanguageImport::record(FileInfo* h, const std::string& path, size_t position, const rapidjson::Value& e) {
  const uint32_t index = static_cast<uint32_t>(uintMember(e, "index", path, 0xFFFFFF));
  if (index != position + 1) throw JsonFault{path + ".index", "must be " + std::to_string(position + 1) + ": slots are listed in order"};
  ResultCode rc;
  if (e.HasMember("empty")) {
    rc = VeskDeleteResourceString(h, index);
    if (rc == VeskErrFormatVersion) throw JsonFault{path, "empty slots need format 3: " + errorText(rc)};
  } else {
    const std::string text = textMember(e, "text", path);
    rc = VeskSetASCIIResource(h, 0, index, text.c_str(), nullptr);
  }
  if (rc != VeskOk) libraryFault(path, "cannot store the string", rc);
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
