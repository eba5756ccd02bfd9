// The subcommands of vesk, each in its own file.
#pragma once

#include <CLI/CLI.hpp>

namespace vesk::cli {

// Each adds its subcommand to `app`; the callback runs it and sets the exit
// status through `status`.
void addInfo(CLI::App& app, int& status);
void addTransfer(CLI::App& app, int& status);  // export, import
void addRecords(CLI::App& app, int& status);   // dump, check
void addDiff(CLI::App& app, int& status);
void addCatalog(CLI::App& app, int& status);   // catalog, find, string
void addConvert(CLI::App& app, int& status);   // convert, purge
void addDocs(CLI::App& app, int& status);

}  // namespace vesk::cli
