#pragma once

#include "cli/import_sink.h"

namespace vesk::cli {

struct LanguageImport {
  static void record(FileInfo* h, const std::string& path, size_t position, const rapidjson::Value& element);
  static void finish(FileInfo* h, const rapidjson::Value& top);
};

}  // namespace vesk::cli
