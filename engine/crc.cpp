// CRC-16/ARC two ways.
//
// Table-driven, slicing by eight bytes per step: eight 256-entry tables let
// one step fold eight input bytes with eight lookups and no per-bit work.
// The tables are built at compile time.
//
// Folding: in the reflected bit order of this CRC, a 16-byte block loaded
// little-endian is a polynomial whose bit i has degree 127 - i. The CRC of
// a message depends only on the message modulo P = x^16 + x^15 + x^2 + 1, so
// a block A followed by 128 bits can be replaced by A * x^128 mod P added to
// the next block: with A = H * x^64 + L (H the low quadword), that is
// H * (x^192 mod P) + L * (x^128 mod P), two carry-less multiplications of
// 64 by 17 bits whose products fit the block. Four blocks are folded side by
// side 512 bits ahead (sixteen, 2048 bits ahead, where the processor folds
// four blocks in one 512-bit instruction), then into one; the last block and
// the tail bytes are finished with the tables, since leading zero bits do
// not change the CRC.
//
// Short inputs (a stored string, 16 to 255 bytes) from a zero register take
// a path of their own with no byte-at-a-time steps: the input is read as if
// zero bytes led it up to a whole number of blocks (a shuffle puts its first
// bytes at the top of the first block), the blocks are folded one after the
// other, and the last one is looked up sixteen bytes at once, with one table
// per byte position, so that the lookups do not wait on each other.
#include "engine/crc.h"

#include <array>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define VESK_CRC_FOLD 1
#endif

namespace vesk {
namespace {

// Table k: the CRC of one byte followed by k zero bytes, from a zero
// register. Eight serve the byte-wise steps, sixteen a whole block.
using Tables = std::array<std::array<uint16_t, 256>, 16>;

constexpr Tables makeTables() {
  Tables t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int b = 0; b < 8; ++b) c = (c & 1) ? (c >> 1) ^ 0xA001u : (c >> 1);
    t[0][i] = static_cast<uint16_t>(c);
  }
  for (uint32_t i = 0; i < 256; ++i) {
    for (size_t k = 1; k < 16; ++k) {
      const uint16_t prev = t[k - 1][i];
      t[k][i] = static_cast<uint16_t>((prev >> 8) ^ t[0][prev & 0xFF]);
    }
  }
  return t;
}

constexpr Tables kTables = makeTables();

#ifdef VESK_CRC_FOLD

// x^n mod P as a multiplier in the reflected order: x * (x^(n-1) mod P), of
// degree 1 to 16, with degree d at bit 64 - d, so that a product with a
// quadword whose bit i has degree 63 - i puts degree e at bit 127 - e.
constexpr uint64_t foldConstant(unsigned n) {
  uint32_t r = 1;  // x^0; bit d is degree d
  for (unsigned i = 0; i + 1 < n; ++i) {
    r <<= 1;
    if (r & 0x10000) r ^= 0x18005;
  }
  r <<= 1;  // times x: degree 1 to 16, never a constant term
  uint64_t k = 0;
  for (unsigned d = 1; d <= 16; ++d) {
    if (r & (1u << d)) k |= uint64_t{1} << (64 - d);
  }
  return k;
}

constexpr uint64_t kFold128 = foldConstant(128), kFold192 = foldConstant(192);
constexpr uint64_t kFold512 = foldConstant(512), kFold576 = foldConstant(576);
constexpr uint64_t kFold2048 = foldConstant(2048), kFold2112 = foldConstant(2112);

__attribute__((target("pclmul,sse2"))) inline __m128i fold(__m128i x, __m128i k, __m128i next) {
  const __m128i lo = _mm_clmulepi64_si128(x, k, 0x00);  // low quadword times the first constant
  const __m128i hi = _mm_clmulepi64_si128(x, k, 0x11);  // high quadword times the second
  return _mm_xor_si128(_mm_xor_si128(lo, hi), next);
}

