// Selecting, creating, renaming, deleting and validating enumeration sets.
// One set per handle is selected at a time (enum_set.h); selecting another
// first writes back the one selected before.
#include <cstring>
#include <memory>

#include "base/copyout.h"
#include "base/guard.h"
#include "engine/container.h"
#include "types/enum_set.h"

using namespace vesk;
using types::EnumSelection;
using types::TypePart;

namespace {

bool validText(const char* text) {
  return text != nullptr && text[0] != '\0' && std::strlen(text) <= types::kMaxSetText;
}

// The slot of the set record at `offset` (its key), checked against the
// primary array so that a damaged key cannot select a foreign slot.
ResultCode slotOf(FileInfo& info, uint32_t offset, uint16_t* index) {
  TypePart& p = types::part(info);
  uint32_t key = 0;
  uint16_t body = 0;
  VESK_TRY(readRecordFrame(info, offset, &key, &body));
  if (key == 0 || key > p.sets.count || !p.sets.intact() || p.sets[key] != offset) return VeskErrInternal;
  *index = static_cast<uint16_t>(key);
  return VeskOk;
}

// Selects the set found in a sorted array (tags or files) under `key`.
ResultCode selectFound(FileInfo& info, const IndexArray& array, const RecordCompare& order, uint16_t* pIndex) {
  VESK_TRY(types::dropSelection(info));
  uint32_t at = 0;
  uint16_t index = 0;
  VESK_TRY(findSorted(array, order, &at));
  VESK_TRY(slotOf(info, array[at], &index));
  VESK_TRY(types::selectStored(info, index, array[at]));
  if (pIndex != nullptr) *pIndex = index;
  return VeskOk;
}

// Moves the selection's entry in a sorted array to the place of a new text.
// Another set holding that text is VeskErrDuplicate and changes nothing.
ResultCode retext(FileInfo& info, IndexArray& array, bool fileName, const char* newText) {
  EnumSelection& s = *types::part(info).selected;
  std::string& text = fileName ? s.file : s.tag;
  const std::string wanted(newText);
  const uint32_t offset = types::selectionOffset(info);
  const uint32_t entry = types::entryOf(array, offset);
  if (entry == 0) return VeskErrNotFound;
  uint32_t holder = 0;
  const RecordCompare order = fileName ? types::fileOrder(info, wanted) : types::tagOrder(info, wanted);
  const ResultCode found = findSorted(array, order, &holder);
  if (found == VeskOk && array[holder] != offset) return VeskErrDuplicate;
  if (found != VeskOk && found != VeskErrNotFound) return found;
  types::eraseAt(array, entry);
  uint32_t at = 0;
  const ResultCode rc = insertSorted(array, order, &at);
  if (rc != VeskOk) {
    types::insertAt(array, entry, offset);
    return rc;
  }
  array[at] = offset;
  text = wanted;
  s.changed = true;
  return VeskOk;
}

// The slot of a new set: the first empty one, else the one after the last,
// for which the arrays grow when they are full.
ResultCode newSetSlot(FileInfo& info, uint32_t* slot) {
  TypePart& p = types::part(info);
  if (p.setEmptyCount > 0) {
    *slot = types::entryOf(p.sets, 0);
    return *slot == 0 ? VeskErrInternal : VeskOk;
  }
  *slot = p.sets.count + 1;
  if (*slot <= p.sets.capacity()) return VeskOk;
  return growIndexGroup(info, {&p.sets, &p.setTags, &p.setFiles}, types::kGroupLimit);
}

// Selects a new set for `slot` and gives it its places in the tag and file
// arrays. Its entries stay 0 until it is written; meanwhile its texts in
// memory stand for them in every comparison.
ResultCode enterNewSet(FileInfo& info, uint32_t slot, const std::string& tag, const std::string& file) {
  TypePart& p = types::part(info);
  auto s = std::make_unique<EnumSelection>();
  s->tag = tag;
  s->file = file;
  s->setIndex = static_cast<uint16_t>(slot);
  s->changed = true;
  p.selected = std::move(s);
  uint32_t tagAt = 0, fileAt = 0;
  ResultCode rc = insertSorted(p.setTags, types::tagOrder(info, tag), &tagAt);
  if (rc == VeskOk) {
    rc = insertSorted(p.setFiles, types::fileOrder(info, file), &fileAt);
    if (rc != VeskOk) types::eraseAt(p.setTags, tagAt);
  }
  if (rc != VeskOk) types::discardSelection(info);
  return rc;
}

// The common refusals of the two renaming calls, in their order.
ResultCode checkRetext(FileInfo* info, const char* text, bool fileName) {
  VESK_TRY(types::validate(info));
  if (!info->modifiable) return VeskErrNotModifiable;
  if (!validText(text)) return VeskErrParameter;
  const EnumSelection* s = types::part(*info).selected.get();
  if (s == nullptr) return VeskErrSequence;
  if (s->placeholder) return VeskErrEmptyRecord;  // an empty slot has no entries to move
  const size_t oldSize = fileName ? s->file.size() : s->tag.size();
  if (types::selectionBodySize(*s) - oldSize + std::strlen(text) > types::kMaxSetBody) return VeskErrFileFull;
  return VeskOk;
}

}  // namespace

extern "C" ResultCode VESKAPI VeskValidateEnumSet(FileInfo* pInfo, uint16_t index) {
  VESK_GUARDED(
      VESK_TRY(types::validate(pInfo));
      return types::checkSetSlot(*pInfo, index););
}

