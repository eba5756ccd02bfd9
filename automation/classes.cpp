// The eight classes: forwarding functions, implementation classes and
// dispatch tables, all made from automation/interfaces.txt.
#include <cstddef>
#include <new>
#include <vector>

#include "api/veskap32.h"
#include "automation/dispatch.h"
#include "automation/forward.h"
#include "automation/handle_table.h"
#include "automation/hex.h"
#include "automation/hot_path.h"
#include "automation/interfaces.h"
#include "automation/object.h"
#include "automation/text.h"

namespace vesk::automation {

#include "automation_tables.inc"

const ClassDesc* const kClassList = kClasses;
const uint32_t kClassCount = sizeof kClasses / sizeof kClasses[0];

const InterfaceDesc* const* interfaceList(uint32_t* count) {
  *count = sizeof kInterfaces / sizeof kInterfaces[0];
  return kInterfaces;
}

}  // namespace vesk::automation
