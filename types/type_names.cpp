// The names of the data type codes (the node kinds of a type tree) and the
// cycle through the codes a type-file handle supports. Codes 15 and 16, the
// extended types, are offered through a handle only once the caller declared
// it understands them (aware.cpp).
#include <cctype>

#include "base/copyout.h"
#include "base/guard.h"
#include "types/type_part.h"

using namespace vesk;

namespace {

constexpr int32_t kLastCode = 16;

const char* const kTypeNames[kLastCode + 1] = {
    "Unknown type",     "signed char",       "unsigned char",     "signed short int", "unsigned short int",
    "signed long int",  "unsigned long int", "enum",              "array",            "struct",
    "union",            "bitfield",          "float",             "signed quad int",  "reference",
    "unsigned quad int", "double float",
};

bool equalNoCase(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
  }
  return *a == *b;
}

}  // namespace

extern "C" ResultCode VESKAPI VeskGetTypeNameString(int32_t nvtType, char* pString, uint16_t* pStringLen) {
  VESK_GUARDED(
      if (pString == nullptr || pStringLen == nullptr || nvtType < 0 || nvtType > kLastCode) return VeskErrParameter;
      return copyOut(kTypeNames[nvtType], pString, pStringLen););
}

extern "C" ResultCode VESKAPI VeskLookupTypeNameString(const char* string, uint32_t* pNVTType) {
  VESK_GUARDED(
      if (string == nullptr || pNVTType == nullptr) return VeskErrParameter;
      for (int32_t code = 1; code <= kLastCode; ++code) {  // "Unknown type" is never matched
        if (equalNoCase(string, kTypeNames[code])) {
          *pNVTType = static_cast<uint32_t>(code);
          return VeskOk;
        }
      }
      return VeskErrNotFound;);
}

extern "C" ResultCode VESKAPI VeskGetNextSupportedNVTType(FileInfo* pInfo, uint32_t* pNVTType) {
  VESK_GUARDED(
      if (pNVTType == nullptr || *pNVTType > static_cast<uint32_t>(kLastCode)) return VeskErrParameter;
      if (pInfo != nullptr) VESK_TRY(types::validate(pInfo));
      uint32_t next = *pNVTType + 1;
      if (pInfo != nullptr) {
        const types::TypePart& p = types::part(*pInfo);
        if (next == 15 && !p.awareUnsignedQuad) next = 16;
        if (next == 16 && !p.awareDoubleFloat) next = 17;
      }
      *pNVTType = next > static_cast<uint32_t>(kLastCode) ? 0 : next;
      return VeskOk;);
}
