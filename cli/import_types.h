#pragma once

#include "cli/import_sink.h"

namespace vesk::cli {

// Import of a type file: dependency values, enumeration sets, then the NVT
// and CPT slots in order, each type tree built node by node.
void importTypeBody(FileInfo* h, const rapidjson::Value& top);
// The fourteen dependency values of "res_deps" and "typ_deps" in `obj`.
void readDependencies(const rapidjson::Value& obj, const std::string& path, uint16_t deps[14]);

}  // namespace vesk::cli
