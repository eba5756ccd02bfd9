// Text between the interfaces and the flat functions. BSTRs are UTF-16; the
// flat functions take 8-bit text, which is Windows-1252 both ways so that
// files written on Windows read the same. The code page's five unassigned
// bytes map one-to-one to U+0081, U+008D, U+008F, U+0090 and U+009D; a
// character outside the code page (an unpaired surrogate included) becomes '?'.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "automation/com.h"

namespace vesk::automation {

// The 8-bit form of a BSTR; embedded zeros are kept (the flat function stops
// at the first).
std::string toCodePage(BSTR s);
std::string toCodePage(const OLECHAR* s, size_t n);
// A new BSTR holding the 8-bit text; null when memory is exhausted.
BSTR fromCodePage(std::string_view text);

// A text input: null BSTR gives a null pointer.
class Text {
 public:
  explicit Text(BSTR s) : null_(s == nullptr) {
    if (!null_) text_ = toCodePage(s);
  }
  const char* get() const { return null_ ? nullptr : text_.c_str(); }

 private:
  bool null_;
  std::string text_;
};

// A string output: a buffer of N bytes (terminator included) and its length
// word, as the flat functions fill them.
template <size_t N>
class TextBuffer {
 public:
  char* data() { return buffer_; }
  uint16_t* length() { return &length_; }
  // Stores the text in *out when `give` holds, else a null BSTR. False when
  // the BSTR could not be allocated.
  bool put(BSTR* out, bool give) const {
    if (out == nullptr) return true;
    *out = nullptr;
    if (!give) return true;
    size_t n = length_ == 0 ? 0 : size_t{length_} - 1;
    if (n > N - 1) n = N - 1;
    *out = fromCodePage(std::string_view(buffer_, n));
    return *out != nullptr;
  }

 private:
  char buffer_[N];  // the flat function writes what put() reads
  uint16_t length_ = N;
};

// The language table's file extension: four bytes of which three count.
bool putExtension(BSTR* out, char extension[5], bool give);

}  // namespace vesk::automation
