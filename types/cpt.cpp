// Configuration-property types: the CPT slots of a type file. A CPT record
// is a type record (codec.h) whose key is the CPT index, followed by the
// value block of cpt_values.h; its body length covers both. The slot rules
// are the NVTs' (slots.h), with the CPT arrays and a limit of 65000 slots in
// every file.
#include "base/guard.h"
#include "types/cpt_values.h"
#include "types/slots.h"
#include "typetree/typetree.h"

using namespace vesk;

namespace {

// Reads the CPT at `offset`: the tree, then only as much of the value block
// as the outputs ask for. Nothing is delivered on failure.
ResultCode readCpt(FileInfo& info, uint32_t offset, uint16_t* pIndex, TypeTree** ppTypeTree,
                   const types::ValueOutputs& values) {
  Record record;
  size_t end = 0;
  TypeTree* read = nullptr;
  VESK_TRY(types::readType(info, Group::CP, offset, &read, &record, &end));
  typetree::TreeHandle tree(read);
  if (values.any()) VESK_TRY(types::readValueBlock(record.body, end, typetree::typeSize(read), values));
  *ppTypeTree = tree.release();
  if (pIndex != nullptr) *pIndex = static_cast<uint16_t>(record.key);
  return VeskOk;
}

}  // namespace

extern "C" ResultCode VESKAPI VeskValidateCPT(FileInfo* pInfo, uint16_t index) {
  VESK_GUARDED(
      VESK_TRY(types::validate(pInfo));
      return types::checkSlot(*pInfo, Group::CP, index););
}

extern "C" ResultCode VESKAPI VeskGetCPT(FileInfo* pInfo, uint16_t index, TypeTree** ppTypeTree,
                                        uint32_t* pInheritable, uint8_t** ppMin, uint8_t** ppMax, uint8_t** ppInit,
                                        uint16_t* pValLen) {
  VESK_GUARDED(
      VESK_TRY(types::validate(pInfo));
      const ResultCode slot = types::checkSlot(*pInfo, Group::CP, index);
      if (slot != VeskOk && slot != VeskErrEmptyRecord) return slot;
      if (ppTypeTree == nullptr) return VeskErrParameter;
      const types::ValueOutputs values{pInheritable, ppMin, ppMax, ppInit, pValLen};
      if (values.anyImage() && pValLen == nullptr) return VeskErrParameter;  // for a placeholder too
      if (slot == VeskOk) return readCpt(*pInfo, types::part(*pInfo).cpt.primary[index], nullptr, ppTypeTree, values);
      VESK_TRY(emptyEntryResult(*pInfo));
      TypeTree* made = nullptr;
      VESK_TRY(types::makePlaceholder(*pInfo, Group::CP, index, &made));
      typetree::TreeHandle tree(made);
      VESK_TRY(types::placeholderValues(values));
      *ppTypeTree = tree.release();
      return VeskOk;);
}

extern "C" ResultCode VESKAPI VeskGetCPTByName(FileInfo* pInfo, const char* name, uint16_t* pIndex,
                                              TypeTree** ppTypeTree, uint32_t* pInheritable, uint8_t** ppMin,
                                              uint8_t** ppMax, uint8_t** ppInit, uint16_t* pValLen) {
  VESK_GUARDED(
      VESK_TRY(types::validate(pInfo));
      if (ppTypeTree == nullptr) return VeskErrParameter;
      uint32_t offset = 0;
      VESK_TRY(types::findByName(*pInfo, Group::CP, name, &offset));
      const types::ValueOutputs values{pInheritable, ppMin, ppMax, ppInit, pValLen};
      if (values.anyImage() && pValLen == nullptr) return VeskErrParameter;
      return readCpt(*pInfo, offset, pIndex, ppTypeTree, values););
}

extern "C" ResultCode VESKAPI VeskSetCPT(FileInfo* pInfo, uint16_t index, TypeTree* pTypeTree, uint32_t inheritable,
                                        const uint8_t* pMin, const uint8_t* pMax, const uint8_t* pInit,
                                        uint16_t valLen) {
  VESK_GUARDED(
      VESK_TRY(types::validate(pInfo));
      if (!pInfo->modifiable) return VeskErrNotModifiable;
      VESK_TRY(types::checkStore(*pInfo, Group::CP, index, pTypeTree));
      if (pInit == nullptr || valLen == 0 || valLen != pTypeTree->root->size) return VeskErrParameter;
      return types::storeType(*pInfo, Group::CP, index, pTypeTree,
                              types::buildValueBlock(inheritable, pMin, pMax, pInit, valLen)););
}

extern "C" ResultCode VESKAPI VeskDeleteCPT(FileInfo* pInfo, uint16_t index) {
  VESK_GUARDED(
      VESK_TRY(types::validate(pInfo));
      return types::deleteSlot(*pInfo, Group::CP, index););
}

extern "C" ResultCode VESKAPI VeskFindEmptyCPT(FileInfo* pInfo, uint16_t* pIndex) {
  VESK_GUARDED(
      uint16_t answer = 0;
      ResultCode rc = types::validate(pInfo);
      if (rc == VeskOk) rc = types::findEmptySlot(*pInfo, Group::CP, &answer);
      if (pIndex != nullptr) *pIndex = answer;  // 0 on every failure, the handle check's included
      return rc;);
}

extern "C" ResultCode VESKAPI VeskGetCPTObsolete(FileInfo* pInfo, uint16_t index, uint8_t* pObsolete) {
  VESK_GUARDED(
      VESK_TRY(types::validate(pInfo));
      return types::getObsolete(*pInfo, Group::CP, index, pObsolete););
}

extern "C" ResultCode VESKAPI VeskSetCPTObsolete(FileInfo* pInfo, uint16_t index) {
  VESK_GUARDED(
      VESK_TRY(types::validate(pInfo));
      return types::setObsolete(*pInfo, Group::CP, index););
}
