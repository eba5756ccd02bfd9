/*
 * Holds the options shared by the commands, draws the progress line and writes command output that
 * takes its final name only once complete. An OutputFile fills a temporary file; commit() renames
 * it into place, and destruction without commit() removes it. progressShown links progress() and
 * progressDone(), so a line that was not drawn is not cleared.
 */
#include "cli/output.h"

#include <cstdio>
#include <filesystem>

#include "cli/resource_file.h"
#include "cli/system.h"

namespace vesk::cli {

Options& options() {
  static Options o;
  return o;
}

static bool progressShown = false;

void progress(const std::string& text) {
  if (options().quiet || !sys::stderrIsTerminal()) return;
  std::fprintf(stderr, "\r\033[K%s", text.c_str());
  std::fflush(stderr);
  progressShown = true;
}

void progressDone() {
  if (!progressShown) return;
  std::fprintf(stderr, "\r\033[K");
  std::fflush(stderr);
  progressShown = false;
}

OutputFile::OutputFile(const std::string& path) : path_(path) {
  if (path.empty() || path == "-") {
    f_ = stdout;
    return;
  }
  // The process id keeps runs that write the same path apart.
  tmp_ = path + "." + std::to_string(sys::processId()) + ".vesk-tmp";
  f_ = std::fopen(tmp_.c_str(), "wb");
  if (f_ == nullptr) throw CliError(path + ": cannot be written");
}

OutputFile::~OutputFile() {
  if (f_ == nullptr || f_ == stdout) return;
  std::fclose(f_);
  std::error_code ec;
  std::filesystem::remove(tmp_, ec);
}

void OutputFile::commit() {
  if (f_ == stdout) {
    if (std::fflush(stdout) != 0) throw CliError("standard output: cannot be written");
    return;
  }
  const bool ok = std::ferror(f_) == 0 && std::fclose(f_) == 0;
  // Leaves the destructor nothing to close or remove.
  f_ = nullptr;
  std::error_code ec;
  if (ok) std::filesystem::rename(tmp_, path_, ec);
  if (!ok || ec) {
    std::filesystem::remove(tmp_, ec);
    throw CliError(path_ + ": cannot be written");
  }
}

}  // namespace vesk::cli
