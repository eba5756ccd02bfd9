// Reading profile records: the whole record for the getters and the member
// functions, only key and name for the sorted searches, and the walk over the
// member entries.
#include "profiles/fpt_record.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/record_bytes.h"
#include "engine/record_io.h"

namespace vesk::profiles {
namespace {

// Parses the head of a record body; the cursor stops at the member area.
void parseHead(const FileInfo& info, RecordCursor& c, ProfileHead* h) {
  // The reads follow the stored order, so none can be moved. They are not checked one by one: the
  // caller must ask the cursor's ok() afterwards before using the head.
  h->key = c.u16();
  // A format without the flag has no byte for it either, so 0 is supplied and the cursor stays
  // put. The name length is therefore at body position 2 in format 1, 3 in format 2 and 4 from
  // format 3 on.
  h->obsolete = hasObsoleteFlag(info) ? c.u8() : 0;
  h->inherit = hasInheritFlag(info) ? c.u8() : 0;
  h->name = c.shortString();
  h->resNmScope = c.u8();
  h->resNmIndex = c.u24();
  h->resCmtScope = c.u8();
  h->resCmtIndex = c.u24();
  h->manNVs = c.u8();
  h->optNVs = c.u8();
  h->manCPs = c.u8();
  h->optCPs = c.u8();
  h->principalNV = c.u8();
}

}  // namespace

ResultCode checkSlot(FileInfo& info, uint32_t index) {
  return checkEntry(part(info).primary, index);
}

// Fills a Profile that may have held another record before. A failure can leave it with the new
// offset but an incomplete body or head, so the caller must not use it then.
ResultCode loadProfile(FileInfo& info, uint32_t offset, Profile* profile) {
  uint32_t index = 0;
  uint16_t bodyLength = 0;
  VESK_TRY(readRecordFrame(info, offset, &index, &bodyLength));
  profile->offset = offset;
  profile->index = static_cast<uint16_t>(index);
  profile->body.resize(bodyLength);
  VESK_TRY(io::read(info, profile->body.data(), bodyLength));
  RecordCursor c(profile->body.data(), profile->body.size());
  parseHead(info, c, &profile->head);
  if (!c.ok()) return VeskErrInternal;
  profile->memberArea = c.pos();
  // Makes room for one position per NV and CP entry, which slotEntry later fills by index. Old
  // positions may survive the resize; forgetEntries makes them count as unwalked, and needs
  // memberArea to be set already.
  profile->entryAt.resize(profile->nvCount() + profile->cpCount());
  profile->forgetEntries();
  return VeskOk;
}

void rememberHead(FileInfo& info, uint32_t offset, uint16_t key, std::string_view name) {
  FptPart& p = part(info);
  // The budget counts name bytes plus sizeof(RecordHead) for each entry. A head that would exceed
  // it is simply not cached.
  if (p.headBytes + name.size() + sizeof(RecordHead) > FptPart::kHeadCacheBytes) return;
  if (p.heads.count(offset) != 0) return;
  // A cache that cannot grow stays as it is: an entry goes in whole or not
  // at all, and running out of memory here fails no call.
  try {
    RecordHead head;
    head.key = key;
    head.name.assign(name);
    p.heads.emplace(offset, std::move(head));
    // Counted only after emplace has succeeded, so an allocation failure leaves the total matching
    // the map.
    p.headBytes += name.size() + sizeof(RecordHead);
  } catch (const std::bad_alloc&) {
  }
}

// On a miss *head points at scratch, even if the head has just been cached, so scratch must live
// as long as *head is used. On a hit it points into the map, whose elements stay in place when
// others are added.
ResultCode readHead(FileInfo& info, uint32_t offset, RecordHead* scratch, const RecordHead** head) {
  FptPart& p = part(info);
  const auto cached = p.heads.find(offset);
  if (cached != p.heads.end()) {
    *head = &cached->second;
    return VeskOk;
  }
  uint32_t index = 0;
  uint16_t bodyLength = 0;
  VESK_TRY(readRecordFrame(info, offset, &index, &bodyLength));
  // Room for the longest possible start of a record: key 2, both flags 2, name length 1 and 255
  // characters, 260 bytes in all. A shorter body is read only to its end.
  uint8_t bytes[2 + 2 + 1 + kMaxName];
  const size_t n = std::min<size_t>(bodyLength, sizeof bytes);
  VESK_TRY(io::read(info, bytes, n));
  RecordCursor c(bytes, n);
  scratch->key = c.u16();
  // Must skip the same flag bytes that parseHead reads: none in format 1, one in format 2, two
  // from format 3 on.
  c.skip((hasObsoleteFlag(info) ? 1 : 0) + (hasInheritFlag(info) ? 1 : 0));
  scratch->name = c.shortString();
  if (!c.ok()) return VeskErrInternal;
  rememberHead(info, offset, scratch->key, scratch->name);
  *head = scratch;
  return VeskOk;
}

// The sign is reduced to -1, 0 or 1. "AB" sorts before "ABC", and "a" (0x61) after "B" (0x42).
int compareNames(std::string_view a, std::string_view b) {
  const size_t common = std::min(a.size(), b.size());
  const int r = common == 0 ? 0 : std::memcmp(a.data(), b.data(), common);  // memcmp compares unsigned bytes
  if (r != 0) return r < 0 ? -1 : 1;
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// The returned function keeps a reference to info and a view of the wanted name, so both must
// outlive it. A negative result means that the wanted name sorts before the record's.
RecordCompare nameCompare(FileInfo& info, std::string_view wanted) {
  return [&info, wanted](uint32_t offset, int* result) -> ResultCode {
    RecordHead scratch;
    const RecordHead* head = nullptr;
    VESK_TRY(readHead(info, offset, &scratch, &head));
    *result = compareNames(wanted, head->name);
    return VeskOk;
  };
}

// Uses the same sign rule as nameCompare: wanted 5 against a record key of 9 gives -1.
RecordCompare keyCompare(FileInfo& info, uint16_t wanted) {
  return [&info, wanted](uint32_t offset, int* result) -> ResultCode {
    RecordHead scratch;
    const RecordHead* head = nullptr;
    VESK_TRY(readHead(info, offset, &scratch, &head));
    *result = wanted < head->key ? -1 : (wanted > head->key ? 1 : 0);
    return VeskOk;
  };
}

ResultCode locateProfile(FileInfo* info, uint32_t fptIndex, const Profile** profile) {
  VESK_TRY(validate(info));
  FptPart& p = part(*info);
  if (fptIndex == 0 || fptIndex > p.primary.count) return VeskErrParameter;
  if (!p.primary.intact() || p.primary[fptIndex] == 0) return VeskErrInternal;
  const uint32_t offset = p.primary[fptIndex];
  if (!p.lastRead) p.lastRead = std::make_shared<Profile>();
  Profile& last = *p.lastRead;
  const Stream& s = *info->stream;
  // The copy is reused only if it is the same record, nothing was written through the stream
  // since, the stream has no error and the data block has neither moved nor changed length.
  const bool current = p.lastReadValid && last.offset == offset && p.lastReadGeneration == s.generation() &&
                       s.error() == VeskOk && p.lastReadDataOffset == info->dataOffset &&
                       p.lastReadDataLength == info->dataLength;
  if (!current) {
    // Cleared before loading, because loadProfile overwrites the copy piece by piece and sets its
    // offset early; a failed load would otherwise pass for the wanted record next time.
    p.lastReadValid = false;
    VESK_TRY(loadProfile(*info, offset, &last));
    p.lastReadValid = true;
    p.lastReadGeneration = s.generation();
    p.lastReadDataOffset = info->dataOffset;
    p.lastReadDataLength = info->dataLength;
  }
  *profile = &last;
  return VeskOk;
}

ResultCode stepEntry(const Profile& p, size_t* pos, uint16_t* length) {
  const size_t size = p.body.size();
  // The order of the tests keeps the unsigned subtraction from wrapping. With a body of 10 bytes
  // and *pos 6, 2 bytes remain behind the length word: a length of 2 moves *pos to 10, a length of
  // 3 is refused. Both outputs change only on success.
  if (*pos > size || size - *pos < 2) return VeskErrInternal;
  const uint16_t n = getU16(p.body.data() + *pos);
  if (size - *pos - 2 < n) return VeskErrInternal;
  *length = n;
  *pos += 2 + size_t{n};
  return VeskOk;
}

ResultCode groupEntries(const Profile& p, Group g, uint32_t count, std::vector<Entry>* out) {
  out->clear();
  out->reserve(count);
  // NV entries come first and vary in length, so CP entries are reached only by stepping over
  // them. With N = 3 and count = 2, five entries are walked and the last two become slots 1 and 2.
  const uint32_t skip = g == Group::CP ? p.nvCount() : 0;
  size_t pos = p.memberArea;
  for (uint32_t i = 0; i < skip + count; ++i) {
    const size_t at = pos;
    uint16_t length = 0;
    VESK_TRY(stepEntry(p, &pos, &length));
    if (i >= skip) out->push_back({i - skip + 1, at, length});
  }
  return VeskOk;
}

ResultCode slotEntry(const Profile& p, Group g, uint32_t slot, Entry* out) {
  if (slot == 0 || slot > groupSize(p, g)) return VeskErrParameter;
  // Zero-based position across both groups: with N = 3, CP slot 2 is entry 4.
  const uint32_t number = (g == Group::CP ? p.nvCount() : 0) + slot - 1;
  if (number >= p.entryAt.size()) {
    // A record without room for the walk (not loaded from the file): from
    // the start of the member area.
    size_t pos = p.memberArea, at = pos;
    uint16_t length = 0;
    for (uint32_t i = 0; i <= number; ++i) {
      at = pos;
      VESK_TRY(stepEntry(p, &pos, &length));
    }
    *out = {slot, at, length};
    return VeskOk;
  }
  // The walk goes on from where it stopped; every entry up to this one is
  // checked once, as walking from the start would check it.
  while (p.walked <= number) {
    const size_t at = p.walkEnd;
    uint16_t length = 0;
    VESK_TRY(stepEntry(p, &p.walkEnd, &length));
    // Reached only if stepEntry succeeded, so after a damaged entry the walk stays in front of it
    // and a later call fails there again.
    p.entryAt[p.walked++] = static_cast<uint32_t>(at);
  }
  // The length is read again from the body without a check, since the walk has already proved that
  // it lies inside.
  const size_t at = p.entryAt[number];
  *out = {slot, at, getU16(p.body.data() + at)};
  return VeskOk;
}

}  // namespace vesk::profiles
