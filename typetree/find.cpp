// Positioning a scan on a field named by a path such as a.b[3].c. Each
// segment names a field of the struct or union reached so far; an index in
// brackets selects one element of an array field ("[]" selects element 0, a
// "[" at the end stays on the array).
#include <algorithm>
#include <string_view>

#include "base/guard.h"
#include "typetree/walk.h"

using namespace vesk::typetree;

namespace {

// The first field of `node` named exactly `name`; null when there is none or
// `node` has no fields.
Node* fieldNamed(const Node* node, std::string_view name) {
  if (node == nullptr || !isStructOrUnion(node->kind)) return nullptr;
  for (Node* field = node->firstChild; field != nullptr; field = field->nextSibling) {
    if (field->name == name) return field;
  }
  return nullptr;
}

// The element number of "[digits]" starting at `at` (past the "["), moving
// `at` past the "]"; VeskErrParameter for anything else. Numbers too large
// for any array are held at 65536.
ResultCode parseIndex(std::string_view path, size_t& at, uint32_t& k) {
  k = 0;
  while (at < path.size() && path[at] >= '0' && path[at] <= '9') {
    k = k * 10 + static_cast<uint32_t>(path[at] - '0');
    if (k > 0x10000) k = 0x10000;
    ++at;
  }
  if (at == path.size() || path[at] != ']') return VeskErrParameter;
  ++at;
  return VeskOk;
}

// Walks `path` down from `start`, selecting elements on the way. Segments
// are matched as they stand: an empty one names a field with an empty name.
ResultCode followPath(TypeTree* tree, Node* start, std::string_view path, Node*& found) {
  Node* node = start;
  size_t at = 0;
  while (!path.empty()) {
    const size_t end = std::min(path.find_first_of(".[", at), path.size());
    node = fieldNamed(node, path.substr(at, end - at).substr(0, kNameChars));
    if (node == nullptr) return VeskErrNotFound;
    at = end;
    if (at < path.size() && path[at] == '[') {
      if (node->kind != kArray) return VeskErrParameter;
      if (++at == path.size()) break;  // "v[" stays on the array
      uint32_t k = 0;
      VESK_TRY(parseIndex(path, at, k));
      if (k >= visitCount(node) || node->element == nullptr) return VeskErrParameter;
      selectElement(tree, node, static_cast<uint16_t>(k));
      node = node->element;
    }
    if (at == path.size()) break;
    if (path[at] != '.') return VeskErrParameter;
    ++at;
  }
  found = node;
  return VeskOk;
}

// A failed find loses the scan position.
ResultCode lose(TypeTree* tree, ResultCode rc) {
  tree->current = nullptr;
  tree->state = Idle;
  return rc;
}

}  // namespace

extern "C" ResultCode VESKAPI VeskFindTypeTreeNode(TypeTree* pTypeTree, uint32_t relative, const char* fieldName) {
  VESK_GUARDED(
    VESK_TRY(validate(pTypeTree));
    // A tree under construction is left as it is; a second find without a
    // read in between drops the position.
    if (!isComplete(pTypeTree)) return VeskErrSequence;
    if (pTypeTree->state == Positioned) return lose(pTypeTree, VeskErrSequence);
    Node* start = pTypeTree->root;
    if (relative != 0) {
      start = pTypeTree->current;
      if (pTypeTree->state != Scanning || start == nullptr || !isStructOrUnion(start->kind)) {
        return lose(pTypeTree, VeskErrSequence);
      }
    } else {
      pTypeTree->scanOffset = 0;
    }
    if (start == nullptr) return lose(pTypeTree, VeskErrNotFound);
    Node* found = nullptr;
    const ResultCode rc = followPath(pTypeTree, start, fieldName != nullptr ? fieldName : "", found);
    if (rc != VeskOk) return lose(pTypeTree, rc);
    pTypeTree->current = found;
    pTypeTree->state = Positioned;
    return VeskOk;
  );
}
