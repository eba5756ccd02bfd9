/*
 * Reads typed members out of parsed JSON and uses them to create a resource file and fill in its
 * common header. The readers build on member and throw a JsonFault with the path of the bad value,
 * so callers need no error codes of their own. createFromHeader has to run first, since it opens
 * the handle that applyHeader then works on. applyHeader sets the texts and references, then
 * stamps the version while an environment variable briefly holds the document's time.
 */
#include <cstdlib>
#include <cstring>

#include "cli/import_sink.h"
#include "cli/system.h"

namespace vesk::cli {

// The result refers into the parsed document, so it is valid only as long as that document lives.
const rapidjson::Value& member(const rapidjson::Value& obj, const char* key, const std::string& path) {
  auto it = obj.FindMember(key);
  if (!obj.IsObject() || it == obj.MemberEnd()) throw JsonFault{path, std::string("missing \"") + key + "\""};
  return it->value;
}

uint64_t uintMember(const rapidjson::Value& obj, const char* key, const std::string& path, uint64_t max) {
  const rapidjson::Value& v = member(obj, key, path);
  // IsUint64 is false for negative numbers and for those written with a fraction, so -1 and 3.0
  // are both refused.
  if (!v.IsUint64() || v.GetUint64() > max)
    throw JsonFault{path + "." + key, "must be an integer from 0 to " + std::to_string(max)};
  return v.GetUint64();
}

std::string textMember(const rapidjson::Value& obj, const char* key, const std::string& path) {
  const rapidjson::Value& v = member(obj, key, path);
  std::string out;
  // Each character must fit one byte: an é arrives as the two UTF-8 bytes C3 A9 and is stored as
  // the single byte E9.
  if (!v.IsString() || !utf8ToLatin1(v.GetString(), v.GetStringLength(), &out))
    throw JsonFault{path + "." + key, "must be a text of characters U+0001 to U+00FF"};
  return out;
}

void libraryFault(const std::string& path, const std::string& what, ResultCode rc) {
  // The library's own text follows the caller's words, and the path tells the user where in the
  // JSON to look.
  throw JsonFault{path, what + ": " + errorText(rc)};
}

void createFromHeader(const rapidjson::Value& top, const std::string& tmpPath, Kind* kind, Handle* h) {
  const rapidjson::Value& kindValue = member(top, "kind", "$");
  // A catalog has a valid kind name but cannot be imported, so it is refused along with unknown
  // names.
  if (!kindValue.IsString() || !kindFromName(kindValue.GetString(), kind) || *kind == Kind::Catalog)
    throw JsonFault{"$.kind", "must be \"language\", \"type\" or \"fpt\""};
  const rapidjson::Value& format = member(top, "format", "$");
  const uint64_t major = uintMember(format, "major", "$.format", 255);
  if (uintMember(format, "minor", "$.format", 255) != 0)
    throw JsonFault{"$.format.minor", "the library writes minor format 0 only"};
  uint8_t low = 0, high = 0;
  // The range depends on the kind, so the kind must be known before the major format can be
  // judged.
  VeskSupportedFormats(fileTypeCode(*kind), &low, &high);
  if (major < low || major > high)
    throw JsonFault{"$.format.major", "must be " + std::to_string(low) + " to " + std::to_string(high) +
                                          " for a " + kindName(*kind) + " file"};
  const ResultCode rc = VeskEditFileVer(tmpPath.c_str(), fileTypeCode(*kind), static_cast<uint32_t>(major), h->out());
  // VeskErrNewFile is the success code here, as it reports that a new file was begun. VeskOk would
  // mean something else was opened, and it is reported as an internal error so that the message
  // does not carry a success text.
  if (rc != VeskErrNewFile) libraryFault("$", "cannot create the file", rc == VeskOk ? VeskErrInternal : rc);
}

namespace {

// Sets SOURCE_DATE_EPOCH for the lifetime of the object, so that the version
// stamp the library takes from the clock is the JSON's; the old value is put
// back afterwards.
class EpochOverride {
 public:
  explicit EpochOverride(uint64_t seconds) {
    const char* old = std::getenv("SOURCE_DATE_EPOCH");
    // Remembers whether the variable was set at all, so that an empty value is put back as empty
    // and an unset one is removed.
    had_ = old != nullptr;
    // Copied before the variable is changed, because the pointer from getenv may not survive that.
    if (had_) old_ = old;
    sys::setEnvironment("SOURCE_DATE_EPOCH", std::to_string(seconds));
  }
  ~EpochOverride() {
    if (had_) {
      sys::setEnvironment("SOURCE_DATE_EPOCH", old_);
    } else {
      sys::unsetEnvironment("SOURCE_DATE_EPOCH");
    }
  }
  EpochOverride(const EpochOverride&) = delete;
  EpochOverride& operator=(const EpochOverride&) = delete;

