// Writing that never loses a file. An edited, created or converted file is
// written into a replacement file beside it (in the directory of the file a
// link names) and put in place by one atomic rename when it is closed:
//
//   edit an existing file   the original is read until the first write, which
//                           copies it into the replacement; later reads and
//                           writes go there
//   close                   fsync the replacement, rename it over the file,
//                           fsync the directory; then the lock is released
//   failure, or no close    the replacement is removed; the file keeps every
//                           byte it had
//
// Until the rename nobody sees the new content, and readers that have the
// file open keep the old one whole. The replacement's name is derived from
// the file's (".NAME.vesk-new"): a crash leaves at most one per file, hidden
// from listings, never taken for the file, and the next writer of that file
// takes it over. Every writer of a file holds the replacement's lock for its
// whole session, so writers of one file are serialised even when the file
// does not exist yet.
//
// The new file is a new inode: it gets the old one's permission bits (and its
// owner where the writer may give it), and other hard links to the old inode
// keep the old content.
#pragma once

#include <memory>
#include <string>

#include "platform/env.h"

namespace vesk {

// The replacement file's name for the file at `target` (links resolved).
std::string replacementPathFor(const std::string& target);

class ReplacingFile final : public platform::File {
 public:
  // Starts the replacement of the file that `path` names. `original` is the
  // open original, read until the first write, or null when the file is new
  // or replaced without looking at it. Null on failure (`why` says why).
  static std::unique_ptr<ReplacingFile> begin(const std::string& path, std::unique_ptr<platform::File> original,
                                              platform::OpenError* why);
  ~ReplacingFile() override;

  bool readAt(uint64_t offset, void* buffer, size_t n, size_t* got) override;
  bool writeAt(uint64_t offset, const void* buffer, size_t n) override;
  bool size(uint64_t* out) override;
  bool setSize(uint64_t length) override;
  bool sync() override;
  // Commits: the replacement takes the file's place, durably. Nothing
  // written: the file is left alone. False if anything failed; then the file
  // is as it was, except when only the final directory sync failed (the new
  // content is in place, complete, but not known to be durable).
  bool close() override;
  // Drops the replacement; the file keeps its old content.
  void discard() override;

 private:
  ReplacingFile(std::string target, std::string shadow, std::unique_ptr<platform::File> original,
                std::unique_ptr<platform::File> replacement);
  // Copies the original into the replacement before its first change.
  bool copyOriginal();
  platform::File& current() { return copied_ ? *replacement_ : *original_; }

  std::string target_;
  std::string shadow_;
  std::string directory_;  // of the target, made before anything can fail late
  std::unique_ptr<platform::File> original_;
  std::unique_ptr<platform::File> replacement_;
  bool copied_;
};

}  // namespace vesk
