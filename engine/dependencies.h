// The fourteen dependency values that the kind headers of type files and
// FPT files begin with: seven resource dependencies and seven type
// dependencies, u16 each, stored in that order and kept as the caller set
// them.
#pragma once

#include <cstdint>

#include "engine/record_io.h"

namespace vesk {

struct Dependencies {
  uint16_t res[7] = {};
  uint16_t typ[7] = {};

  ResultCode read(FileInfo& info) {
    for (uint16_t& v : res) VESK_TRY(io::readU16(info, &v));
    for (uint16_t& v : typ) VESK_TRY(io::readU16(info, &v));
    return VeskOk;
  }
  ResultCode write(FileInfo& info) const {
    for (uint16_t v : res) VESK_TRY(io::writeU16(info, v));
    for (uint16_t v : typ) VESK_TRY(io::writeU16(info, v));
    return VeskOk;
  }
  // Writes each value to the outputs that are given.
  void deliver(uint16_t* const resOut[7], uint16_t* const typOut[7]) const {
    for (int i = 0; i < 7; ++i) {
      if (resOut[i] != nullptr) *resOut[i] = res[i];
      if (typOut[i] != nullptr) *typOut[i] = typ[i];
    }
  }
  void set(const uint16_t resIn[7], const uint16_t typIn[7]) {
    for (int i = 0; i < 7; ++i) {
      res[i] = resIn[i];
      typ[i] = typIn[i];
    }
  }
};

}  // namespace vesk
