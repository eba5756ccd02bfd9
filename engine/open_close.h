// Opening, creating and closing container files. The exported open, edit and
// close functions are thin frames over these; the catalog uses them too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/file_info.h"

namespace vesk {

// Opens an existing file read-only and reads its header region through the
// kind's open routine. On failure nothing is left behind. Catalogs have
// their own open functions: only they pass catalogAllowed. `window` is the
// stream's buffer size (engine/stream.h). With `dataCrcLater` a reader that
// reads the whole file has the data CRC checked from its own reads instead
// of in a pass of its own: the check is checkWatchedDataCrc's, and a failed
// open answers what the check at the open would have answered.
ResultCode openForReading(const char* path, uint32_t fileType, bool checkCrc, bool catalogAllowed, FileInfo** out,
                          size_t window = 0, bool dataCrcLater = false);

// Opens an existing file for editing (CRC check always on) or, when it does
// not exist, creates it at `createFormat` (VeskErrNewFile). Holds the
// file's write lock until close. Everything is written into the file's
// replacement, which takes the file's place at a successful close
// (engine/replacement.h). On failure nothing is left behind.
ResultCode openForEditing(const char* path, uint32_t fileType, uint8_t createFormat, bool catalogAllowed,
                          FileInfo** out);

// Makes a new file of `fileType` at `format` (a standard file when asked)
// that replaces whatever `path` names when it is closed successfully
// (VeskErrNewFile); conversion writes its output this way. Nothing changes
// at `path` before that close. `window` is the stream's buffer size.
ResultCode openForReplacing(const char* path, uint32_t fileType, uint8_t format, bool standard, FileInfo** out,
                            size_t window = 0);

// Releases a validated handle without writing anything: an edit's changes
// are dropped and the file stays as it was.
void abandonHandle(FileInfo* info);

// Writes back what changed and commits it, or on any failure drops it, and
// releases the handle, whatever happens; the result is the first failure.
// The handle must have been validated.
ResultCode closeHandle(FileInfo* info);

// The standard-file permission: a super user editing a file whose base name
// begins with "standard.".
bool standardFilePermission(const std::string& path);

}  // namespace vesk
