// VeskCatalogRefresh: every file entry found in a directory is rebuilt from
// the directories' listings. The directory records stay; the space of the
// dropped entries is reclaimed by cutting the data block after the last
// directory record (moving the furthest one into a gap first, when it
// fits), and the new entries follow.
//
// Files are inspected first and stored afterwards: each kind's array then
// grows to its final size before it holds any entry, so the data block
// slides over the few directory records only, and a refresh costs about
// what opening and checking the files costs.
#include <algorithm>
#include <string>
#include <vector>

#include "base/guard.h"
#include "catalog/cat_part.h"
#include "engine/container.h"
#include "engine/record_io.h"
#include "engine/slide.h"
#include "platform/env.h"

namespace vesk::catalog {
namespace {

struct DirRecord {
  uint32_t offset = 0;
  uint32_t size = 0;  // body length + 4
  std::string name;
};

struct Found {
  Entry entry;
  std::string path;
};

// A file entry with directory index 0 was added on its own: such a catalog
// cannot be rebuilt from its directories.
ResultCode checkRefreshable(FileInfo& info) {
  CatPart& p = part(info);
  if (!p.holdsAddedFiles) {
    Entry e;
    bool found = false;
    for (uint32_t kind = kFirstFileKind; kind <= kLastFileKind && !found; ++kind) {
      const IndexArray& array = filesOf(info, kind);
      for (uint32_t i = 1; i <= array.count && !found; ++i) {
        uint32_t offset = 0;
        VESK_TRY(entryOffset(array, i, &offset));
        VESK_TRY(readEntry(info, offset, &e, nullptr));
        found = e.dirIndex == 0;
      }
    }
    p.holdsAddedFiles = found;
  }
  return *p.holdsAddedFiles ? VeskErrUnimplemented : VeskOk;
}

ResultCode readDirectories(FileInfo& info, std::vector<DirRecord>* out) {
  const IndexArray& dirs = part(info).dirs;
  out->resize(dirs.count);
  for (uint32_t i = 1; i <= dirs.count; ++i) {
    DirRecord& d = (*out)[i - 1];
    uint16_t body = 0;
    VESK_TRY(entryOffset(dirs, i, &d.offset));
    VESK_TRY(readDirName(info, d.offset, &d.name, &body));
    d.size = body + 4u;
  }
  return VeskOk;
}

// Moves the furthest directory record into the largest gap between
// directory records when it fits there, then cuts the data block after the
// last byte of the last record.
ResultCode reclaim(FileInfo& info, std::vector<DirRecord>& dirs) {
  if (dirs.empty()) return VeskOk;  // a damaged catalog: leave its data block alone
  size_t far = 0;
  for (size_t i = 1; i < dirs.size(); ++i) {
    if (dirs[i].offset > dirs[far].offset) far = i;
  }
  size_t gapAfter = dirs.size();
  uint64_t largest = 0;
  for (size_t i = 0; i < dirs.size(); ++i) {
    const uint64_t following = static_cast<uint64_t>(dirs[i].offset) + dirs[i].size;
    uint64_t nearest = UINT64_MAX;
    for (const DirRecord& d : dirs) {
      if (d.offset >= following) nearest = std::min<uint64_t>(nearest, d.offset);
    }
    if (nearest == UINT64_MAX) continue;
    if (gapAfter == dirs.size() || nearest - following > largest) {
      largest = nearest - following;
      gapAfter = i;
    }
  }
  if (gapAfter != dirs.size() && largest >= dirs[far].size) {
    std::vector<uint8_t> record(dirs[far].size);
    const uint32_t to = dirs[gapAfter].offset + dirs[gapAfter].size;
    VESK_TRY(io::seek(info, dirs[far].offset));
    VESK_TRY(io::read(info, record.data(), record.size()));
    VESK_TRY(io::seek(info, to));
    VESK_TRY(io::write(info, record.data(), record.size()));
    part(info).dirs[static_cast<uint32_t>(far + 1)] = to;
    dirs[far].offset = to;
  }
  uint64_t last = info.dataOffset;
  for (const DirRecord& d : dirs) last = std::max<uint64_t>(last, static_cast<uint64_t>(d.offset) + d.size - 1);
  // The block keeps at least its own CRC.
  info.dataLength = static_cast<uint32_t>(std::max<uint64_t>(last - info.dataOffset + 1, 2));
  info.headerDirty = true;
  info.dataDirty = true;
  if (!info.stream->setLength(dataBlockEnd(info))) return VeskErrSystem;
  return VeskOk;
}

bool skipped(const platform::DirEntry& item, const std::string& dirName) {
  if (item.hidden || item.system || item.directory) return true;
  const size_t dot = item.name.rfind('.');
  const std::string base = item.name.substr(0, dot);
  const std::string ext = dot == std::string::npos ? std::string() : item.name.substr(dot);
  if (base.find('~') != std::string::npos || ext.find_first_of("~#$") != std::string::npos) return true;
  return dirName.size() + item.name.size() > kMaxListedPath;
}

// Lists every directory and inspects what it holds, in directory order and
// then the platform's listing order. Directories that cannot be listed and
// files that cannot be catalogued are passed over; running out of memory
// while a file is inspected is no per-file matter and stops the scan.
ResultCode scan(const std::vector<DirRecord>& dirs, std::vector<Found>* found) {
  std::vector<platform::DirEntry> items;
  for (size_t d = 0; d < dirs.size(); ++d) {
    if (!platform::env().listDirectory(dirs[d].name, &items)) continue;
    for (const platform::DirEntry& item : items) {
      if (skipped(item, dirs[d].name)) continue;
      Found f;
      f.path = dirs[d].name + item.name;
      const uint64_t exhausted = memoryExhaustions();
      const ResultCode rc = inspect(f.path, static_cast<uint16_t>(d + 1), &f.entry);
      if (memoryExhaustions() != exhausted) return VeskErrSystem;
      if (rc == VeskOk) found->push_back(std::move(f));
    }
  }
  return VeskOk;
}

// What a refresh replaces, kept until it has finished: the file arrays, the
// data block's bytes and where the block lies. A refresh that fails puts
// them back, so the catalog is as it was.
struct Saved {
  IndexArray dirs;
  IndexArray files[kFileKinds];
  uint32_t dataOffset = 0, dataLength = 0, headerLength = 0;
  uint64_t fileLength = 0;
  bool headerDirty = false, dataDirty = false;
  std::vector<uint8_t> block;

