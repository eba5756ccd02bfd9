// The Windows implementation of Env. Paths come in as 8-bit text in the ANSI
// code page, as every path of the flat interface does; they are checked and
// widened (platform/windows_path.h) and handed to the wide-character file
// API, so a path means the same here as in any other program of the machine,
// and a path naming a device is refused before anything is opened.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <ctime>
#include <vector>

#include "platform/env.h"
#include "platform/windows_path.h"

namespace vesk::platform {
namespace {

using win::FilePath;
using win::narrow;
using win::widen;


// The single writer's lock: one byte far beyond any resource file, so that
// readers (which share everything) never meet it, while a second writer in
// this process or another is refused at once.
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;
constexpr DWORD kLockOffsetLow = 0xFFFFFFF0;

class WindowsFile final : public File {
 public:
  WindowsFile(HANDLE h, bool locked) : h_(h), locked_(locked) {}
  ~WindowsFile() override { close(); }

  bool readAt(uint64_t offset, void* buffer, size_t n, size_t* got) override {
    *got = 0;
    if (h_ == INVALID_HANDLE_VALUE) return false;
    char* p = static_cast<char*>(buffer);
    while (*got < n) {
      OVERLAPPED at = {};
      uint64_t pos = offset + *got;
      at.Offset = static_cast<DWORD>(pos);
      at.OffsetHigh = static_cast<DWORD>(pos >> 32);
      DWORD want = static_cast<DWORD>(std::min<size_t>(n - *got, 1u << 30)), read = 0;
      if (!::ReadFile(h_, p + *got, want, &read, &at)) return ::GetLastError() == ERROR_HANDLE_EOF;
      if (read == 0) break;
      *got += read;
    }
    return true;
  }

  bool writeAt(uint64_t offset, const void* buffer, size_t n) override {
    if (h_ == INVALID_HANDLE_VALUE) return false;
    const char* p = static_cast<const char*>(buffer);
    size_t done = 0;
    while (done < n) {
      OVERLAPPED at = {};
      uint64_t pos = offset + done;
      at.Offset = static_cast<DWORD>(pos);
      at.OffsetHigh = static_cast<DWORD>(pos >> 32);
      DWORD want = static_cast<DWORD>(std::min<size_t>(n - done, 1u << 30)), written = 0;
      if (!::WriteFile(h_, p + done, want, &written, &at) || written == 0) return false;
      done += written;
    }
    return true;
  }

  bool size(uint64_t* out) override {
    LARGE_INTEGER sz;
    if (h_ == INVALID_HANDLE_VALUE || !::GetFileSizeEx(h_, &sz)) return false;
    *out = static_cast<uint64_t>(sz.QuadPart);
    return true;
  }

  bool setSize(uint64_t length) override {
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(length);
    return h_ != INVALID_HANDLE_VALUE && ::SetFilePointerEx(h_, to, nullptr, FILE_BEGIN) && ::SetEndOfFile(h_);
  }

  bool close() override {
    if (h_ == INVALID_HANDLE_VALUE) return false;
    HANDLE h = h_;
    h_ = INVALID_HANDLE_VALUE;
    if (locked_) ::UnlockFile(h, kLockOffsetLow, kLockOffsetHigh, 1, 0);
    return ::CloseHandle(h) != 0;
  }

  bool sync() override { return h_ != INVALID_HANDLE_VALUE && ::FlushFileBuffers(h_); }

