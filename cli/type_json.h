// The JSON form of type trees and type-file records, shared by export and
// import: kind names, and a tree as nested node objects.
#pragma once

#include <cstdint>
#include <string>

#include "cli/json_out.h"
#include "cli/records.h"

namespace vesk::cli {

// "uchar", "struct", ... for node kinds 0 to 16; false for others.
const char* nodeKindName(uint32_t kind);
bool nodeKindFromName(const std::string& name, uint32_t* kind);

// Writes the scanned tree as one node object (children nested), without
// recursion. Throws CliError when the tree does not scan.
void writeTree(JsonOut& j, TypeTree* tree, const std::string& where);

// Floats travel as text so that every value, infinities and NaN included,
// comes back bit for bit: the shortest decimal that reads back the same.
std::string floatText(double v, bool single);
bool parseFloatText(const std::string& text, bool single, double* v);

}  // namespace vesk::cli
