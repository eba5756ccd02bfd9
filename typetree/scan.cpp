// Starting a scan and reading the next node. A read reports the node's kind,
// its offset within the whole value, its size, its displayed name and its
// string references; the details calls of its kind report the rest.
#include "base/copyout.h"
#include "base/guard.h"
#include "typetree/typetree.h"

using namespace vesk::typetree;

extern "C" ResultCode VESKAPI VeskScanTypeTree(TypeTree* pTypeTree, uint16_t* pTypeSize, uint32_t* pHasRefs) {
  VESK_GUARDED(
    VESK_TRY(validate(pTypeTree));
    VESK_TRY(startScan(pTypeTree));
    if (pTypeSize != nullptr) *pTypeSize = typeSize(pTypeTree);
    if (pHasRefs != nullptr) *pHasRefs = pTypeTree->referenceCount != 0 ? 1 : 0;
    return VeskOk;
  );
}

extern "C" ResultCode VESKAPI VeskReadTypeTreeNode(TypeTree* pTypeTree, uint32_t* pNodeType, uint16_t* pTypeOffset,
                                                   uint16_t* pTypeSize, char* pName, uint16_t* pNameLen,
                                                   uint8_t* pResNmScope, uint32_t* pResNmIndex, uint8_t* pResCmtScope,
                                                   uint32_t* pResCmtIndex, uint8_t* pResUntScope,
                                                   uint32_t* pResUntIndex) {
  VESK_GUARDED(
    VESK_TRY(validate(pTypeTree));
    Node* node = nullptr;
    VESK_TRY(readNext(pTypeTree, &node));
    if (pNodeType != nullptr) *pNodeType = node->kind;
    if (pTypeOffset != nullptr) *pTypeOffset = reportedOffset(pTypeTree, node);
    if (pTypeSize != nullptr) *pTypeSize = node->size;
    if (pResNmScope != nullptr) *pResNmScope = node->resNmScope;
    if (pResNmIndex != nullptr) *pResNmIndex = node->resNmIndex;
    if (pResCmtScope != nullptr) *pResCmtScope = node->resCmtScope;
    if (pResCmtIndex != nullptr) *pResCmtIndex = node->resCmtIndex;
    if (pResUntScope != nullptr) *pResUntScope = node->resUntScope;
    if (pResUntIndex != nullptr) *pResUntIndex = node->resUntIndex;
    if (pName == nullptr) return VeskErrIncomplete;  // no name asked for: none is made
    NameBuffer buffer;
    // The walk has moved whatever the name delivery answers.
    const ResultCode named = vesk::copyOut(displayedName(node, buffer), pName, pNameLen);
    return named != VeskOk ? named : VeskErrIncomplete;
  );
}
