// The language copier: every string in index order. An empty entry, or a
// removed string when purging, stays empty in format 3 and becomes the
// placeholder text elsewhere, so that the numbering never shifts.
#include <vector>

#include "base/result.h"
#include "convert/copiers.h"

namespace vesk::convert {

ResultCode copyLanguage(const CopyJob& job) {
  uint32_t locale = 0, count = 0;
  VESK_TRY(VeskGetLangFileInfo(job.in, &locale, &count));
  VESK_TRY(VeskSetLangFileInfo(job.out, locale));
  if (job.target == 3) VESK_TRY(VeskEnableEmptyEntries(job.in));
  std::vector<char> text(65536);
  for (uint32_t i = 1; i <= count; ++i) {
    uint16_t length = 65534;
    const ResultCode rc = VeskGetResourceString(job.in, i, text.data(), &length);
    if (rc != VeskOk && rc != VeskErrEmptyRecord) return rc;
    const bool drop = rc == VeskErrEmptyRecord || (job.purge && markedForRemoval(text.data()));
    if (!drop) {
      VESK_TRY(VeskSetASCIIResource(job.out, 0, i, text.data(), nullptr));
    } else if (job.target == 3) {
      VESK_TRY(VeskDeleteResourceString(job.out, i));
    } else {
      VESK_TRY(VeskSetASCIIResource(job.out, 0, i, placeholderName("", i).c_str(), nullptr));
    }
  }
  return VeskOk;
}

}  // namespace vesk::convert
