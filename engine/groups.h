// Network variables and configuration properties: type files keep their
// types in these two groups (NVTs and CPTs), profiles their members (NV and
// CP members).
#pragma once

namespace vesk {

enum class Group { NV, CP };

}  // namespace vesk
