// The loaded library as a module: its absolute path, and other modules
// loaded by path (an in-process server found through the registry).
#pragma once

#include <string>

namespace vesk::platform {

// The absolute path of the loaded library (empty when unknown).
std::string thisModulePath();
// Whether `path` names the file this library was loaded from.
bool isThisModule(const std::string& path);
// Loads the module at `path` (it stays loaded) and finds an exported
// function; null when either fails.
void* moduleSymbol(const std::string& path, const char* name);

}  // namespace vesk::platform
