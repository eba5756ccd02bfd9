#include "tests/cli/cli_runner.h"

#include <dlfcn.h>
#include <sys/wait.h>

#include <cstdlib>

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
  if (doc.Accept(validator)) return true;
  rapidjson::StringBuffer sb;
  validator.GetInvalidDocumentPointer().Stringify(sb);
  *why = std::string(sb.GetString()) + ": " + validator.GetInvalidSchemaKeyword();
  return false;
}

bool libraryHas(const char* name) {
  void* lib = ::dlopen(VESK_SHARED_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) return false;
  const bool has = ::dlsym(lib, name) != nullptr;
  ::dlclose(lib);
  return has;
}

std::string superUserRegistry(const std::string& dir) {
  const std::string path = dir + "/super.reg";
  writeFileBytes(path, "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Tavrix\\PelmoraSuperUser]\n");
  return path;
}

}  // namespace vesk::test
