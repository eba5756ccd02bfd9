// BSTR and VARIANT helpers. A BSTR points just past a 32-bit byte count and
// is followed by a zero OLECHAR; a null BSTR is the empty string.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "automation/bstr.h"
#include "automation/com.h"

namespace {

constexpr uint32_t kMaxBytes = 0x7FFFFFF0u;  // leaves room for the count and the terminator

BSTR allocBytes(const void* source, uint32_t bytes, bool fill = true) {
  if (bytes > kMaxBytes) return nullptr;
  auto* block = static_cast<unsigned char*>(std::malloc(sizeof(uint32_t) + bytes + sizeof(OLECHAR)));
  if (block == nullptr) return nullptr;
  std::memcpy(block, &bytes, sizeof bytes);
  unsigned char* text = block + sizeof(uint32_t);
  if (source != nullptr) {
    std::memcpy(text, source, bytes);
  } else if (fill) {
    std::memset(text, 0, bytes);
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
  if (bstrString != nullptr) std::free(reinterpret_cast<unsigned char*>(bstrString) - sizeof(uint32_t));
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
