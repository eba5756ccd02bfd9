// The scan cursor's moves. Every step follows parent links; nothing keeps a
// stack, whatever the depth of the tree.
#include "typetree/walk.h"

#include <cstring>

namespace vesk::typetree {
namespace {

uint16_t elementSize(const Node* array) { return array->element != nullptr ? array->element->size : 0; }

// The walk leaves the array node for its element.
void enterElement(TypeTree* tree, Node* array) {
  // A choice the caller made after reading the array is kept. Otherwise the single visit sets the
  // counter one below visitCount, and the increment that follows leaves climb no further element.
  if (array->visitModePending) chooseElementVisits(tree, array, false);
  ++array->elementCounter;
}

// The node after a finished subtree at `node`: its next sibling, the next
// element of an enclosing array, or further up; null at the end of the walk.
Node* climb(TypeTree* tree, const Node* node) {
  for (;;) {
    if (node->nextSibling != nullptr) return node->nextSibling;
    Node* parent = node->parent;
    if (parent == nullptr) return nullptr;
    if (parent->kind == kArray) {
      const uint16_t size = elementSize(parent);
      // The same element node is handed out again, one element size further on. With three visits
      // of size 4, scanOffset gains 0, then 4, then 8.
      if (parent->elementCounter < visitCount(parent)) {
        ++parent->elementCounter;
        tree->scanOffset = static_cast<uint16_t>(tree->scanOffset + size);
        return parent->element;
      }
      // Leaving the array takes back its share, 8 in that example, so that nodes after it are not
      // shifted. With a counter of 0 the subtraction would wrap.
      if (parent->elementCounter > 0) {
        tree->scanOffset = static_cast<uint16_t>(tree->scanOffset - times16(size, parent->elementCounter - 1u));
      }
    }
    node = parent;
  }
}

}  // namespace

ResultCode moveToNext(TypeTree* tree) {
  Node* next = nullptr;
  if (tree->state == Positioned) {
    if (tree->current == nullptr) return VeskErrInternal;
    tree->state = Scanning;
    next = tree->current;
  } else if (tree->state == Scanning) {
    Node* current = tree->current;
    // Scanning without a current node means nothing has been read yet.
    if (current == nullptr) {
      next = tree->root;
    } else if (current->kind == kArray) {
      enterElement(tree, current);
      next = current->element;
    } else if (isStructOrUnion(current->kind)) {
      next = current->firstChild;
    } else {
      next = climb(tree, current);
    }
    if (next == nullptr) {
      tree->current = nullptr;
      tree->state = Idle;
      return VeskErrNoMoreNodes;
    }
  } else {
    return VeskErrSequence;
  }
  // An array nested in another is read again for each outer element visited, so its counter and
  // its choice of visits start afresh each time.
  placeCursor(next);
  tree->current = next;
  return VeskOk;
}

void placeCursor(Node* node) {
  if (node->kind != kArray) return;
  node->elementCounter = 0;
  node->visitModePending = true;
}

void chooseElementVisits(TypeTree* tree, Node* array, bool multiple) {
  const uint16_t size = elementSize(array);
  // The earlier choice's skip comes out before the counter changes; placeCursor's zero makes this
  // a no-op the first time.
  tree->scanOffset = static_cast<uint16_t>(tree->scanOffset - times16(size, array->elementCounter));
  array->elementCounter = multiple ? 0 : static_cast<uint16_t>(visitCount(array) - 1);
  tree->scanOffset = static_cast<uint16_t>(tree->scanOffset + times16(size, array->elementCounter));
  array->visitModePending = false;
}

void selectElement(TypeTree* tree, Node* array, uint16_t k) {
  // For k = 2 and size 4 the counter becomes 3 and scanOffset grows by 8. No earlier share is
  // removed here, unlike in chooseElementVisits.
  array->elementCounter = static_cast<uint16_t>(k + 1);
  array->visitModePending = false;
  tree->scanOffset = static_cast<uint16_t>(tree->scanOffset + times16(elementSize(array), k));
}

std::string_view displayedName(const Node* node, NameBuffer& buffer) {
  const Node* array = node->parent;
  if (!node->name.empty() || array == nullptr || array->kind != kArray) return node->name;
  const size_t n = array->name.size() < kNameChars ? array->name.size() : kNameChars;
  std::memcpy(buffer, array->name.data(), n);
  // "[", the element number (at most five digits) and "]".
  unsigned number = static_cast<uint16_t>(array->elementCounter - 1);
  char digits[5];
  size_t count = 0;
  // Digits come out lowest first and are copied backwards; testing at the end gives element 0 its
  // digit.
  do {
    digits[count++] = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number != 0);
  char* out = buffer + n;
  *out++ = '[';
  while (count > 0) *out++ = digits[--count];
  *out++ = ']';
  // No terminator is written, so only the view's length marks the end.
  return std::string_view(buffer, static_cast<size_t>(out - buffer));
}

}  // namespace vesk::typetree
