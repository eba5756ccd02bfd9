// The slot rules that NVTs and CPTs share: validation, the placeholder of an
// empty slot, the search by name, storing a type (in place or appended),
// emptying a slot, finding a free one and the obsolete byte (record offset 4,
// formats 3 on).
#include "types/slots.h"

#include <algorithm>
#include <cstring>

#include "engine/container.h"
#include "engine/record_io.h"
#include "types/codec.h"
#include "typetree/typetree.h"

namespace vesk::types {
namespace {

// Compares two names as zero-terminated strings of unsigned bytes; either
// may end at its size without a terminator.
int compareNames(const char* a, size_t an, const char* b, size_t bn) {
  for (size_t i = 0;; ++i) {
    const unsigned ca = i < an ? static_cast<unsigned char>(a[i]) : 0u;
    const unsigned cb = i < bn ? static_cast<unsigned char>(b[i]) : 0u;
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == 0) return 0;
  }
}

// Compares `key` with the stored name of the type record at an offset; only
// the name is read, never the whole record.
RecordCompare storedNameOrder(FileInfo& info, const std::string& key) {
  return [&info, &key](uint32_t offset, int* result) -> ResultCode {
    uint32_t recordKey = 0;
    uint16_t body = 0;
    VESK_TRY(readRecordFrame(info, offset, &recordKey, &body));
    const size_t at = storedNameAt(info);
    if (body < at + 1) return VeskErrInternal;
    // The name's length byte and as much of the name as the body can hold,
    // in one read.
    uint8_t name[256];
    const size_t span = std::min<size_t>(body - at, sizeof name);
    VESK_TRY(io::seek(info, static_cast<uint64_t>(offset) + 4 + at));
    VESK_TRY(io::read(info, name, span));
    const uint8_t n = name[0];
    if (at + 1 + n > body) return VeskErrInternal;
    *result = compareNames(key.data(), key.size(), reinterpret_cast<const char*>(name + 1), n);
    return VeskOk;
  };
}

std::string storedNameOf(const TypeTree* tree) {
  const std::string_view name = typetree::rootName(tree);
  return name.size() > 4 ? std::string(name.substr(4)) : std::string();
}

}  // namespace

std::string namePrefix(const FileInfo& info, Group g) {
  return std::string(1, markerLetter(info)) + (g == Group::NV ? "NVT" : "CPT");
}

ResultCode checkSlot(FileInfo& info, Group g, uint16_t index) {
  return checkEntry(slotGroup(info, g).primary, index);
}

ResultCode makePlaceholder(const FileInfo& info, Group g, uint16_t index, TypeTree** out) {
  const std::string name = namePrefix(info, g) + "empty" + std::to_string(index) + "~";
  typetree::TreeHandle tree(typetree::newTree());
  ResultCode rc = typetree::addNode(tree.get(), typetree::kUnsignedShort, name, {});
  if (rc == VeskErrIncomplete) rc = typetree::setScalarDetails(tree.get(), 0, 255, 1, 0, 0);
  if (rc != VeskOk) return rc == VeskErrIncomplete ? VeskErrInternal : rc;
  *out = tree.release();
  return VeskOk;
}

ResultCode findByName(FileInfo& info, Group g, const char* name, uint32_t* offset) {
  if (name == nullptr || std::strlen(name) <= 4) return VeskErrParameter;
  if (name[0] != markerLetter(info)) return VeskErrNotFound;
  const std::string key(name + 4);
  const SlotGroup& s = slotGroup(info, g);
  uint32_t at = 0;
  VESK_TRY(findSorted(s.names, storedNameOrder(info, key), &at));
  *offset = s.names[at];
  return VeskOk;
}

ResultCode readType(FileInfo& info, Group g, uint32_t offset, TypeTree** out, Record* record, size_t* end) {
  VESK_TRY(readRecord(info, offset, record));
  return decodeType(info, namePrefix(info, g), record->body, out, end);
}

ResultCode checkStore(FileInfo& info, Group g, uint16_t index, TypeTree* tree) {
  VESK_TRY(typetree::validate(tree));
  if (!typetree::isComplete(tree) || tree->root == nullptr) return VeskErrSequence;
  if (typetree::holdsExtendedKinds(tree) && !holdsExtendedTypes(info)) {
    return VeskErrFormatVersion;
  }
  const SlotGroup& s = slotGroup(info, g);
  if (index == 0 || index > s.primary.count + 1) return VeskErrParameter;
  return VeskOk;
}

