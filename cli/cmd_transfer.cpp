// vesk export FILE [-o OUT] and vesk import IN -o FILE [--force].
#include <cstdio>
#include <memory>

#include "cli/commands.h"
#include "cli/export.h"
#include "cli/import.h"
#include "cli/output.h"

namespace vesk::cli {

void addTransfer(CLI::App& app, int& status) {
  // Both subcommands use this type but have separate instances, so the values of one cannot leak
  // into the other. Only import offers the force option.
  struct Args {
    std::string in, out;
    bool force = false;
  };
  auto ex = std::make_shared<Args>();
  auto* exportCmd = app.add_subcommand("export", "Everything a resource file holds, as JSON");
  exportCmd->add_option("FILE", ex->in, "Language, type or FPT file")->required();
  exportCmd->add_option("-o,--output", ex->out, "Output file (standard output when absent)");
  exportCmd->callback([ex, &status] {
    progress("exporting " + ex->in);
    OutputFile out(ex->out);
    exportFile(ex->in, out.get());
    // Reached only when the export has finished; an exception from exportFile() skips it, and the
    // status is not set either.
    out.commit();
    status = 0;
  });

  auto im = std::make_shared<Args>();
  auto* importCmd = app.add_subcommand("import", "Build a resource file from its JSON export");
  importCmd->add_option("IN", im->in, "JSON export (\"-\" for standard input)")->required();
  importCmd->add_option("-o,--output", im->out, "Resource file to write")->required();
  importCmd->add_flag("--force", im->force, "Replace an existing output file");
  importCmd->callback([im, &status] {
    progress("importing " + im->in);
    ImportSource src;
    src.name = im->in;
    // Owns only a file opened here. Standard input is never put in it and so is not closed; a
    // unique_ptr that holds null does not call fclose.
    std::unique_ptr<FILE, int (*)(FILE*)> f(nullptr, std::fclose);
    if (im->in == "-") {
      src.file = stdin;
    } else {
      f.reset(std::fopen(im->in.c_str(), "rb"));
      if (!f) throw CliError(im->in + ": cannot be read", 2);
      src.file = f.get();
    }
    // Must run while f is still in scope, since src.file merely borrows the stream.
    importJson(src, im->out, im->force);
    status = 0;
  });
}

}  // namespace vesk::cli
