#include "automation/handle_table.h"

#include <unordered_map>

#include "engine/release_observer.h"

namespace vesk::automation {
namespace {

// An address no handle can have: the flat functions look a handle up on
// their lists before they touch it, so this one is refused as stale.
alignas(16) unsigned char kNoHandle[16];

struct Table {
  std::unordered_map<uint32_t, const void*> byNumber;
  std::unordered_map<const void*, uint32_t> byHandle;
  uint32_t next = 1;
};

Table& table() {
  static Table* t = new Table();  // outlives every static destructor that might release a handle
  return *t;
}

void forgetPointer(const void* handle) {
  Table& t = table();
  auto it = t.byHandle.find(handle);
  if (it == t.byHandle.end()) return;
  t.byNumber.erase(it->second);
  t.byHandle.erase(it);
}

}  // namespace

uint32_t numberFor(const void* handle) {
  if (handle == nullptr) return 0;
  if (handle == kNoHandle) return 0;
  Table& t = table();
  auto it = t.byHandle.find(handle);
  if (it != t.byHandle.end()) return it->second;
  // Numbers are not reused while the module lives unless all 2^32 - 1 ran out.
  uint32_t n = t.next;
  while (n == 0 || t.byNumber.count(n) != 0) ++n;
  t.next = n + 1;
  t.byNumber.emplace(n, handle);
  t.byHandle.emplace(handle, n);
  setReleaseObserver(&forgetPointer);
  return n;
}

void* pointerFor(uint32_t number) {
  if (number == 0) return nullptr;
  Table& t = table();
  auto it = t.byNumber.find(number);
  return const_cast<void*>(it == t.byNumber.end() ? static_cast<const void*>(kNoHandle) : it->second);
}

void forgetHandle(int32_t number) {
  Table& t = table();
  auto it = t.byNumber.find(static_cast<uint32_t>(number));
  if (it == t.byNumber.end()) return;
  t.byHandle.erase(it->second);
  t.byNumber.erase(it);
}

void resetHandleTable() {
  Table& t = table();
  t.byNumber.clear();
  t.byHandle.clear();
  t.next = 1;
  setReleaseObserver(&forgetPointer);
}

}  // namespace vesk::automation
