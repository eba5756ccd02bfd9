// VeskExtendedDataTypeAware: the caller of a type-file handle declares that
// it understands unsigned quad int (15) or double float (16). From then on
// reads through the handle present that kind as stored instead of in its
// substitute shape (codec.cpp), and the supported-type cycle offers it. The
// flag lasts until the handle is closed.
#include "base/guard.h"
#include "types/type_part.h"
#include "typetree/tree.h"

using namespace vesk;

extern "C" ResultCode VESKAPI VeskExtendedDataTypeAware(FileInfo* pInfo, uint32_t dataType) {
  VESK_GUARDED(
      VESK_TRY(types::validate(pInfo));
      types::TypePart& p = types::part(*pInfo);
      if (dataType == typetree::kUnsignedQuad) {
        p.awareUnsignedQuad = true;
      } else if (dataType == typetree::kDoubleFloat) {
        p.awareDoubleFloat = true;
      } else {
        return VeskErrParameter;
      }
      return VeskOk;);
}