 private:
  HANDLE h_;
  bool locked_;
};

OpenError classify(DWORD err) {
  switch (err) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
      return OpenError::NotFound;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return OpenError::Locked;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
      return OpenError::Denied;
    default:
      return OpenError::Other;
  }
}

int64_t unixSeconds(const FILETIME& ft) {
  uint64_t ticks = (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  // 100-nanosecond ticks since 1601-01-01; 11644473600 seconds lie between
  // that day and 1970-01-01.
  return static_cast<int64_t>(ticks / 10000000ULL) - 11644473600LL;
}

// The File for a handle; if even that cannot be allocated the handle is
// closed (and a file made for the caller, when named, removed again), so
// that nothing stays open or locked behind a failed call.
std::unique_ptr<File> own(HANDLE h, bool locked, const FilePath* madeHere) {
  try {
    return std::make_unique<WindowsFile>(h, locked);
  } catch (...) {
    if (locked) ::UnlockFile(h, kLockOffsetLow, kLockOffsetHigh, 1, 0);
    ::CloseHandle(h);
    if (madeHere != nullptr) ::DeleteFileW(madeHere->c_str());
    throw;
  }
}

bool lockWriter(HANDLE h) {
  OVERLAPPED at = {};
  at.Offset = kLockOffsetLow;
  at.OffsetHigh = kLockOffsetHigh;
  return ::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) != 0;
}

// The values of Windows 10's SDK, named here so that the library still
// builds, and runs with the fallback, for older targets.
constexpr auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
constexpr DWORD kRenameReplaceIfExists = 0x1, kRenamePosixSemantics = 0x2;

// Renames by handle with the POSIX rule (Windows 10 and later on NTFS): the
// name is replaced even while readers have the old file open, and they keep
// reading the old content. (There is no written-through form of it: the
// file system's journal makes it durable.) False where the system has no
// such rename.

bool renameReplacingOpenFile(const FilePath& from, const FilePath& to) {
  HANDLE h = ::CreateFileW(from.c_str(), DELETE | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const size_t bytes = sizeof(FILE_RENAME_INFO) + to.size() * sizeof(wchar_t);
  // Paths of ordinary length are renamed without allocating.
  union {
    FILE_RENAME_INFO info;
    unsigned char bytes[sizeof(FILE_RENAME_INFO) + MAX_PATH * sizeof(wchar_t)];
  } small = {};
  std::vector<unsigned char> large;
  if (bytes > sizeof small) {
    try {
      large.assign(bytes + sizeof(FILE_RENAME_INFO), 0);
    } catch (...) {
      ::CloseHandle(h);
      throw;
    }
  }
  auto* info = large.empty() ? &small.info : reinterpret_cast<FILE_RENAME_INFO*>(large.data());
  // The Flags member shares its place with ReplaceIfExists.
  const DWORD flags = kRenameReplaceIfExists | kRenamePosixSemantics;
  std::memcpy(info, &flags, sizeof flags);
  info->FileNameLength = static_cast<DWORD>(to.size() * sizeof(wchar_t));
  std::memcpy(info->FileName, to.c_str(), to.size() * sizeof(wchar_t));
  const bool ok = ::SetFileInformationByHandle(h, kFileRenameInfoEx, info, static_cast<DWORD>(bytes)) != 0;
  ::CloseHandle(h);
  return ok;
}

// Opens a file on a disk (a pipe, a device or a directory is refused) with
// CreateFileW; *attributes receives its attributes. Null handle value and
// *why on failure.
HANDLE openDiskFile(const FilePath& name, DWORD access, DWORD share, DWORD disposition, DWORD flags,
                    DWORD* attributes, OpenError* why) {
  HANDLE h = ::CreateFileW(name.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL | flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    *why = classify(::GetLastError());
    return h;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (::GetFileType(h) != FILE_TYPE_DISK || !::GetFileInformationByHandle(h, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    ::CloseHandle(h);
    *why = OpenError::Other;
    return INVALID_HANDLE_VALUE;
  }
  *attributes = info.dwFileAttributes;
  return h;
}

// Takes the writer's lock and then, when asked, empties the file (only once
// the lock is ours, never under another writer). On failure the handle is
// closed.
bool lockForWriting(HANDLE h, bool truncate, OpenError* why) {
  if (!lockWriter(h)) {
    *why = OpenError::Locked;
    ::CloseHandle(h);
    return false;
  }
  if (truncate && !::SetEndOfFile(h)) {
    *why = OpenError::Other;
    ::UnlockFile(h, kLockOffsetLow, kLockOffsetHigh, 1, 0);
    ::CloseHandle(h);
    return false;
  }
  return true;
}

// Where a commit moves the old file aside for its readers: `.NAME<tag>.vesk-old`
// beside it (the tag is random; "*" gives the pattern of every such name).
std::string movedAsideName(const std::string& path, const std::string& tag) {
  const std::string base = baseNameOf(path);
  return path.substr(0, path.size() - base.size()) + "." + base + tag + ".vesk-old";
}

// A commit that had to move the old file aside for its readers (see
// rename) and stopped between its two moves leaves the name missing and the
// old content whole under `.NAME.<tag>.vesk-old`. The next look at the name
// moves the newest such file back, never over a file made there since; a
// caller that may not write the directory just finds the name missing.
void restoreMovedAside(const std::string& path, const FilePath& name) {
  if (::GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES || ::GetLastError() != ERROR_FILE_NOT_FOUND)
    return;
  const std::string base = baseNameOf(path);
  if (base.empty()) return;
  const std::string dir = path.substr(0, path.size() - base.size());
  const FilePath pattern(movedAsideName(path, ".*"));
  if (pattern.empty()) return;
  WIN32_FIND_DATAW found;
  HANDLE h = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (h == INVALID_HANDLE_VALUE) return;
  std::string newest;
  FILETIME newestTime = {};
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    if (newest.empty() || ::CompareFileTime(&found.ftLastWriteTime, &newestTime) > 0) {
      newest = narrow(found.cFileName, std::wcslen(found.cFileName));
      newestTime = found.ftLastWriteTime;
    }
  } while (::FindNextFileW(h, &found));
  ::FindClose(h);
  if (newest.empty()) return;
  const FilePath aside(dir + newest);
  if (!aside.empty() && ::MoveFileExW(aside.c_str(), name.c_str(), MOVEFILE_WRITE_THROUGH)) {
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN))
      ::SetFileAttributesW(name.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN));
  }
}

