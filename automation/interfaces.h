// What the rest of the server (and the tests) know of the generated tables.
#pragma once

#include <cstdint>

#include "automation/dispatch.h"

namespace vesk::automation {

// The type library's help string and LIBID ("{...}").
extern const char kLibraryHelp[];
extern const char kLibIdText[];

// The eight interfaces' dispatch tables, in the description's order.
const InterfaceDesc* const* interfaceList(uint32_t* count);

}  // namespace vesk::automation
