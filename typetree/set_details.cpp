// The exported details calls of construction: frames over the tree
// interface (typetree.h).
#include "base/guard.h"
#include "typetree/typetree.h"

using namespace vesk::typetree;

// validate comes first because it looks the pointer up among the live trees before reading through
// it; a null or unknown handle gives VeskErrTreeHandle.
extern "C" ResultCode VESKAPI VeskSetScalarDetails(TypeTree* pTypeTree, int32_t minValid, int32_t maxValid,
                                                   int32_t scaleA, int32_t scaleB, int32_t scaleC) {
  VESK_GUARDED(
    VESK_TRY(validate(pTypeTree));
    return setScalarDetails(pTypeTree, minValid, maxValid, scaleA, scaleB, scaleC);
  );
}

// VeskOk here does not mean the node is finished: VeskSetScalarDetails must still follow for the
// same node.
extern "C" ResultCode VESKAPI VeskSetScalarInvalidValue(TypeTree* pTypeTree, int32_t invalidValue) {
  VESK_GUARDED(
    VESK_TRY(validate(pTypeTree));
    return setScalarInvalidValue(pTypeTree, invalidValue);
  );
}

// Accepts only a node of kind kFloat; a double float node gets VeskErrSequence and keeps waiting
// for its own call.
extern "C" ResultCode VESKAPI VeskSetFloatDetails(TypeTree* pTypeTree, float minValid, float maxValid) {
  VESK_GUARDED(
    VESK_TRY(validate(pTypeTree));
    return setFloatDetails(pTypeTree, minValid, maxValid);
  );
}

extern "C" ResultCode VESKAPI VeskSetDoubleFloatDetails(TypeTree* pTypeTree, double minValid, double maxValid) {
  VESK_GUARDED(
    VESK_TRY(validate(pTypeTree));
    return setDoubleFloatDetails(pTypeTree, minValid, maxValid);
  );
}

// `bitfOffset` counts from the most significant bit, so 3 bits at offset 0 are the top three bits
// of the byte.
extern "C" ResultCode VESKAPI VeskSetBitfieldDetails(TypeTree* pTypeTree, uint32_t bitfSize, uint32_t bitfOffset,
                                                     uint32_t bitfSigned, int32_t minValid, int32_t maxValid,
                                                     int32_t scaleA, int32_t scaleB, int32_t scaleC) {
  VESK_GUARDED(
    VESK_TRY(validate(pTypeTree));
    return setBitfieldDetails(pTypeTree, bitfSize, bitfOffset, bitfSigned, minValid, maxValid, scaleA, scaleB, scaleC);
  );
}

// The scope is kept in 8 bits and the index in 16; the field itself takes one byte.
extern "C" ResultCode VESKAPI VeskSetEnumDetails(TypeTree* pTypeTree, uint32_t enumScope, uint32_t enumIndex,
                                                 int32_t minValid, int32_t maxValid) {
  VESK_GUARDED(
    VESK_TRY(validate(pTypeTree));
    return setEnumDetails(pTypeTree, enumScope, enumIndex, minValid, maxValid);
  );
}

// Answers VeskErrIncomplete when it succeeds, as the node describing the elements has to be added
// next.
extern "C" ResultCode VESKAPI VeskSetArrayDetails(TypeTree* pTypeTree, uint32_t numElements) {
  VESK_GUARDED(
    VESK_TRY(validate(pTypeTree));
    return setArrayDetails(pTypeTree, numElements);
  );
}

// Success is VeskErrIncomplete here too: the struct or union stays `current`, and the nodes added
// next become its fields.
extern "C" ResultCode VESKAPI VeskSetStructUnionDetails(TypeTree* pTypeTree, uint32_t numFields) {
  VESK_GUARDED(
    VESK_TRY(validate(pTypeTree));
    return setStructUnionDetails(pTypeTree, numFields);
  );
}

// Unlike the other leaf calls, this one needs the size from the caller, and a later
// VeskGraftReference compares the referent's root against it.
extern "C" ResultCode VESKAPI VeskSetReferenceDetails(TypeTree* pTypeTree, uint32_t typeScope, uint32_t typeIndex,
                                                      uint32_t typeSize) {
  VESK_GUARDED(
    VESK_TRY(validate(pTypeTree));
    return setReferenceDetails(pTypeTree, typeScope, typeIndex, typeSize);
  );
}
