// The enumeration set record (2-byte key = the set index):
//
//   key u16, body length u16
//   tag          length u8 (1..255) and characters, no terminator
//   file name    length u8 (1..255) and characters
//   member count u16: little-endian in format 2, big-endian from format 3 on
//   member table 7 bytes per member, in member order: value u8, string
//                offset u16 (of the member's text, from the start of the
//                record), resScope u8, resIndex u24
//   string pool  each member's text as a length byte and characters
//
// A handle works on one selected set at a time (TypePart::selected); changes
// stay in memory and a changed set is written as a new record, appended to
// the data block, when the selection is dropped: another set is selected or
// the file is closed.
#pragma once

#include <cstdint>
#include <string>

#include "engine/index.h"
#include "types/type_part.h"

namespace vesk::types {

constexpr size_t kMaxMembers = 255;
constexpr size_t kMaxSetText = 255;  // tag, file name and member texts

// VeskValidateEnumSet after the handle check. The slot of the selected set
// counts as used before the set is first written.
ResultCode checkSetSlot(FileInfo& info, uint16_t index);

// The record offset of the selected set: its slot's primary entry, 0 while it
// was never written.
uint32_t selectionOffset(FileInfo& info);

// Orders of the tag array (bytes as unsigned values) and the file array
// (letters A-Z folded to a-z). The selected set is compared by its texts in
// memory, which may differ from its record until the record is rewritten.
RecordCompare tagOrder(FileInfo& info, const std::string& key);
RecordCompare fileOrder(FileInfo& info, const std::string& key);

// Reads the record of set `index` at `offset` into a new selection. A damaged
// record (texts or members outside it, more than 255 members) is
// VeskErrInternal.
ResultCode selectStored(FileInfo& info, uint16_t index, uint32_t offset);
// Selects the placeholder of empty slot `index`: tag and file "emptyN~", no
// members, no record.
void selectPlaceholder(FileInfo& info, uint16_t index);

// Writes the selection if it changed and frees it whatever the writing gave.
// A new set that cannot be written is taken out of the arrays again, so the
// arrays and counts stay consistent.
ResultCode dropSelection(FileInfo& info);
// Frees the selection without writing it.
void discardSelection(FileInfo& info);

// Bytes of the body the selection's record would take.
size_t selectionBodySize(const EnumSelection& s);
// The largest body a set record may have: its last string offset must fit
// its u16 field.
constexpr size_t kMaxSetBody = 0xFFFF - 4;

}  // namespace vesk::types