__attribute__((target("pclmul,sse2"))) inline __m128i load16(const uint8_t* at) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// Folds the remaining whole blocks into x, the block in front of p, and
// finishes with the tables.
__attribute__((target("pclmul,sse2"))) uint16_t finishFold(__m128i x, const uint8_t* p, size_t count) {
  const __m128i by128 = _mm_set_epi64x(static_cast<long long>(kFold128), static_cast<long long>(kFold192));
  while (count >= 16) {
    x = fold(x, by128, load16(p));
    p += 16;
    count -= 16;
  }
  uint8_t last[16];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(last), x);
  return crc16Table(p, count, crc16Table(last, 16, 0));
}

// At least 16 bytes.
__attribute__((target("pclmul,sse2"))) uint16_t foldPclmul(const uint8_t* p, size_t count, uint16_t initial) {
  const __m128i by512 = _mm_set_epi64x(static_cast<long long>(kFold512), static_cast<long long>(kFold576));
  const __m128i by128 = _mm_set_epi64x(static_cast<long long>(kFold128), static_cast<long long>(kFold192));
  // The initial value enters as the first 16 message bits.
  __m128i x0 = _mm_xor_si128(load16(p), _mm_cvtsi32_si128(initial));
  if (count < 64) return finishFold(x0, p + 16, count - 16);
  __m128i x1 = load16(p + 16), x2 = load16(p + 32), x3 = load16(p + 48);
  p += 64;
  count -= 64;
  while (count >= 64) {
    x0 = fold(x0, by512, load16(p));
    x1 = fold(x1, by512, load16(p + 16));
    x2 = fold(x2, by512, load16(p + 32));
    x3 = fold(x3, by512, load16(p + 48));
    p += 64;
    count -= 64;
  }
  return finishFold(fold(fold(fold(x0, by128, x1), by128, x2), by128, x3), p, count);
}

// The CRC of a 16-byte block from a zero register: each byte through the
// table of the zero bytes behind it, all sixteen at once.
inline uint16_t blockCrc(const uint8_t* b) {
  const auto& t = kTables;
  const uint32_t a = t[15][b[0]] ^ t[14][b[1]] ^ t[13][b[2]] ^ t[12][b[3]];
  const uint32_t c = t[11][b[4]] ^ t[10][b[5]] ^ t[9][b[6]] ^ t[8][b[7]];
  const uint32_t d = t[7][b[8]] ^ t[6][b[9]] ^ t[5][b[10]] ^ t[4][b[11]];
  const uint32_t e = t[3][b[12]] ^ t[2][b[13]] ^ t[1][b[14]] ^ t[0][b[15]];
  return static_cast<uint16_t>((a ^ c) ^ (d ^ e));
}

// Shuffle masks: the 16 bytes from kLead + r move a block's first r bytes
// to its top and clear the rest (a mask byte with its high bit set clears).
alignas(16) constexpr uint8_t kLead[32] = {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
                                           0x80, 0x80, 0x80, 0x80, 0x80, 0,    1,    2,    3,    4,    5,
                                           6,    7,    8,    9,    10,   11,   12,   13,   14,   15};

// 16 bytes or more from a zero register, one block at a time.
__attribute__((target("pclmul,ssse3,sse2"))) uint16_t foldShort(const uint8_t* p, size_t count) {
  const __m128i by128 = _mm_set_epi64x(static_cast<long long>(kFold128), static_cast<long long>(kFold192));
  const size_t lead = count & 15;
  const uint8_t* next = p + 16;
  __m128i x = load16(p);
  if (lead != 0) {
    // Zero bytes in front make the input whole blocks: its first `lead`
    // bytes end the first one.
    x = _mm_shuffle_epi8(x, load16(kLead + lead));
    next = p + lead;
  }
  for (const uint8_t* end = p + count; next < end; next += 16) x = fold(x, by128, load16(next));
  alignas(16) uint8_t last[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(last), x);
  return blockCrc(last);
}

#define VESK_WIDE "avx512f,vpclmulqdq,pclmul,sse2"

