// Message texts of the result codes, the library's version and the no-op
// test entry point.
#include <cstdio>

#include "base/copyout.h"
#include "base/guard.h"
#include "base/result.h"

namespace vesk {
namespace {

// Entry 0 is the prefix of the text for codes outside 1..29.
const char* const kMessages[30] = {
    "Unknown error code [VSK#",
    "Parameter error [VSK#1]",
    "Incorrect file type [VSK#2]",
    "CRC fails [VSK#3]",
    "Not found [VSK#4]",
    "File info handle not valid [VSK#5]",
    "System error [VSK#6]",
    "String truncated [VSK#7]",
    "Stale catalog [VSK#8]",
    "Data version error [VSK#9]",
    "Format version not supported [VSK#10]",
    "New file [VSK#11]",
    "Write error [VSK#12]",
    "Modification not permitted [VSK#13]",
    "File is full [VSK#14]",
    "Duplicate not permitted [VSK#15]",
    "File is not a catalog [VSK#16]",
    "File is not a language resource file [VSK#17]",
    "File is not a TYPE file [VSK#18]",
    "File is not a FPT file [VSK#19]",
    "File is not a format (FMT) file [VSK#20]",
    "Type tree handle not valid [VSK#21]",
    "Incomplete file operation or incomplete tree operation [VSK#22]",
    "Tree construction or tree scan call sequence error [VSK#23]",
    "Nothing is/was selected [VSK#24]",
    "No more nodes to scan [VSK#25]",
    "Internal error [VSK#26]",
    "Unimplemented feature [VSK#27]",
    "String service error [VSK#28]",
    "Empty record condition [VSK#29]",
};

}  // namespace

const char* messageText(int32_t code) {
  return (code >= 1 && code <= 29) ? kMessages[code] : nullptr;
}

}  // namespace vesk

using vesk::copyOut;

extern "C" ResultCode VESKAPI VeskGetVSKAPIErrorString(int32_t errorCode, char* pString, uint16_t* pStringLen) {
  VESK_GUARDED(
      if (pString == nullptr || pStringLen == nullptr) return VeskErrParameter;
      if (const char* text = vesk::messageText(errorCode)) return copyOut(text, pString, pStringLen);

      // An unlisted code: the full text, else the short "[VSK#<code>]" form,
      // else a cut prefix of the full text. Built on the stack: a message
      // must be available when memory is not.
      char suffix[16];
      const int suffixLen = std::snprintf(suffix, sizeof suffix, "%d]", static_cast<int>(errorCode));
      char full[64];
      const int fullLen = std::snprintf(full, sizeof full, "%s%s", vesk::kMessages[0], suffix);
      const size_t size = *pStringLen;
      if (size > static_cast<size_t>(fullLen)) return copyOut(full, pString, pStringLen);
      if (size > static_cast<size_t>(suffixLen) + 5) {
        std::snprintf(pString, size, "[VSK#%s", suffix);
        return VeskErrTruncated;
      }
      // The prefix is longer than any buffer that reaches here, so this cuts it.
      copyOut(vesk::kMessages[0], pString, pStringLen);
      return VeskErrTruncated;);
}

extern "C" ResultCode VESKAPI VeskGetVSKAPIVersion(uint16_t* major, uint16_t* minor, uint16_t* fix) {
  VESK_GUARDED(
      if (major) *major = 2;
      if (minor) *minor = 30;
      if (fix) *fix = 14;
      return VeskOk;);
}

extern "C" ResultCode VESKAPI VeskTestFixture(int32_t /*testSelect*/) {
  VESK_GUARDED(return VeskOk;);
}
