/*
 * Converts ANSI paths to UTF-16 for the file API and refuses device names. The FilePath
 * constructor asks namesDevice first, then splits by length: short paths go straight into its own
 * buffer, long ones through widen and GetFullPathNameW into a string. A refusal returns early with
 * size_ still 0, which is what empty() tests.
 */
#include "platform/windows_path.h"

#include <windows.h>

#include "platform/env.h"

namespace vesk::platform::win {
namespace {

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool startsWith(std::string_view path, const char* prefix) {
  for (size_t i = 0; prefix[i] != '\0'; ++i) {
    if (i >= path.size()) return false;
    const char want = prefix[i];
    // The prefix has to be in capitals, since only the path is folded; a backslash in it matches
    // whatever isSeparator accepts.
    if (want == '\\' ? !isSeparator(path[i]) : upper(path[i]) != want) return false;
  }
  return true;
}

bool equalNoCase(std::string_view a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i] != '\0'; ++i)
    if (upper(a[i]) != b[i]) return false;
  return i == a.size() && b[i] == '\0';
}

// Below this the plain API takes any path (MAX_PATH less room for a file
// name that the system may append to a directory).
constexpr size_t kPlainPathLimit = MAX_PATH - 12;

}  // namespace

std::wstring widen(const std::string& text) {
  if (text.empty()) return std::wstring();
  // The explicit length keeps a terminator out of n, and an invalid byte makes the call fail
  // instead of being replaced.
  int n = ::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (n <= 0) return std::wstring();
  std::wstring out(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

std::string narrow(const wchar_t* text, size_t length) {
  if (length == 0) return std::string();
  int n = ::WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  if (n <= 0) return std::string();
  std::string out(static_cast<size_t>(n), '\0');
  ::WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(length), out.data(), n, nullptr, nullptr);
  return out;
}

bool namesDevice(std::string_view path) {
  if (startsWith(path, "\\\\.\\") || startsWith(path, "\\\\?\\GLOBALROOT")) return true;
  const size_t start = path.find_last_of("/\\:");
  std::string_view stem = path.substr(start == std::string_view::npos ? 0 : start + 1);
  // For "C:\d\nul .txt" the cut at the first dot leaves "nul ", and dropping the space leaves
  // "nul", a device.
  stem = stem.substr(0, stem.find('.'));
  while (!stem.empty() && (stem.back() == ' ' || stem.back() == '.')) stem.remove_suffix(1);
  static const char* const kNames[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (const char* name : kNames)
    if (equalNoCase(stem, name)) return true;
  if (stem.size() != 4 || (!equalNoCase(stem.substr(0, 3), "COM") && !equalNoCase(stem.substr(0, 3), "LPT")))
    return false;
  // A digit, or superscript one, two or three (0xB9, 0xB2, 0xB3 in the
  // Western code page).
  const unsigned char n = static_cast<unsigned char>(stem[3]);
  return (n >= '0' && n <= '9') || n == 0xB9 || n == 0xB2 || n == 0xB3;
}

FilePath::FilePath(const std::string& path) {
  short_[0] = L'\0';
  if (path.empty() || namesDevice(path)) return;
  // Each byte of an ANSI code page gives at most one UTF-16 unit.
  if (path.size() < kPlainPathLimit) {
    // At most 247 units arrive (the limit is 260 - 12 = 248, exclusive), so the terminator set
    // below fits in short_.
    const int n = ::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path.data(), static_cast<int>(path.size()),
                                        short_, static_cast<int>(kPlainPathLimit));
    if (n <= 0) return;
    short_[n] = L'\0';
    size_ = static_cast<size_t>(n);
    return;
  }
  const std::wstring wide = widen(path);
  if (wide.empty()) return;
  if (wide.compare(0, 4, L"\\\\?\\") == 0) {
    long_ = wide;
  } else {
    DWORD n = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (n == 0) return;
    std::wstring full(n, L'\0');
    n = ::GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
    // Success gives the length without the terminator, so n is below the buffer size; otherwise
    // the result outgrew the buffer between the calls.
    if (n == 0 || n >= full.size()) return;
    full.resize(n);
    // "C:\d\f" becomes "\\?\C:\d\f" and "\\s\h\f" becomes "\\?\UNC\s\h\f". The prefix switches off
    // path normalisation, so it goes on last.
    long_ = full.compare(0, 2, L"\\\\") == 0 ? L"\\\\?\\UNC\\" + full.substr(2) : L"\\\\?\\" + full;
  }
  size_ = long_.size();
}

}  // namespace vesk::platform::win
