#include "cli/resource_file.h"

#include <cstdio>
#include <cstring>
#include <fstream>

namespace vesk::cli {

std::string libraryFailure(const std::string& file, const std::string& what, ResultCode rc) {
  return file + ": " + what + ": " + errorText(rc);
}

Kind sniffKind(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char b[4] = {};
  if (!in.read(b, 4)) return Kind::Unknown;
  if (std::memcmp(b, "SCAT", 4) == 0) return Kind::Catalog;
  if (b[0] != 'S' && b[0] != 'U') return Kind::Unknown;
  if (std::memcmp(b + 1, "RES", 3) == 0) return Kind::Language;
  if (std::memcmp(b + 1, "TYP", 3) == 0) return Kind::Type;
  if (std::memcmp(b + 1, "FPT", 3) == 0) return Kind::Fpt;
  return Kind::Unknown;
}

const char* kindName(Kind k) {
  switch (k) {
    case Kind::Catalog: return "catalog";
    case Kind::Language: return "language";
    case Kind::Type: return "type";
    case Kind::Fpt: return "fpt";
    default: return "unknown";
  }
}

uint32_t fileTypeCode(Kind k) {
  switch (k) {
    case Kind::Catalog: return VeskFileCatalog;
    case Kind::Language: return VeskFileLanguage;
    case Kind::Type: return VeskFileType;
    case Kind::Fpt: return VeskFileFpt;
    default: return 0;
  }
}

bool kindFromName(const std::string& name, Kind* k) {
  for (Kind c : {Kind::Catalog, Kind::Language, Kind::Type, Kind::Fpt}) {
    if (name == kindName(c)) {
      *k = c;
      return true;
    }
  }
  return false;
}

ResultCode Handle::close() {
  if (h_ == nullptr) return VeskOk;
  FileInfo* h = h_;
  h_ = nullptr;
  return VeskCloseFile(h);
}

void Handle::reset() { close(); }

Kind openResource(const std::string& path, bool checkCrc, Handle* handle) {
  const Kind k = sniffKind(path);
  if (k == Kind::Unknown || k == Kind::Catalog) {
    std::ifstream probe(path, std::ios::binary);
    if (!probe) throw CliError(path + ": cannot be read", 2);
    throw CliError(path + ": not a language, type or FPT resource file", 2);
  }
  const ResultCode rc = VeskOpenFile(path.c_str(), fileTypeCode(k), 0, checkCrc ? 1 : 0, handle->out());
  if (rc != VeskOk) throw CliError(libraryFailure(path, "cannot open", rc), 2);
  return k;
}

static void trimSpaces(std::string* s) {
  while (!s->empty() && s->back() == ' ') s->pop_back();
}

ResultCode readHeader(FileInfo* h, Header* out) {
  char desc[300], creator[300], url[300];
  uint16_t descLen = sizeof desc, creatorLen = sizeof creator, urlLen = sizeof url;
  uint32_t user = 0;
  ResultCode rc = VeskGetFileHdrInfo(h, &user, desc, &descLen, creator, &creatorLen, url, &urlLen,
                                     &out->descriptionRef.scope, &out->descriptionRef.index,
                                     &out->creatorRef.scope, &out->creatorRef.index);
  if (rc != VeskOk) return rc;
  out->standard = user == 0;
  out->description = desc;
  out->creator = creator;
  out->url = url;
  trimSpaces(&out->description);
  trimSpaces(&out->creator);
  trimSpaces(&out->url);
  uint8_t* ref = nullptr;
  Stamp& s = out->stamp;
  rc = VeskGetFileVersion(h, &out->formatMajor, &out->formatMinor, &out->dataMajor, &out->dataMinor, &s.year,
                          &s.month, &s.day, &s.hour, &s.minute, &s.second, &out->scope, &ref);
  if (rc != VeskOk) return rc;
  if (ref != nullptr) std::memcpy(out->refId, ref, 8);
  VeskFreeByteArray(ref);
  return VeskOk;
}

std::string builtDescription(Kind k, uint16_t dataMajor, uint8_t dataMinor) {
  const char* banner = k == Kind::Language ? "Language Resource (RES)"
                       : k == Kind::Type   ? "NV and CP Type and Enum (TYP)"
                       : k == Kind::Fpt    ? "Functional Profile Template (FPT)"
                                           : "Catalog of Device Resource Files (CAT)";
  char buf[200];
  std::snprintf(buf, sizeof buf, "\r\n%s file, Data version %u.%s%u.\r\nThis file is a binary (non-ASCII) file - DO NOT EDIT!\r\n",
                banner, unsigned(dataMajor), dataMinor < 10 ? "0" : "", unsigned(dataMinor));
  return buf;
}

const char kCreatorPrefix[] = "This file was created & is maintained by ";

bool creatorArgumentFor(const std::string& text, std::string* creator) {
  // The stored creator text holds at most 255 characters: the 41 of the
  // prefix and up to 214 of the creator's own, followed by ".\n" whenever two
  // characters of room are left. Stored texts are padded with spaces, so a
  // text without the ".\n" is rebuilt by a creator padded to the full 214.
  const size_t prefixLen = sizeof kCreatorPrefix - 1;
  if (text.compare(0, prefixLen, kCreatorPrefix) != 0) return false;
  std::string rest = text.substr(prefixLen);
  if (rest.size() > 214) return false;
  if (rest.size() >= 2 && rest.size() < 214 && rest.compare(rest.size() - 2, 2, ".\n") == 0) {
    rest.resize(rest.size() - 2);
  } else {
    rest.resize(214, ' ');
  }
  *creator = rest;
  return true;
}

}  // namespace vesk::cli
