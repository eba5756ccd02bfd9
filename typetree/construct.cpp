// Making nodes and freeing trees. A tree is built in pre-order: each node is
// made, then given its details; an aggregate's children follow it.
#include "base/guard.h"
#include "typetree/typetree.h"

using namespace vesk::typetree;

extern "C" ResultCode VESKAPI VeskNewTypeTreeNode(uint32_t newNodeType, const char* name, uint32_t resNmScope,
                                                  uint32_t resNmIndex, uint32_t resCmtScope, uint32_t resCmtIndex,
                                                  uint32_t resUntScope, uint32_t resUntIndex, TypeTree** ppTypeTree) {
  VESK_GUARDED(
    if (ppTypeTree == nullptr) return VeskErrParameter;
    // A new handle stays in the caller's variable even when a later step
    // fails, so the caller can retry with it or free it.
    if (*ppTypeTree == nullptr) {
      *ppTypeTree = newTree();
    } else {
      VESK_TRY(validate(*ppTypeTree));
    }
    const NodeStrings strings{resNmScope, resNmIndex, resCmtScope, resCmtIndex, resUntScope, resUntIndex};
    return addNode(*ppTypeTree, newNodeType, name != nullptr ? name : "", strings);  // a null name is an empty one
  );
}

extern "C" ResultCode VESKAPI VeskFreeTypeTree(TypeTree* pTypeTree) {
  VESK_GUARDED(
    VESK_TRY(validate(pTypeTree));
    freeTree(pTypeTree);
    return VeskOk;
  );
}
