// Runs the built vesk as a user would and checks what its JSON exports say.
#pragma once

#include <string>

namespace vesk::test {

struct ToolRun {
  int status = -1;
  std::string out, err;
};

// Runs `vesk <args>` in `dir` through the shell (args are shell words, quoted
// by the caller); `env` is put before the command ("NAME=value ...").
ToolRun vesk(const std::string& dir, const std::string& args, const std::string& env = "");

// True when the export text is valid against the repository's schema;
// otherwise `why` names the JSON pointer and the keyword.
bool matchesSchema(const std::string& json, std::string* why);

// True when the shared library the tool links defines `name` for real
// (functions still being built elsewhere are weak stand-ins until then).
bool libraryHas(const char* name);

// A registry that makes the caller a super user, for standard files.
std::string superUserRegistry(const std::string& dir);

}  // namespace vesk::test
