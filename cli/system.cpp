/*
 * Supplies one set of operating-system helpers in two versions, for Windows and for POSIX systems,
 * with the preprocessor choosing one, so callers need no platform tests of their own.
 */
#include "cli/system.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <strings.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <random>

namespace vesk::cli::sys {

#if defined(_WIN32)
bool stderrIsTerminal() { return ::_isatty(_fileno(stderr)) != 0; }
unsigned long processId() { return ::GetCurrentProcessId(); }
void setEnvironment(const char* name, const std::string& value) { ::_putenv_s(name, value.c_str()); }
// The Windows runtime removes a variable when it is given an empty value.
void unsetEnvironment(const char* name) { ::_putenv_s(name, ""); }
void binaryStandardStreams() {
  ::_setmode(_fileno(stdin), _O_BINARY);
  ::_setmode(_fileno(stdout), _O_BINARY);
}
int compareNoCase(const char* a, const char* b, size_t n) { return ::_strnicmp(a, b, n); }

std::string makeTemporaryDirectory(const std::string& prefix) {
  std::random_device entropy;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string path = prefix + std::to_string(processId()) + "-" + std::to_string(entropy() % 1000000);
    if (::CreateDirectoryA(path.c_str(), nullptr)) return path;
    // Only a name already taken is worth another random number; any other error, such as a missing
    // parent directory, would come back on each attempt.
    if (::GetLastError() != ERROR_ALREADY_EXISTS) return std::string();
  }
  return std::string();
}
#else
bool stderrIsTerminal() { return ::isatty(2) != 0; }
unsigned long processId() { return static_cast<unsigned long>(::getpid()); }
void setEnvironment(const char* name, const std::string& value) { ::setenv(name, value.c_str(), 1); }
void unsetEnvironment(const char* name) { ::unsetenv(name); }
void binaryStandardStreams() {}
int compareNoCase(const char* a, const char* b, size_t n) { return ::strncasecmp(a, b, n); }

std::string makeTemporaryDirectory(const std::string& prefix) {
  // mkdtemp replaces the six X's in place, so it needs a writable string, and templ then holds the
  // name of the directory it created.
  std::string templ = prefix + "XXXXXX";
  return ::mkdtemp(templ.data()) != nullptr ? templ : std::string();
}
#endif

}  // namespace vesk::cli::sys
