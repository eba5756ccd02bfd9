// The list of open file handles and the kind registry.
#include "engine/kinds.h"
#include "base/release_observer.h"
#include "engine/slide.h"

// Defined here because the slide member is a unique_ptr to SlideWindow, which file_info.h only
// declares; its deleter needs the complete type.
FileInfo::FileInfo() = default;
FileInfo::~FileInfo() = default;

namespace vesk {
namespace {

FileInfo* g_head = nullptr;
const KindOps* g_kinds[kKindTableSize] = {};  // constant-initialized: safe to fill from static initializers

}  // namespace

// A null pointer or a code outside the container kinds is ignored, and a second registration for
// the same code replaces the first.
void registerKind(const KindOps* ops) {
  if (ops && isContainerKind(ops->fileType)) g_kinds[ops->fileType] = ops;
}

const KindOps* kindOps(uint32_t fileType) {
  return isContainerKind(fileType) ? g_kinds[fileType] : nullptr;
}

ResultCode kindMismatch(uint32_t fileType) {
  switch (fileType) {
    case VeskFileCatalog: return VeskErrNotCatalog;
    case VeskFileLanguage: return VeskErrNotLanguageFile;
    case VeskFileType: return VeskErrNotTypeFile;
    case VeskFileFpt: return VeskErrNotFptFile;
    case VeskFileFormat: return VeskErrNotFormatFile;
    default: return VeskErrInternal;
  }
}

ResultCode allocateHandle(uint32_t fileType, FileInfo** out) {
  auto info = std::make_unique<FileInfo>();
  info->signature = FileInfo::kSignature;
  info->fileType = fileType;
  const KindOps* ops = kindOps(fileType);
  ResultCode rc = VeskOk;
  if (ops) {
    info->kind = ops->makePart();
  } else {
    rc = VeskErrUnimplemented;
  }
  // The handle is linked even when the kind has no operations. Its stream is still null, so
  // validateHandle refuses it until the caller has set one.
  info->next = g_head;
  g_head = info.release();
  *out = g_head;
  return rc;
}

ResultCode validateHandle(FileInfo* info, uint32_t fileType) {
  if (info == nullptr) return VeskErrHandle;
  FileInfo* prev = nullptr;
  FileInfo* cur = g_head;
  while (cur != nullptr && cur != info) {
    prev = cur;
    cur = cur->next;
  }
  if (cur == nullptr) return VeskErrHandle;
  if (cur->signature != FileInfo::kSignature || !cur->stream) return VeskErrHandle;
  // The code names the kind asked for, not the handle's own, and the list order stays as it was.
  if (fileType != 0 && cur->fileType != fileType) return kindMismatch(fileType);
  // With the list A, B, C, validating C gives C, A, B.
  if (prev != nullptr) {  // move to the front: the next call on it is found at once
    prev->next = cur->next;
    cur->next = g_head;
    g_head = cur;
  }
  return VeskOk;
}

void releaseHandle(FileInfo*& info) {
  FileInfo* victim = info;
  info = nullptr;
  if (victim == nullptr) return;
  // link points at the pointer that leads to the current node, g_head or a next field, so
  // unlinking the head needs no case of its own.
  for (FileInfo** link = &g_head; *link != nullptr; link = &(*link)->next) {
    if (*link == victim) {
      *link = victim->next;
      break;
    }
  }
  noteReleased(victim);
  if (victim->stream) victim->stream->abandon();
  victim->signature = 0;
  delete victim;
}

}  // namespace vesk
