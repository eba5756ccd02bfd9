// vesk convert IN OUT --to N and vesk purge IN OUT: a file rewritten in
// another format version, or without its removed records.
#include <filesystem>
#include <memory>

#include "cli/commands.h"
#include "cli/output.h"
#include "cli/resource_file.h"

namespace vesk::cli {

void addConvert(CLI::App& app, int& status) {
  // Serves both subcommands. Purge binds no --to option, so its to stays 0, and the purge branch
  // of run doesn't read it.
  struct Args {
    std::string in, out;
    unsigned to = 0;
    bool force = false;
  };
  // Captures nothing, so each callback can hold its own copy after addConvert returns; the purge
  // flag picks the library call.
  auto run = [](const Args& a, bool purge) {
    std::error_code ec;
    // Tested before the input is looked at, so an existing output is left alone unless --force is
    // given. The error code form doesn't throw.
    if (std::filesystem::exists(a.out, ec) && !a.force) throw CliError(a.out + ": exists; use --force to replace it");
    // An Unknown kind may mean a missing file or one of another type; the second exists call picks
    // the message.
    if (sniffKind(a.in) == Kind::Unknown) {
      if (!std::filesystem::exists(a.in, ec)) throw CliError(a.in + ": cannot be read", 2);
      throw CliError(a.in + ": not a resource file", 2);
    }
    progress((purge ? "purging " : "converting ") + a.in);
    const ResultCode rc = purge ? VeskPurgeFile(a.in.c_str(), a.out.c_str(), 1)
                                : VeskConvertFile(a.in.c_str(), a.out.c_str(), a.to, 1);
    if (rc != VeskOk) throw CliError(libraryFailure(a.in, purge ? "cannot purge" : "cannot convert", rc));
    return 0;
  };
  auto c = std::make_shared<Args>();
  auto* cc = app.add_subcommand("convert", "Rewrite a file in another major format version");
  cc->add_option("IN", c->in, "Resource file")->required();
  cc->add_option("OUT", c->out, "Output file")->required();
  cc->add_option("--to", c->to, "Major format version")->required();
  cc->add_flag("--force", c->force, "Replace an existing output file");
  cc->callback([c, run, &status] { status = run(*c, false); });

  auto p = std::make_shared<Args>();
  auto* pc = app.add_subcommand("purge", "Rewrite a file compactly, without its removed records");
  pc->add_option("IN", p->in, "Resource file")->required();
  pc->add_option("OUT", p->out, "Output file")->required();
  pc->add_flag("--force", p->force, "Replace an existing output file");
  pc->callback([p, run, &status] { status = run(*p, true); });
}

}  // namespace vesk::cli
