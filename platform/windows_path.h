// Paths on Windows. The library's paths are 8-bit text in the ANSI code page,
// as every path of the flat interface is; the file API is called with their
// wide form. Here they are checked and turned into that form.
#pragma once

#include <string>
#include <string_view>

namespace vesk::platform::win {

// ANSI code page <-> UTF-16; text that does not convert gives "".
std::wstring widen(const std::string& text);
std::string narrow(const wchar_t* text, size_t length);

// Whether the path names a device rather than a file: its last component is
// a reserved device name (CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM0-9,
// LPT0-9 and the superscript-digit forms, in any case, with or without an
// extension, with trailing dots or spaces), or it is in the device namespace
// (\\.\ or \\?\GLOBALROOT). Such a path is never opened.
bool namesDevice(std::string_view path);

// The wide path to hand to the file API; empty when the path is refused
// (empty, a device, or not convertible). Drive-letter, relative and UNC
// paths are passed as they are, so that Windows' own rules apply (both
// separators, trailing dots and spaces dropped from a component). A path too
// long for the plain API is made absolute by those same rules and given the
// \\?\ (or \\?\UNC\) prefix, so that it names the same file. Paths of
// ordinary length are converted without allocating, so that dropping a file
// on a failure path works when memory has run out.
class FilePath {
 public:
  explicit FilePath(const std::string& path);
  FilePath(const FilePath&) = delete;
  FilePath& operator=(const FilePath&) = delete;
  bool empty() const { return size_ == 0; }
  const wchar_t* c_str() const { return long_.empty() ? short_ : long_.c_str(); }
  size_t size() const { return size_; }

 private:
  wchar_t short_[260];
  std::wstring long_;
  size_t size_ = 0;
};

}  // namespace vesk::platform::win