extern "C" ResultCode VESKAPI VeskSelectEnumSet(FileInfo* pInfo, uint16_t index, char* pTag, uint16_t* pTagLen,
                                               char* pFile, uint16_t* pFileLen) {
  VESK_GUARDED(
      VESK_TRY(types::validate(pInfo));
      const ResultCode valid = types::checkSetSlot(*pInfo, index);
      if (valid != VeskOk && valid != VeskErrNotFound && valid != VeskErrEmptyRecord) return valid;
      TypePart& p = types::part(*pInfo);
      const EnumSelection* s = p.selected.get();
      const bool placeholderShown = valid == VeskErrEmptyRecord && emptyEntryResult(*pInfo) == VeskOk;
      if (s != nullptr && s->setIndex == index) {
        // Selecting the selected set again reads nothing and writes nothing.
        if (valid != VeskOk && !(placeholderShown && s->placeholder)) return valid;
      } else {
        VESK_TRY(types::dropSelection(*pInfo));
        if (valid == VeskOk) {
          VESK_TRY(types::selectStored(*pInfo, index, p.sets[index]));
        } else if (placeholderShown) {
          types::selectPlaceholder(*pInfo, index);
        } else {
          return valid;
        }
      }
      VESK_TRY(copyOut(p.selected->tag, pTag, pTagLen));
      return copyOut(p.selected->file, pFile, pFileLen););
}

extern "C" ResultCode VESKAPI VeskSelectEnumSetByTag(FileInfo* pInfo, const char* tag, uint16_t* pIndex) {
  VESK_GUARDED(
      VESK_TRY(types::validate(pInfo));
      if (tag == nullptr) return VeskErrParameter;
      const std::string key(tag);
      return selectFound(*pInfo, types::part(*pInfo).setTags, types::tagOrder(*pInfo, key), pIndex););
}

extern "C" ResultCode VESKAPI VeskSelectEnumSetByFile(FileInfo* pInfo, const char* file, uint16_t* pIndex) {
  VESK_GUARDED(
      VESK_TRY(types::validate(pInfo));
      if (file == nullptr) return VeskErrParameter;
      const std::string key(file);
      return selectFound(*pInfo, types::part(*pInfo).setFiles, types::fileOrder(*pInfo, key), pIndex););
}

extern "C" ResultCode VESKAPI VeskSelectNewEnumSet(FileInfo* pInfo, const char* tag, const char* file,
                                                  uint16_t* pIndex) {
  VESK_GUARDED(
      VESK_TRY(types::validate(pInfo));
      if (!pInfo->modifiable) return VeskErrNotModifiable;
      VESK_TRY(types::dropSelection(*pInfo));
      if (!validText(tag) || !validText(file)) return VeskErrParameter;
      TypePart& p = types::part(*pInfo);
      const std::string newTag(tag), newFile(file);
      uint32_t at = 0;
      for (const auto& [array, order] : {std::pair(&p.setTags, types::tagOrder(*pInfo, newTag)),
                                         std::pair(&p.setFiles, types::fileOrder(*pInfo, newFile))}) {
        const ResultCode found = findSorted(*array, order, &at);
        if (found == VeskOk) return VeskErrDuplicate;
        if (found != VeskErrNotFound) return found;
      }
      uint32_t slot = 0;
      VESK_TRY(newSetSlot(*pInfo, &slot));
      VESK_TRY(enterNewSet(*pInfo, slot, newTag, newFile));
      if (slot > p.sets.count) {
        p.sets[slot] = 0;
        p.sets.count = slot;
      } else {
        --p.setEmptyCount;
      }
      pInfo->headerDirty = true;
      if (pIndex != nullptr) *pIndex = static_cast<uint16_t>(slot);
      return VeskOk;);
}

extern "C" ResultCode VESKAPI VeskChangeSelectedEnumSetTag(FileInfo* pInfo, const char* tag) {
  VESK_GUARDED(
      VESK_TRY(checkRetext(pInfo, tag, false));
      return retext(*pInfo, types::part(*pInfo).setTags, false, tag););
}

extern "C" ResultCode VESKAPI VeskChangeSelectedEnumSetFile(FileInfo* pInfo, const char* file) {
  VESK_GUARDED(
      VESK_TRY(checkRetext(pInfo, file, true));
      return retext(*pInfo, types::part(*pInfo).setFiles, true, file););
}

extern "C" ResultCode VESKAPI VeskDeleteEnumSet(FileInfo* pInfo, uint16_t index) {
  VESK_GUARDED(
      VESK_TRY(types::validate(pInfo));
      TypePart& p = types::part(*pInfo);
      if (index == 0 || index > p.sets.count) return VeskErrParameter;
      if (!types::hasEmptyCounts(*pInfo)) return VeskErrFormatVersion;
      if (!pInfo->modifiable) return VeskErrNotModifiable;
      VESK_TRY(types::checkSetSlot(*pInfo, index));
      const uint32_t offset = p.sets[index];  // 0 for the selected set before it was written
      const uint32_t tagAt = types::entryOf(p.setTags, offset);
      const uint32_t fileAt = types::entryOf(p.setFiles, offset);
      if (tagAt == 0 || fileAt == 0) return VeskErrInternal;
      types::eraseAt(p.setTags, tagAt);
      types::eraseAt(p.setFiles, fileAt);
      p.sets[index] = 0;
      ++p.setEmptyCount;
      pInfo->headerDirty = true;
      // A deleted set is not written back: its selection ends with it.
      if (p.selected && p.selected->setIndex == index) types::discardSelection(*pInfo);
      return VeskOk;);
}
