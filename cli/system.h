// The little the tool needs of the operating system beyond the C++ library,
// the same on every platform: whatever differs is in system.cpp.
#pragma once

#include <string>

namespace vesk::cli::sys {

// Whether standard error is a terminal (the progress line is shown only
// there).
bool stderrIsTerminal();
// This process's number, for unique temporary names.
unsigned long processId();
// Sets or removes a variable of this process's environment.
void setEnvironment(const char* name, const std::string& value);
void unsetEnvironment(const char* name);
// Makes a new directory with a unique name starting with `prefix` (a path);
// "" when none can be made.
std::string makeTemporaryDirectory(const std::string& prefix);
// Standard input and output carry bytes as they are (no line-end
// translation), so that an export to standard output equals one written to
// a file and an import reads every byte.
void binaryStandardStreams();
// Compares the first n bytes without regard to ASCII letter case.
int compareNoCase(const char* a, const char* b, size_t n);

}  // namespace vesk::cli::sys