ResultCode storeType(FileInfo& info, Group g, uint16_t index, TypeTree* tree, const std::vector<uint8_t>& valueBlock) {
  SlotGroup& s = slotGroup(info, g);
  const bool newSlot = index > s.primary.count;
  const uint32_t current = newSlot ? 0 : s.primary[index];

  // A stored name may be held by this slot only.
  const std::string stored = storedNameOf(tree);
  SortedBound bound;
  VESK_TRY(lowerBoundSorted(s.names, storedNameOrder(info, stored), &bound));
  if (bound.cmp == 0 && s.names[bound.number] != current) return VeskErrDuplicate;

  uint32_t oldEntry = 0;
  uint16_t oldBody = 0;
  if (newSlot) {
    if (index > s.primary.capacity() && s.primary.capacity() >= slotLimit(info, g)) return VeskErrFileFull;
  } else if (current == 0) {
    if (s.emptyCount == 0) return VeskErrInternal;  // formats 2 and 3 keep no empty slots
  } else {
    uint32_t key = 0;
    VESK_TRY(readRecordFrame(info, current, &key, &oldBody));
    oldEntry = entryOf(s.names, current);
    if (oldEntry == 0) return VeskErrInternal;
  }

  // The record is complete in memory before anything reaches the file, so a
  // failed encoding leaves the file and the arrays as they were.
  EncodedType encoded;
  VESK_TRY(encodeType(info, index, tree, &encoded));
  encoded.bytes.insert(encoded.bytes.end(), valueBlock.begin(), valueBlock.end());
  VESK_TRY(sealRecord(&encoded.bytes));
  if (newSlot && index > s.primary.capacity()) {
    VESK_TRY(growIndexGroup(info, {&s.primary, &s.names}, slotLimit(info, g)));
  }

  const bool inPlace = current != 0 && encoded.bytes.size() - 4 <= oldBody;
  const uint32_t offset = inPlace ? current : dataBlockEnd(info);
  VESK_TRY(writeRecord(info, offset, encoded.bytes));

  if (current != 0) eraseAt(s.names, oldEntry);
  // A new name goes where the search above found its place: the name array
  // has not changed order since (growth only moves records).
  uint32_t entry = 0;
  const bool placed = current == 0 && bound.cmp != 0 && encoded.storedName == stored;
  const ResultCode inserted = placed ? insertAtBound(s.names, bound, &entry)
                                     : insertSorted(s.names, storedNameOrder(info, encoded.storedName), &entry);
  if (inserted != VeskOk) {
    if (current != 0) insertAt(s.names, oldEntry, current);
    return inserted;
  }
  s.names[entry] = offset;
  s.primary[index] = offset;
  if (newSlot) {
    s.primary.count = index;
  } else if (current == 0) {
    --s.emptyCount;
  }
  info.headerDirty = true;
  return VeskOk;
}

ResultCode deleteSlot(FileInfo& info, Group g, uint16_t index) {
  SlotGroup& s = slotGroup(info, g);
  if (index == 0 || index > s.primary.count + 1) return VeskErrParameter;
  if (!hasEmptyCounts(info)) return VeskErrFormatVersion;
  if (!info.modifiable) return VeskErrNotModifiable;
  if (index <= s.primary.count) {
    if (!s.primary.intact()) return VeskErrInternal;
    const uint32_t offset = s.primary[index];
    if (offset == 0) return VeskErrEmptyRecord;
    const uint32_t entry = entryOf(s.names, offset);
    if (entry == 0) return VeskErrInternal;
    eraseAt(s.names, entry);  // the record's bytes stay in the data block
    s.primary[index] = 0;
  } else {
    // The slot after the last is reserved without a type.
    if (s.primary.count >= 65534) return VeskErrParameter;
    if (index > s.primary.capacity()) VESK_TRY(growIndexGroup(info, {&s.primary, &s.names}, slotLimit(info, g)));
    s.primary[index] = 0;
    s.primary.count = index;
  }
  ++s.emptyCount;
  info.headerDirty = true;
  return VeskOk;
}

ResultCode findEmptySlot(FileInfo& info, Group g, uint16_t* answer) {
  uint32_t number = 0;
  *answer = 0;
  VESK_TRY(firstEmptyEntry(slotGroup(info, g).primary, 0xFFFF, &number));
  *answer = static_cast<uint16_t>(number);
  return VeskOk;
}

ResultCode getObsolete(FileInfo& info, Group g, uint16_t index, uint8_t* pObsolete) {
  const SlotGroup& s = slotGroup(info, g);
  if (index == 0 || index > s.primary.count || pObsolete == nullptr) return VeskErrParameter;
  if (!hasObsoleteByte(info)) {
    *pObsolete = 0;
    return VeskOk;
  }
  if (!s.primary.intact()) return VeskErrInternal;
  const uint32_t offset = s.primary[index];
  if (offset == 0) {
    VESK_TRY(emptyEntryResult(info));
    *pObsolete = 1;
    return VeskOk;
  }
  uint32_t key = 0;
  uint16_t body = 0;
  VESK_TRY(readRecordFrame(info, offset, &key, &body));
  if (body < 1) return VeskErrInternal;
  return io::readU8(info, pObsolete);
}

ResultCode setObsolete(FileInfo& info, Group g, uint16_t index) {
  const SlotGroup& s = slotGroup(info, g);
  if (!info.modifiable) return VeskErrNotModifiable;
  if (index == 0 || index > s.primary.count) return VeskErrParameter;
  if (!hasObsoleteByte(info)) return VeskErrFormatVersion;
  if (!s.primary.intact()) return VeskErrInternal;
  const uint32_t offset = s.primary[index];
  if (offset == 0) return emptyEntryResult(info);
  uint32_t key = 0;
  uint16_t body = 0;
  VESK_TRY(readRecordFrame(info, offset, &key, &body));
  if (body < 1) return VeskErrInternal;
  VESK_TRY(io::seek(info, static_cast<uint64_t>(offset) + 4));
  VESK_TRY(io::writeU8(info, 1));
  return noteRecordWritten(info, static_cast<uint64_t>(offset) + 5);
}

}  // namespace vesk::types
