// The scan cursor: the pre-order walk over a complete tree, with the element
// counters and the scan offset that let one element node stand for every
// element of its array.
//
// While the walk is inside an array's element, the array's `elementCounter`
// is the number of the element being visited, from 1, and `scanOffset` holds
// (counter - 1) x element size for every such array. For the array node just
// read, `scanOffset` already holds counter x element size: the elements that
// the chosen visits skip.
#pragma once

#include <string_view>

#include "typetree/tree.h"

namespace vesk::typetree {

// Room for a displayed name: 64 characters of the array's name, "[", five
// digits, "]" and a terminator.
using NameBuffer = char[kNameChars + 8];

// Moves `current` to the next node (from state Scanning) or onto the node a
// find positioned on (from Positioned). VeskOk when it moved; at the end
// VeskErrNoMoreNodes with `current` null and state Idle; VeskErrSequence in
// any other state.
ResultCode moveToNext(TypeTree* tree);

// The cursor was placed on `node`: for an array, no element visits are chosen
// yet. Every read does this; code that puts a node under the cursor by other
// means (a graft) must do it too.
void placeCursor(Node* node);

// The array just read is visited once per element (`multiple`) or once as its
// last element. A read that reaches an array chooses single visits unless
// this is called before the walk enters the element; calling it again
// replaces the earlier choice.
void chooseElementVisits(TypeTree* tree, Node* array, bool multiple);

// A find selects element `k` (below visitCount) of `array`.
void selectElement(TypeTree* tree, Node* array, uint16_t k);

// The node's offset in the value, for the elements being visited.
inline uint16_t reportedOffset(const TypeTree* tree, const Node* node) {
  return static_cast<uint16_t>(node->offset + tree->scanOffset);
}

// The node's own name, or for an unnamed array element the array's name with
// the element number, such as temp[2]. The view may point into `buffer`.
std::string_view displayedName(const Node* node, NameBuffer& buffer);

}  // namespace vesk::typetree