class WindowsEnv final : public Env {
 public:
  std::unique_ptr<File> open(const std::string& path, OpenMode mode, OpenError* why) override {
    OpenError ignored;
    if (why == nullptr) why = &ignored;
    *why = OpenError::None;
    const FilePath name(path);
    if (name.empty()) {
      *why = path.empty() ? OpenError::NotFound : OpenError::Other;
      return nullptr;
    }
    // Readers share everything (a writer may hold the file, and a committed
    // replacement may be renamed over it); a writer denies other writers.
    DWORD access = GENERIC_READ, share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    DWORD disposition = OPEN_EXISTING;
    if (mode != OpenMode::Read) {
      access |= GENERIC_WRITE;
      share = FILE_SHARE_READ | FILE_SHARE_DELETE;
      if (mode == OpenMode::Create) disposition = OPEN_ALWAYS;
    }
    restoreMovedAside(path, name);
    DWORD attributes = 0;
    HANDLE h = openDiskFile(name, access, share, disposition, 0, &attributes, why);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    if (mode != OpenMode::Read && !lockForWriting(h, mode == OpenMode::Create, why)) return nullptr;
    return own(h, mode != OpenMode::Read, nullptr);
  }

  // Links are left to the file system: the path is the file's own.
  std::string resolvePath(const std::string& path) override { return path; }

