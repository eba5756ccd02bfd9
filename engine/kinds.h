// The file kinds plug into the engine here. Each kind registers its
// operations by file type code; the engine's open, edit and close reach them
// through kindOps() and never name a kind's internals.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/file_info.h"

namespace vesk {

struct KindOps {
  uint32_t fileType;
  // Width of a record's key field: 3 in language files, 2 elsewhere.
  uint32_t keyWidth;
  // Makes the kind's part of a new handle.
  std::unique_ptr<KindPart> (*makePart)();
  // Reads the kind header and index arrays; the stream stands after the
  // common header and the resource identity.
  ResultCode (*open)(FileInfo& info);
  // Sets up a new file: adds the kind header's size to the reserved header
  // length, sets kindInfoPending and grows the index arrays to their first
  // capacity.
  ResultCode (*create)(FileInfo& info);
  // Writes the kind header and index arrays at the stream position.
  ResultCode (*write)(FileInfo& info);
  // Optional: after an edit handle is made (language files build their
  // duplicate table here).
  ResultCode (*afterEditOpen)(FileInfo& info);
  // Optional: before the header is written at close (type files write back
  // their selected enumeration set).
  ResultCode (*preClose)(FileInfo& info);
};

// Kinds register from a static initializer in their own folder.
void registerKind(const KindOps* ops);
const KindOps* kindOps(uint32_t fileType);

struct KindRegistrar {
  explicit KindRegistrar(const KindOps* ops) { registerKind(ops); }
};

}  // namespace vesk
