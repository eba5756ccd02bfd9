// The members of the selected enumeration set: up to 255 (value, text,
// language string reference) entries in the order they were added. Changes
// stay in the selection until it is written back (enum_set.h).
#include <cstring>

#include "base/copyout.h"
#include "base/guard.h"
#include "types/enum_set.h"

using namespace vesk;
using types::EnumMember;
using types::EnumSelection;

namespace {

// The selected set, or null when none is selected.
EnumSelection* selection(FileInfo* info) { return types::part(*info).selected.get(); }

// Scans in member order and returns the first match. `byValue` picks the key and the other
// argument is ignored, so value searches may pass a null text. Text is matched exactly, with case.
// The pointer refers into `s.members`, so adding or erasing a member can invalidate it.
EnumMember* findMember(EnumSelection& s, bool byValue, uint8_t value, const char* text) {
  for (EnumMember& m : s.members) {
    if (byValue ? m.value == value : m.text == text) return &m;
  }
  return nullptr;
}

// The resource outputs are set before the text is copied, so they are already filled when copyOut
// returns an error.
ResultCode deliver(const EnumMember& m, char* pString, uint16_t* pStringLen, uint8_t* pResScope,
                   uint32_t* pResIndex) {
  if (pResScope != nullptr) *pResScope = m.resScope;
  if (pResIndex != nullptr) *pResIndex = m.resIndex;
  return copyOut(m.text, pString, pStringLen);
}

}  // namespace

// A selected placeholder has no members and gives 0. The cast loses nothing, since a selection
// holds at most 255 members.
extern "C" ResultCode VESKAPI VeskGetEnumMemberCount(FileInfo* pInfo, uint16_t* pNumMembers) {
  VESK_GUARDED(
      VESK_TRY(types::validate(pInfo));
      const EnumSelection* s = selection(pInfo);
      if (s == nullptr) return VeskErrSequence;
      if (pNumMembers != nullptr) *pNumMembers = static_cast<uint16_t>(s->members.size());
      return VeskOk;);
}

extern "C" ResultCode VESKAPI VeskGetEnumMember(FileInfo* pInfo, uint8_t value, char* pString, uint16_t* pStringLen,
                                               uint8_t* pResScope, uint32_t* pResIndex) {
  VESK_GUARDED(
      VESK_TRY(types::validate(pInfo));
      EnumSelection* s = selection(pInfo);
      if (s == nullptr) return VeskErrSequence;
      const EnumMember* m = findMember(*s, true, value, nullptr);
      if (m == nullptr) return VeskErrNotFound;
      return deliver(*m, pString, pStringLen, pResScope, pResIndex););
}

// The null check must come before findMember, which would otherwise compare a std::string with a
// null pointer. With a null `pValue` the call only tells whether the text exists.
extern "C" ResultCode VESKAPI VeskGetEnumValue(FileInfo* pInfo, const char* string, uint8_t* pValue) {
  VESK_GUARDED(
      VESK_TRY(types::validate(pInfo));
      EnumSelection* s = selection(pInfo);
      if (s == nullptr) return VeskErrSequence;
      if (string == nullptr) return VeskErrParameter;
      const EnumMember* m = findMember(*s, false, 0, string);
      if (m == nullptr) return VeskErrNotFound;
      if (pValue != nullptr) *pValue = m->value;
      return VeskOk;);
}

// Indexes start at 1: with three members, 3 reads `members[2]`, 4 gives VeskErrNotFound and 0
// gives VeskErrParameter.
extern "C" ResultCode VESKAPI VeskGetEnumMemberByIndex(FileInfo* pInfo, uint16_t index, uint8_t* pValue,
                                                      char* pString, uint16_t* pStringLen, uint8_t* pResScope,
                                                      uint32_t* pResIndex) {
  VESK_GUARDED(
      VESK_TRY(types::validate(pInfo));
      const EnumSelection* s = selection(pInfo);
      if (s == nullptr) return VeskErrSequence;
      if (index == 0) return VeskErrParameter;
      if (index > s->members.size()) return VeskErrNotFound;
      const EnumMember& m = s->members[index - 1];
      if (pValue != nullptr) *pValue = m.value;
      return deliver(m, pString, pStringLen, pResScope, pResIndex););
}

// Value and text each identify a member, and a match on either one is overwritten in place,
// keeping its position. With (1, "on") and (2, "off") stored, (1, "run") changes the first text,
// (3, "off") changes the second value, (3, "run") is appended, and (1, "off") hits two different
// members and gives VeskErrDuplicate.
extern "C" ResultCode VESKAPI VeskSetEnumMember(FileInfo* pInfo, uint8_t value, const char* string, uint8_t resScope,
                                               uint32_t resIndex) {
  // Every refusal comes before the first change, so a failed call leaves the selection as it was.
  // A new member costs 8 bytes plus its text: 7 in the table and 1 length byte. An overwrite only
  // exchanges texts, so "on" replaced by "start" adds 5 - 2 = 3 bytes.
  VESK_GUARDED(
      VESK_TRY(types::validate(pInfo));
      if (!pInfo->modifiable) return VeskErrNotModifiable;
      EnumSelection* s = selection(pInfo);
      if (s == nullptr) return VeskErrSequence;
      if (s->placeholder) return VeskErrEmptyRecord;  // an empty slot has no record to write members into
      if (string == nullptr || std::strlen(string) > types::kMaxSetText) return VeskErrParameter;
      EnumMember* withValue = findMember(*s, true, value, nullptr);
      EnumMember* withText = findMember(*s, false, 0, string);
      if (withValue != nullptr && withText != nullptr && withText != withValue) return VeskErrDuplicate;
      EnumMember* target = withValue != nullptr ? withValue : withText;
      if (target == nullptr && s->members.size() >= types::kMaxMembers) return VeskErrFileFull;
      // The whole record must still fit its frame when it is written back.
      const size_t grows = target == nullptr ? 8 + std::strlen(string) : std::strlen(string);
      const size_t shrinks = target == nullptr ? 0 : target->text.size();
      if (types::selectionBodySize(*s) + grows - shrinks > types::kMaxSetBody) return VeskErrFileFull;
      if (target == nullptr) target = &s->members.emplace_back();
      target->value = value;
      target->text = string;
      target->resScope = resScope;
      target->resIndex = resIndex;
      s->changed = true;
      return VeskOk;);
}

// Later members move down one place: after deleting index 2 of 3, the former third is index 2. An
// index past the end is VeskErrParameter here, not the VeskErrNotFound of
// VeskGetEnumMemberByIndex. Setting `changed` is what makes dropSelection write the shortened set.
extern "C" ResultCode VESKAPI VeskDeleteEnumMemberByIndex(FileInfo* pInfo, uint16_t index) {
  VESK_GUARDED(
      VESK_TRY(types::validate(pInfo));
      if (!pInfo->modifiable) return VeskErrNotModifiable;
      EnumSelection* s = selection(pInfo);
      if (s == nullptr) return VeskErrSequence;
      if (index == 0 || index > s->members.size()) return VeskErrParameter;
      s->members.erase(s->members.begin() + (index - 1));
      s->changed = true;
      return VeskOk;);
}
