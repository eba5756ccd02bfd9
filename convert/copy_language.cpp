// The language copier: every string in index order. An empty entry, or a
// removed string when purging, stays empty in format 3 and becomes the
// placeholder text elsewhere, so that the numbering never shifts.
//
// The input's strings are read through the primitives VeskGetResourceString
// uses, with its checks, once the handle was validated: a conversion reads
// hundreds of thousands of them.
#include <vector>

#include "base/result.h"
#include "convert/copiers.h"
#include "engine/record_io.h"
#include "language/lang_part.h"

namespace vesk::convert {
namespace {

// String `index` of a validated input, as VeskGetResourceString answers it
// into a buffer of 65534 bytes, or VeskErrEmptyRecord for an empty entry.
// *text is the text where the stream's window holds it whole with its
// terminator (valid until the input is read again), else `buffer`.
ResultCode readString(FileInfo& in, uint32_t index, std::vector<char>& buffer, const char** text) {
  const lang::LangPart& p = lang::part(in);
  VESK_TRY(checkEntry(p.index, index));
  uint32_t size = 0;
  const char* held = reinterpret_cast<const char*>(lang::stringInWindow(in, p.index[index], &size));
  if (held != nullptr && held[size - 1] == '\0') {
    *text = held;
    return VeskOk;
  }
  uint32_t key = 0;
  uint16_t hash = 0;
  VESK_TRY(lang::readStringHead(in, p.index[index], &key, &hash, &size));
  VESK_TRY(io::read(in, buffer.data(), size));
  buffer[size - 1] = '\0';  // a damaged record may lack its terminator
  *text = buffer.data();
  return VeskOk;
}

}  // namespace

ResultCode copyLanguage(const CopyJob& job) {
  uint32_t locale = 0, count = 0;
  VESK_TRY(VeskGetLangFileInfo(job.in, &locale, &count));
  VESK_TRY(VeskSetLangFileInfo(job.out, locale));
  std::vector<char> buffer(65536);
  for (uint32_t i = 1; i <= count; ++i) {
    const char* text = nullptr;
    const ResultCode rc = readString(*job.in, i, buffer, &text);
    if (rc != VeskOk && rc != VeskErrEmptyRecord) return rc;
    // An empty entry read as text is its placeholder, which is marked
    // removed: either way it is dropped.
    const bool drop = rc == VeskErrEmptyRecord || (job.purge && markedForRemoval(text));
    if (!drop) {
      VESK_TRY(VeskSetASCIIResource(job.out, 0, i, text, nullptr));
    } else if (job.target == 3) {
      VESK_TRY(VeskDeleteResourceString(job.out, i));
    } else {
      VESK_TRY(VeskSetASCIIResource(job.out, 0, i, placeholderName("", i).c_str(), nullptr));
    }
  }
  return VeskOk;
}

}  // namespace vesk::convert
