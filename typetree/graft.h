// Grafting: a reference node (kind 14) is replaced by the root of another
// tree, the referent, which then describes that part of the value.
//
// The referent's root G takes the reference's place in every link (the
// parent array's element, the parent's first or last field, the previous
// field's next link, or the tree's root), its position (every node of G's
// subtree is shifted by the reference's offset), the reference's field name
// and the string references the reference names. The referent handle is
// consumed.
#pragma once

#include <cstddef>

#include "typetree/tree.h"

namespace vesk::tree {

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

}  // namespace vesk::tree