__attribute__((target(VESK_WIDE))) inline __m512i fold4(__m512i x, __m512i k, __m512i next) {
  const __m512i lo = _mm512_clmulepi64_epi128(x, k, 0x00);
  const __m512i hi = _mm512_clmulepi64_epi128(x, k, 0x11);
  return _mm512_xor_si512(_mm512_xor_si512(lo, hi), next);
}

__attribute__((target(VESK_WIDE))) inline __m512i load(const uint8_t* at) { return _mm512_loadu_si512(at); }

// The constants of one fold in each of the four 128-bit lanes.
__attribute__((target(VESK_WIDE))) inline __m512i lanes(uint64_t n, uint64_t n64) {
  const long long a = static_cast<long long>(n), b = static_cast<long long>(n64);
  return _mm512_set_epi64(a, b, a, b, a, b, a, b);
}

// The same four blocks to an instruction: at least 256 bytes.
__attribute__((target(VESK_WIDE))) uint16_t foldVpclmul(const uint8_t* p, size_t count, uint16_t initial) {
  const __m512i by2048 = lanes(kFold2048, kFold2112), by512 = lanes(kFold512, kFold576);
  __m512i x0 = _mm512_xor_si512(load(p), _mm512_zextsi128_si512(_mm_cvtsi32_si128(initial)));
  __m512i x1 = load(p + 64), x2 = load(p + 128), x3 = load(p + 192);
  p += 256;
  count -= 256;
  while (count >= 256) {
    x0 = fold4(x0, by2048, load(p));
    x1 = fold4(x1, by2048, load(p + 64));
    x2 = fold4(x2, by2048, load(p + 128));
    x3 = fold4(x3, by2048, load(p + 192));
    p += 256;
    count -= 256;
  }
  __m512i x = fold4(fold4(fold4(x0, by512, x1), by512, x2), by512, x3);
  while (count >= 64) {
    x = fold4(x, by512, load(p));
    p += 64;
    count -= 64;
  }
  // The four blocks of x, in message order, into one. They go through
  // memory, and the wide registers are cleared before the narrow code runs:
  // finishFold and whatever the caller runs next may use the SSE encodings,
  // and with the upper halves of the wide registers left dirty each of those
  // instructions waits on them (measured: a byte swap loop right after a CRC
  // took six times as long). Left alone, the compiler reads the blocks from
  // the wide register after its own clear, which leaves them dirty again.
  alignas(64) uint8_t blocks[64];
  _mm512_store_si512(blocks, x);
  asm volatile("" : : "m"(blocks) : "memory");
  _mm256_zeroupper();
  const __m128i by128 = _mm_set_epi64x(static_cast<long long>(kFold128), static_cast<long long>(kFold192));
  __m128i one = load16(blocks);
  for (int b = 1; b < 4; ++b) one = fold(one, by128, load16(blocks + 16 * b));
  return finishFold(one, p, count);
}

// What the processor offers, asked of it directly: the compiler's own
// feature probe asks it a few dozen questions when the library is loaded,
// each a trap into the hypervisor on a virtual machine (0.1 ms of every
// process that loads the library).
struct Features {
  bool fold = false;       // carry-less multiply with SSE2
  bool shortFold = false;  // and SSSE3 byte shuffles
  bool wide = false;       // and AVX-512 with its carry-less multiply, enabled by the system
};

Features detectFeatures() {
  Features f;
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return f;
  f.fold = (c & bit_PCLMUL) != 0 && (d & bit_SSE2) != 0;
  f.shortFold = f.fold && (c & bit_SSSE3) != 0;
  if (!f.fold || (c & bit_OSXSAVE) == 0 || __get_cpuid_max(0, nullptr) < 7) return f;
  // The system saves the SSE, AVX and all AVX-512 register state.
  unsigned lo = 0, hi = 0;
  __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
  if ((lo & 0xE6) != 0xE6) return f;
  __cpuid_count(7, 0, a, b, c, d);
  f.wide = (b & bit_AVX512F) != 0 && (c & bit_VPCLMULQDQ) != 0;
  return f;
}

#endif

