// VeskGetNumLanguages, VeskGetLanguageInfo and the three key lookups over
// the language table. Every call reads the table anew and releases it before
// returning; a table that cannot be read is the call's result.
#include <cstring>

#include "base/guard.h"
#include "language/default_catalog.h"
#include "language/lang_table.h"

using namespace vesk;
using lang::LanguageEntry;
using lang::LanguageTable;

namespace {

// The key of the first entry that `match` accepts, in key order.
template <class Match>
ResultCode findKey(const char* infDirectory, uint16_t* pKey, Match match) {
  LanguageTable table;
  VESK_TRY(lang::readLanguageTable(infDirectory, &table));
  for (size_t i = 0; i < table.size(); ++i) {
    if (match(table[i])) {
      if (pKey) *pKey = static_cast<uint16_t>(i + 1);
      return VeskOk;
    }
  }
  return VeskErrNotFound;
}

// The language's name in `myLocale`: string `nameIndex` of the standard
// language file of that locale, found through the default catalog.
ResultCode readLanguageName(uint32_t myLocale, const char* catDirectory, uint32_t nameIndex, char* pString,
                            uint16_t* pStringLen) {
  static const uint8_t kZeroID[8] = {};
  CatalogInfo* catalog = nullptr;
  VESK_TRY(lang::openDefaultCatalog(catDirectory, &catalog));
  FileInfo* file = nullptr;
  const ResultCode found = lang::openLanguageFile(catalog, kZeroID, 0, myLocale, &file);
  VeskCloseCatalog(catalog);  // read-only: nothing to write back
  VESK_TRY(found);
  const ResultCode rc = VeskGetResourceString(file, nameIndex, pString, pStringLen);
  VeskCloseFile(file);
  return rc;
}

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

extern "C" ResultCode VESKAPI VeskGetNumLanguages(const char* infDirectory, uint16_t* pNumLanguages) {
  VESK_GUARDED(
      LanguageTable table;
      VESK_TRY(lang::readLanguageTable(infDirectory, &table));
      if (pNumLanguages) *pNumLanguages = static_cast<uint16_t>(table.size());
      return VeskOk;);
}

extern "C" ResultCode VESKAPI VeskGetLanguageInfo(const char* infDirectory, uint32_t myLocale, uint16_t key,
                                                 const char* catDirectory, uint32_t* pMSLocaleID, uint32_t* pLocale,
                                                 char* pFileExtension, char* pString, uint16_t* pStringLen) {
  VESK_GUARDED(
      LanguageTable table;
      VESK_TRY(lang::readLanguageTable(infDirectory, &table));
      if (key == 0 || key > table.size()) return VeskErrParameter;
      const LanguageEntry& e = table[key - 1];
      if (pMSLocaleID) *pMSLocaleID = e.msLocaleID;
      if (pLocale) *pLocale = e.locale;
      if (pFileExtension) std::memcpy(pFileExtension, e.extension, sizeof e.extension);
      if (pString == nullptr) return VeskOk;
      if (pStringLen == nullptr) return VeskErrParameter;
      return readLanguageName(myLocale, catDirectory, e.nameIndex, pString, pStringLen););
}

extern "C" ResultCode VESKAPI VeskGetLanguageKeyFromLocale(const char* infDirectory, uint32_t locale,
                                                          uint16_t* pKey) {
  VESK_GUARDED(return findKey(infDirectory, pKey, [&](const LanguageEntry& e) { return e.locale == locale; }););
}

extern "C" ResultCode VESKAPI VeskGetLanguageKeyFromMSLocaleID(const char* infDirectory, uint32_t MSLocaleID,
                                                              uint16_t* pKey) {
  VESK_GUARDED(
      return findKey(infDirectory, pKey, [&](const LanguageEntry& e) { return e.msLocaleID == MSLocaleID; }););
}

extern "C" ResultCode VESKAPI VeskGetLanguageKeyFromExtension(const char* infDirectory, const char* fileExtension,
                                                             uint16_t* pKey) {
  VESK_GUARDED(
      // Exactly three characters, compared without regard to letter case.
      const bool threeLong = fileExtension != nullptr && std::strlen(fileExtension) == 3;
      const ResultCode rc = findKey(infDirectory, pKey, [&](const LanguageEntry& e) {
        if (!threeLong) return false;
        for (int i = 0; i < 3; ++i)
          if (asciiLower(e.extension[i]) != asciiLower(fileExtension[i])) return false;
        return true;
      });
      return rc == VeskErrNotFound && fileExtension == nullptr ? VeskErrParameter : rc;);
}
