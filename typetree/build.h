// The steps of building a tree that the construction calls share.
#pragma once

#include "typetree/tree.h"

namespace vesk::typetree {

// Whether a node of `kind` may be made under `parent` (null for the root):
// VeskErrParameter for a kind outside 1..16, an array as the root, or a
// bitfield outside a struct.
ResultCode checkNewKind(uint32_t kind, const Node* parent);

// Places a node made under `parent`: its offset and its links. Counts
// references and remembers the extended kinds on the tree. The tree takes
// ownership; `node` must be a fresh node of an accepted kind, and `parent`
// the tree's `current` in state AwaitingChild (null in Fresh).
ResultCode linkNewNode(TypeTree* tree, Node* node, Node* parent);

// Finishes `current` after its details and climbs through every aggregate
// that this completes. VeskOk when the whole tree completed (state Idle),
// VeskErrIncomplete when an aggregate waits for its next child.
ResultCode completeNode(TypeTree* tree);

}  // namespace vesk::typetree
