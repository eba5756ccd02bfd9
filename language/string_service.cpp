// VeskStartStringService, VeskAddStringServiceLocale, VeskStringServiceRequest
// and VeskStopStringService: the list of running services and the order in
// which a request tries locales and fallbacks.
#include <algorithm>
#include <memory>

#include "base/copyout.h"
#include "base/guard.h"
#include "base/release_observer.h"
#include "language/default_catalog.h"
#include "language/string_service.h"

using namespace vesk;

namespace {

constexpr uint32_t kFallbackMessage = 1059;  // a standard string (scope 0)
constexpr uint8_t kMaxScope = 6;
constexpr uint8_t kStandardScope = 0;

// The running services, most recently used first. Plain pointers, never
// destroyed: unloading the library closes nothing.
StringService* runningServices = nullptr;

// Unlinks `s` if it is on the list; only addresses are compared.
bool unlink(StringService* s) {
  for (StringService** link = &runningServices; *link != nullptr; link = &(*link)->next) {
    if (*link == s) {
      *link = s->next;
      s->next = nullptr;
      return true;
    }
  }
  return false;
}

// A live service is moved to the front of the list.
ResultCode checkService(StringService* s) {
  if (!unlink(s)) return VeskErrStringService;
  s->next = runningServices;
  runningServices = s;
  return s->signature == StringService::kSignature && s->catalog != nullptr ? VeskOk : VeskErrStringService;
}

ResultCode addLocale(StringService& s, uint32_t locale) {
  if (std::find(s.locales.begin(), s.locales.end(), locale) != s.locales.end()) return VeskErrDuplicate;
  s.locales.push_back(locale);
  if (locale == lang::kEnglish) s.englishPresent = true;
  return VeskOk;
}

// Ends an unlinked service: the catalog's close result, else the first
// error of closing the cached files.
ResultCode endService(StringService* s) {
  const ResultCode catalog = s->catalog != nullptr ? VeskCloseCatalog(s->catalog) : VeskOk;
  const ResultCode files = lang::releaseCaches(*s);
  noteReleased(s);
  delete s;
  return catalog != VeskOk ? catalog : files;
}

// Looks the string up for each locale in list order, then for English when
// the list lacks it; the first answer other than VeskErrNotFound counts.
ResultCode firstAnswer(StringService& s, const uint8_t* progID, uint8_t scope, uint32_t index,
                       std::string_view* text) {
  for (const uint32_t locale : s.locales) {
    const ResultCode rc = lang::lookUpString(s, progID, scope, locale, index, text);
    if (rc != VeskErrNotFound) return rc;
  }
  if (s.englishPresent) return VeskErrNotFound;
  return lang::lookUpString(s, progID, scope, lang::kEnglish, index, text);
}

}  // namespace

extern "C" ResultCode VESKAPI VeskStartStringService(uint32_t locale, const char* catDirectory,
                                                    StringService** ppService) {
  VESK_GUARDED(
      if (ppService == nullptr) return VeskErrParameter;
      *ppService = nullptr;
      // Everything the service needs is allocated before the catalog opens,
      // so that no later step can fail with the catalog left open.
      auto s = std::make_unique<StringService>();
      s->files.reserve(StringService::kOpenFiles);
      s->strings.reserve(StringService::kStrings);
      s->scratch.resize(0xFFFF);
      s->locales.reserve(4);
      VESK_TRY(lang::openDefaultCatalog(catDirectory, &s->catalog));
      s->signature = StringService::kSignature;
      addLocale(*s, locale);  // the first locale: room is reserved
      s->next = runningServices;
      runningServices = s.get();
      *ppService = s.release();
      return VeskOk;);
}

extern "C" ResultCode VESKAPI VeskAddStringServiceLocale(StringService* pService, uint32_t locale) {
  VESK_GUARDED(
      if (pService == nullptr) return VeskErrParameter;
      VESK_TRY(checkService(pService));
      return addLocale(*pService, locale););
}

extern "C" ResultCode VESKAPI VeskStopStringService(StringService** ppService) {
  VESK_GUARDED(
      if (ppService == nullptr) return VeskErrParameter;
      StringService* s = *ppService;
      *ppService = nullptr;
      if (!unlink(s)) return VeskErrStringService;
      return endService(s););
}

extern "C" ResultCode VESKAPI VeskStringServiceRequest(StringService* pService, const uint8_t* progID, uint8_t scope,
                                                      uint32_t index, char* pString, uint16_t* pStringLen) {
  VESK_GUARDED(
      if (pString == nullptr || pStringLen == nullptr || *pStringLen < 2) return VeskErrParameter;
      if (pService == nullptr || progID == nullptr || scope > kMaxScope || index == 0) return VeskErrParameter;
      VESK_TRY(checkService(pService));
      std::string_view text;
      ResultCode rc = firstAnswer(*pService, progID, scope, index, &text);
      if (rc != VeskErrNotFound) return rc == VeskOk ? copyOut(text, pString, pStringLen) : rc;
      // Nothing found: the standard message of the device's languages.
      rc = firstAnswer(*pService, progID, kStandardScope, kFallbackMessage, &text);
      if (rc == VeskOk) {
        rc = copyOut(text, pString, pStringLen);
        return rc == VeskOk ? VeskErrNotFound : rc;
      }
      if (rc != VeskErrNotFound) return rc;
      const char* unavailable = *pStringLen >= 30 ? "Message string is unavailable"
                                : *pStringLen >= 12 ? "unavailable"
                                                    : "?";
      copyOut(unavailable, pString, pStringLen);
      return VeskErrNotFound;);
}
