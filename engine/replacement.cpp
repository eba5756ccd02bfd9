#include "engine/replacement.h"

#include <cstdio>

#include "engine/crc.h"

namespace vesk {

std::string replacementPathFor(const std::string& target) {
  std::string base = platform::baseNameOf(target);
  const std::string dir = target.substr(0, target.size() - base.size());  // with its separator
  // Names near the file system's 255-byte limit keep their start and a
  // checksum of the whole, so that the name stays unique per file.
  if (base.size() > 200) {
    char sum[8];
    std::snprintf(sum, sizeof sum, "-%04x", crc16(base.data(), base.size()));
    base = base.substr(0, 180) + sum;
  }
  return dir + "." + base + ".vesk-new";
}

std::unique_ptr<ReplacingFile> ReplacingFile::begin(const std::string& path, std::unique_ptr<platform::File> original,
                                                    platform::OpenError* why) {
  std::string target = platform::env().resolvePath(path);
  std::string shadow = replacementPathFor(target);
  auto replacement = platform::env().openReplacement(shadow, target, why);
  if (!replacement) {
    if (original) original->close();
    return nullptr;
  }
  try {
    return std::unique_ptr<ReplacingFile>(new ReplacingFile(target, shadow, std::move(original), std::move(replacement)));
  } catch (...) {
    // Out of memory: the file just made must not stay behind.
    platform::env().remove(shadow);
    throw;
  }
}

ReplacingFile::ReplacingFile(std::string target, std::string shadow, std::unique_ptr<platform::File> original,
                             std::unique_ptr<platform::File> replacement)
    : target_(std::move(target)),
      shadow_(std::move(shadow)),
      directory_(platform::directoryOf(target_)),
      original_(std::move(original)),
      replacement_(std::move(replacement)),
      copied_(original_ == nullptr) {}

ReplacingFile::~ReplacingFile() { discard(); }

bool ReplacingFile::copyOriginal() {
  if (copied_) return true;
  if (!replacement_ || !original_) return false;
  uint64_t length = 0;
  if (!original_->size(&length) || !replacement_->copyFrom(*original_, length)) return false;
  copied_ = true;
  return true;
}

bool ReplacingFile::readAt(uint64_t offset, void* buffer, size_t n, size_t* got) {
  *got = 0;
  if (!replacement_) return false;
  return current().readAt(offset, buffer, n, got);
}

bool ReplacingFile::writeAt(uint64_t offset, const void* buffer, size_t n) {
  return copyOriginal() && replacement_->writeAt(offset, buffer, n);
}

bool ReplacingFile::size(uint64_t* out) { return replacement_ && current().size(out); }

bool ReplacingFile::setSize(uint64_t length) { return copyOriginal() && replacement_->setSize(length); }

bool ReplacingFile::sync() { return replacement_ && (!copied_ || replacement_->sync()); }

bool ReplacingFile::close() {
  if (!replacement_) return false;
  if (!copied_) {
    discard();
    return true;
  }
  platform::Env& env = platform::env();
  if (!replacement_->sync()) {
    discard();
    return false;
  }
  // The original is let go first (some systems refuse to replace an open
  // file); the replacement's lock still keeps every other writer out until
  // the rename, which is what commits, has happened.
  if (original_) original_->close();
  original_.reset();
  if (!env.rename(shadow_, target_)) {
    discard();
    return false;
  }
  const bool durable = env.syncDirectory(directory_);
  replacement_->close();
  replacement_.reset();
  return durable;
}

void ReplacingFile::discard() {
  if (!replacement_) return;
  // Removed while still locked, so that no other writer has taken it over.
  platform::env().remove(shadow_);
  replacement_->close();
  replacement_.reset();
  if (original_) original_->close();
  original_.reset();
}

}  // namespace vesk
