// VeskApplyValOverride: narrows the limits of every field of a tree from two
// value images, a minimum and a maximum, as profile members carry them.
//
// An image holds one value of the whole type: each field's bytes at the
// field's offset, most significant byte first. The walk is the scan's with
// one visit per array, at the last element, so an array's element takes its
// limits from the last element's bytes.
//
// What is read: the function is not told the images' length, and the caller
// is asked to pass the type's size (the root's size, as VeskScanTypeTree
// reports it). A field is read only when all its bytes lie below that size;
// one that does not (possible where 16-bit sizes wrapped) keeps its limits.
// The element of an array declared with 0 elements has no bytes in the value
// at all and keeps its limits too.
#include <cstring>

#include "base/guard.h"
#include "typetree/tree.h"

namespace vesk::typetree {
namespace {

// A big-endian field of `width` bytes at `at`, if it lies inside the image.
bool fieldAt(const uint8_t* image, uint16_t imageSize, uint32_t at, uint32_t width, uint64_t* out) {
  if (at + width > imageSize) return false;
  uint64_t v = 0;
  for (uint32_t i = 0; i < width; ++i) v = v << 8 | image[at + i];
  *out = v;
  return true;
}

int32_t signExtend(uint64_t v, unsigned bits) {
  const uint64_t sign = uint64_t{1} << (bits - 1);
  return static_cast<int32_t>(static_cast<int64_t>((v ^ sign) - sign));
}

// Field widths of the integer kinds in a value image (bitfields: their byte).
uint32_t widthOf(uint32_t kind) {
  switch (kind) {
    case kSignedChar: case kUnsignedChar: case kSignedShort: case kUnsignedShort: case kEnum: case kBitfield:
      return 1;
    case kSignedLong: case kUnsignedLong:
      return 2;
    case kSignedQuad: case kUnsignedQuad: case kFloat:
      return 4;
    case kDoubleFloat:
      return 8;
    default:
      return 0;  // aggregates and references hold no value of their own
  }
}

// Makes the field's value in `image` the node's minimum or maximum.
void takeLimit(Node* n, uint16_t at, const uint8_t* image, uint16_t imageSize, bool isMax) {
  const uint32_t width = widthOf(n->kind);
  uint64_t v = 0;
  if (width == 0 || !fieldAt(image, imageSize, at, width, &v)) return;
  int32_t whole = 0;
  switch (n->kind) {
    case kFloat: {
      const uint32_t bits = static_cast<uint32_t>(v);
      float f;
      std::memcpy(&f, &bits, sizeof f);
      (isMax ? n->floatMaxValid : n->floatMinValid) = f;
      return;
    }
    case kDoubleFloat: {
      double d;
      std::memcpy(&d, &v, sizeof d);
      (isMax ? n->doubleMaxValid : n->doubleMinValid) = d;
      return;
    }
    case kBitfield: {
      // Bit offsets count from the most significant bit of the byte. Signed
      // bitfields keep signed limits, so their bits are sign-extended.
      const unsigned size = n->bitfSize, offset = n->bitfOffset;
      if (size == 0 || size + offset > 8) return;
      const uint64_t bits = (v >> (8 - size - offset)) & ((1u << size) - 1);
      whole = n->bitfSigned != 0 ? signExtend(bits, size) : static_cast<int32_t>(bits);
      break;
    }
    case kSignedChar: case kSignedShort: case kEnum: case kSignedLong:
      whole = signExtend(v, width * 8);
      break;
    default:  // unsigned kinds zero-extended; quads as their 32 bits
      whole = static_cast<int32_t>(static_cast<uint32_t>(v));
      break;
  }
  (isMax ? n->maxValid : n->minValid) = whole;
}

}  // namespace
}  // namespace vesk::typetree

using namespace vesk::typetree;

extern "C" ResultCode VESKAPI VeskApplyValOverride(TypeTree* pTypeTree, const uint8_t* valMin, const uint8_t* valMax) {
  VESK_GUARDED(
    VESK_TRY(validate(pTypeTree));
    if (valMin == nullptr && valMax == nullptr) return VeskOk;
    if (!isComplete(pTypeTree) || pTypeTree->root == nullptr) return VeskErrSequence;
    if (pTypeTree->referenceCount != 0) return VeskErrSequence;
    Node* root = pTypeTree->root;
    const uint16_t imageSize = root->size;
    // `shift` is the scan offset of single visits: for every array the walk
    // is inside, (elements - 1) x element size.
    uint16_t shift = 0;
    for (Node* n = root; n != nullptr;) {
      const uint16_t at = static_cast<uint16_t>(n->offset + shift);
      if (valMin != nullptr) takeLimit(n, at, valMin, imageSize, false);
      if (valMax != nullptr) takeLimit(n, at, valMax, imageSize, true);
      if (n->kind == kArray && n->element != nullptr && n->numElements != 0) {
        shift = static_cast<uint16_t>(shift + times16(n->element->size, n->numElements - 1u));
        n = n->element;
        continue;
      }
      if (isStructOrUnion(n->kind) && n->firstChild != nullptr) {
        n = n->firstChild;
        continue;
      }
      while (n != nullptr && n->nextSibling == nullptr) {
        n = n->parent;
        if (n != nullptr && n->kind == kArray) {
          shift = static_cast<uint16_t>(shift - times16(n->element->size, n->numElements - 1u));
        }
      }
      if (n != nullptr) n = n->nextSibling;
    }
    pTypeTree->current = nullptr;
    pTypeTree->scanOffset = 0;
    pTypeTree->state = Idle;
    return VeskOk;
  );
}
