// Text between the interfaces and the flat functions on Windows: the 8-bit
// side is the ANSI code page, as for every other program of the machine; a
// character the code page lacks becomes its default character ('?').
#include <windows.h>

#include "automation/bstr.h"
#include "automation/text.h"

namespace vesk::automation {

BSTR allocUnfilled(size_t chars) {
  if (chars > 0x7FFFFFF0u / sizeof(OLECHAR)) return nullptr;
  return ::SysAllocStringLen(nullptr, static_cast<UINT>(chars));
}

std::string toCodePage(const OLECHAR* s, size_t n) {
  if (s == nullptr || n == 0 || n > 0x7FFFFFFFu) return std::string();
  const int wide = static_cast<int>(n);
  const int bytes = ::WideCharToMultiByte(CP_ACP, 0, s, wide, nullptr, 0, nullptr, nullptr);
  std::string out(bytes > 0 ? static_cast<size_t>(bytes) : 0, '\0');
  if (bytes > 0) ::WideCharToMultiByte(CP_ACP, 0, s, wide, out.data(), bytes, nullptr, nullptr);
  return out;
}

BSTR fromCodePage(std::string_view text) {
  if (text.size() > 0x7FFFFFF0u / sizeof(OLECHAR)) return nullptr;
  const int bytes = static_cast<int>(text.size());
  const int wide = bytes == 0 ? 0 : ::MultiByteToWideChar(CP_ACP, 0, text.data(), bytes, nullptr, 0);
  if (bytes != 0 && wide <= 0) return nullptr;
  BSTR out = allocUnfilled(static_cast<size_t>(wide));
  if (out != nullptr && wide > 0) ::MultiByteToWideChar(CP_ACP, 0, text.data(), bytes, out, wide);
  return out;
}

}  // namespace vesk::automation
