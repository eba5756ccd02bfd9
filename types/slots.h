// The slots of the two type groups, NVTs and CPTs: what their functions
// share. A slot i (1 <= i <= count) is used when its primary entry holds a
// record offset and empty when it holds 0; the name array holds the used
// slots' offsets sorted by stored name (the type's name without its first
// four characters, compared byte by byte as unsigned values).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/groups.h"
#include "engine/record_bytes.h"
#include "types/type_part.h"

namespace vesk::types {

inline SlotGroup& slotGroup(FileInfo& info, Group g) { return g == Group::NV ? part(info).nvt : part(info).cpt; }
// 250 NVT slots in a file of scope 0, 65000 otherwise.
inline uint32_t slotLimit(const FileInfo& info, Group g) {
  return g == Group::NV && info.scope == 0 ? kStandardNvtLimit : kGroupLimit;
}
// "SNVT", "UNVT", "SCPT" or "UCPT": the four characters the file hands back
// in front of every stored name.
std::string namePrefix(const FileInfo& info, Group g);

// VeskValidateNVT / VeskValidateCPT after the handle check: index 0 is
// VeskErrParameter, above the count VeskErrNotFound, a missing primary array
// VeskErrInternal, an empty slot VeskErrEmptyRecord.
ResultCode checkSlot(FileInfo& info, Group g, uint16_t index);

// The placeholder an empty slot is read as: one unsigned short int named
// prefix + "empty" + index + "~", limits 0 and 255.
ResultCode makePlaceholder(const FileInfo& info, Group g, uint16_t index, TypeTree** out);

// The record of the type named `name`: the first letter must be the file's
// marker, the next three are not looked at, and the rest is searched for in
// the name array (binary search). VeskErrParameter for a null name or one of
// 4 characters or fewer, VeskErrNotFound when no type has it.
ResultCode findByName(FileInfo& info, Group g, const char* name, uint32_t* offset);

// Reads the record at `offset` and decodes its type; *record keeps the body
// (a CPT's value block follows the entries at *end).
ResultCode readType(FileInfo& info, Group g, uint32_t offset, TypeTree** out, Record* record, size_t* end);

// The first refusals of VeskSetNVT / VeskSetCPT after the editing check: the
// tree handle, a tree under construction (VeskErrSequence), extended kinds
// outside format 5 (VeskErrFormatVersion), and the index (0 or above
// count + 1: VeskErrParameter).
ResultCode checkStore(FileInfo& info, Group g, uint16_t index, TypeTree* tree);

// Stores `tree` in slot `index`, followed by `valueBlock` (a CPT's), after
// the refusals that change nothing: a stored name another slot holds
// (VeskErrDuplicate), a full group (VeskErrFileFull), a failed encoding. A
// replaced type whose new record fits in the old one's body is rewritten in
// place; otherwise the record is appended and the old one left unreferenced.
ResultCode storeType(FileInfo& info, Group g, uint16_t index, TypeTree* tree, const std::vector<uint8_t>& valueBlock);

// VeskDeleteNVT / VeskDeleteCPT after the handle check.
ResultCode deleteSlot(FileInfo& info, Group g, uint16_t index);
// VeskFindEmptyNVT / VeskFindEmptyCPT after the handle check.
ResultCode findEmptySlot(FileInfo& info, Group g, uint16_t* answer);
// VeskGetNVTObsolete / VeskGetCPTObsolete after the handle check.
ResultCode getObsolete(FileInfo& info, Group g, uint16_t index, uint8_t* pObsolete);
// VeskSetNVTObsolete / VeskSetCPTObsolete after the handle check.
ResultCode setObsolete(FileInfo& info, Group g, uint16_t index);

}  // namespace vesk::types
