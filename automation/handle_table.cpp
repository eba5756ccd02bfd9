#include "automation/handle_table.h"

#include <unordered_map>

#include "base/release_observer.h"

namespace vesk::automation {

// The flat functions look a handle up on their lists before they touch it,
// so kNoHandle is refused as stale.
alignas(16) unsigned char detail::kNoHandle[16];
detail::Slots detail::g_slots = {nullptr, 0};

namespace {

using detail::kNoHandle;

// Numbers are handed out in order and never reused while the module lives,
// so a stale number can never name a later handle; number n is slot n of
// `byNumber` (null once its handle is gone), which keeps the lookup of every
// forwarded call a bounds check and a load.
struct Table {
  std::vector<const void*> byNumber = std::vector<const void*>(1, nullptr);
  std::unordered_map<const void*, uint32_t> byHandle;
};

Table& table() {
  static Table* t = new Table();  // outlives every static destructor that might release a handle
  return *t;
}

// Called after every change of `byNumber`'s size or place.
void publishSlots(const Table& t) {
  detail::g_slots = {t.byNumber.data(), static_cast<uint32_t>(t.byNumber.size())};
}

void forgetPointer(const void* handle) {
  Table& t = table();
  auto it = t.byHandle.find(handle);
  if (it == t.byHandle.end()) return;
  t.byNumber[it->second] = nullptr;
  t.byHandle.erase(it);
}

}  // namespace

uint32_t numberFor(const void* handle) {
  if (handle == nullptr || handle == kNoHandle) return 0;
  Table& t = table();
  auto it = t.byHandle.find(handle);
  if (it != t.byHandle.end()) return it->second;
  if (t.byNumber.size() > UINT32_MAX - 1) return 0;  // out of numbers: the handle crosses as null
  const uint32_t n = static_cast<uint32_t>(t.byNumber.size());
  t.byNumber.push_back(handle);
  publishSlots(t);
  t.byHandle.emplace(handle, n);
  setReleaseObserver(&forgetPointer);
  return n;
}

void forgetHandle(int32_t number) {
  const void* p = pointerFor(static_cast<uint32_t>(number));
  if (p != kNoHandle) forgetPointer(p);
}

std::vector<void*> numberedHandles() {
  std::vector<void*> out;
  for (const auto& entry : table().byHandle) out.push_back(const_cast<void*>(entry.first));
  return out;
}

void resetHandleTable() {
  Table& t = table();
  t.byNumber.assign(1, nullptr);
  publishSlots(t);
  t.byHandle.clear();
  setReleaseObserver(&forgetPointer);
}

}  // namespace vesk::automation
