// The server's own BSTR allocation: the text is written by the caller.
#pragma once

#include <cstddef>

#include "automation/com.h"

namespace vesk::automation {

// A BSTR of `chars` characters whose contents the caller fills in (the
// terminator is set); null when memory is exhausted or the length too large.
BSTR allocUnfilled(size_t chars);

}  // namespace vesk::automation
