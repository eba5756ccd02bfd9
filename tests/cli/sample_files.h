// Small type and FPT files made through the public functions, for the tool's
// tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "api/veskap32.h"
#include "tests/profiles/fpt_fixture.h"
#include "tests/types/type_fixture.h"

namespace vesk::test {

// A type file of scope 3: enumeration set 1, NVT 1 a struct with an enum,
// an array and a reference, NVT 2 an empty slot, CPT 1 with values.
inline void makeTypeFile(const std::string& path) {
  using namespace vesk::test;
  FileInfo* info = nullptr;
  ASSERT_EQ(VeskEditFileVer(path.c_str(), VeskFileType, 4, &info), VeskErrNewFile);
  ASSERT_EQ(prepareTypeFile(info), VeskOk);
  uint16_t set = 0;
  ASSERT_EQ(VeskSelectNewEnumSet(info, "modes", "modes.h", &set), VeskOk);
  ASSERT_EQ(VeskSetEnumMember(info, 0, "OFF", 3, 5), VeskOk);
  ASSERT_EQ(VeskSetEnumMember(info, 1, "ON", 3, 6), VeskOk);
  {
    Tree t;
    ASSERT_EQ(t.aggregate(kStruct, "UNVT_state", 3), VeskErrIncomplete);
    ASSERT_EQ(t.node(kEnum, "mode"), VeskErrIncomplete);
    ASSERT_EQ(VeskSetEnumDetails(t.t, 3, 1, 0, 1), VeskErrIncomplete);
    ASSERT_EQ(t.aggregate(kArray, "levels", 4), VeskErrIncomplete);
    ASSERT_EQ(t.scalar(kUChar, "", 0, 200), VeskErrIncomplete);
    ASSERT_EQ(t.node(kRef, "other"), VeskErrIncomplete);
    ASSERT_EQ(VeskSetReferenceDetails(t.t, 3, 1, 7), VeskOk);
    ASSERT_EQ(VeskSetNVT(info, 1, t.t), VeskOk);
  }
  ASSERT_EQ(VeskDeleteNVT(info, 2), VeskOk);
  {
    Tree t;
    ASSERT_EQ(t.scalar(kULong, "UCPT_limit", 0, 1000), VeskOk);
    const uint8_t mn[2] = {0, 1}, mx[2] = {3, 0xE8}, init[2] = {0, 10};
    ASSERT_EQ(VeskSetCPT(info, 1, t.t, 1, mn, mx, init, 2), VeskOk);
  }
  ASSERT_EQ(VeskCloseFile(info), VeskOk);
}

// An FPT file of scope 3 whose profile names NVT 3:1, NVT 3:9 (missing) and
// CPT 3:1.
inline void makeFptFile(const std::string& path) {
  using namespace vesk::test;
  FileInfo* info = nullptr;
  ASSERT_EQ(VeskEditFileVer(path.c_str(), VeskFileFpt, 4, &info), VeskErrNewFile);
  ASSERT_EQ(prepareNewFptFile(info), VeskOk);
  ASSERT_EQ(VeskSetFPT(info, 1, 7, "UFPT_switch", 1, 10, 1, 11, 2, 0, 1, 0, 1), VeskOk);
  ASSERT_EQ(VeskSetFPTNV(info, 1, 1, "nviState", 1, 3, 20, 0, 0, 3, 1, 0, 0, nullptr, nullptr), VeskOk);
  ASSERT_EQ(VeskSetFPTNV(info, 1, 2, "nvoGone", 1, 3, 21, 0, 0, 3, 9, 4, 0, nullptr, nullptr), VeskOk);
  ASSERT_EQ(VeskSetFPTCP(info, 1, 1, 0, "cpLimit", 1, 3, 22, 0, 0, 3, 1, 0, 0, nullptr, nullptr, nullptr), VeskOk);
  ASSERT_EQ(VeskCloseFile(info), VeskOk);
}

}  // namespace vesk::test
