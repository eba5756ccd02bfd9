// Making nodes and freeing trees. A tree is built in pre-order: each node is
// made, then given its details; an aggregate's children follow it.
#include <memory>

#include "base/guard.h"
#include "typetree/build.h"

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
    TypeTree* tree = *ppTypeTree;
    if (tree->state != Fresh && tree->state != AwaitingChild) return VeskErrSequence;
    Node* parent = tree->state == Fresh ? nullptr : tree->current;

    auto node = std::make_unique<Node>();
    if (name != nullptr) node->name = name;  // a null name is an empty one
    VESK_TRY(checkNewKind(newNodeType, parent));
    node->kind = newNodeType;
    node->resNmScope = static_cast<uint8_t>(resNmScope);
    node->resNmIndex = resNmIndex;
    node->resCmtScope = static_cast<uint8_t>(resCmtScope);
    node->resCmtIndex = resCmtIndex;
    node->resUntScope = static_cast<uint8_t>(resUntScope);
    node->resUntIndex = resUntIndex;
    VESK_TRY(linkNewNode(tree, node.get(), parent));

    tree->current = node.release();
    tree->state = AwaitingDetails;
    return VeskErrIncomplete;
  );
}

extern "C" ResultCode VESKAPI VeskFreeTypeTree(TypeTree* pTypeTree) {
  VESK_GUARDED(
    VESK_TRY(validate(pTypeTree));
    freeTree(pTypeTree);
    return VeskOk;
  );
}
