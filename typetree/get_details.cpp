// The details calls of a scan: they report the kind-specific fields of the
// node just read and answer VeskErrIncomplete, the scan being under way.
// VeskGetArrayDetails also chooses how the walk visits the array's element.
#include "base/guard.h"
#include "typetree/walk.h"

using namespace vesk::typetree;

namespace {

// The node just read, when it is of a kind this call serves; null otherwise.
template <class Accepts>
Node* scanned(TypeTree* tree, Accepts accepts) {
  // The state test keeps out a tree still being built, an idle one, and one that a find has left
  // in Positioned, where a node is current but has not been read yet. The null test must stand
  // before the kind test, which dereferences current.
  if (tree->state != Scanning || tree->current == nullptr || !accepts(tree->current->kind)) return nullptr;
  return tree->current;
}

// Lets a caller pass null for each value it does not want. T is deduced from both arguments, so
// the field and the variable must have exactly the same type; a mismatch fails to compile instead
// of converting silently.
template <class T>
void put(T* out, T value) {
  if (out != nullptr) *out = value;
}

}  // namespace

// Leaves the state and the current node alone, so it can be repeated, or combined with
// VeskGetScalarInvalidValue, for the same node.
extern "C" ResultCode VESKAPI VeskGetScalarDetails(TypeTree* pTypeTree, int32_t* pMinValid, int32_t* pMaxValid,
                                                   uint16_t* pScaleA, uint16_t* pScaleB, uint16_t* pScaleC) {
  VESK_GUARDED(
    VESK_TRY(validate(pTypeTree));
    const Node* node = scanned(pTypeTree, isScalar);
    if (node == nullptr) return VeskErrSequence;
    put(pMinValid, node->minValid);
    put(pMaxValid, node->maxValid);
    put(pScaleA, node->scaleA);
    put(pScaleB, node->scaleB);
    put(pScaleC, node->scaleC);
    return VeskErrIncomplete;
  );
}

// The flag comes out as 0 or 1, whatever nonzero number the node holds; the cast is needed because
// put would not accept a bool for a uint8_t variable. The value is written only when the flag is
// set and the caller also asked for the flag. Otherwise the caller's variable keeps its old
// content, and the answer is still VeskErrIncomplete.
extern "C" ResultCode VESKAPI VeskGetScalarInvalidValue(TypeTree* pTypeTree, uint8_t* pInvalidValuePresent,
                                                        int32_t* pInvalidValue) {
  VESK_GUARDED(
    VESK_TRY(validate(pTypeTree));
    const Node* node = scanned(pTypeTree, isScalar);
    if (node == nullptr) return VeskErrSequence;
    put(pInvalidValuePresent, static_cast<uint8_t>(node->invalidValuePresent != 0));
    // The value means something only beside its flag.
    if (pInvalidValuePresent != nullptr && node->invalidValuePresent != 0) put(pInvalidValue, node->invalidValue);
    return VeskErrIncomplete;
  );
}

extern "C" ResultCode VESKAPI VeskGetFloatDetails(TypeTree* pTypeTree, float* pMinValid, float* pMaxValid) {
  VESK_GUARDED(
    VESK_TRY(validate(pTypeTree));
    const Node* node = scanned(pTypeTree, [](uint32_t k) { return k == kFloat; });
    if (node == nullptr) return VeskErrSequence;
    put(pMinValid, node->floatMinValid);
    put(pMaxValid, node->floatMaxValid);
    return VeskErrIncomplete;
  );
}

// Accepts the double kind alone: a float node answers VeskErrSequence here, as its limits live in
// separate fields of their own type.
extern "C" ResultCode VESKAPI VeskGetDoubleFloatDetails(TypeTree* pTypeTree, double* pMinValid, double* pMaxValid) {
  VESK_GUARDED(
    VESK_TRY(validate(pTypeTree));
    const Node* node = scanned(pTypeTree, [](uint32_t k) { return k == kDoubleFloat; });
    if (node == nullptr) return VeskErrSequence;
    put(pMinValid, node->doubleMinValid);
    put(pMaxValid, node->doubleMaxValid);
    return VeskErrIncomplete;
  );
}

