// The type-tree interface for the rest of the library: building a tree node
// by node, scanning it and reading its root, on handles the caller made or
// has validated. The exported type-tree functions are frames over these
// calls (guard, handle check, copy-out); type files build and read trees
// through them directly, so a tree of ten thousand nodes pays no handle
// check per node. Answers follow the exported calls: VeskErrIncomplete while
// a tree is under construction, VeskErrSequence for a call out of order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "typetree/build.h"
#include "typetree/tree.h"
#include "typetree/walk.h"

namespace vesk::typetree {

// Frees a live tree when it goes out of scope, unless released.
struct TreeFree {
  void operator()(TypeTree* tree) const { freeTree(tree); }
};
using TreeHandle = std::unique_ptr<TypeTree, TreeFree>;

// The string references of a node: display name, comment and units.
struct NodeStrings {
  uint32_t nmScope = 0, nmIndex = 0;
  uint32_t cmtScope = 0, cmtIndex = 0;
  uint32_t untScope = 0, untIndex = 0;
};

// Makes a node of `kind` as the root of a fresh tree or as the next child of
// the aggregate awaiting one; VeskErrIncomplete until its details are set.
// VeskErrParameter for a kind the place does not take; the tree is unchanged
// by any refusal.
ResultCode addNode(TypeTree* tree, uint32_t kind, std::string_view name, const NodeStrings& strings);

// The details of the node awaiting them, one call per kind (the scalar
// invalid value before the scalar details). A leaf's details complete it
// (VeskOk once the whole tree is complete); an aggregate's open it for its
// children. VeskErrSequence when no node of that kind awaits details.
ResultCode setScalarDetails(TypeTree* tree, int32_t minValid, int32_t maxValid, int32_t scaleA, int32_t scaleB,
                            int32_t scaleC);
ResultCode setScalarInvalidValue(TypeTree* tree, int32_t invalidValue);
ResultCode setFloatDetails(TypeTree* tree, float minValid, float maxValid);
ResultCode setDoubleFloatDetails(TypeTree* tree, double minValid, double maxValid);
ResultCode setBitfieldDetails(TypeTree* tree, uint32_t bitfSize, uint32_t bitfOffset, uint32_t bitfSigned,
                              int32_t minValid, int32_t maxValid, int32_t scaleA, int32_t scaleB, int32_t scaleC);
ResultCode setEnumDetails(TypeTree* tree, uint32_t enumScope, uint32_t enumIndex, int32_t minValid, int32_t maxValid);
ResultCode setArrayDetails(TypeTree* tree, uint32_t numElements);
ResultCode setStructUnionDetails(TypeTree* tree, uint32_t numFields);
ResultCode setReferenceDetails(TypeTree* tree, uint32_t typeScope, uint32_t typeIndex, uint32_t typeSize);

// Starts a scan of a complete tree: the next read gives the root.
ResultCode startScan(TypeTree* tree);

// The next node of the scan: VeskOk with *node, VeskErrNoMoreNodes at the
// end (see moveToNext). The node's fields are its details; an array read
// this way is visited once unless chooseElementVisits says otherwise.
inline ResultCode readNext(TypeTree* tree, Node** node) {
  VESK_TRY(moveToNext(tree));
  *node = tree->current;
  return VeskOk;
}

// The root of a complete tree: the type's size and name.
inline uint16_t typeSize(const TypeTree* tree) { return tree->root != nullptr ? tree->root->size : 0; }
inline std::string_view rootName(const TypeTree* tree) {
  return tree->root != nullptr ? std::string_view(tree->root->name) : std::string_view();
}
// Whether the tree holds an unsigned quad int or a double float.
inline bool holdsExtendedKinds(const TypeTree* tree) { return tree->hasUnsignedQuad != 0 || tree->hasDoubleFloat != 0; }

// Grafting (graft.cpp): a reference node is replaced by the root G of
// another tree, the referent. G takes the reference's place in every link
// (the parent array's element, the parent's first or last field, the
// previous field's next link, or the tree's root), its position (every node
// of G's subtree is shifted by the reference's offset), the reference's
// field name and the string references the reference gives. The referent
// handle is consumed.

// Whether `ref` of `tree` can be replaced by the root of `referent`, checked
// before anything changes: VeskErrParameter when the two handles are one
// tree or the referent's size differs from the reference's declared size
// (the layout around the reference was computed from that size, and stored
// types are laid out anew from their nodes, so the grafted tree would read
// back with other offsets); VeskErrInternal when the tree counts no
// references or `ref` is not linked where its `predecessor` says.
ResultCode checkGraft(const TypeTree* tree, const Node* ref, const TypeTree* referent);

// Replaces `ref` by the referent's root after checkGraft accepted them: frees
// `ref` and the referent handle and returns the grafted root. `*moved`
// receives the number of nodes that came with it. Throws nothing.
Node* graft(TypeTree* tree, Node* ref, TypeTree* referent, size_t* moved);

}  // namespace vesk::typetree
