/*
 * Runs the built tool through the shell and returns its exit status with both output streams,
 * checks export text against the JSON schema, and looks up functions in the shared library's
 * symbol table. Each run passes its output through two files in the caller's directory, which are
 * read back and removed before it returns. Two runs in one directory must therefore not overlap.
 */
#include "tests/cli/cli_runner.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <rapidjson/document.h>
#include <rapidjson/schema.h>
#include <rapidjson/stringbuffer.h>

#include "tests/support/temp_dir.h"

namespace vesk::test {

ToolRun vesk(const std::string& dir, const std::string& args, const std::string& env) {
  const std::string out = dir + "/.vesk-stdout", err = dir + "/.vesk-stderr";
  const std::string cmd = "cd '" + dir + "' && " + env + " " VESK_TOOL " " + args + " >'" + out + "' 2>'" + err + "' </dev/null";
  ToolRun r;
  const int rc = std::system(cmd.c_str());
  // A death by signal takes the form shells use, 128 plus the signal number: signal 11 gives 139.
  r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : 128 + WTERMSIG(rc);
  r.out = readFileBytes(out);
  r.err = readFileBytes(err);
  std::remove(out.c_str());
  std::remove(err.c_str());
  return r;
}

bool matchesSchema(const std::string& json, std::string* why) {
  rapidjson::Document schemaDoc;
  schemaDoc.Parse(readFileBytes(VESK_SCHEMA).c_str());
  if (schemaDoc.HasParseError()) {
    *why = "the schema does not parse";
    return false;
  }
  rapidjson::SchemaDocument schema(schemaDoc);
  rapidjson::Document doc;
  doc.Parse(json.c_str());
  if (doc.HasParseError()) {
    *why = "the export does not parse";
    return false;
  }
  rapidjson::SchemaValidator validator(schema);
  // Accept feeds the parsed document to the validator, which stops at the first violation; the
  // pointer and keyword below describe that one.
  if (doc.Accept(validator)) return true;
  rapidjson::StringBuffer sb;
  validator.GetInvalidDocumentPointer().Stringify(sb);
  *why = std::string(sb.GetString()) + ": " + validator.GetInvalidSchemaKeyword();
  return false;
}

bool libraryHas(const char* name) {
  // Read from the symbol table, not by loading the library into this process
  // (which holds the library's objects already). A weak definition is a
  // stand-in that answers VeskErrInternal until the real function lands.
  FILE* p = ::popen("nm -D --defined-only '" VESK_SHARED_LIBRARY "' 2>/dev/null", "r");
  if (p == nullptr) return false;
  char line[512];
  bool strong = false;
  while (std::fgets(line, sizeof line, p) != nullptr) {
    char type = 0;
    char symbol[400];
    // The address column is skipped and not counted, so a full line yields 2. Type T is a strong
    // function; W, a weak one, leaves the result false.
    if (std::sscanf(line, "%*s %c %399s", &type, symbol) == 2 && std::strcmp(symbol, name) == 0) strong = type == 'T';
  }
  ::pclose(p);
  return strong;
}

std::string superUserRegistry(const std::string& dir) {
  const std::string path = dir + "/super.reg";
  writeFileBytes(path, "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Tavrix\\PelmoraSuperUser]\n");
  return path;
}

}  // namespace vesk::test
