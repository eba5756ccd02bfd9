#include "cli/record_scan.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vesk::cli {
namespace {

// `p` at a '"': the key `key` with its quotes, then the colon.
template <size_t N>
const char* expectKey(const char* p, const char* end, const char (&key)[N]) {
  constexpr size_t n = N - 1;
  if (static_cast<size_t>(end - p) < n + 2 || p[0] != '"' || std::memcmp(p + 1, key, n) != 0 || p[n + 1] != '"')
    return nullptr;
  p = skipJsonSpace(p + n + 2, end);
  return *p == ':' ? skipJsonSpace(p + 1, end) : nullptr;
}

// A JSON integer without sign, fraction or exponent that fits 64 bits.
const char* readInteger(const char* p, uint64_t* value) {
  if (*p < '0' || *p > '9') return nullptr;
  if (*p == '0' && p[1] >= '0' && p[1] <= '9') return nullptr;  // a leading zero: the parser refuses it
  uint64_t v = 0;
  int digits = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    if (++digits > 19) return nullptr;  // might not fit: the parser decides
    v = v * 10 + static_cast<uint64_t>(*p - '0');
  }
  if (*p == '.' || *p == 'e' || *p == 'E') return nullptr;
  *value = v;
  return p;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// `p` at a '"': the string's characters, decoded to 8 bits, into `out`; the
// byte after its closing quote.
const char* readText(const char* p, const char* end, std::string* out) {
  ++p;
  out->clear();
  for (;;) {
#if defined(__SSE2__)
    // Plain characters (none a quote, a backslash, a control character or a
    // byte of a longer UTF-8 sequence) are found 16 at a time and copied at
    // once.
    const char* run = p;
    while (end - p >= 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i special = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')),
                                                        _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))),
                                           _mm_cmplt_epi8(v, _mm_set1_epi8(0x20)));  // signed: 0x80-0xFF too
      const int mask = _mm_movemask_epi8(special);
      if (mask != 0) {
        p += __builtin_ctz(static_cast<unsigned>(mask));
        break;
      }
      p += 16;
    }
    if (p != run) out->append(run, static_cast<size_t>(p - run));
#endif
    const auto c = static_cast<unsigned char>(*p);
    if (c == '"') return p + 1;
    if (c >= 0x20 && c < 0x80 && c != '\\') {
      out->push_back(static_cast<char>(c));
      ++p;
    } else if ((c == 0xC2 || c == 0xC3) && (static_cast<unsigned char>(p[1]) & 0xC0) == 0x80) {
      out->push_back(static_cast<char>(((c & 0x03) << 6) | (p[1] & 0x3F)));
      p += 2;
    } else if (c == '\\') {
      const char e = p[1];
      static const char kFrom[] = "\"\\/bfnrt";
      static const char kTo[] = "\"\\/\b\f\n\r\t";
      const char* at = e != '\0' ? std::strchr(kFrom, e) : nullptr;
      if (at != nullptr) {
        out->push_back(kTo[at - kFrom]);
        p += 2;
      } else if (e == 'u' && p[2] == '0' && p[3] == '0' && hexDigit(p[4]) >= 0 && hexDigit(p[5]) >= 0) {
        const int v = hexDigit(p[4]) * 16 + hexDigit(p[5]);
        if (v == 0) return nullptr;  // U+0000 has no 8-bit form: the import refuses it
        out->push_back(static_cast<char>(v));
        p += 6;
      } else {
        return nullptr;
      }
    } else {
      return nullptr;  // a control character, the end, or a character above U+00FF
    }
  }
}

}  // namespace

const char* scanPlainRecord(const char* p, const char* end, FlatRecord* record) {
  if (*p != '{') return nullptr;
  p = expectKey(skipJsonSpace(p + 1, end), end, "index");
  if (p == nullptr) return nullptr;
  uint64_t index = 0;
  p = readInteger(p, &index);
  if (p == nullptr) return nullptr;
  p = skipJsonSpace(p, end);
  if (*p != ',') return nullptr;
  p = skipJsonSpace(p + 1, end);
  record->clear();
  FlatRecord::Field& i = record->add("index", 5);
  i.type = FlatRecord::Field::Integer;
  i.negative = false;
  i.magnitude = index;
  if (const char* q = expectKey(p, end, "text"); q != nullptr && *q == '"') {
    FlatRecord::Field& t = record->add("text", 4);
    p = readText(q, end, &t.text);
    if (p == nullptr) return nullptr;
    t.type = FlatRecord::Field::Text;
    t.eightBit = true;
  } else if (const char* q = expectKey(p, end, "empty"); q != nullptr && std::strncmp(q, "true", 4) == 0) {
    FlatRecord::Field& e = record->add("empty", 5);
    e.type = FlatRecord::Field::Bool;
    e.flag = true;
    p = q + 4;
  } else {
    return nullptr;
  }
  p = skipJsonSpace(p, end);
  return *p == '}' ? p + 1 : nullptr;
}

}  // namespace vesk::cli
