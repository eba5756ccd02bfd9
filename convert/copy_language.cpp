// The language copier: every string in index order. An empty entry, or a
// removed string when purging, stays empty in format 3 and becomes the
// placeholder text elsewhere, so that the numbering never shifts.
//
// The input's strings are read through the primitives VeskGetResourceString
// uses, with its checks, once the handle was validated, and stored through
// the one VeskSetASCIIResource uses, once the output was checked as it
// checks it: a conversion copies hundreds of thousands of them.
#include <cstring>
#include <vector>

#include "base/guard.h"
#include "base/result.h"
#include "convert/copiers.h"
#include "engine/record_io.h"
#include "language/held_strings.h"
#include "language/lang_part.h"

namespace vesk::convert {
namespace {

// The text of the string record at `offset` of a validated input, as
// VeskGetResourceString answers it into a buffer of 65534 bytes: where the
// input's window holds it whole with its terminator (valid until the input
// is read again), else read into `buffer`, after which `held` is refreshed.
ResultCode readString(FileInfo& in, lang::HeldStrings& held, uint32_t offset, std::vector<char>& buffer,
                      const char** text) {
  uint32_t size = 0;
  const char* there = reinterpret_cast<const char*>(held.text(offset, &size));
  if (there != nullptr && there[size - 1] == '\0') {
    *text = there;
    return VeskOk;
  }
  uint32_t key = 0;
  uint16_t hash = 0;
  VESK_TRY(lang::readStringHead(in, offset, &key, &hash, &size));
  VESK_TRY(io::read(in, buffer.data(), size));
  held.refresh();
  buffer[size - 1] = '\0';  // a damaged record may lack its terminator
  *text = buffer.data();
  return VeskOk;
}

// VeskSetASCIIResource(out, 0, index, text, nullptr) on an output that
// passed its handle and modifiability checks: what is left of its checks
// is the text's length, up to its first zero byte.
ResultCode store(FileInfo& out, uint32_t index, const char* text) {
  const size_t length = std::strlen(text);
  if (length + 1 > lang::kMaxTextSize) return VeskErrParameter;
  return lang::storeString(out, 0, index, text, static_cast<uint32_t>(length + 1), nullptr);
}

ResultCode copyStrings(const CopyJob& job, uint32_t count) {
  FileInfo& out = *job.out;
  VESK_TRY(lang::validate(&out));
  if (!out.modifiable) return VeskErrNotModifiable;
  // The entries' checks that hold for the whole loop: numbers 1 to the
  // count, within the capacity (a damaged index fails at its first string).
  const IndexArray& entries = lang::part(*job.in).index;
  if (count > 0 && !entries.intact()) return VeskErrInternal;
  std::vector<char> buffer(65536);
  lang::HeldStrings held(*job.in);
  // One guard for the loop stands for the guard of each store it makes:
  // only the stores allocate (a placeholder's name fits in the string's own
  // room, and the reads use `buffer`), so memory running out in one answers
  // VeskErrSystem there, as VeskSetASCIIResource would.
  return guarded([&]() -> ResultCode {
    lang::reserveStores(out, count);
    for (uint32_t i = 1; i <= count; ++i) {
      const uint32_t offset = entries[i];
      const char* text = nullptr;
      if (offset != 0) VESK_TRY(readString(*job.in, held, offset, buffer, &text));
      // An empty entry read as text is its placeholder, which is marked
      // removed: either way it is dropped.
      const bool drop = offset == 0 || (job.purge && markedForRemoval(text));
      if (!drop) {
        VESK_TRY(store(out, i, text));
      } else if (job.target == 3) {
        VESK_TRY(VeskDeleteResourceString(&out, i));
      } else {
        VESK_TRY(store(out, i, placeholderName("", i).c_str()));
      }
    }
    return VeskOk;
  });
}

}  // namespace

ResultCode copyLanguage(const CopyJob& job) {
  uint32_t locale = 0, count = 0;
  VESK_TRY(VeskGetLangFileInfo(job.in, &locale, &count));
  VESK_TRY(VeskSetLangFileInfo(job.out, locale));
  return copyStrings(job, count);
}

}  // namespace vesk::convert
