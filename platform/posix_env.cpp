// The POSIX implementation of Env. This file and its siblings in platform/
// are the only code of the library that calls the operating system.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/env.h"

namespace vesk::platform {
namespace {

class PosixFile final : public File {
 public:
  explicit PosixFile(int fd) : fd_(fd) {}
  ~PosixFile() override {
    if (fd_ >= 0) ::close(fd_);
  }

  bool readAt(uint64_t offset, void* buffer, size_t n, size_t* got) override {
    *got = 0;
    if (fd_ < 0) return false;
    char* p = static_cast<char*>(buffer);
    while (*got < n) {
      ssize_t r = ::pread(fd_, p + *got, n - *got, static_cast<off_t>(offset + *got));
      if (r < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      if (r == 0) break;
      *got += static_cast<size_t>(r);
    }
    return true;
  }

  bool writeAt(uint64_t offset, const void* buffer, size_t n) override {
    if (fd_ < 0) return false;
    const char* p = static_cast<const char*>(buffer);
    size_t done = 0;
    while (done < n) {
      ssize_t w = ::pwrite(fd_, p + done, n - done, static_cast<off_t>(offset + done));
      if (w < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      if (w == 0) return false;
      done += static_cast<size_t>(w);
    }
    return true;
  }

  bool size(uint64_t* out) override {
    struct stat st;
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return false;
    *out = static_cast<uint64_t>(st.st_size);
    return true;
  }

  bool setSize(uint64_t length) override {
    return fd_ >= 0 && ::ftruncate(fd_, static_cast<off_t>(length)) == 0;
  }

  bool sync() override {
#if defined(__linux__)
    return fd_ >= 0 && ::fdatasync(fd_) == 0;
#else
    return fd_ >= 0 && ::fsync(fd_) == 0;
#endif
  }

  // Between two plain files the kernel copies (and may share the blocks);
  // anything else goes through the process.
  bool copyFrom(File& from, uint64_t length) override {
#if defined(__linux__)
    auto* source = dynamic_cast<PosixFile*>(&from);
    if (source != nullptr && fd_ >= 0 && source->fd_ >= 0) {
      loff_t in = 0, out = 0;
      while (static_cast<uint64_t>(in) < length) {
        const ssize_t n = ::copy_file_range(source->fd_, &in, fd_, &out, static_cast<size_t>(length - in), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && in == 0 && (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL)) break;
        if (n <= 0) return false;
      }
      if (static_cast<uint64_t>(in) >= length) return true;
    }
#endif
    return File::copyFrom(from, length);
  }

  bool close() override {
    if (fd_ < 0) return false;
    int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;  // closing the descriptor releases its flock
  }

 private:
  int fd_;
};

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// True when `path` still names the file open at fd: a writer that waited for
// a lock may find that the one it locked was replaced meanwhile.
bool stillNamed(int fd, const std::string& path, struct stat* byFd) {
  struct stat byName;
  return ::fstat(fd, byFd) == 0 && ::stat(path.c_str(), &byName) == 0 && sameFile(*byFd, byName);
}

bool stillNamed(int fd, const std::string& path) {
  struct stat byFd;
  return stillNamed(fd, path, &byFd);
}

// The File for a descriptor; if even that cannot be allocated the descriptor
// is closed (and a file made for the caller, when named, removed again).
std::unique_ptr<File> own(int fd, const std::string& madeHere) {
  try {
    return std::make_unique<PosixFile>(fd);
  } catch (...) {
    ::close(fd);
    if (!madeHere.empty()) ::unlink(madeHere.c_str());
    throw;
  }
}

OpenError classify(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR:
      return OpenError::NotFound;
    case EWOULDBLOCK:
      return OpenError::Locked;
    case EACCES:
    case EPERM:
    case EROFS:
      return OpenError::Denied;
    default:
      return OpenError::Other;
  }
}

// Opens `path` with `flags` and checks that it names a regular file: only
// regular files hold resources, a directory, device, FIFO or socket is
// refused. The descriptor, or -1 with *why set; *st receives its status.
int openRegularFile(const std::string& path, int flags, struct stat* st, OpenError* why) {
  const int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) {
    *why = classify(errno);
    return -1;
  }
  if (::fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
    ::close(fd);
    *why = OpenError::Other;
    return -1;
  }
  return fd;
}

// One writer at a time, in this process or another: the lock belongs to
// this open file description and goes away when it is closed. On failure
// the descriptor is closed.
bool lockForWriting(int fd, OpenError* why) {
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
  *why = errno == EWOULDBLOCK ? OpenError::Locked : OpenError::Other;
  ::close(fd);
  return false;
}

class PosixEnv final : public Env {
 public:
  std::unique_ptr<File> open(const std::string& path, OpenMode mode, OpenError* why) override {
    return open(path, mode, why, 0);
  }

