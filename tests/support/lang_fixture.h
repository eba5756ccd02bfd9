// Small helpers that make language files through the public functions.
#pragma once

#include <string>
#include <vector>

#include "api/veskap32.h"

namespace vesk::test {

inline const uint8_t kUserRefId[8] = {0x90, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
constexpr uint32_t kGerman = 0x64657500;  // "deu"

// Sets what a new file needs before it can be closed: header texts, a
// version stamp at scope 3 and the locale.
inline ResultCode prepareNewLangFile(FileInfo* info, uint16_t major = 1, uint8_t minor = 0) {
  ResultCode rc = VeskSetFileHdrInfo(info, "Tester", nullptr, nullptr, "http://example.invalid", 0, 0, 0, 0);
  if (rc != VeskOk) return rc;
  rc = VeskSetFileVersion(info, major, minor, 3, kUserRefId);
  if (rc != VeskOk) return rc;
  return VeskSetLangFileInfo(info, kGerman);
}

// Creates a language file of the given format holding `strings` at indexes
// 1, 2, ...; returns the result of the close.
inline ResultCode makeLangFile(const std::string& path, uint32_t format, const std::vector<std::string>& strings) {
  FileInfo* info = nullptr;
  ResultCode rc = VeskEditFileVer(path.c_str(), VeskFileLanguage, format, &info);
  if (rc != VeskErrNewFile) return rc;
  rc = prepareNewLangFile(info);
  for (size_t i = 0; rc == VeskOk && i < strings.size(); ++i)
    rc = VeskSetASCIIResource(info, 0, static_cast<uint32_t>(i + 1), strings[i].c_str(), nullptr);
  const ResultCode closed = VeskCloseFile(info);
  return rc != VeskOk ? rc : closed;
}

inline std::string readString(FileInfo* info, uint32_t index, ResultCode* rc = nullptr) {
  char buf[70000];
  uint16_t len = 65535;
  ResultCode r = VeskGetResourceString(info, index, buf, &len);
  if (rc) *rc = r;
  return r == VeskOk ? std::string(buf) : std::string();
}

}  // namespace vesk::test
