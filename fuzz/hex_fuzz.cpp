// The hexadecimal and Windows-1252 text conversions on arbitrary UTF-16
// input: bytes come back from their own text, every byte value survives the
// code page both ways, and nothing reads past the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "automation/hex.h"
#include "automation/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vesk::automation;
  const size_t n = size / 2;
  std::vector<OLECHAR> text(n);
  if (n > 0) std::memcpy(text.data(), data, n * 2);
  const std::vector<uint8_t> bytes = hexToBytes(text.data(), n);
  if (bytes.size() > n) std::abort();
  bool failed = false;
  BSTR shown = bytesToHex(bytes.data(), bytes.size(), &failed);
  if (failed) return 0;
  if ((shown == nullptr) != bytes.empty()) std::abort();
  if (shown != nullptr) {
    if (SysStringLen(shown) != bytes.size() * 3 - 1) std::abort();
    if (hexToBytes(shown, SysStringLen(shown)) != bytes) std::abort();
  }
  SysFreeString(shown);

  const std::string narrow = toCodePage(text.data(), n);
  if (narrow.size() > n) std::abort();
  const std::string raw(reinterpret_cast<const char*>(data), size);
  BSTR wide = fromCodePage(raw);
  if (wide == nullptr) return 0;
  if (toCodePage(wide) != raw) std::abort();
  SysFreeString(wide);
  return 0;
}
