// Opening, creating and closing container files. The exported open, edit and
// close functions are thin frames over these; the catalog uses them too.
#pragma once

#include <cstdint>
#include <string>

#include "engine/file_info.h"

namespace vesk {

// Opens an existing file read-only and reads its header region through the
// kind's open routine. On failure nothing is left behind. Catalogs have
// their own open functions: only they pass catalogAllowed.
ResultCode openForReading(const char* path, uint32_t fileType, bool checkCrc, bool catalogAllowed, FileInfo** out);

// Opens an existing file for editing (CRC check always on) or, when it does
// not exist, creates it at `createFormat` (VeskErrNewFile). Holds the
// file's write lock until close. On failure nothing is left behind: the
// stream is closed without writing, a file the call created is removed.
ResultCode openForEditing(const char* path, uint32_t fileType, uint8_t createFormat, bool catalogAllowed,
                          FileInfo** out);

// Writes back what changed and releases the handle, whatever happens; the
// result is the first failure. The handle must have been validated.
ResultCode closeHandle(FileInfo* info);

// The standard-file permission: a super user editing a file whose base name
// begins with "standard.".
bool standardFilePermission(const std::string& path);

}  // namespace vesk
