// The Windows implementation of Env. Paths come in as 8-bit text in the ANSI
// code page, as every path of the flat interface does; they are widened and
// handed to the wide-character file API, so a path means the same here as in
// any other program of the machine.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/env.h"

namespace vesk::platform {
namespace {

std::wstring widen(const std::string& text) {
  if (text.empty()) return std::wstring();
  int n = ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (n <= 0) return std::wstring();
  std::wstring out(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

std::string narrow(const wchar_t* text, size_t length) {
  if (length == 0) return std::string();
  int n = ::WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  if (n <= 0) return std::string();
  std::string out(static_cast<size_t>(n), '\0');
  ::WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(length), out.data(), n, nullptr, nullptr);
  return out;
}

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// A path whose last component is a reserved device name (CON, PRN, AUX, NUL,
// COM1-9, LPT1-9, with or without an extension, in any case, with trailing
// dots or spaces), or that uses the device namespace (\\.\), names a device,
// never a resource file: it is refused before anything is opened, so that no
// serial port or console is touched by a path from a catalog or a caller.
bool namesDevice(const std::string& path) {
  if (path.size() >= 4 && isSeparator(path[0]) && isSeparator(path[1]) && path[2] == '.' && isSeparator(path[3]))
    return true;
  size_t start = path.find_last_of("/\\:");
  std::string base = path.substr(start == std::string::npos ? 0 : start + 1);
  size_t dot = base.find('.');
  std::string stem = base.substr(0, dot);
  while (!stem.empty() && (stem.back() == ' ' || stem.back() == '.')) stem.pop_back();
  for (char& c : stem) c = upper(c);
  static const char* const kNames[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (const char* name : kNames)
    if (stem == name) return true;
  return stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) && stem[3] >= '1' &&
         stem[3] <= '9';
}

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

class WindowsEnv final : public Env {
 public:
  std::unique_ptr<File> open(const std::string& path, OpenMode mode, OpenError* why) override {
    OpenError ignored;
    if (why == nullptr) why = &ignored;
    *why = OpenError::None;
    if (path.empty() || namesDevice(path)) {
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
    HANDLE h = ::CreateFileW(widen(path).c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      *why = classify(::GetLastError());
      return nullptr;
    }
    // Only files on a disk hold resources: a pipe or a device is refused.
    BY_HANDLE_FILE_INFORMATION info;
    if (::GetFileType(h) != FILE_TYPE_DISK || !::GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      ::CloseHandle(h);
      *why = OpenError::Other;
      return nullptr;
    }
    bool locked = false;
    if (mode != OpenMode::Read) {
      OVERLAPPED at = {};
      at.Offset = kLockOffsetLow;
      at.OffsetHigh = kLockOffsetHigh;
      if (!::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        *why = OpenError::Locked;
        ::CloseHandle(h);
        return nullptr;
      }
      locked = true;
      // Truncate only once the lock is ours, never under another writer.
      if (mode == OpenMode::Create && !::SetEndOfFile(h)) {
        *why = OpenError::Other;
        ::UnlockFile(h, kLockOffsetLow, kLockOffsetHigh, 1, 0);
        ::CloseHandle(h);
        return nullptr;
      }
    }
    return std::make_unique<WindowsFile>(h, locked);
  }

  // Links are left to the file system: the path is the file's own.
  std::string resolvePath(const std::string& path) override { return path; }

  // Created or taken over, locked as a writer's file is, and emptied;
  // readers may share it. (Not given the hidden attribute: the file keeps
  // its attributes when it is renamed into place.)
  std::unique_ptr<File> openReplacement(const std::string& path, const std::string& /*likeFile*/,
                                        OpenError* why) override {
    OpenError ignored;
    if (why == nullptr) why = &ignored;
    *why = OpenError::None;
    if (path.empty() || namesDevice(path)) {
      *why = OpenError::Other;
      return nullptr;
    }
    HANDLE h = ::CreateFileW(widen(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                             nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      *why = classify(::GetLastError());
      return nullptr;
    }
    OVERLAPPED at = {};
    at.Offset = kLockOffsetLow;
    at.OffsetHigh = kLockOffsetHigh;
    if (!::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
      *why = OpenError::Locked;
      ::CloseHandle(h);
      return nullptr;
    }
    if (!::SetEndOfFile(h)) {
      *why = OpenError::Other;
      ::UnlockFile(h, kLockOffsetLow, kLockOffsetHigh, 1, 0);
      ::CloseHandle(h);
      return nullptr;
    }
    return std::make_unique<WindowsFile>(h, true);
  }

  // The move itself is written through (see rename).
  bool syncDirectory(const std::string& /*directory*/) override { return true; }

  bool exists(const std::string& path) override {
    return !namesDevice(path) && ::GetFileAttributesW(widen(path).c_str()) != INVALID_FILE_ATTRIBUTES;
  }

  bool isDirectory(const std::string& path) override {
    DWORD a = namesDevice(path) ? INVALID_FILE_ATTRIBUTES : ::GetFileAttributesW(widen(path).c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
  }

  bool remove(const std::string& path) override { return ::DeleteFileW(widen(path).c_str()) != 0; }

  // Replaces an existing target; write-through makes the move durable before
  // the call returns.
  bool rename(const std::string& from, const std::string& to) override {
    return ::MoveFileExW(widen(from).c_str(), widen(to).c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  }

  bool tempName(const std::string& directory, std::string* out) override {
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string dir = directory.empty() ? std::string(".") : directory;
    if (!isSeparator(dir.back())) dir += kSeparator;
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string name = dir + "vesk";
      for (int i = 0; i < 8; ++i) name += kChars[random() % (sizeof kChars - 1)];
      name += ".tmp";
      HANDLE h = ::CreateFileW(widen(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                               nullptr);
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
    HANDLE h = ::FindFirstFileExW(widen(pattern).c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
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
    if (namesDevice(path) || !::GetFileAttributesExW(widen(path).c_str(), GetFileExInfoStandard, &data)) return false;
    out->size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    out->modified = unixSeconds(data.ftLastWriteTime);
    out->created = unixSeconds(data.ftCreationTime);
    return true;
  }

  bool writeFileAtomically(const std::string& path, const std::string& contents) override {
    const std::string dir = directoryOf(path);
    std::string tmp;
    if (!tempName(dir, &tmp)) return false;
    HANDLE h = ::CreateFileW(widen(tmp).c_str(), GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL,
                             nullptr);
    bool ok = h != INVALID_HANDLE_VALUE;
    if (ok) {
      WindowsFile f(h, false);
      ok = f.writeAt(0, contents.data(), contents.size()) && f.sync() && f.close();
    }
    if (ok) ok = rename(tmp, path);
    if (!ok) ::DeleteFileW(widen(tmp).c_str());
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
