// The type the type benchmark stores, also built by the test that holds the
// writers' bytes steady: a struct of 5 to 20 fields of several kinds, named
// and sized by its number; `shape` changes the number of fields.
#pragma once

#include <string>

#include "api/veskap32.h"

namespace vesk::bench {

inline std::string sampleTypeName(int i) { return "UNVT_type" + std::to_string(i * 7919 % 100003); }

inline TypeTree* buildSampleType(int i, int shape = 0) {
  TypeTree* t = nullptr;
  const int fields = 5 + (i + shape) % 16;
  VeskNewTypeTreeNode(9, sampleTypeName(i).c_str(), 3, static_cast<uint32_t>(i), 0, 0, 0, 0, &t);
  VeskSetStructUnionDetails(t, static_cast<uint32_t>(fields));
  for (int f = 0; f < fields; ++f) {
    const std::string name = "field" + std::to_string(f);
    switch (f % 4) {
      case 0:
        VeskNewTypeTreeNode(6, name.c_str(), 3, 100, 0, 0, 3, 200, &t);
        VeskSetScalarDetails(t, 0, 1000 + f, 1, 0, 0);
        break;
      case 1:
        VeskNewTypeTreeNode(7, name.c_str(), 0, 0, 0, 0, 0, 0, &t);
        VeskSetEnumDetails(t, 0, 12, -1, 5);
        break;
      case 2:
        VeskNewTypeTreeNode(12, name.c_str(), 0, 0, 0, 0, 0, 0, &t);
        VeskSetFloatDetails(t, -1.0f, 1.0e6f);
        break;
      default:
        VeskNewTypeTreeNode(8, name.c_str(), 0, 0, 0, 0, 0, 0, &t);
        VeskSetArrayDetails(t, 4);
        VeskNewTypeTreeNode(5, "", 0, 0, 0, 0, 0, 0, &t);
        VeskSetScalarDetails(t, -300, 300, 10, 0, 0);
        break;
    }
  }
  return t;
}

}  // namespace vesk::bench
