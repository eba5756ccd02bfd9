/*
 * Declares the step that writes an FPT file's body from JSON.
 */
#pragma once

#include "cli/import_sink.h"

namespace vesk::cli {

void importFptBody(FileInfo* h, const rapidjson::Value& top);

}  // namespace vesk::cli
