/*
 * Declares the import of a language file, string by string, then its locale.
 */
#pragma once

#include "cli/import_sink.h"

namespace vesk::cli {

class LanguageImport {
 public:
  void record(FileInfo* h, const RecordPath& at, const FlatRecord& element);
  void finish(FileInfo* h, const rapidjson::Value& top);
};

}  // namespace vesk::cli
