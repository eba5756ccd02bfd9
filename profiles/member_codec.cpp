// Parsing and building NV and CP member bodies, member numbers, the
// in-place renumbering shared by both kinds of member, the value arrays
// handed to callers and the step of the writing sequence that appends a
// member to the profile record at the end of the data block.
#include "profiles/member_codec.h"

#include <cstdlib>

#include "engine/byte_array.h"
#include "engine/record_bytes.h"
#include "engine/record_io.h"

namespace vesk::profiles {
namespace {

// A cursor over the member body of entry e.
RecordCursor memberCursor(const Profile& p, const Entry& e) {
  // The cursor ends where this entry ends, not where the record does, so a damaged length inside
  // the member shows up as a failed cursor instead of running into the next member's bytes.
  return RecordCursor(p.body.data(), e.memberAt() + e.length, e.memberAt());
}

// Reads the part that NV and CP members share, in exactly the order encodeText writes it. Any
// nonzero mandatory byte becomes 1.
void parseText(RecordCursor& c, MemberText* t) {
  t->name = c.shortString();
  t->mandatory = c.u8() != 0 ? 1 : 0;
  t->resNmScope = c.u8();
  t->resNmIndex = c.u24();
  t->resCmtScope = c.u8();
  t->resCmtIndex = c.u24();
}

// The indexes are stored in three bytes, so their top byte is dropped: 0x01000005 is written as
// 0x000005.
void encodeText(RecordWriter& s, const MemberText& t) {
  s.shortString(t.name);
  s.u8(t.mandatory != 0 ? 1 : 0);
  s.u8(t.resNmScope);
  s.u24(t.resNmIndex & 0xFFFFFF);
  s.u8(t.resCmtScope);
  s.u24(t.resCmtIndex & 0xFFFFFF);
}

// Returns a pointer into the record, not a copy. An absent block consumes no bytes, so the next
// block starts where it would have been.
const uint8_t* block(RecordCursor& c, bool present, size_t length) { return present ? c.bytes(length) : nullptr; }

// Where the member number sits in a member body.
size_t numberOffset(Group g) { return g == Group::CP ? 2 : 0; }

}  // namespace

// The value pointers in *m point into p.body and hold only while that body is unchanged. The
// cursor is checked once, at the end, so after VeskErrInternal *m may be partly filled and must
// not be used.
ResultCode parseNv(const FileInfo& info, const Profile& p, const Entry& e, NvMember* m) {
  RecordCursor c = memberCursor(p, e);
  m->number = hasMemberNumbers(info) ? c.u16() : static_cast<uint16_t>(e.slot);
  parseText(c, &m->text);
  m->nvtScope = c.u8();
  m->nvtIndex = c.u16();
  m->flags = c.u8();
  m->valLen = c.u8();
  // The flags decide which blocks exist, and both share one length: flags 0x03 with length 2 means
  // two minimum bytes followed by two maximum bytes.
  m->valMin = block(c, m->flags & kNvMinFlag, m->valLen);
  m->valMax = block(c, m->flags & kNvMaxFlag, m->valLen);
  return c.ok() ? VeskOk : VeskErrInternal;
}

// Unlike an NV member, a CP member starts with appliesTo, which is why numberOffset gives 2 for
// this group. Without array details in the format, both array sizes keep their initial 0.
ResultCode parseCp(const FileInfo& info, const Profile& p, const Entry& e, CpMember* m) {
  RecordCursor c = memberCursor(p, e);
  m->appliesTo = c.u16();
  m->number = hasMemberNumbers(info) ? c.u16() : static_cast<uint16_t>(e.slot);
  if (hasArrayDetails(info)) {
    m->minArraySize = c.u16();
    m->maxArraySize = c.u16();
  }
  parseText(c, &m->text);
  m->cptScope = c.u8();
  m->cptIndex = c.u16();
  m->modifyArray = c.u8();
  m->flags = c.u8();
  m->valLen = c.u16();
  m->dflt = block(c, m->flags & kCpDefaultFlag, m->valLen);
  m->valMin = block(c, m->flags & kCpMinFlag, m->valLen);
  m->valMax = block(c, m->flags & kCpMaxFlag, m->valLen);
  return c.ok() ? VeskOk : VeskErrInternal;
}

// Room for a member's fixed fields and its name, made once, so that the
// fields are appended without growing the vector on the way.
constexpr size_t kMemberRoom = 32 + kMaxName;

// Here the pointers, not the flags, decide which blocks are written, while parseNv goes by the
// flags. The caller must keep the two in agreement, and valLen must fit the single byte stored for
// it.
std::vector<uint8_t> encodeNv(const FileInfo& info, const NvMember& m) {
  std::vector<uint8_t> bytes;
  bytes.reserve(kMemberRoom + 2 * size_t{m.valLen});
  RecordWriter s(&bytes);
  if (hasMemberNumbers(info)) s.u16(m.number);
  encodeText(s, m.text);
  s.u8(m.nvtScope);
  s.u16(m.nvtIndex);
  s.u8(m.flags);
  s.u8(m.valLen);
  if (m.valMin) s.bytes(m.valMin, m.valLen);
  if (m.valMax) s.bytes(m.valMax, m.valLen);
  return bytes;
}

std::vector<uint8_t> encodeCp(const FileInfo& info, const CpMember& m) {
  std::vector<uint8_t> bytes;
  bytes.reserve(kMemberRoom + 3 * size_t{m.valLen});
  RecordWriter s(&bytes);
  s.u16(m.appliesTo);
  if (hasMemberNumbers(info)) s.u16(m.number);
  if (hasArrayDetails(info)) s.zeros(4);  // no array details yet
  encodeText(s, m.text);
  s.u8(m.cptScope);
  s.u16(m.cptIndex);
  s.u8(m.modifyArray);
  s.u8(m.flags);
  s.u16(m.valLen);
  // The order default, minimum, maximum must match parseCp, since nothing in the bytes marks where
  // one block ends and the next begins.
  for (const uint8_t* b : {m.dflt, m.valMin, m.valMax}) {
    if (b) s.bytes(b, m.valLen);
  }
  return bytes;
}

ResultCode memberNumber(const FileInfo& info, const Profile& p, Group g, const Entry& e, uint16_t* number) {
  if (!hasMemberNumbers(info)) {
    *number = static_cast<uint16_t>(e.slot);
    return VeskOk;
  }
  RecordCursor c = memberCursor(p, e);
  // Only the number is read; the rest of the member is not checked. For a CP member this steps
  // over the two bytes of appliesTo.
  c.skip(numberOffset(g));
  *number = c.u16();
  return c.ok() ? VeskOk : VeskErrInternal;
}

ResultCode memberNumberOfSlot(const FileInfo& info, const Profile& p, Group g, uint32_t slot, uint16_t* number) {
  Entry e;
  VESK_TRY(slotEntry(p, g, slot, &e));
  if (!e.written()) return VeskErrEmptyRecord;
  return memberNumber(info, p, g, e, number);
}

ResultCode slotOfMemberNumber(const FileInfo& info, const Profile& p, Group g, uint16_t number, uint16_t* slot) {
  const uint32_t count = g == Group::NV ? p.nvCount() : p.cpCount();
  // Where numbers are slots, a number outside the group is a bad argument. One inside it that
  // names an unwritten slot passes this test and ends as VeskErrNotFound.
  if (!hasMemberNumbers(info) && (number == 0 || number > count)) return VeskErrParameter;
  std::vector<Entry> list;
  VESK_TRY(groupEntries(p, g, count, &list));
  for (const Entry& e : list) {
    if (!e.written()) continue;
    uint16_t n = 0;
    VESK_TRY(memberNumber(info, p, g, e, &n));
    if (n != number) continue;
    *slot = static_cast<uint16_t>(e.slot);
    return VeskOk;
  }
  return VeskErrNotFound;
}

ResultCode precedingMembers(const FileInfo& info, const Profile& p, Group g, uint32_t slot, uint16_t number,
                            Entry* last, bool* unwrittenBefore, bool* duplicate) {
  *unwrittenBefore = *duplicate = false;
  // CP entries follow all NV entries in the member area. With 3 NV members and CP slot 2, five
  // entries are walked: the first three are passed over, the fourth is CP slot 1 and the fifth
  // goes to *last.
  const uint32_t skip = g == Group::CP ? p.nvCount() : 0;
  size_t pos = p.memberArea;
  for (uint32_t i = 0; i < skip + slot; ++i) {
    const size_t at = pos;
    uint16_t length = 0;
    // Entries can be found only by adding up the lengths before them, so the step must also be
    // taken for the NV entries that are passed over.
    VESK_TRY(stepEntry(p, &pos, &length));
    if (i < skip) continue;
    const Entry e{i - skip + 1, at, length};
    if (i + 1 == skip + slot) {
      *last = e;
    } else if (!e.written()) {
      *unwrittenBefore = true;
    } else {
      uint16_t n = 0;
      VESK_TRY(memberNumber(info, p, g, e, &n));
      *duplicate |= hasMemberNumbers(info) && n == number;
    }
  }
  return VeskOk;
}

ResultCode renumber(FileInfo& info, const Profile& p, Group g, uint16_t oldNumber, uint16_t newNumber) {
  std::vector<Entry> list;
  VESK_TRY(groupEntries(p, g, groupSize(p, g), &list));
  const Entry* found = nullptr;
  bool taken = false;
  for (const Entry& e : list) {
    if (!e.written()) continue;
    uint16_t n = 0;
    VESK_TRY(memberNumber(info, p, g, e, &n));
    // The first holder of oldNumber is the one to change; any later member is tested against
    // newNumber. If both numbers are 5 and two members bear 5, the second sets taken and the
    // result is VeskErrDuplicate.
    if (found == nullptr && n == oldNumber) {
      found = &e;
    } else if (n == newNumber) {
      taken = true;
    }
  }
  if (found == nullptr) return VeskErrNotFound;
  if (taken) return VeskErrDuplicate;
  if (oldNumber == newNumber) return VeskOk;
  // The number has a fixed width of two bytes, so it can be overwritten without moving anything or
  // changing a length.
  VESK_TRY(io::seek(info, p.fileOffset(found->memberAt() + numberOffset(g))));
  VESK_TRY(io::writeU16(info, newNumber));
  info.dataDirty = true;
  return VeskOk;
}

// Works in two passes, so that no output is touched until every copy exists. There is room for
// three blocks, the most a CP member has; a longer list would overrun made.
ResultCode deliverValues(std::initializer_list<std::pair<const uint8_t*, uint8_t**>> blocks, uint16_t length) {
  uint8_t* made[3] = {};
  size_t i = 0;
  for (const auto& [source, out] : blocks) {
    if (source != nullptr && out != nullptr && (made[i] = newByteArray(source, length)) == nullptr) {
      for (uint8_t* m : made) std::free(m);
      return VeskErrSystem;
    }
    ++i;
  }
  i = 0;
  for (const auto& b : blocks) {
    if (b.second) *b.second = made[i];
    ++i;
  }
  return VeskOk;
}

// An unwritten entry is just its two-byte length of 0. With 4 entries left from e on, the data
// block must end exactly 8 bytes after the start of e.
bool recordEndsDataBlock(const FileInfo& info, const Profile& p, const Entry& e, uint32_t entriesFromHere) {
  return p.fileOffset(e.pos) + 2ull * entriesFromHere == dataBlockEnd(info);
}

ResultCode writeMember(FileInfo& info, const Profile& p, const Entry& e, const std::vector<uint8_t>& body,
                       uint32_t unwrittenAfter) {
  // The new body length counts everything up to the member, the member itself and the empty
  // entries after it: a member at 100 with 40 bytes and 3 slots to follow gives 146. The sum is 64
  // bits wide so that it cannot wrap before the test.
  const uint64_t bodyLength = e.memberAt() + body.size() + 2ull * unwrittenAfter;
  if (body.size() > 0xFFFF || bodyLength > 0xFFFF) return VeskErrInternal;
  std::vector<uint8_t> bytes;
  bytes.reserve(2 + body.size() + 2 * size_t{unwrittenAfter});
  RecordWriter s(&bytes);
  s.u16(static_cast<uint32_t>(body.size()));
  s.bytes(body.data(), body.size());
  s.zeros(2 * size_t{unwrittenAfter});
  // The handle's copy of the record, when p is that copy and current, is
  // brought in step with the bytes written, so that the next member of the
  // sequence finds the record without reading it again.
  FptPart& part = profiles::part(info);
  Profile* copy = part.lastRead.get();
  const bool keep = copy == &p && part.lastReadValid && part.lastReadGeneration == info.stream->generation();
  // Its room is made before anything is written: after the writes nothing
  // may fail.
  if (keep) copy->body.reserve(e.pos + bytes.size());
  // The copy is marked invalid before the first write, so a write that fails halfway cannot leave
  // it passing for current.
  part.lastReadValid = false;
  const uint64_t at = p.fileOffset(e.pos);
  VESK_TRY(io::seek(info, at));
  VESK_TRY(io::write(info, bytes.data(), s.size()));
  VESK_TRY(noteRecordWritten(info, at + s.size()));
  // The body length sits two bytes into the record, behind the profile index.
  VESK_TRY(io::seek(info, uint64_t{p.offset} + 2));
  VESK_TRY(io::writeU16(info, static_cast<uint32_t>(bodyLength)));
  if (keep) {
    // Cutting at e.pos removes the old empty entries, which the new bytes contain again after the
    // member. The generation is taken after the writes, so that they do not make the copy look
    // outdated.
    copy->body.resize(e.pos);
    copy->body.insert(copy->body.end(), bytes.begin(), bytes.end());
    copy->forgetEntries();
    part.lastReadValid = true;
    part.lastReadGeneration = info.stream->generation();
    part.lastReadDataOffset = info.dataOffset;
    part.lastReadDataLength = info.dataLength;
  }
  return VeskOk;
}

}  // namespace vesk::profiles
