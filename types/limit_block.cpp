// The limit block of a node entry (layout in limit_block.h): the flag byte
// that spares the common limits, the values in their kind's width, the
// scaling factors and the invalid value.
#include "types/limit_block.h"

#include <cfloat>
#include <cstring>

#include "typetree/tree.h"

namespace vesk::types {
namespace {

using namespace vesk::typetree;

// Writer and reader both take the width from here, so a changed width shifts every field after the
// limits in stored blocks. Kinds without a case use one byte, the signed and unsigned short
// included: their natural limits fit in 8 bits.
size_t valueWidth(uint32_t kind) {
  if (kind == kSignedLong || kind == kUnsignedLong) return 2;
  if (kind == kSignedQuad || kind == kUnsignedQuad) return 4;
  return 1;
}

// Tells widen() whether the top stored bit is a sign. A bitfield follows its own bitfSigned. The
// signed quad is left out because a 4-byte value fills the int32_t and needs no extension.
bool signExtended(const IntShape& s) {
  return s.kind == kSignedChar || s.kind == kSignedShort || s.kind == kEnum || s.kind == kSignedLong ||
         (s.kind == kBitfield && s.bitfSigned);
}

// Keeps the low width bytes and, for a signed kind with the top bit set, fills the bits above them
// with ones. With width 1, raw 0xFE gives top 0x80 and mask 0xFF, so it becomes -2 when signed and
// 254 when not.
int32_t widen(uint32_t raw, size_t width, bool sign) {
  if (width >= 4) return static_cast<int32_t>(raw);
  const uint32_t top = 1u << (8 * width - 1);
  const uint32_t mask = (top << 1) - 1;
  raw &= mask;
  if (sign && (raw & top) != 0) raw |= ~mask;
  return static_cast<int32_t>(raw);
}

// Sets at most one minimum flag and one maximum flag; a side without a flag has its value stored.
// The natural limit is tested first, so an unsigned char with minimum 0 gets 0x80, not 0x20. A
// signed char with limits -128 and 0 gets 0x80 | 0x08 = 0x88.
template <class T>
uint8_t limitFlags(T minValid, T maxValid, T naturalMin, T naturalMax) {
  uint8_t f = 0;
  if (minValid == naturalMin) {
    f |= flag::kMinNatural;
  } else if (minValid == T(-1)) {
    f |= flag::kMinMinusOne;
  } else if (minValid == T(0)) {
    f |= flag::kMinZero;
  }
  if (maxValid == naturalMax) {
    f |= flag::kMaxNatural;
  } else if (maxValid == T(0)) {
    f |= flag::kMaxZero;
  }
  return f;
}

// Handles only the -1 and 0 flags: the caller must have put the natural limits or the stored
// values in place beforehand. Should a block carry several minimum flags, -1 wins over 0, and both
// win over natural.
template <class T>
void applyFlags(uint8_t f, T* minValid, T* maxValid) {
  if ((f & flag::kMinMinusOne) != 0) {
    *minValid = T(-1);
  } else if ((f & flag::kMinZero) != 0) {
    *minValid = T(0);
  }
  if ((f & flag::kMaxZero) != 0) *maxValid = T(0);
}

// Copies the bit pattern without converting the number, so 1.0f becomes 0x3F800000. Bits must be
// as wide as T, as in the float and double pairs used below.
template <class Bits, class T>
Bits bitsOf(T value) {
  Bits b;
  std::memcpy(&b, &value, sizeof b);
  return b;
}

template <class T, class Bits>
T fromBits(Bits b) {
  T value;
  std::memcpy(&value, &b, sizeof value);
  return value;
}

}  // namespace

void naturalLimits(const IntShape& s, int32_t* min, int32_t* max) {
  switch (s.kind) {
    case kSignedChar: case kSignedShort: case kEnum: *min = -128; *max = 127; return;
    case kUnsignedChar: case kUnsignedShort: *min = 0; *max = 255; return;
    case kSignedLong: *min = -32768; *max = 32767; return;
    case kUnsignedLong: *min = 0; *max = 65535; return;
    case kSignedQuad: *min = INT32_MIN; *max = INT32_MAX; return;
    case kUnsignedQuad: *min = 0; *max = static_cast<int32_t>(0xFFFFFFFFu); return;
    // Size 0 is handled apart because n - 1 would wrap and make the shift undefined. An unsigned
    // size 5 gives 0 to 31; a signed size 4 gives -8 to 8.
    case kBitfield: {
      // The size field holds 4 bits; sizes above 8 only come from damaged
      // records, which the tree refuses, but their limits are computed safely.
      const unsigned n = s.bitfSize;
      if (n == 0) {
        *min = *max = 0;
      } else if (s.bitfSigned) {
        *min = static_cast<int32_t>(0xFFFFFFFFu << (n - 1));
        *max = n > 1 ? static_cast<int32_t>(1u << (n - 1)) : 0;
      } else {
        *min = 0;
        *max = static_cast<int32_t>((1u << n) - 1);
      }
      return;
    }
    default: *min = *max = 0; return;
  }
}

// A signed long from -5 to 32767 with scaleA 10 gets the flags 0x10 | 0x04 = 0x14, then the
// minimum as 0xFFFB, no maximum, and scaleA.
void writeIntBlock(RecordWriter& w, const IntShape& s, const IntLimits& l) {
  int32_t naturalMin = 0, naturalMax = 0;
  naturalLimits(s, &naturalMin, &naturalMax);
  uint8_t f = limitFlags<int32_t>(l.minValid, l.maxValid, naturalMin, naturalMax);
  // Scale flags are raised only for shapes that have scaling, because the reader consumes no scale
  // fields for the others.
  if (s.scaled) {
    if (l.scaleA != 1) f |= flag::kScaleA;
    if (l.scaleB != 0) f |= flag::kScaleB;
    if (l.scaleC != 0) f |= flag::kScaleC;
  }
  const size_t width = valueWidth(s.kind);
  w.u8(f);
  if ((f & flag::kAnyMin) == 0) w.uN(static_cast<uint32_t>(l.minValid), width);
  if ((f & flag::kAnyMax) == 0) w.uN(static_cast<uint32_t>(l.maxValid), width);
  if ((f & flag::kScaleA) != 0) w.u16(l.scaleA);
  if ((f & flag::kScaleB) != 0) w.u16(l.scaleB);
  if ((f & flag::kScaleC) != 0) w.u16(l.scaleC);
  if (s.invalidField) {
    w.u8(l.invalidValuePresent != 0 ? 1 : 0);
    if (l.invalidValuePresent != 0) w.u32(static_cast<uint32_t>(l.invalidValue));
  }
}

// Starts from the natural limits, so a natural flag needs no further work. On false, *l may be
// partly filled.
bool readIntBlock(RecordCursor& c, const IntShape& s, IntLimits* l) {
  naturalLimits(s, &l->minValid, &l->maxValid);
  const size_t width = valueWidth(s.kind);
  const bool sign = signExtended(s);
  const uint8_t f = c.u8();
  if ((f & flag::kAnyMin) == 0) l->minValid = widen(static_cast<uint32_t>(c.uN(width)), width, sign);
  if ((f & flag::kAnyMax) == 0) l->maxValid = widen(static_cast<uint32_t>(c.uN(width)), width, sign);
  if (!c.ok()) return false;
  applyFlags<int32_t>(f, &l->minValid, &l->maxValid);
  // These defaults stand for the factors the writer leaves out, and for all three when the shape
  // has no scaling.
  l->scaleA = 1;
  l->scaleB = l->scaleC = 0;
  if (s.scaled) {
    if ((f & flag::kScaleA) != 0) l->scaleA = c.u16();
    if ((f & flag::kScaleB) != 0) l->scaleB = c.u16();
    if ((f & flag::kScaleC) != 0) l->scaleC = c.u16();
  }
  // invalidValue is left untouched when no value is present, so callers must look at
  // invalidValuePresent first.
  l->invalidValuePresent = 0;
  if (s.invalidField && c.u8() != 0) {
    l->invalidValue = static_cast<int32_t>(c.u32());
    l->invalidValuePresent = 1;
  }
  return c.ok();
}

// Floating-point limits compare as numbers: -0.0 counts as 0 and a NaN is
// always stored as it is.
void writeFloatBlock(RecordWriter& w, float minValid, float maxValid) {
  const uint8_t f = limitFlags<float>(minValid, maxValid, -FLT_MAX, FLT_MAX);
  w.u8(f);
  if ((f & flag::kAnyMin) == 0) w.u32(bitsOf<uint32_t>(minValid));
  if ((f & flag::kAnyMax) == 0) w.u32(bitsOf<uint32_t>(maxValid));
}

// The outputs hold the full finite range before the flags are read. They are changed even when the
// block is cut short and the result is false.
bool readFloatBlock(RecordCursor& c, float* minValid, float* maxValid) {
  *minValid = -FLT_MAX;
  *maxValid = FLT_MAX;
  const uint8_t f = c.u8();
  if ((f & flag::kAnyMin) == 0) *minValid = fromBits<float>(c.u32());
  if ((f & flag::kAnyMax) == 0) *maxValid = fromBits<float>(c.u32());
  if (!c.ok()) return false;
  applyFlags<float>(f, minValid, maxValid);
  return true;
}

// Uses the same flags as the float block, but natural here means plus or minus DBL_MAX and a
// stored limit takes 8 bytes. A block with both limits natural is the single byte 0x90.
void writeDoubleBlock(RecordWriter& w, double minValid, double maxValid) {
  const uint8_t f = limitFlags<double>(minValid, maxValid, -DBL_MAX, DBL_MAX);
  w.u8(f);
  if ((f & flag::kAnyMin) == 0) w.uN(bitsOf<uint64_t>(minValid), 8);
  if ((f & flag::kAnyMax) == 0) w.uN(bitsOf<uint64_t>(maxValid), 8);
}

bool readDoubleBlock(RecordCursor& c, double* minValid, double* maxValid) {
  *minValid = -DBL_MAX;
  *maxValid = DBL_MAX;
  const uint8_t f = c.u8();
  if ((f & flag::kAnyMin) == 0) *minValid = fromBits<double>(c.uN(8));
  if ((f & flag::kAnyMax) == 0) *maxValid = fromBits<double>(c.uN(8));
  if (!c.ok()) return false;
  applyFlags<double>(f, minValid, maxValid);
  return true;
}

}  // namespace vesk::types