// Offset and size are the same two fields completeNode adds up to track the position inside a
// struct: offset 3 with size 4 ends at 7, which becomes the parent's bitPosition, while an end of
// 8 or more sets it back to 0.
extern "C" ResultCode VESKAPI VeskGetBitfieldDetails(TypeTree* pTypeTree, uint8_t* pBitfSize, uint8_t* pBitfOffset,
                                                     uint32_t* pBitfSigned, int32_t* pMinValid, int32_t* pMaxValid,
                                                     uint16_t* pScaleA, uint16_t* pScaleB, uint16_t* pScaleC) {
  VESK_GUARDED(
    VESK_TRY(validate(pTypeTree));
    const Node* node = scanned(pTypeTree, [](uint32_t k) { return k == kBitfield; });
    if (node == nullptr) return VeskErrSequence;
    put(pBitfSize, node->bitfSize);
    put(pBitfOffset, node->bitfOffset);
    put(pBitfSigned, node->bitfSigned);
    put(pMinValid, node->minValid);
    put(pMaxValid, node->maxValid);
    put(pScaleA, node->scaleA);
    put(pScaleB, node->scaleB);
    put(pScaleC, node->scaleC);
    return VeskErrIncomplete;
  );
}

extern "C" ResultCode VESKAPI VeskGetEnumDetails(TypeTree* pTypeTree, uint8_t* pEnumScope, uint16_t* pEnumIndex,
                                                 int32_t* pMinValid, int32_t* pMaxValid) {
  VESK_GUARDED(
    VESK_TRY(validate(pTypeTree));
    const Node* node = scanned(pTypeTree, [](uint32_t k) { return k == kEnum; });
    if (node == nullptr) return VeskErrSequence;
    put(pEnumScope, node->enumScope);
    put(pEnumIndex, node->enumIndex);
    put(pMinValid, node->minValid);
    put(pMaxValid, node->maxValid);
    return VeskErrIncomplete;
  );
}

// The visiting choice is made even when pNumElements is null, so a caller may come here for that
// effect alone. Any nonzero multiple counts as true. The number reported is the array's full
// element count whichever way was chosen.
extern "C" ResultCode VESKAPI VeskGetArrayDetails(TypeTree* pTypeTree, uint32_t multiple, uint16_t* pNumElements) {
  VESK_GUARDED(
    VESK_TRY(validate(pTypeTree));
    Node* node = scanned(pTypeTree, [](uint32_t k) { return k == kArray; });
    if (node == nullptr) return VeskErrSequence;
    chooseElementVisits(pTypeTree, node, multiple != 0);
    put(pNumElements, node->numElements);
    return VeskErrIncomplete;
  );
}

// Counts direct fields only: a struct of two fields, one of them a struct of five, reports 2, and
// the inner five are reported when that node is read in its turn.
extern "C" ResultCode VESKAPI VeskGetStructUnionDetails(TypeTree* pTypeTree, uint16_t* pNumFields) {
  VESK_GUARDED(
    VESK_TRY(validate(pTypeTree));
    const Node* node = scanned(pTypeTree, isStructOrUnion);
    if (node == nullptr) return VeskErrSequence;
    put(pNumFields, node->numFields);
    return VeskErrIncomplete;
  );
}

// Hands out the stored scope and index as they are; the type they refer to is not looked up here.
extern "C" ResultCode VESKAPI VeskGetReferenceDetails(TypeTree* pTypeTree, uint8_t* pTypeScope, uint16_t* pTypeIndex) {
  VESK_GUARDED(
    VESK_TRY(validate(pTypeTree));
    const Node* node = scanned(pTypeTree, [](uint32_t k) { return k == kReference; });
    if (node == nullptr) return VeskErrSequence;
    put(pTypeScope, node->typeScope);
    put(pTypeIndex, node->typeIndex);
    return VeskErrIncomplete;
  );
}
