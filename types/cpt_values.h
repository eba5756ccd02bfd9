// The value block that ends a CPT record, right after the type's node
// entries:
//
//   flags u8     0x80 inheritable, 0x02 minimum present, 0x01 maximum present
//   minimum      S bytes, when 0x02
//   maximum      S bytes, when 0x01
//   initial      S bytes, always
//
// S is the type's size (the root's size). Each value is an image of one value
// of the type, stored and returned unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/result.h"

namespace vesk::types {

constexpr uint8_t kInheritable = 0x80;
constexpr uint8_t kHasMinimum = 0x02;
constexpr uint8_t kHasMaximum = 0x01;

std::vector<uint8_t> buildValueBlock(uint32_t inheritable, const uint8_t* pMin, const uint8_t* pMax,
                                     const uint8_t* pInit, uint16_t valLen);

// The value outputs of a CPT read; each may be null.
struct ValueOutputs {
  uint32_t* pInheritable = nullptr;
  uint8_t** ppMin = nullptr;
  uint8_t** ppMax = nullptr;
  uint8_t** ppInit = nullptr;
  uint16_t* pValLen = nullptr;

  bool anyImage() const { return ppMin != nullptr || ppMax != nullptr || ppInit != nullptr; }
  bool any() const { return anyImage() || pInheritable != nullptr || pValLen != nullptr; }
};

// Reads the value block at `at` in a CPT record's body for a type of `size`
// bytes and delivers what is asked for. Nothing is delivered when the block
// runs past the record (VeskErrInternal) or memory runs out (VeskErrSystem).
ResultCode readValueBlock(const std::vector<uint8_t>& body, size_t at, uint16_t size, const ValueOutputs& out);

// The values of an empty slot's placeholder: not inheritable, no minimum or
// maximum, an initial value of one byte 0.
ResultCode placeholderValues(const ValueOutputs& out);

}  // namespace vesk::types
