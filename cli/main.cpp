// vesk: inspect, check, export, import, compare, convert and catalogue device
// resource files from the command line.
#include <cstdio>

#include "cli/commands.h"
#include "cli/output.h"
#include "cli/resource_file.h"
#include "cli/system.h"
#include "veskap32.h"

// Returns 0 or the status a subcommand left, 2 for a command line that does not parse, and
// otherwise the code of the error that ended the run.
int main(int argc, char** argv) {
  using namespace vesk::cli;
  sys::binaryStandardStreams();
  CLI::App app{"vesk: device resource files from the command line"};
  app.require_subcommand(1);
  app.fallthrough();  // --quiet may follow the subcommand too
  uint16_t major = 0, minor = 0, fix = 0;
  VeskGetVSKAPIVersion(&major, &minor, &fix);
  app.set_version_flag("--version", std::string("vesk ") + VESK_VERSION + " (library " + std::to_string(major) +
                                        "." + std::to_string(minor) + "." + std::to_string(fix) + ")");
  app.add_flag("-q,--quiet", options().quiet, "No progress line on standard error");
  // Becomes the exit code when no exception ends the run.
  int status = 0;
  addInfo(app, status);
  addTransfer(app, status);
  addRecords(app, status);
  addDiff(app, status);
  addCatalog(app, status);
  addConvert(app, status);
  addDocs(app, status);
  // CLI11 runs subcommand callbacks inside parse, so their errors arrive here too. Success derives
  // from ParseError and has to be caught first, or a request for help would end with 2.
  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    return 2;
  } catch (const CliError& e) {
    // Cleared first, so that the message does not land on the progress text.
    progressDone();
    std::fprintf(stderr, "vesk: %s\n", e.what());
    return e.exitCode();
  } catch (const std::exception& e) {
    progressDone();
    std::fprintf(stderr, "vesk: %s\n", e.what());
    return 1;
  }
  progressDone();
  return status;
}
