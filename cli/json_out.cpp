#include "cli/json_out.h"

#include "cli/text.h"

namespace vesk::cli {

void JsonOut::text(const char* s, size_t n) {
  latin1ToUtf8(s, n, &scratch_);
  str(scratch_);
}

void JsonOut::lineText(const char* s, size_t n) {
  latin1ToUtf8(s, n, &scratch_);
  lineWriter_.String(scratch_.data(), static_cast<rapidjson::SizeType>(scratch_.size()));
}

}  // namespace vesk::cli
