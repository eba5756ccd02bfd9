#include "automation/hot_path.h"

#include <string_view>

#include "automation/handle_table.h"
#include "automation/text.h"
#include "engine/index.h"
#include "engine/record_io.h"
#include "engine/stream.h"
#include "language/lang_part.h"

namespace vesk::automation::hot {

constexpr uint32_t kBuffer = 2049;  // the method's text buffer, terminator included

// The flat call's steps for a stored string, without its buffer in between:
// the handle, the entry, the record, then the text widened into the BSTR.
// A text the method's buffer would cut, and every failure, take the general
// path, which repeats the same reads and answers as it always does: nothing
// here changes what those reads see.
bool IVeskLangResource_GetResourceString(int32_t pInfo, int32_t index, BSTR* pString, int32_t* returnCode) noexcept {
  if (pString == nullptr) return false;
  try {
    FileInfo* const info = handleFor<FileInfo>(pInfo);
    if (lang::validate(info) != VeskOk) return false;
    const IndexArray& entries = lang::part(*info).index;
    const uint32_t number = static_cast<uint32_t>(index);
    if (checkEntry(entries, number) != VeskOk) return false;
    uint32_t size = 0;
    const uint8_t* text = lang::stringInWindow(*info, entries[number], &size);
    uint8_t buffer[kBuffer];
    if (text == nullptr || size > kBuffer) {
      uint32_t key = 0;
      uint16_t hash = 0;
      if (lang::readStringHead(*info, entries[number], &key, &hash, &size) != VeskOk || size > kBuffer) return false;
      if (io::read(*info, buffer, size) != VeskOk) return false;
      text = buffer;
    }
    // The text without its terminator byte, which the flat call overwrites
    // with a zero (a damaged record may lack it).
    const BSTR out = fromCodePage(std::string_view(reinterpret_cast<const char*>(text), size - 1));
    if (out == nullptr) return false;
    *pString = out;
    if (returnCode != nullptr) *returnCode = VeskOk;
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace vesk::automation::hot