 private:
  bool had_ = false;
  std::string old_;
};

}  // namespace

void applyHeader(const rapidjson::Value& top, Kind kind, FileInfo* h) {
  // Starts as 1, a user file, and only a reported 0 makes the file a standard one.
  uint32_t user = 1;
  VeskGetFileHdrInfo(h, &user, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  const rapidjson::Value& standard = member(top, "standard", "$");
  if (!standard.IsBool()) throw JsonFault{"$.standard", "must be true or false"};
  // Whether a file is standard was settled when it was created, so the JSON can only agree or be
  // refused.
  if (standard.GetBool() != (user == 0))
    throw JsonFault{"$.standard", standard.GetBool()
                                      ? "a standard file needs the super-user key and a name starting with \"standard.\""
                                      : "a file named \"standard.*\" made by a super user is a standard file"};

  const std::string creatorText = textMember(top, "creator", "$");
  std::string creator;
  // Turns the stored creator text into the argument the library call expects; a text without the
  // prefix has no such argument.
  if (!creatorArgumentFor(creatorText, &creator))
    throw JsonFault{"$.creator", std::string("must start with \"") + kCreatorPrefix + "\""};
  const std::string url = textMember(top, "url", "$");
  const rapidjson::Value& descRef = member(top, "description_ref", "$");
  const rapidjson::Value& creRef = member(top, "creator_ref", "$");
  ResultCode rc = VeskSetFileHdrInfo(
      h, creator.c_str(), nullptr, nullptr, url.c_str(),
      static_cast<uint8_t>(uintMember(descRef, "scope", "$.description_ref", 255)),
      static_cast<uint32_t>(uintMember(descRef, "index", "$.description_ref", 0xFFFFFF)),
      static_cast<uint8_t>(uintMember(creRef, "scope", "$.creator_ref", 255)),
      static_cast<uint32_t>(uintMember(creRef, "index", "$.creator_ref", 0xFFFFFF)));
  if (rc != VeskOk) libraryFault("$.creator", "cannot set the header texts", rc);

  const rapidjson::Value& version = member(top, "data_version", "$");
  const uint16_t dataMajor = static_cast<uint16_t>(uintMember(version, "major", "$.data_version", 65535));
  const uint8_t dataMinor = static_cast<uint8_t>(uintMember(version, "minor", "$.data_version", 255));
  // The description is not passed on. It must equal the text built from the kind and data version,
  // or the document would promise a description that the file does not get.
  if (textMember(top, "description", "$") != builtDescription(kind, dataMajor, dataMinor))
    throw JsonFault{"$.description", "must be the banner the data version builds"};
  const uint8_t scope = static_cast<uint8_t>(uintMember(top, "scope", "$", 6));
  uint8_t refId[8];
  const rapidjson::Value& ref = member(top, "ref_id", "$");
  if (!ref.IsString() || !parseHexId(ref.GetString(), refId)) throw JsonFault{"$.ref_id", "must be 16 hex digits"};
  Stamp stamp;
  uint64_t seconds = 0;
  const rapidjson::Value& time = member(top, "time_stamp", "$");
  if (!time.IsString() || !parseStamp(time.GetString(), &stamp, &seconds))
    throw JsonFault{"$.time_stamp", "must be a valid UTC time from 1970 on, as YYYY-MM-DDTHH:MM:SSZ"};
  {
    // The block keeps the override to this one call, and the destructor restores the variable
    // before the result is examined. For 1970-01-02T00:00:00Z the variable holds 86400.
    EpochOverride at(seconds);
    rc = VeskSetFileVersion(h, dataMajor, dataMinor, scope, refId);
  }
  // This code is blamed on the scope, and other failures on the data version.
  if (rc == VeskErrParameter)
    throw JsonFault{"$.scope", std::string("scope ") + std::to_string(scope) + " does not suit a " +
                                   (user == 0 ? "standard" : "user") + " file: " + errorText(rc)};
  if (rc != VeskOk) libraryFault("$.data_version", "cannot set the version", rc);
}

}  // namespace vesk::cli
