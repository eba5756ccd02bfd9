// The handle of one open resource file (catalog, language, type or FPT file):
// the common header fields in memory, the buffered stream and the kind's own
// part. Handles live on one process-wide list; a pointer that is not on the
// list is never dereferenced.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "api/veskap32.h"
#include "base/result.h"
#include "engine/index.h"
#include "engine/stream.h"

struct FileInfo;

namespace vesk {

// File type codes of the kinds held in the common container: catalogs,
// language, type and FPT files (format files are text). Tables of the kinds
// are indexed by the code; every kind but the catalog carries a resource
// identity.
constexpr uint32_t kFirstContainerKind = VeskFileCatalog;
constexpr uint32_t kLastContainerKind = VeskFileFpt;
constexpr size_t kKindTableSize = kLastContainerKind + 1;
inline bool isContainerKind(uint32_t fileType) {
  return fileType >= kFirstContainerKind && fileType <= kLastContainerKind;
}
inline bool hasIdentity(uint32_t fileType) { return fileType >= VeskFileLanguage && fileType <= kLastContainerKind; }

// Looks at the data block while an edit's open checks its CRC: the bytes
// behind the CRC field, in ascending order, one chunk after the other.
class DataBlockObserver {
 public:
  virtual ~DataBlockObserver() = default;
  virtual void see(const FileInfo& info, uint64_t offset, const uint8_t* bytes, size_t n) = 0;
};

// The kind's part of a handle. Its arrays() lists every index array of the
// kind, so that the engine can move records when the header region grows.
class KindPart {
 public:
  virtual ~KindPart() = default;
  virtual std::vector<IndexArray*> arrays() = 0;
  // What looks at the data block during an edit's CRC check, if anything.
  virtual DataBlockObserver* editObserver() { return nullptr; }
  // The data-block slide moved the record of entry `number` of array
  // `array` (a position in arrays()) to `offset`; `record` holds its `size`
  // bytes. For kinds that keep record offsets of their own.
  virtual void recordMoved(uint32_t /*array*/, uint32_t /*number*/, uint32_t /*offset*/, const uint8_t* /*record*/,
                           size_t /*size*/) {}

  // Set for a new file until the kind's file information was set.
  bool kindInfoPending = false;
};

// What the data-block slide knows of the front of the data block (engine/slide.h).
struct SlideWindow;

}  // namespace vesk

struct FileInfo {
  static constexpr uint32_t kSignature = 0xF11E;

  FileInfo();
  ~FileInfo();
  FileInfo(const FileInfo&) = delete;
  FileInfo& operator=(const FileInfo&) = delete;

  uint32_t signature = 0;
  std::unique_ptr<vesk::Stream> stream;
  uint32_t fileType = 0;
  FileInfo* next = nullptr;

  // The three banner texts as the handle holds them (at most 252, 256 and
  // 256 bytes less the terminator).
  std::string descText;
  std::string creatorText;
  std::string urlText;

  uint32_t resDescIndex = 0;
  uint32_t resCreIndex = 0;
  uint32_t lastPosition = 0;
  uint32_t dataOffset = 0;
  uint32_t dataLength = 0;
  uint32_t headerLength = 0;  // while editing: the bytes reserved for the header region
  uint16_t majorDataVer = 0;
  uint16_t year = 0;
  uint16_t headerCrc = 0;
  uint8_t resDescScope = 0;
  uint8_t resCreScope = 0;
  uint8_t majorFmtVer = 0;
  uint8_t minorFmtVer = 0;
  uint8_t minorDataVer = 0;
  uint8_t month = 0, day = 0, hour = 0, minute = 0, second = 0;
  uint8_t scope = 0;
  uint8_t refID[8] = {};

  bool user = false;
  bool modifiable = false;
  bool hdrInfoPending = false;
  bool versionPending = false;
  bool headerDirty = false;
  bool dataDirty = false;
  bool emptyEntriesEnabled = false;

  std::string path;  // as given to the call that opened it

  // The records at the front of the data block, in offset order, as the
  // data-block slide last found them; made by the first slide.
  std::unique_ptr<vesk::SlideWindow> slide;

  // The data CRC last verified, the range it covers and the CRC of each
  // piece of kCrcPiece bytes of it (from the byte behind the CRC field; the
  // last piece may be shorter): a close reads again only the pieces written
  // since, and what follows the range, instead of the whole block.
  static constexpr uint64_t kCrcPiece = 65536;
  struct VerifiedDataCrc {
    bool known = false;
    uint32_t dataOffset = 0;
    uint64_t end = 0;
    uint16_t crc = 0;
    std::vector<uint16_t> pieces;
  } verifiedDataCrc;

  std::unique_ptr<vesk::KindPart> kind;

  // The kind part as its own type; the caller has validated the file type.
  template <class Part>
  Part& part() {
    return static_cast<Part&>(*kind);
  }
};

namespace vesk {

// Makes a handle for fileType and links it at the head of the list. A kind
// without registered operations gives VeskErrUnimplemented together with the
// half-built handle, which the caller releases.
ResultCode allocateHandle(uint32_t fileType, FileInfo** out);
// Checks that the handle is live (and of the kind asked for; 0 accepts any)
// and moves it to the head of the list.
ResultCode validateHandle(FileInfo* info, uint32_t fileType);
// Unlinks and frees a handle (its stream must be closed or is abandoned).
void releaseHandle(FileInfo*& info);

// What a call does with an empty entry: VeskErrEmptyRecord once the handle
// enabled empty entries, else VeskOk and the kind's placeholder is served.
inline ResultCode emptyEntryResult(const FileInfo& info) {
  return info.emptyEntriesEnabled ? VeskErrEmptyRecord : VeskOk;
}

// The mismatch code for a kind: VeskErrNotCatalog .. VeskErrNotFormatFile.
ResultCode kindMismatch(uint32_t fileType);

}  // namespace vesk
