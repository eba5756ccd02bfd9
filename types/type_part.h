// The type file's part of a handle.
//
// Kind header, after the resource identity (refID, scope); every field u16:
//   resDep0..resDep6, typDep0..typDep6   dependency values, kept unchanged
//   NVT count, CPT count, set count       slots of each group, empty ones included
//   NVT, CPT, set empty counts            formats 4 and 5 only
// With the 9 bytes of identity that is 43 bytes (formats 2, 3) or 49 (4, 5).
//
// Seven index arrays follow, in this order:
//   NVT primary (NVT count entries; 0 = empty slot), NVT names (the used
//   slots' offsets sorted by stored name), CPT primary, CPT names, set
//   primary, set tags (sorted by tag), set files (sorted by file name with
//   the letters A-Z folded). The primary entry number is the slot number the
//   API uses; the sorted arrays hold only the used slots.
//
// Every record's 2-byte key is its slot number. NVT and CPT records hold a
// type (codec.h), a CPT's followed by its value block (cpt.cpp); set records
// are described in enum_set.h.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/dependencies.h"
#include "engine/file_info.h"

namespace vesk::types {

constexpr uint32_t kKindPartSize = 43;          // identity + kind header, formats 2 and 3
constexpr uint32_t kKindPartSizeEmpties = 49;   // formats 4 and 5 add the three empty counts
constexpr uint32_t kGroupLimit = 65000;         // slots per group
constexpr uint32_t kStandardNvtLimit = 250;     // NVT slots of a file of scope 0

inline bool hasEmptyCounts(const FileInfo& info) { return info.majorFmtVer >= 4; }
// Formats 3 on store the obsolete byte of type records, the invalid-value
// fields of scalar nodes and a big-endian member count in set records.
inline bool hasObsoleteByte(const FileInfo& info) { return info.majorFmtVer >= 3; }
inline bool holdsExtendedTypes(const FileInfo& info) { return info.majorFmtVer >= 5; }

struct EnumMember {
  uint8_t value = 0;
  std::string text;
  uint8_t resScope = 0;
  uint32_t resIndex = 0;  // 24 bits reach the file
};

// The one enumeration set a handle works on, an in-memory copy of its record.
// The record's offset is not kept here: it is always the primary entry of the
// set's slot (0 until the set is first written), because growing an index can
// move records while a set is selected.
struct EnumSelection {
  std::string tag;
  std::string file;
  uint16_t setIndex = 0;
  bool changed = false;
  bool placeholder = false;  // an empty slot shown as "emptyN~"; it has no record
  std::vector<EnumMember> members;
};

// The slots of one type group: the primary array (its count is the group's
// slot count) and the name array (count = slots - empty slots).
struct SlotGroup {
  IndexArray primary;
  IndexArray names;
  uint16_t emptyCount = 0;
};

struct TypePart final : KindPart {
  bool awareUnsignedQuad = false;
  bool awareDoubleFloat = false;
  Dependencies deps;
  SlotGroup nvt;
  SlotGroup cpt;
  IndexArray sets;      // primary; its count is the set count
  IndexArray setTags;
  IndexArray setFiles;
  uint16_t setEmptyCount = 0;
  std::unique_ptr<EnumSelection> selected;

  std::vector<IndexArray*> arrays() override {
    return {&nvt.primary, &nvt.names, &cpt.primary, &cpt.names, &sets, &setTags, &setFiles};
  }
};

inline TypePart& part(FileInfo& info) { return info.part<TypePart>(); }

// A handle check for the type kind: VeskErrHandle or VeskErrNotTypeFile.
inline ResultCode validate(FileInfo* info) { return validateHandle(info, VeskFileType); }

// "S" for a standard file, "U" for a user file: the first letter of every
// name prefix the file hands out.
inline char markerLetter(const FileInfo& info) { return info.user ? 'U' : 'S'; }

// Puts `value` back at entry `number` of an array, moving the entries from
// there up by one (the undo of removing it). The array must have room.
void insertAt(IndexArray& array, uint32_t number, uint32_t value);
// Removes entry `number`, closing the gap.
void eraseAt(IndexArray& array, uint32_t number);
// The number of the first entry holding `value`, or 0.
uint32_t entryOf(const IndexArray& array, uint32_t value);

}  // namespace vesk::types
