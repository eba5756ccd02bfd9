// The enumeration set record (layout in enum_set.h) and the selection that
// holds one set in memory: reading a record into it, the orders of the tag
// and file arrays, and writing a changed selection back when it is dropped.
#include <memory>

#include "engine/container.h"
#include "engine/record_bytes.h"
#include "engine/record_io.h"
#include "types/enum_set.h"

namespace vesk::types {
namespace {

unsigned fold(unsigned c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; }

// Compares two texts as zero-terminated strings of unsigned bytes, with or
// without folding the letters A-Z.
int compareTexts(const std::string& a, const char* b, size_t bn, bool foldCase) {
  for (size_t i = 0;; ++i) {
    unsigned ca = i < a.size() ? static_cast<unsigned char>(a[i]) : 0u;
    unsigned cb = i < bn ? static_cast<unsigned char>(b[i]) : 0u;
    if (foldCase) {
      ca = fold(ca);
      cb = fold(cb);
    }
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == 0) return 0;
  }
}

// Compares `key` with the tag (skipTag false) or the file name (true) of the
// set record at an offset, reading no more of the record than the text.
ResultCode compareWithRecord(FileInfo& info, uint32_t offset, const std::string& key, bool fileName, int* result) {
  const EnumSelection* s = part(info).selected.get();
  if (s != nullptr && offset == selectionOffset(info)) {
    const std::string& mine = fileName ? s->file : s->tag;
    *result = compareTexts(key, mine.data(), mine.size(), fileName);
    return VeskOk;
  }
  uint32_t recordKey = 0;
  uint16_t body = 0;
  VESK_TRY(readRecordFrame(info, offset, &recordKey, &body));
  char text[256];
  uint8_t n = 0;
  size_t used = 0;
  for (int field = 0; field <= (fileName ? 1 : 0); ++field) {
    VESK_TRY(io::readU8(info, &n));
    used += 1u + n;
    if (used > body) return VeskErrInternal;
    VESK_TRY(io::read(info, text, n));
  }
  *result = compareTexts(key, text, n, fileName);
  return VeskOk;
}

ResultCode parseSet(const FileInfo& info, const std::vector<uint8_t>& body, EnumSelection* s) {
  RecordCursor c(body.data(), body.size());
  s->tag = c.shortString();
  s->file = c.shortString();
  const uint16_t count = info.majorFmtVer >= 3 ? c.u16() : c.u16le();
  if (!c.ok()) return VeskErrInternal;
  if (count > kMaxMembers) return VeskErrInternal;  // more than a selection can hold
  s->members.resize(count);
  for (EnumMember& m : s->members) {
    m.value = c.u8();
    const uint16_t textAt = c.u16();  // from the start of the record: 4 bytes before the body
    m.resScope = c.u8();
    m.resIndex = c.u24();
    if (!c.ok() || textAt < 4) return VeskErrInternal;
    RecordCursor text(body.data(), body.size(), textAt - 4u);
    m.text = text.shortString();
    if (!text.ok()) return VeskErrInternal;
  }
  return VeskOk;
}

ResultCode buildSetRecord(const FileInfo& info, const EnumSelection& s, std::vector<uint8_t>* bytes) {
  if (selectionBodySize(s) > kMaxSetBody) return VeskErrInternal;
  RecordWriter w(bytes);
  w.u16(s.setIndex);
  w.u16(0);
  w.shortString(s.tag);
  w.shortString(s.file);
  const uint32_t count = static_cast<uint32_t>(s.members.size());
  if (info.majorFmtVer >= 3) {
    w.u16(count);
  } else {
    w.u16le(count);
  }
  const size_t table = w.size();
  w.zeros(7 * s.members.size());
  for (size_t i = 0; i < s.members.size(); ++i) {
    const EnumMember& m = s.members[i];
    const size_t textAt = w.size();
    w.shortString(m.text);
    uint8_t* entry = bytes->data() + table + 7 * i;
    entry[0] = m.value;
    putU16(entry + 1, static_cast<uint32_t>(textAt));
    entry[3] = m.resScope;
    putU24(entry + 4, m.resIndex);
  }
  return sealRecord(bytes);
}

// Appends the selection's record and points the set's entries at it. The
// entries are located before anything is written, so a failure leaves the
// arrays pointing at the previous record.
ResultCode writeSelection(FileInfo& info) {
  TypePart& p = part(info);
  const EnumSelection& s = *p.selected;
  if (s.setIndex == 0 || s.setIndex > p.sets.count || !p.sets.intact()) return VeskErrInternal;
  const uint32_t current = p.sets[s.setIndex];
  uint32_t tagAt = 0, fileAt = 0;
  VESK_TRY(findSorted(p.setTags, tagOrder(info, s.tag), &tagAt));
  VESK_TRY(findSorted(p.setFiles, fileOrder(info, s.file), &fileAt));
  if (p.setTags[tagAt] != current || p.setFiles[fileAt] != current) return VeskErrInternal;
  std::vector<uint8_t> bytes;
  VESK_TRY(buildSetRecord(info, s, &bytes));
  const uint32_t offset = dataBlockEnd(info);
  VESK_TRY(writeRecord(info, offset, bytes));
  p.sets[s.setIndex] = p.setTags[tagAt] = p.setFiles[fileAt] = offset;
  info.headerDirty = true;
  return VeskOk;
}

// A new set that never reached the file leaves no trace: its empty entries
// leave the sorted arrays and its slot is empty again (or gone, when it was
// the last one).
void abandonNewSet(FileInfo& info, uint16_t index) {
  TypePart& p = part(info);
  if (const uint32_t at = entryOf(p.setTags, 0)) eraseAt(p.setTags, at);
  if (const uint32_t at = entryOf(p.setFiles, 0)) eraseAt(p.setFiles, at);
  if (index == p.sets.count) {
    p.sets[index] = 0;
    --p.sets.count;
  } else if (index < p.sets.count) {
    ++p.setEmptyCount;
  }
  info.headerDirty = true;
}

}  // namespace

