// Result codes travel as the only error channel of the library. Inside, every
// function that can fail returns a ResultCode; VESK_TRY keeps the happy path
// readable by returning early on the first failure.
#pragma once

#include "api/veskap32.h"

#define VESK_TRY(expr)                           \
  do {                                           \
    ResultCode vesk_try_rc_ = (expr);            \
    if (vesk_try_rc_ != VeskOk) return vesk_try_rc_; \
  } while (0)

namespace vesk {

// The message text of a code 1..29, or null for any other code.
const char* messageText(int32_t code);

}  // namespace vesk