  std::unique_ptr<File> open(const std::string& path, OpenMode mode, OpenError* why, int replaced) {
    OpenError ignored;
    if (why == nullptr) why = &ignored;
    *why = OpenError::None;
    // O_NONBLOCK so that a FIFO named by mistake is refused below instead of
    // blocking the caller until a writer appears; O_NOCTTY so that a terminal
    // never becomes the process's controlling one.
    int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    switch (mode) {
      case OpenMode::Read: flags |= O_RDONLY; break;
      case OpenMode::Update: flags |= O_RDWR; break;
      case OpenMode::Create: flags |= O_RDWR | O_CREAT; break;
    }
    struct stat st;
    int fd = openRegularFile(path, flags, &st, why);
    if (fd < 0) return nullptr;
    int fl = ::fcntl(fd, F_GETFL);
    if (fl < 0 || ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0) {
      ::close(fd);
      *why = OpenError::Other;
      return nullptr;
    }
    if (mode != OpenMode::Read) {
      if (!lockForWriting(fd, why)) return nullptr;
      // A writer that committed between our open and our lock replaced the
      // file: the one locked here is no longer the one the path names.
      if (mode == OpenMode::Update && !stillNamed(fd, path)) {
        ::close(fd);
        *why = ++replaced < 8 ? OpenError::None : OpenError::Locked;
        if (*why == OpenError::None) return open(path, mode, why, replaced);
        return nullptr;
      }
      // Truncate only once the lock is ours, never under another writer.
      if (mode == OpenMode::Create && ::ftruncate(fd, 0) != 0) {
        *why = OpenError::Other;
        ::close(fd);
        return nullptr;
      }
    }
    return own(fd, std::string());
  }

  bool exists(const std::string& path) override {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
  }

  bool isDirectory(const std::string& path) override {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }

  bool remove(const std::string& path) override { return ::unlink(path.c_str()) == 0; }

  bool rename(const std::string& from, const std::string& to) override {
    return ::rename(from.c_str(), to.c_str()) == 0;
  }

  // Reserves the name by creating an empty file with O_EXCL. Unlike mkstemp
  // (always 0600) the file gets the mode the umask gives a new file, so that
  // an output renamed into place from it is as readable as one created
  // directly.
  bool tempName(const std::string& directory, std::string* out) override {
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string dir = directory.empty() ? std::string(".") : directory;
    if (!isSeparator(dir.back())) dir += kSeparator;
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string name = dir + "vesk";
      for (int i = 0; i < 8; ++i) name += kChars[random() % (sizeof kChars - 1)];
      name += ".tmp";
      int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
      if (fd >= 0) {
        ::close(fd);
        *out = name;
        return true;
      }
      if (errno != EEXIST) return false;
    }
    return false;
  }

  bool listDirectory(const std::string& directory, std::vector<DirEntry>* out) override {
    out->clear();
    // Closed however the listing ends, running out of memory included.
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(directory.empty() ? "." : directory.c_str()),
                                                      ::closedir);
    DIR* d = listing.get();
    if (d == nullptr) return false;
    std::string base = directory;
    if (!base.empty() && !isSeparator(base.back())) base += kSeparator;
    for (;;) {
      errno = 0;
      struct dirent* e = ::readdir(d);
      if (e == nullptr) break;
      if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
      DirEntry item;
      item.name = e->d_name;
      item.hidden = item.name[0] == '.';
      // The listing's own type answers for regular files and directories;
      // links and unknown types are judged by what stat finds behind them.
      struct stat st;
      if (e->d_type == DT_REG || e->d_type == DT_DIR) {
        item.directory = e->d_type == DT_DIR;
      } else if (::stat((base + item.name).c_str(), &st) == 0) {
        item.directory = S_ISDIR(st.st_mode);
        item.system = !S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode);
      } else {
        item.system = true;  // a dangling link: nothing that can be read
      }
      out->push_back(std::move(item));
    }
    const bool ok = errno == 0;  // readdir leaves errno alone at the end of the listing
    if (!ok) out->clear();
    return ok;
  }

  bool fileTimes(const std::string& path, FileTimes* out) override {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return false;
    out->size = static_cast<uint64_t>(st.st_size);
    out->modified = static_cast<int64_t>(st.st_mtime);
    out->created = out->modified;
#if defined(STATX_BTIME)
    struct statx sx;
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME))
      out->created = static_cast<int64_t>(sx.stx_btime.tv_sec);
