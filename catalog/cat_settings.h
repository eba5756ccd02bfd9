// Settings of the catalog: the header texts a new catalog is written with.
// An empty phone or web text counts as absent (no contact line).
#pragma once

namespace vesk::catalog::settings {

inline constexpr const char* kDefaultCreator = "the VESKAP32 resource catalog";
inline constexpr const char* kDefaultPhone = "";
inline constexpr const char* kDefaultWeb = "";
inline constexpr const char* kDefaultUrl = "";

// The language strings that describe a catalog and name its creator.
inline constexpr unsigned kDescIndex = 2;
inline constexpr unsigned kCreatorIndex = 1;

}  // namespace vesk::catalog::settings