  // Created or taken over, locked as a writer's file is, and emptied. No
  // other writer can open it while it is held (so none can hold it across
  // the commit's rename and then take the committed file for its own);
  // readers may. Never through a link: a reparse point planted at the name
  // is removed and the name taken back. (Not given the hidden attribute: the
  // file keeps its attributes when it is renamed into place.)
  std::unique_ptr<File> openReplacement(const std::string& path, const std::string& likeFile,
                                        OpenError* why) override {
    OpenError ignored;
    if (why == nullptr) why = &ignored;
    *why = OpenError::None;
    const FilePath name(path);
    // The file it will replace must be one we may open too.
    if (name.empty() || (!likeFile.empty() && FilePath(likeFile).empty())) {
      *why = OpenError::Other;
      return nullptr;
    }
    for (int attempt = 0; attempt < 8; ++attempt) {
      DWORD attributes = 0;
      HANDLE h = openDiskFile(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, OPEN_ALWAYS,
                              FILE_FLAG_OPEN_REPARSE_POINT, &attributes, why);
      if (h == INVALID_HANDLE_VALUE) return nullptr;
      if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        ::CloseHandle(h);
        if (!::DeleteFileW(name.c_str())) {
          *why = OpenError::Denied;
          return nullptr;
        }
        continue;
      }
      if (!lockForWriting(h, true, why)) {
        // Another writer's file stays; one we could not empty goes.
        if (*why != OpenError::Locked) ::DeleteFileW(name.c_str());
        return nullptr;
      }
      return own(h, true, &name);
    }
    *why = OpenError::Locked;
    return nullptr;
  }

  // The move itself is written through (see rename).
  bool syncDirectory(const std::string& /*directory*/) override { return true; }

  bool exists(const std::string& path) override {
    const FilePath name(path);
    if (name.empty()) return false;
    restoreMovedAside(path, name);
    return ::GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES;
  }

  bool isDirectory(const std::string& path) override {
    const FilePath name(path);
    DWORD a = name.empty() ? INVALID_FILE_ATTRIBUTES : ::GetFileAttributesW(name.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
  }

  bool remove(const std::string& path) override {
    const FilePath name(path);
    return !name.empty() && ::DeleteFileW(name.c_str()) != 0;
  }

  // Replaces an existing target. The POSIX-rule rename lets readers of the
  // old file keep it. Where the system lacks it (older systems, other file
  // systems, Wine) the classic move is used, written through so that it is
  // durable before the call returns; it is refused while another program
  // has the target open, and then the old file is first moved aside to a
  // hidden name of its own (which its readers keep reading, and which goes
  // away when the last of them closes it) and the new one moved in. Between
  // those two moves the name is briefly missing: a crash there leaves the
  // old content whole under the aside name, never a half-written file.
  bool rename(const std::string& from, const std::string& to) override {
    const FilePath source(from), target(to);
    if (source.empty() || target.empty()) return false;
    if (renameReplacingOpenFile(source, target)) return true;
    constexpr DWORD kThrough = MOVEFILE_WRITE_THROUGH;
    if (::MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | kThrough)) return true;
    const DWORD err = ::GetLastError();
    if (err != ERROR_ACCESS_DENIED && err != ERROR_SHARING_VIOLATION) return false;
    if (::GetFileAttributesW(target.c_str()) == INVALID_FILE_ATTRIBUTES) return false;
    char tag[16];
    std::snprintf(tag, sizeof tag, ".%08x", static_cast<unsigned>(random()));
    const FilePath aside(movedAsideName(to, tag));
    if (aside.empty() || !::MoveFileExW(target.c_str(), aside.c_str(), kThrough)) return false;
    if (!::MoveFileExW(source.c_str(), target.c_str(), kThrough)) {
      ::MoveFileExW(aside.c_str(), target.c_str(), kThrough);
      return false;
    }
    const DWORD attributes = ::GetFileAttributesW(aside.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) ::SetFileAttributesW(aside.c_str(), attributes | FILE_ATTRIBUTE_HIDDEN);
    ::DeleteFileW(aside.c_str());
    return true;
  }

  bool tempName(const std::string& directory, std::string* out) override {
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string dir = directory.empty() ? std::string(".") : directory;
    if (!isSeparator(dir.back())) dir += kSeparator;
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string name = dir + "vesk";
      for (int i = 0; i < 8; ++i) name += kChars[random() % (sizeof kChars - 1)];
      name += ".tmp";
      const FilePath wide(name);
      if (wide.empty()) return false;
      HANDLE h = ::CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (h != INVALID_HANDLE_VALUE) {
        ::CloseHandle(h);
        *out = name;
        return true;
      }
      if (::GetLastError() != ERROR_FILE_EXISTS && ::GetLastError() != ERROR_ALREADY_EXISTS) return false;
    }
    return false;
  }

  // The real hidden and system attributes decide; devices and reparse points
  // that are not plain files count as system items.
  bool listDirectory(const std::string& directory, std::vector<DirEntry>* out) override {
    out->clear();
    std::string pattern = directory.empty() ? std::string(".") : directory;
    if (!isSeparator(pattern.back())) pattern += kSeparator;
    pattern += "*";
    WIN32_FIND_DATAW found;
    const FilePath wide(pattern);
    if (wide.empty()) return false;
    HANDLE h = ::FindFirstFileExW(wide.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (h == INVALID_HANDLE_VALUE) return ::GetLastError() == ERROR_FILE_NOT_FOUND;
    do {
      if (std::wcscmp(found.cFileName, L".") == 0 || std::wcscmp(found.cFileName, L"..") == 0) continue;
      DirEntry item;
      item.name = narrow(found.cFileName, std::wcslen(found.cFileName));
      item.hidden = (found.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0;
      item.system = (found.dwFileAttributes & (FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DEVICE)) != 0;
      item.directory = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
      out->push_back(std::move(item));
    } while (::FindNextFileW(h, &found));
    bool ok = ::GetLastError() == ERROR_NO_MORE_FILES;
    ::FindClose(h);
    if (!ok) out->clear();
    return ok;
  }

  bool fileTimes(const std::string& path, FileTimes* out) override {
    WIN32_FILE_ATTRIBUTE_DATA data;
    const FilePath name(path);
    if (name.empty() || !::GetFileAttributesExW(name.c_str(), GetFileExInfoStandard, &data)) return false;
    out->size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    out->modified = unixSeconds(data.ftLastWriteTime);
    out->created = unixSeconds(data.ftCreationTime);
    return true;
  }

  bool writeFileAtomically(const std::string& path, const std::string& contents) override {
    const std::string dir = directoryOf(path);
    std::string tmp;
    if (!tempName(dir, &tmp)) return false;
    HANDLE h = ::CreateFileW(FilePath(tmp).c_str(), GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    bool ok = h != INVALID_HANDLE_VALUE;
    if (ok) {
      WindowsFile f(h, false);
      ok = f.writeAt(0, contents.data(), contents.size()) && f.sync() && f.close();
    }
    if (ok) ok = rename(tmp, path);
    if (!ok) remove(tmp);
    return ok;
  }

  std::string getEnv(const char* name) override {
    if (name == nullptr) return std::string();
    std::wstring wide = widen(name);
    DWORD n = ::GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
    if (n == 0) return std::string();
    std::wstring value(n, L'\0');
    n = ::GetEnvironmentVariableW(wide.c_str(), value.data(), n);
    return narrow(value.data(), n);
  }

  std::string modulePath() override {
    HMODULE self = nullptr;
    if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              reinterpret_cast<LPCWSTR>(&systemEnv), &self))
      return std::string();
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
      DWORD n = ::GetModuleFileNameW(self, buffer.data(), static_cast<DWORD>(buffer.size()));
      if (n == 0) return std::string();
      if (n < buffer.size()) return narrow(buffer.data(), n);
      if (buffer.size() >= 32768) return std::string();
      buffer.resize(buffer.size() * 2);
    }
  }

  UtcTime nowUtc() override {
    UtcTime fixed;
    if (sourceDateEpochTime(*this, &fixed)) return fixed;
    SYSTEMTIME st;
    ::GetSystemTime(&st);
    UtcTime t;
    t.year = st.wYear;
    t.month = static_cast<uint8_t>(st.wMonth);
    t.day = static_cast<uint8_t>(st.wDay);
    t.hour = static_cast<uint8_t>(st.wHour);
    t.minute = static_cast<uint8_t>(st.wMinute);
    t.second = static_cast<uint8_t>(st.wSecond > 59 ? 59 : st.wSecond);
    return t;
  }

  uint32_t random() override { return rng_.next(); }

 private:
  SeededRandom rng_{static_cast<uint32_t>(::GetTickCount64()) ^ (static_cast<uint32_t>(::GetCurrentProcessId()) << 16)};
};

}  // namespace

Env& systemEnv() {
  static WindowsEnv instance;
  return instance;
}

}  // namespace vesk::platform
