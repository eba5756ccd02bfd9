// Everything the library asks of the operating system goes through Env: file
// access with its sharing modes, directory listing, file times, the
// file-backed registry store, the clock and a pseudo-random source. One POSIX
// implementation serves the library; tests swap in a fault-injecting one
// (platform/fault_env.h) to prove every failure path.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vesk::platform {

// An open file. Reads and writes are positioned; the object owns the
// descriptor and its lock, and the destructor closes it if close() was not
// called.
class File {
 public:
  virtual ~File() = default;
  // Reads up to n bytes at offset; *got receives how many were read (fewer
  // only at the end of the file). False on an I/O failure.
  virtual bool readAt(uint64_t offset, void* buffer, size_t n, size_t* got) = 0;
  // Writes all n bytes at offset (a hole before it reads as zeros).
  virtual bool writeAt(uint64_t offset, const void* buffer, size_t n) = 0;
  // The current size of the file.
  virtual bool size(uint64_t* out) = 0;
  // Changes the file's size (cuts or extends with zeros).
  virtual bool setSize(uint64_t length) = 0;
  // Makes everything written so far durable (its data and what is needed to
  // read it back, as fdatasync does).
  virtual bool sync() = 0;
  // Writes the first `length` bytes of `from` at the start of this file; a
  // platform may copy without passing the bytes through the process.
  virtual bool copyFrom(File& from, uint64_t length) {
    std::vector<uint8_t> chunk(static_cast<size_t>(length < (1u << 20) ? length : (1u << 20)));
    for (uint64_t at = 0; at < length;) {
      const size_t want = static_cast<size_t>(length - at < chunk.size() ? length - at : chunk.size());
      size_t got = 0;
      if (!from.readAt(at, chunk.data(), want, &got) || got != want || !writeAt(at, chunk.data(), got)) return false;
      at += got;
    }
    return true;
  }
  // Closes the file and releases its lock; false if closing failed. Further
  // calls fail.
  virtual bool close() = 0;
  // Closes without keeping what close() would keep: a file that stands in
  // for another until it is committed drops its new content. A plain file
  // just closes.
  virtual void discard() { close(); }
};

enum class OpenMode {
  Read,    // read only, shares everything, takes no lock
  Update,  // read and write an existing file, exclusive lock held while open
  Create,  // create or truncate, read and write, exclusive lock held while open
};

// Why an open failed.
enum class OpenError { None, NotFound, Locked, Denied, Other };

struct DirEntry {
  std::string name;
  bool hidden = false;     // the name starts with "."
  bool system = false;     // neither a regular file nor a directory
  bool directory = false;  // a subdirectory (links judged by their target)
};

struct FileTimes {
  uint64_t size = 0;
  int64_t modified = 0;  // seconds since 1970, UTC
  int64_t created = 0;   // birth time where kept, else the modification time
};

struct UtcTime {
  uint16_t year = 0;
  uint8_t month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

class Env {
 public:
  virtual ~Env() = default;

  virtual std::unique_ptr<File> open(const std::string& path, OpenMode mode, OpenError* why) = 0;
  virtual bool exists(const std::string& path) = 0;
  virtual bool isDirectory(const std::string& path) = 0;
  virtual bool remove(const std::string& path) = 0;
  virtual bool rename(const std::string& from, const std::string& to) = 0;
  // A path in `directory` that no file has yet.
  virtual bool tempName(const std::string& directory, std::string* out) = 0;
  // Every entry of a directory ("*.*"), without "." and "..".
  virtual bool listDirectory(const std::string& directory, std::vector<DirEntry>* out) = 0;
  virtual bool fileTimes(const std::string& path, FileTimes* out) = 0;
  // Reads a whole small text file (at most maxBytes; larger is a failure).
  // (Made of open() and the File calls, the same on every platform.)
  virtual bool readTextFile(const std::string& path, size_t maxBytes, std::string* out);
  // Replaces a file's contents atomically (temporary file, then rename).
  virtual bool writeFileAtomically(const std::string& path, const std::string& contents) = 0;
  // The file that `path` names with every link followed; `path` itself when
  // nothing is there (yet).
  virtual std::string resolvePath(const std::string& path) = 0;
  // Opens the file that will replace another: created when missing, taken
  // over and emptied when a crashed writer left one (never through a link,
  // never one another user owns), locked exclusively (Locked while another
  // writer holds it). It gets the permission bits, and where allowed the
  // owner, of `likeFile` when that exists.
  virtual std::unique_ptr<File> openReplacement(const std::string& path, const std::string& likeFile,
                                                OpenError* why) = 0;
  // Makes the directory's entries durable (a rename in it, for one).
  virtual bool syncDirectory(const std::string& directory) = 0;
  // The environment variable's value, or empty when unset.
  virtual std::string getEnv(const char* name) = 0;
  // The path of the loaded library itself.
  virtual std::string modulePath() = 0;
  virtual UtcTime nowUtc() = 0;
  virtual uint32_t random() = 0;
};

// A pseudo-random source for Env implementations: full 32-bit values from a
// seed that differs in every process (mixed with the entropy source where
// there is one), safe to call from several threads.
class SeededRandom {
 public:
  explicit SeededRandom(uint32_t processSeed);
  uint32_t next();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// The Env the library uses: the operating system's unless a test installed
// another.
Env& env();
// Installs an Env for tests (null restores the default); returns the previous.
Env* setEnvForTesting(Env* replacement);
// The operating system's implementation (POSIX or Windows), a process-wide
// singleton.
Env& systemEnv();
#if !defined(_WIN32)
// The POSIX implementation (the same object as systemEnv()).
Env& posixEnv();
#endif

// The reproducible-builds convention: when this environment variable holds a
// decimal number of seconds since 1970, nowUtc reports that time instead of
// the clock's. It is read at each call.
constexpr const char* kSourceDateEpoch = "SOURCE_DATE_EPOCH";
// Parses its value: digits only, at most 9999-12-31 23:59:59; false otherwise.
bool parseSourceDateEpoch(const std::string& text, uint64_t* seconds);
// Seconds since 1970 as a UTC calendar time.
UtcTime utcFromEpoch(uint64_t seconds);
// The time SOURCE_DATE_EPOCH names, as e.getEnv sees it; false when it is
// unset or not a valid number.
bool sourceDateEpochTime(Env& e, UtcTime* out);

// The directory part of a path ("." when it has none, "/" for a file at the
// root) and the part after its last separator; both separators count.
std::string directoryOf(const std::string& path);
std::string baseNameOf(const std::string& path);

// The separator the library appends, and whether c counts as one.
#if defined(_WIN32)
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif
inline bool isSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace vesk::platform