#endif
    return true;
  }

  // The new contents go to a temporary file in the same directory, are
  // flushed to the disk and then renamed over the target, so a reader sees
  // the old file or the new one, never a part. A link is followed (the file
  // it names is replaced, the link stays) and an existing file keeps its
  // permission bits.
  bool writeFileAtomically(const std::string& path, const std::string& contents) override {
    std::string target = path;
    struct stat old;
    bool existed = ::stat(path.c_str(), &old) == 0;
    if (existed) {
      if (!S_ISREG(old.st_mode)) return false;
      target = resolvePath(path);
    }
    const std::string dir = directoryOf(target);
    std::string tmp;
    if (!tempName(dir, &tmp)) return false;
    int fd = ::open(tmp.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY);
    bool ok = fd >= 0;
    if (ok) {
      PosixFile f(fd);
      ok = (!existed || ::fchmod(fd, old.st_mode & 07777) == 0) &&
           f.writeAt(0, contents.data(), contents.size()) && ::fsync(fd) == 0 && f.close();
    }
    if (ok) ok = ::rename(tmp.c_str(), target.c_str()) == 0;
    if (!ok) {
      ::unlink(tmp.c_str());
      return false;
    }
    // Make the rename itself durable; a failure here no longer loses data.
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
      ::fsync(dfd);
      ::close(dfd);
    }
    return true;
  }

  std::string resolvePath(const std::string& path) override {
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    return real ? std::string(real.get()) : path;
  }

  std::unique_ptr<File> openReplacement(const std::string& path, const std::string& likeFile,
                                        OpenError* why) override {
    OpenError ignored;
    if (why == nullptr) why = &ignored;
    *why = OpenError::None;
    for (int attempt = 0; attempt < 8; ++attempt) {
      // O_NOFOLLOW: a link planted at this name must not send our bytes
      // elsewhere.
      struct stat st;
      int fd = openRegularFile(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, &st, why);
      if (fd < 0) return nullptr;
      if (st.st_uid != ::geteuid()) {
        // Left by another user: renaming it into place would hand them the
        // file. Take the name back, or refuse.
        ::close(fd);
        if (::unlink(path.c_str()) != 0) {
          *why = OpenError::Denied;
          return nullptr;
        }
        continue;
      }
      if (!lockForWriting(fd, why)) return nullptr;
      // The writer we waited for may have renamed it into place meanwhile.
      // (What the descriptor names now, under the lock, decides what is
      // still to change: a new file needs no truncation, and owner and
      // permissions are set only where they differ.)
      if (!stillNamed(fd, path, &st)) {
        ::close(fd);
        continue;
      }
      if (st.st_size != 0 && ::ftruncate(fd, 0) != 0) {
        *why = OpenError::Other;
        ::close(fd);
        return nullptr;
      }
      struct stat like;
      if (!likeFile.empty() && ::stat(likeFile.c_str(), &like) == 0) {
        if ((like.st_uid != st.st_uid || like.st_gid != st.st_gid) && ::fchown(fd, like.st_uid, like.st_gid) != 0) {
          // Only the owner's own files or a privileged caller can keep the
          // owner; the new file then belongs to the writer.
        }
        if ((like.st_mode & 07777) != (st.st_mode & 07777) && ::fchmod(fd, like.st_mode & 07777) != 0) {
          *why = OpenError::Other;
          ::close(fd);
          ::unlink(path.c_str());
          return nullptr;
        }
      }
      return own(fd, path);
    }
    *why = OpenError::Locked;
    return nullptr;
  }

  bool syncDirectory(const std::string& directory) override {
    int dfd = ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return false;
    const bool ok = ::fsync(dfd) == 0;
    ::close(dfd);
    return ok;
  }

  std::string getEnv(const char* name) override {
    const char* v = name ? std::getenv(name) : nullptr;
    return v ? std::string(v) : std::string();
  }

  std::string modulePath() override {
    Dl_info info;
    if (::dladdr(reinterpret_cast<void*>(&posixEnv), &info) != 0 && info.dli_fname != nullptr)
      return info.dli_fname;
    return std::string();
  }

  UtcTime nowUtc() override {
    UtcTime fixed;
    if (sourceDateEpochTime(*this, &fixed)) return fixed;
    std::time_t now = std::time(nullptr);
    struct tm tm;
    ::gmtime_r(&now, &tm);
    UtcTime t;
    t.year = static_cast<uint16_t>(tm.tm_year + 1900);
    t.month = static_cast<uint8_t>(tm.tm_mon + 1);
    t.day = static_cast<uint8_t>(tm.tm_mday);
    t.hour = static_cast<uint8_t>(tm.tm_hour);
    t.minute = static_cast<uint8_t>(tm.tm_min);
    t.second = static_cast<uint8_t>(tm.tm_sec > 59 ? 59 : tm.tm_sec);
    return t;
  }

  uint32_t random() override { return rng_.next(); }

 private:
  SeededRandom rng_{static_cast<uint32_t>(std::time(nullptr)) ^ (static_cast<uint32_t>(::getpid()) << 16)};
};

}  // namespace

Env& posixEnv() {
  static PosixEnv instance;
  return instance;
}

Env& systemEnv() { return posixEnv(); }

}  // namespace vesk::platform
