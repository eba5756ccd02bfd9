// The limit block that closes the node entry of every enum, bitfield, scalar,
// float and double float:
//
//   flags u8
//   minimum    value width, unless flag 0x80 (natural), 0x40 (-1) or 0x20 (0)
//   maximum    value width, unless flag 0x10 (natural) or 0x08 (0)
//   scaleA u16 when 0x04 (else 1), scaleB u16 when 0x02, scaleC u16 when 0x01
//              (else 0); scalar kinds and bitfields only
//   invalid-value flag u8, then invalidValue u32 when the flag is not 0;
//              scalar kinds only, formats 3 on
//
// Value widths: 1 byte for kinds 1 to 4, enum and bitfield, 2 for kinds 5
// and 6, 4 for kinds 13 and 15 and float (its IEEE 754 bit pattern), 8 for
// double float. A 1- or 2-byte value is read back sign-extended for the
// signed kinds and zero-extended for the others.
#pragma once

#include <cstdint>

#include "engine/record_bytes.h"

namespace vesk::types {

namespace flag {
constexpr uint8_t kMinNatural = 0x80;
constexpr uint8_t kMinMinusOne = 0x40;
constexpr uint8_t kMinZero = 0x20;
constexpr uint8_t kMaxNatural = 0x10;
constexpr uint8_t kMaxZero = 0x08;
constexpr uint8_t kScaleA = 0x04;
constexpr uint8_t kScaleB = 0x02;
constexpr uint8_t kScaleC = 0x01;
constexpr uint8_t kAnyMin = kMinNatural | kMinMinusOne | kMinZero;
constexpr uint8_t kAnyMax = kMaxNatural | kMaxZero;
}  // namespace flag

// What an integer node's limit block carries. The scaling and invalid-value
// fields count only where the kind has them.
struct IntLimits {
  int32_t minValid = 0;
  int32_t maxValid = 0;
  uint16_t scaleA = 1;
  uint16_t scaleB = 0;
  uint16_t scaleC = 0;
  uint32_t invalidValuePresent = 0;
  int32_t invalidValue = 0;
};

// How one integer node's block is shaped: its kind (a bitfield's natural
// limits follow its size and sign), and which optional parts it has.
struct IntShape {
  uint32_t kind = 0;
  uint8_t bitfSize = 0;
  bool bitfSigned = false;
  bool scaled = false;        // scalar kinds and bitfields
  bool invalidField = false;  // scalar kinds in formats 3 on
};

// The natural minimum and maximum of an integer shape. A signed bitfield of
// size n reaches -2^(n-1) to 2^(n-1) (0 for n = 1): the stored files were
// written with this table, so flag 0x10 must keep meaning exactly this.
void naturalLimits(const IntShape& shape, int32_t* min, int32_t* max);

void writeIntBlock(RecordWriter& w, const IntShape& shape, const IntLimits& limits);
// False when the block runs past the record.
bool readIntBlock(RecordCursor& c, const IntShape& shape, IntLimits* limits);

void writeFloatBlock(RecordWriter& w, float minValid, float maxValid);
bool readFloatBlock(RecordCursor& c, float* minValid, float* maxValid);
void writeDoubleBlock(RecordWriter& w, double minValid, double maxValid);
bool readDoubleBlock(RecordCursor& c, double* minValid, double* maxValid);

}  // namespace vesk::types
