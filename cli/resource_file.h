// An open resource file as the tool sees it: its kind, read from the first
// bytes, an owning handle, and the common header read through the public
// functions.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "cli/text.h"
#include "veskap32.h"

namespace vesk::cli {

// A failure the tool reports and ends on: the message names the file and,
// where the library answered, carries its own text.
class CliError : public std::runtime_error {
 public:
  CliError(const std::string& message, int exitCode = 1) : std::runtime_error(message), exitCode_(exitCode) {}
  int exitCode() const { return exitCode_; }

 private:
  int exitCode_;
};

// "FILE: what: <library message>".
std::string libraryFailure(const std::string& file, const std::string& what, ResultCode rc);

enum class Kind { Unknown, Catalog, Language, Type, Fpt };
// The kind a file's marker and kind code announce ("S"/"U" then "RES", "TYP",
// "FPT"; "SCAT" for a catalog); Unknown for anything else or a short file.
Kind sniffKind(const std::string& path);
const char* kindName(Kind k);       // "language", "type", "fpt", "catalog"
uint32_t fileTypeCode(Kind k);      // VeskFileLanguage, ...
bool kindFromName(const std::string& name, Kind* k);

// Owns a FileInfo from VeskOpenFile or the editing functions.
class Handle {
 public:
  Handle() = default;
  explicit Handle(FileInfo* h) : h_(h) {}
  ~Handle() { reset(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  FileInfo* get() const { return h_; }
  FileInfo** out() { reset(); return &h_; }
  // Closes now and returns the close's result (VeskOk for no handle).
  ResultCode close();
  void reset();

 private:
  FileInfo* h_ = nullptr;
};

// Opens a language, type or FPT file read-only; throws CliError (exit 2) when
// it is not one or cannot be read.
Kind openResource(const std::string& path, bool checkCrc, Handle* handle);

struct ResourceRef {
  uint8_t scope = 0;
  uint32_t index = 0;
};

// The common header and resource identity of a file.
struct Header {
  bool standard = false;  // marker "S"
  uint8_t formatMajor = 0, formatMinor = 0;
  uint16_t dataMajor = 0;
  uint8_t dataMinor = 0;
  Stamp stamp;
  uint8_t scope = 0;
  uint8_t refId[8] = {};
  std::string description, creator, url;  // as stored, trailing spaces dropped
  ResourceRef descriptionRef, creatorRef;
};

ResultCode readHeader(FileInfo* h, Header* out);

// The description text the library builds for a kind and data version.
std::string builtDescription(Kind k, uint16_t dataMajor, uint8_t dataMinor);

// The creator text of a file starts with this and is followed by the
// creator's own text and ".\n" (cut when it is long).
extern const char kCreatorPrefix[];
// The creator argument of VeskSetFileHdrInfo that rebuilds the stored bytes
// of `text`; false when no argument can (it lacks the prefix).
bool creatorArgumentFor(const std::string& text, std::string* creator);

}  // namespace vesk::cli