#ifdef VESK_CRC_FOLD
const Features kFeatures = detectFeatures();
const bool kCanFold = kFeatures.fold;
const bool kCanFoldWide = kFeatures.wide;
const bool kCanFoldShort = kFeatures.shortFold;
#else
const bool kCanFold = false;
#endif

}  // namespace

uint16_t crc16Table(const void* bytes, size_t count, uint16_t initial) {
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  uint32_t crc = initial;
  while (count >= 8) {
    const uint32_t lo = (static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8)) ^ crc;
    crc = kTables[7][lo & 0xFF] ^ kTables[6][lo >> 8] ^ kTables[5][p[2]] ^ kTables[4][p[3]] ^
          kTables[3][p[4]] ^ kTables[2][p[5]] ^ kTables[1][p[6]] ^ kTables[0][p[7]];
    p += 8;
    count -= 8;
  }
  // The last one to seven bytes: four, two and one at a step, with the
  // first tables as the eight-byte step uses the last ones.
  if (count >= 4) {
    const uint32_t lo = (static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8)) ^ crc;
    crc = kTables[3][lo & 0xFF] ^ kTables[2][lo >> 8] ^ kTables[1][p[2]] ^ kTables[0][p[3]];
    p += 4;
    count -= 4;
  }
  if (count >= 2) {
    const uint32_t lo = (static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8)) ^ crc;
    crc = kTables[1][lo & 0xFF] ^ kTables[0][lo >> 8];
    p += 2;
    count -= 2;
  }
  if (count != 0) crc = (crc >> 8) ^ kTables[0][(crc ^ *p) & 0xFF];
  return static_cast<uint16_t>(crc);
}

bool crc16CanFold() { return kCanFold; }

uint16_t crc16Folded(const void* bytes, size_t count, uint16_t initial) {
#ifdef VESK_CRC_FOLD
  if (kCanFoldWide && count >= 256) return foldVpclmul(static_cast<const uint8_t*>(bytes), count, initial);
  if (kCanFold && count >= 16) return foldPclmul(static_cast<const uint8_t*>(bytes), count, initial);
#endif
  return crc16Table(bytes, count, initial);
}

uint16_t crc16(const void* bytes, size_t count, uint16_t initial) {
#ifdef VESK_CRC_FOLD
  if (kCanFoldShort && initial == 0 && count >= 16 && count < 256)
    return foldShort(static_cast<const uint8_t*>(bytes), count);
#endif
  // Below three blocks the tables are as fast and need no set-up.
  return count >= 48 ? crc16Folded(bytes, count, initial) : crc16Table(bytes, count, initial);
}

namespace {

using Matrix = std::array<uint16_t, 16>;

uint16_t times(const Matrix& m, uint16_t v) {
  uint16_t out = 0;
  for (int bit = 0; v != 0; ++bit, v >>= 1) {
    if (v & 1) out ^= m[bit];
  }
  return out;
}

Matrix product(const Matrix& a, const Matrix& b) {  // a after b
  Matrix m{};
  for (int bit = 0; bit < 16; ++bit) m[bit] = times(a, b[bit]);
  return m;
}

}  // namespace

Crc16ZeroRun::Crc16ZeroRun(uint64_t bytes) {
  // One zero byte: eight shifts of the reflected register.
  Matrix step{};
  for (int bit = 0; bit < 16; ++bit) {
    uint16_t c = static_cast<uint16_t>(1u << bit);
    for (int b = 0; b < 8; ++b) c = (c & 1) ? static_cast<uint16_t>((c >> 1) ^ 0xA001) : static_cast<uint16_t>(c >> 1);
    step[bit] = c;
  }
  Matrix run{};
  for (int bit = 0; bit < 16; ++bit) run[bit] = static_cast<uint16_t>(1u << bit);
  // Square and multiply over the bits of the length.
  for (; bytes != 0; bytes >>= 1) {
    if (bytes & 1) run = product(step, run);
    step = product(step, step);
  }
  for (int bit = 0; bit < 16; ++bit) columns_[bit] = run[bit];
}

}  // namespace vesk