ResultCode checkSetSlot(FileInfo& info, uint16_t index) {
  TypePart& p = part(info);
  const ResultCode rc = checkEntry(p.sets, index);
  if (rc != VeskErrEmptyRecord) return rc;
  // A new set that is selected counts as used until it is first written.
  const EnumSelection* s = p.selected.get();
  return (s != nullptr && !s->placeholder && s->setIndex == index) ? VeskOk : VeskErrEmptyRecord;
}

uint32_t selectionOffset(FileInfo& info) {
  TypePart& p = part(info);
  const EnumSelection* s = p.selected.get();
  if (s == nullptr || s->setIndex == 0 || s->setIndex > p.sets.count || !p.sets.intact()) return 0;
  return p.sets[s->setIndex];
}

RecordCompare tagOrder(FileInfo& info, const std::string& key) {
  return [&info, &key](uint32_t offset, int* result) { return compareWithRecord(info, offset, key, false, result); };
}

RecordCompare fileOrder(FileInfo& info, const std::string& key) {
  return [&info, &key](uint32_t offset, int* result) { return compareWithRecord(info, offset, key, true, result); };
}

ResultCode selectStored(FileInfo& info, uint16_t index, uint32_t offset) {
  Record record;
  VESK_TRY(readRecord(info, offset, &record));
  auto s = std::make_unique<EnumSelection>();
  VESK_TRY(parseSet(info, record.body, s.get()));
  s->setIndex = index;
  part(info).selected = std::move(s);
  return VeskOk;
}

void selectPlaceholder(FileInfo& info, uint16_t index) {
  auto s = std::make_unique<EnumSelection>();
  s->tag = s->file = "empty" + std::to_string(index) + "~";
  s->setIndex = index;
  s->placeholder = true;
  part(info).selected = std::move(s);
}

ResultCode dropSelection(FileInfo& info) {
  TypePart& p = part(info);
  if (!p.selected) return VeskOk;
  ResultCode rc = VeskOk;
  if (p.selected->changed) {
    const bool neverWritten = selectionOffset(info) == 0;
    rc = writeSelection(info);
    if (rc != VeskOk && neverWritten && !p.selected->placeholder) abandonNewSet(info, p.selected->setIndex);
  }
  p.selected.reset();
  return rc;
}

void discardSelection(FileInfo& info) { part(info).selected.reset(); }

size_t selectionBodySize(const EnumSelection& s) {
  size_t size = 1 + s.tag.size() + 1 + s.file.size() + 2;
  for (const EnumMember& m : s.members) size += 7 + 1 + m.text.size();
  return size;
}

}  // namespace vesk::types
