// Where the language table lies and reading it from there. Without a
// directory from the caller the table is "veskap32.inf" in the directory of
// the library: the path registered for its in-process automation class
// when the registry holds one, else the path of the loaded module itself.
#include <cstring>

#include "language/lang_table.h"
#include "platform/env.h"
#include "platform/registry.h"

namespace vesk::lang {
namespace {

constexpr const char kServerKey[] = "CLSID\\{1CB4B4E3-EC74-11CF-8CC7-444553540000}\\InprocServer32";

// The library's own path: registered, or where the module was loaded from.
ResultCode libraryPath(std::string* out) {
  std::string registered;
  if (platform::registryQueryValue(platform::kClassesRoot, kServerKey, nullptr, &registered) && !registered.empty()) {
    if (registered.size() >= kPathBuffer) return VeskErrSystem;  // the value does not fit its buffer
    *out = registered;
    return VeskOk;
  }
  *out = platform::env().modulePath();
  return out->empty() ? VeskErrSystem : VeskOk;
}

}  // namespace

ResultCode languageTablePath(const char* infDirectory, std::string* out) {
  std::string path;
  if (infDirectory != nullptr && infDirectory[0] != '\0') {
    path = std::string(infDirectory) + platform::kSeparator + kTableName;
  } else {
    std::string library;
    VESK_TRY(libraryPath(&library));
    size_t cut = library.size();
    while (cut > 0 && !platform::isSeparator(library[cut - 1])) --cut;
    path = library.substr(0, cut) + kTableName;  // a bare file name: the current directory
  }
  if (path.size() >= kPathBuffer) return VeskErrTruncated;
  *out = std::move(path);
  return VeskOk;
}

ResultCode readLanguageTable(const char* infDirectory, LanguageTable* out) {
  std::string path;
  VESK_TRY(languageTablePath(infDirectory, &path));
  std::unique_ptr<platform::File> file = platform::env().open(path, platform::OpenMode::Read, nullptr);
  if (!file) return VeskErrNotFound;
  uint64_t at = 0;
  return parseLanguageTable(
      [&](uint8_t* buffer, size_t n, size_t* got) {
        if (!file->readAt(at, buffer, n, got)) return false;
        at += *got;
        return true;
      },
      out);
}

}  // namespace vesk::lang
