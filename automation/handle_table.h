// Handles cross the interfaces as 32-bit numbers: a 64-bit pointer does not
// fit in a long, and a truncated one would crash. One table for the whole
// module gives each live handle that crosses an interface a non-zero number,
// the same every time; 0 is the null handle. A number that names no live
// handle (never handed out, or released since by any call) reaches the flat
// function as an address that no object has, so it answers as for any stale
// handle.
#pragma once

#include <cstdint>
#include <vector>

namespace vesk::automation {

uint32_t numberFor(const void* handle);

namespace detail {
// The table's slots as the lookup of every forwarded call reads them: slot n
// holds number n's handle, or null once it is gone (slot 0 always).
struct Slots {
  const void* const* slot;
  uint32_t count;
};
extern Slots g_slots;
extern unsigned char kNoHandle[16];  // an address no handle can have
}  // namespace detail

// One bounds check and one load. A number that names no live handle gives an
// address no object has, which the flat functions refuse as a stale handle.
inline void* pointerFor(uint32_t number) {
  if (number == 0) return nullptr;
  const void* p = number < detail::g_slots.count ? detail::g_slots.slot[number] : nullptr;
  return const_cast<void*>(p != nullptr ? p : static_cast<const void*>(detail::kNoHandle));
}

void forgetHandle(int32_t number);
// Empties the table (when the module is loaded).
void resetHandleTable();
// Every handle that has a number now.
std::vector<void*> numberedHandles();

template <class T>
T* handleFor(int32_t number) {
  return static_cast<T*>(pointerFor(static_cast<uint32_t>(number)));
}

inline void putHandle(int32_t* out, const void* handle) {
  if (out != nullptr) *out = static_cast<int32_t>(numberFor(handle));
}

// A handle variable the caller owns and the flat function may write: its
// value on entry goes to the flat function, and what the flat function
// leaves there comes back (the caller's number stays when it is unchanged).
template <class T>
class HandleInOut {
 public:
  explicit HandleInOut(int32_t* caller) : caller_(caller) {
    if (caller_ != nullptr) entry_ = handle_ = handleFor<T>(*caller_);
  }
  T** arg() { return caller_ != nullptr ? &handle_ : nullptr; }
  void writeBack() {
    if (caller_ != nullptr && handle_ != entry_) putHandle(caller_, handle_);
  }

 private:
  int32_t* caller_;
  T* entry_ = nullptr;
  T* handle_ = nullptr;
};

}  // namespace vesk::automation
