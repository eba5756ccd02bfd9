#include "automation/text.h"

#include "automation/bstr.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vesk::automation {
#if !defined(_WIN32)  // Windows converts through its ANSI code page (text_windows.cpp)
namespace {

// Windows-1252 bytes 0x80..0x9F; every other byte is its own code point.
constexpr char16_t kHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                                0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                                0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char toByte(char16_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
  for (int i = 0; i < 32; ++i)
    if (kHigh[i] == c) return static_cast<char>(0x80 + i);
  return '?';
}

bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

std::string toCodePage(const OLECHAR* s, size_t n) {
  std::string out;
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    // A surrogate pair is one character outside the code page.
    if (isHighSurrogate(s[i]) && i + 1 < n && isLowSurrogate(s[i + 1])) ++i;
    out.push_back(toByte(s[i]));
  }
  return out;
}

#endif

std::string toCodePage(BSTR s) { return s == nullptr ? std::string() : toCodePage(s, SysStringLen(s)); }

#if !defined(_WIN32)
namespace {

// Widens n bytes to as many UTF-16 units, each byte its own code point, and
// answers whether any byte has its top bit set. Sixteen bytes at a time where
// the processor has SSE2 (every x86-64 one); a tail shorter than a block is
// done as one more block ending at the last byte, which writes some units
// twice with the same values.
bool widenBytes(const unsigned char* bytes, OLECHAR* wide, size_t n) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  __m128i seen = zero;
  if (n >= 16) {
    auto block = [&](size_t at) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
      seen = _mm_or_si128(seen, v);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(wide + at), _mm_unpacklo_epi8(v, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(wide + at + 8), _mm_unpackhi_epi8(v, zero));
    };
    size_t i = 0;
    for (; i + 16 <= n; i += 16) block(i);
    if (i < n) block(n - 16);
    return _mm_movemask_epi8(seen) != 0;
  }
  if (n >= 8) {
    auto half = [&](size_t at) {
      const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes + at));
      seen = _mm_or_si128(seen, v);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(wide + at), _mm_unpacklo_epi8(v, zero));
    };
    half(0);
    half(n - 8);
    return _mm_movemask_epi8(seen) != 0;
  }
#endif
  unsigned char any = 0;
  for (size_t i = 0; i < n; ++i) {
    wide[i] = bytes[i];
    any |= bytes[i];
  }
  return (any & 0x80) != 0;
}

}  // namespace

BSTR fromCodePage(std::string_view text) {
  BSTR out = allocUnfilled(text.size());
  if (out == nullptr) return nullptr;
  // Widen every byte, then mend the few that are not their own code point.
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  if (widenBytes(bytes, out, text.size())) {
    for (size_t i = 0; i < text.size(); ++i)
      if (static_cast<unsigned char>(bytes[i] - 0x80) < 0x20) out[i] = kHigh[bytes[i] - 0x80];
  }
  return out;
}
#endif

bool putExtension(BSTR* out, char extension[5], bool give) {
  if (out == nullptr) return true;
  *out = nullptr;
  if (!give) return true;
  extension[3] = '\0';
  *out = fromCodePage(std::string_view(extension));
  return *out != nullptr;
}

}  // namespace vesk::automation
