// Network-variable types: the NVT slots of a type file. An NVT record is a
// type record (codec.h) whose key is the NVT index; the primary array gives
// each slot's record and the name array sorts the used slots by stored name.
#include "base/guard.h"
#include "types/slots.h"

using namespace vesk;

// The handle is validated before checkSlot() reads the slot arrays through it, an order the other
// calls here keep too.
extern "C" ResultCode VESKAPI VeskValidateNVT(FileInfo* pInfo, uint16_t index) {
  VESK_GUARDED(
      VESK_TRY(types::validate(pInfo));
      return types::checkSlot(*pInfo, Group::NV, index););
}

// An empty slot can still yield a tree: a one-node unsigned short with limits 0 to 255, whose name
// for index 7 is the marker letter followed by NVTempty7~. A bad index is reported before a null
// ppTypeTree.
extern "C" ResultCode VESKAPI VeskGetNVT(FileInfo* pInfo, uint16_t index, TypeTree** ppTypeTree) {
  VESK_GUARDED(
      VESK_TRY(types::validate(pInfo));
      const ResultCode slot = types::checkSlot(*pInfo, Group::NV, index);
      if (slot != VeskOk && slot != VeskErrEmptyRecord) return slot;
      if (ppTypeTree == nullptr) return VeskErrParameter;
      if (slot == VeskErrEmptyRecord) {
        // The placeholder is built only if emptyEntryResult() accepts an empty slot for this file;
        // otherwise its error is returned.
        VESK_TRY(emptyEntryResult(*pInfo));
        return types::makePlaceholder(*pInfo, Group::NV, index, ppTypeTree);
      }
      Record record;
      size_t end = 0;
      return types::readType(*pInfo, Group::NV, types::part(*pInfo).nvt.primary[index], ppTypeTree, &record,
                             &end););
}

// The name needs more than four characters: the first must be the file's marker letter, the next
// three are not compared, and the rest is the search key. The index comes from the record's key.
// Both outputs are written only after the type has been read, so a failure leaves them alone.
extern "C" ResultCode VESKAPI VeskGetNVTByName(FileInfo* pInfo, const char* name, uint16_t* pIndex,
                                              TypeTree** ppTypeTree) {
  VESK_GUARDED(
      VESK_TRY(types::validate(pInfo));
      if (ppTypeTree == nullptr) return VeskErrParameter;
      uint32_t offset = 0;
      VESK_TRY(types::findByName(*pInfo, Group::NV, name, &offset));
      Record record;
      size_t end = 0;
      TypeTree* tree = nullptr;
      VESK_TRY(types::readType(*pInfo, Group::NV, offset, &tree, &record, &end));
      *ppTypeTree = tree;
      if (pIndex != nullptr) *pIndex = static_cast<uint16_t>(record.key);
      return VeskOk;);
}

// Accepts indexes from 1 to one past the last slot: with 10 slots, 11 appends a new one. The value
// block is passed empty, so the record ends with the encoded type.
extern "C" ResultCode VESKAPI VeskSetNVT(FileInfo* pInfo, uint16_t index, TypeTree* pTypeTree) {
  VESK_GUARDED(
      VESK_TRY(types::validate(pInfo));
      if (!pInfo->modifiable) return VeskErrNotModifiable;
      VESK_TRY(types::checkStore(*pInfo, Group::NV, index, pTypeTree));
      return types::storeType(*pInfo, Group::NV, index, pTypeTree, {}););
}

// One past the last slot is valid here too and reserves a new empty slot. deleteSlot() itself
// refuses a file that is not modifiable.
extern "C" ResultCode VESKAPI VeskDeleteNVT(FileInfo* pInfo, uint16_t index) {
  VESK_GUARDED(
      VESK_TRY(types::validate(pInfo));
      return types::deleteSlot(*pInfo, Group::NV, index););
}

// The result is carried in rc rather than returned early, so that *pIndex is written on each path.
extern "C" ResultCode VESKAPI VeskFindEmptyNVT(FileInfo* pInfo, uint16_t* pIndex) {
  VESK_GUARDED(
      uint16_t answer = 0;
      ResultCode rc = types::validate(pInfo);
      if (rc == VeskOk) rc = types::findEmptySlot(*pInfo, Group::NV, &answer);
      if (pIndex != nullptr) *pIndex = answer;  // 0 on every failure, the handle check's included
      return rc;);
}

// An empty slot that the file accepts reads as obsolete (1); a file without the obsolete byte
// reads as 0.
extern "C" ResultCode VESKAPI VeskGetNVTObsolete(FileInfo* pInfo, uint16_t index, uint8_t* pObsolete) {
  VESK_GUARDED(
      VESK_TRY(types::validate(pInfo));
      return types::getObsolete(*pInfo, Group::NV, index, pObsolete););
}

// Overwrites one byte of the existing record with 1, so the record neither moves nor changes
// length.
extern "C" ResultCode VESKAPI VeskSetNVTObsolete(FileInfo* pInfo, uint16_t index) {
  VESK_GUARDED(
      VESK_TRY(types::validate(pInfo));
      return types::setObsolete(*pInfo, Group::NV, index););
}
