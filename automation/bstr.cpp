// BSTR and VARIANT helpers. A BSTR points just past a 32-bit byte count and
// is followed by a zero OLECHAR; a null BSTR is the empty string.
//
// Freed BSTRs of common sizes are kept for reuse in a small cache of each
// thread, as the platform's runtime does: a method that answers a string
// then costs no allocator call when its caller frees the previous answer.
// Every block whose size a class covers is allocated at its class's size, so
// the class is known again from the byte count alone when the string is
// freed, whichever thread frees it. Under AddressSanitizer the cache is off,
// so that a string used after SysFreeString is still reported.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "automation/bstr.h"
#include "automation/com.h"

#if defined(__SANITIZE_ADDRESS__)
#define VESK_BSTR_CACHE 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VESK_BSTR_CACHE 0
#endif
#endif
#ifndef VESK_BSTR_CACHE
#define VESK_BSTR_CACHE 1
#endif

namespace {

constexpr uint32_t kMaxBytes = 0x7FFFFFF0u;  // leaves room for the count and the terminator
constexpr size_t kOverhead = sizeof(uint32_t) + sizeof(OLECHAR);

// Classes of block sizes 32, 64, ..., 8192 bytes (the longest text a flat
// function answers, 2048 characters, fits the last); a thread keeps at most
// kPerClass blocks of each, 64 KiB at the very most.
constexpr int kClasses = 9;
constexpr int kPerClass = 4;
constexpr size_t kSmallestClass = 32;
constexpr size_t kLargestClass = kSmallestClass << (kClasses - 1);
static_assert(kSmallestClass == 1u << 5, "classOf counts from 2^5");

// The class of a block of `total` bytes, or -1 when no class covers it.
int classOf(size_t total) {
  if (!VESK_BSTR_CACHE || total > kLargestClass) return -1;
  if (total <= kSmallestClass) return 0;
  return 64 - __builtin_clzll(static_cast<unsigned long long>(total - 1)) - 5;  // 2^(5+c) >= total
}

struct Cache {
  unsigned char* blocks[kClasses][kPerClass];
  unsigned char count[kClasses];
  bool drainRegistered;
  bool gone;  // the thread is ending: blocks go straight back to the allocator
};

// Constant-initialized and trivially destructible, so that each use is a
// plain thread-local access; Drain empties it when the thread ends.
thread_local Cache tCache{};

struct Drain {
  ~Drain() {
    for (int c = 0; c < kClasses; ++c)
      while (tCache.count[c] > 0) std::free(tCache.blocks[c][--tCache.count[c]]);
    tCache.gone = true;
  }
};

unsigned char* takeBlock(size_t total) {
  const int c = classOf(total);
  if (c < 0) return static_cast<unsigned char*>(std::malloc(total));
  Cache& cache = tCache;
  if (cache.count[c] > 0) return cache.blocks[c][--cache.count[c]];
  return static_cast<unsigned char*>(std::malloc(kSmallestClass << c));
}

void giveBlock(unsigned char* block, size_t total) {
  const int c = classOf(total);
  Cache& cache = tCache;
  if (c < 0 || cache.gone || cache.count[c] == kPerClass) return std::free(block);
  if (!cache.drainRegistered) {
    static thread_local Drain drain;  // its destructor runs when this thread ends
    (void)drain;
    cache.drainRegistered = true;
  }
  cache.blocks[c][cache.count[c]++] = block;
}

BSTR allocBytes(const void* source, uint32_t bytes, bool fill = true) {
  if (bytes > kMaxBytes) return nullptr;
  unsigned char* block = takeBlock(kOverhead + bytes);
  if (block == nullptr) return nullptr;
  std::memcpy(block, &bytes, sizeof bytes);
  unsigned char* text = block + sizeof(uint32_t);
  if (source != nullptr) {
    std::memcpy(text, source, bytes);
  } else if (fill) {
    std::memset(text, 0, bytes);  // a reused block holds an earlier string's text
  }
  std::memset(text + bytes, 0, sizeof(OLECHAR));
  return reinterpret_cast<BSTR>(text);
}

uint32_t byteCount(BSTR s) {
  uint32_t bytes = 0;
  std::memcpy(&bytes, reinterpret_cast<unsigned char*>(s) - sizeof(uint32_t), sizeof bytes);
  return bytes;
}

}  // namespace

namespace vesk::automation {

BSTR allocUnfilled(size_t chars) {
  if (chars > kMaxBytes / sizeof(OLECHAR)) return nullptr;
  return allocBytes(nullptr, static_cast<uint32_t>(chars * sizeof(OLECHAR)), false);
}

}  // namespace vesk::automation

extern "C" {

VESK_EXPORT BSTR VESKAPI SysAllocString(const OLECHAR* psz) {
  if (psz == nullptr) return nullptr;
  size_t n = 0;
  while (psz[n] != 0) ++n;
  if (n > kMaxBytes / sizeof(OLECHAR)) return nullptr;
  return allocBytes(psz, static_cast<uint32_t>(n * sizeof(OLECHAR)));
}

VESK_EXPORT BSTR VESKAPI SysAllocStringLen(const OLECHAR* strIn, UINT ui) {
  if (ui > kMaxBytes / sizeof(OLECHAR)) return nullptr;
  return allocBytes(strIn, static_cast<uint32_t>(ui * sizeof(OLECHAR)));
}

VESK_EXPORT BSTR VESKAPI SysAllocStringByteLen(const char* psz, UINT len) { return allocBytes(psz, len); }

VESK_EXPORT void VESKAPI SysFreeString(BSTR bstrString) {
  if (bstrString == nullptr) return;
  giveBlock(reinterpret_cast<unsigned char*>(bstrString) - sizeof(uint32_t), kOverhead + byteCount(bstrString));
}

VESK_EXPORT UINT VESKAPI SysStringLen(BSTR pbstr) {
  return pbstr == nullptr ? 0 : byteCount(pbstr) / static_cast<UINT>(sizeof(OLECHAR));
}

VESK_EXPORT UINT VESKAPI SysStringByteLen(BSTR bstr) { return bstr == nullptr ? 0 : byteCount(bstr); }

VESK_EXPORT void VESKAPI VariantInit(VARIANT* pvarg) {
  if (pvarg == nullptr) return;
  std::memset(pvarg, 0, sizeof *pvarg);
}

VESK_EXPORT HRESULT VESKAPI VariantClear(VARIANT* pvarg) {
  if (pvarg == nullptr) return E_INVALIDARG;
  if ((pvarg->vt & VT_BYREF) == 0) {
    switch (pvarg->vt) {
      case VT_BSTR:
        SysFreeString(pvarg->bstrVal);
        break;
      case VT_UNKNOWN:
      case VT_DISPATCH:
        if (pvarg->punkVal != nullptr) pvarg->punkVal->Release();
        break;
      default:
        break;
    }
  }
  std::memset(pvarg, 0, sizeof *pvarg);
  return S_OK;
}

}  // extern "C"

static_assert(sizeof(VARIANT) == 24, "VARIANT keeps its Windows size");
static_assert(sizeof(GUID) == 16, "GUID keeps its Windows size");