  ResultCode take(FileInfo& info) {
    const CatPart& p = part(info);
    dirs = p.dirs;
    for (uint32_t k = 0; k < kFileKinds; ++k) files[k] = p.files[k];
    dataOffset = info.dataOffset;
    dataLength = info.dataLength;
    headerLength = info.headerLength;
    fileLength = info.stream->length();
    headerDirty = info.headerDirty;
    dataDirty = info.dataDirty;
    const uint64_t end = std::min<uint64_t>(dataBlockEnd(info), fileLength);
    if (end <= dataOffset) return VeskOk;
    block.resize(static_cast<size_t>(end - dataOffset));
    VESK_TRY(io::seek(info, dataOffset));
    return io::read(info, block.data(), block.size());
  }

  // Allocates nothing. A stream in error cannot be written back: the
  // catalog then stays as the refresh left it, and its close fails.
  void restore(FileInfo& info) {
    if (info.stream->error() != VeskOk) return;
    if (!block.empty()) {
      if (io::seek(info, dataOffset) != VeskOk || io::write(info, block.data(), block.size()) != VeskOk) return;
    }
    if (info.stream->length() > fileLength && !info.stream->setLength(fileLength)) return;
    CatPart& p = part(info);
    p.dirs.entries.swap(dirs.entries);
    p.dirs.count = dirs.count;
    for (uint32_t k = 0; k < kFileKinds; ++k) {
      p.files[k].entries.swap(files[k].entries);
      p.files[k].count = files[k].count;
      p.paths[k].forget();
    }
    info.dataOffset = dataOffset;
    info.dataLength = dataLength;
    info.headerLength = headerLength;
    info.headerDirty = headerDirty;
    info.dataDirty = dataDirty;
    if (info.slide) info.slide->valid = false;  // it knows the block the refresh left
  }
};

// Rebuilds the entries from what the scan found, after reclaiming the space
// of the old ones.
ResultCode rebuild(FileInfo& info, std::vector<DirRecord>& dirs, const std::vector<Found>& found) {
  for (uint32_t kind = kFirstFileKind; kind <= kLastFileKind; ++kind) {
    IndexArray& array = filesOf(info, kind);
    std::fill(array.entries.begin(), array.entries.end(), 0);
    array.count = 0;
    pathsOf(info, kind).forget();
    pathsOf(info, kind).known = true;
  }
  info.headerDirty = true;
  VESK_TRY(reclaim(info, dirs));

  uint32_t wanted[kFileKinds] = {};
  for (const Found& f : found) ++wanted[kindSlot(f.entry.fileType)];
  for (uint32_t kind = kFirstFileKind; kind <= kLastFileKind; ++kind) {
    IndexArray& array = filesOf(info, kind);
    const uint32_t want = std::min(wanted[kindSlot(kind)], kFileLimit);
    while (array.capacity() < want) {
      const ResultCode rc = growArray(info, array, kFileLimit);
      if (rc == VeskErrFileFull) break;  // what does not fit is passed over below
      VESK_TRY(rc);
    }
  }
  for (const Found& f : found) {
    // Duplicates, paths too long for a record and full arrays are passed
    // over; anything else fails the refresh.
    const ResultCode rc = store(info, f.entry, f.path);
    if (rc != VeskOk && rc != VeskErrDuplicate && rc != VeskErrParameter && rc != VeskErrFileFull) return rc;
  }
  // A failed write to the catalog itself is no per-file matter.
  return info.stream->error();
}

}  // namespace

ResultCode refresh(FileInfo& info) {
  CatPart& p = part(info);
  VESK_TRY(checkRefreshable(info));
  std::vector<DirRecord> dirs;
  VESK_TRY(readDirectories(info, &dirs));
  // Everything that can fail without touching the catalog comes first.
  std::vector<Found> found;
  VESK_TRY(scan(dirs, &found));
  Saved saved;
  VESK_TRY(saved.take(info));
  const ResultCode rc = guarded([&] { return rebuild(info, dirs, found); });
  if (rc != VeskOk) {
    saved.restore(info);
    return rc;
  }
  p.holdsAddedFiles = false;
  p.stale = false;
  return VeskOk;
}

}  // namespace vesk::catalog

using namespace vesk;

extern "C" ResultCode VESKAPI VeskCatalogRefresh(CatalogInfo* pInfo) {
  VESK_GUARDED(
      VESK_TRY(catalog::validate(pInfo));
      if (!pInfo->modifiable) return VeskErrNotModifiable;
      return catalog::refresh(*pInfo););
}
