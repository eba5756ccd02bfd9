// Output of the commands: data on standard output, messages and the progress
// line on standard error. The progress line appears only on a terminal and
// not with --quiet.
#pragma once

#include <string>

namespace vesk::cli {

struct Options {
  bool quiet = false;
  bool json = false;
};
Options& options();

// Rewrites the progress line ("\r" then the text); a no-op unless standard
// error is a terminal and --quiet was not given.
void progress(const std::string& text);
// Clears the progress line, if one was shown.
void progressDone();

// Writes the standard output of a command to `path` atomically (temporary
// file beside it, then rename), or to standard output for "" and "-".
class OutputFile {
 public:
  explicit OutputFile(const std::string& path);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  FILE* get() const { return f_; }
  // Completes the output; until then a destroyed OutputFile leaves nothing.
  void commit();

 private:
  std::string path_, tmp_;
  FILE* f_ = nullptr;
};

}  // namespace vesk::cli
