// The registry on Windows is the system's own: the keys the library reads
// (the super-user key, the install path, the library's registered path) and
// the keys its registration writes go through the registry API. Key names
// arrive as "HKEY_LOCAL_MACHINE" or "HKEY_CLASSES_ROOT" plus a
// backslash-separated path, as in the registry file of other platforms.
#include <windows.h>

#include <string>

#include "platform/registry.h"

namespace vesk::platform {
namespace {

// Matches without regard to case. The handles are predefined ones that need no closing; null for
// an unknown root makes the functions below return false.
HKEY rootHandle(const std::string& rootKey) {
  if (_stricmp(rootKey.c_str(), kLocalMachine) == 0) return HKEY_LOCAL_MACHINE;
  if (_stricmp(rootKey.c_str(), kClassesRoot) == 0) return HKEY_CLASSES_ROOT;
  if (_stricmp(rootKey.c_str(), "HKEY_CURRENT_USER") == 0) return HKEY_CURRENT_USER;
  return nullptr;
}

// A key path the API accepts: no empty component, no trailing backslash.
bool validSubKey(const std::string& subKey) {
  // An empty path means the root itself. Reading accepts that; the functions that write or delete
  // refuse it on their own.
  if (subKey.empty()) return true;
  if (subKey.front() == '\\' || subKey.back() == '\\') return false;
  return subKey.find("\\\\") == std::string::npos;
}

// Owns one opened handle and closes it on every return path. Copying is barred because two owners
// would close the same handle. Pass out() to a single open call per object: it does not close a
// handle already held.
class Key {
 public:
  Key() = default;
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  ~Key() {
    if (h_ != nullptr) ::RegCloseKey(h_);
  }
  HKEY* out() { return &h_; }
  HKEY get() const { return h_; }

 private:
  HKEY h_ = nullptr;
};

// Expands %NAME% references from this process's environment.
bool expand(std::string* text) {
  // The first call only measures; the count includes the terminator.
  const DWORD n = ::ExpandEnvironmentStringsA(text->c_str(), nullptr, 0);
  if (n == 0) return false;
  std::string out(n, '\0');
  const DWORD got = ::ExpandEnvironmentStringsA(text->c_str(), out.data(), n);
  // A count above n means the text grew between the two calls, so the buffer does not hold all of
  // it.
  if (got == 0 || got > n) return false;
  out.resize(got - 1);
  *text = out;
  return true;
}

}  // namespace

std::string registryPath() { return std::string(); }

bool registryKeyExists(const std::string& rootKey, const std::string& subKey) {
  HKEY root = rootHandle(rootKey);
  if (root == nullptr || !validSubKey(subKey)) return false;
  if (subKey.empty()) return true;
  Key key;
  // Any failure to open counts as absent, refused access included.
  return ::RegOpenKeyExA(root, subKey.c_str(), 0, KEY_QUERY_VALUE, key.out()) == ERROR_SUCCESS;
}

bool registryQueryValue(const std::string& rootKey, const std::string& subKey, const char* valueName,
                        std::string* out) {
  HKEY root = rootHandle(rootKey);
  if (root == nullptr || !validSubKey(subKey)) return false;
  Key key;
  if (::RegOpenKeyExA(root, subKey.c_str(), 0, KEY_QUERY_VALUE, key.out()) != ERROR_SUCCESS) return false;
  // Null and "" both select the key's default value.
  const char* name = (valueName != nullptr && *valueName != '\0') ? valueName : nullptr;
  DWORD type = 0, size = 0;
  // Fetches type and size without data, so that a value that is not text is turned down before
  // anything is allocated.
  if (::RegQueryValueExA(key.get(), name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
  std::string text(size, '\0');
  if (size > 0 &&
      ::RegQueryValueExA(key.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) != ERROR_SUCCESS)
    return false;
  // The second call may report fewer bytes than the first. The size covers a stored terminator:
  // "C:\X" kept as 5 bytes ends up as 4 characters after the loop below.
  text.resize(size);
  while (!text.empty() && text.back() == '\0') text.pop_back();  // the stored terminator
  // A path registered as REG_EXPAND_SZ ("%ProgramFiles%\...") means its
  // expansion.
  if (type == REG_EXPAND_SZ && !expand(&text)) return false;
  // Written on success only; a null out turns the call into a test for a readable text value.
  if (out != nullptr) *out = text;
  return true;
}

bool registrySetValue(const std::string& rootKey, const std::string& subKey, const char* valueName,
                      const std::string& text) {
  HKEY root = rootHandle(rootKey);
  if (root == nullptr || subKey.empty() || !validSubKey(subKey)) return false;
  // Readers of a REG_SZ stop at the first NUL, so text with one inside would come back cut short.
  if (text.find('\0') != std::string::npos) return false;
  Key key;
  // Opens the key if it exists, otherwise creates it along with missing parents. A key created
  // here stays even if setting the value then fails.
  if (::RegCreateKeyExA(root, subKey.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, key.out(), nullptr) !=
      ERROR_SUCCESS)
    return false;
  const char* name = (valueName != nullptr && *valueName != '\0') ? valueName : nullptr;
  // The terminator is stored too, so "abc" takes 4 bytes. As the type is REG_SZ,
  // registryQueryValue returns %NAME% references unexpanded.
  return ::RegSetValueExA(key.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>(text.size() + 1)) == ERROR_SUCCESS;
}

bool registryCreateKey(const std::string& rootKey, const std::string& subKey) {
  HKEY root = rootHandle(rootKey);
  if (root == nullptr || subKey.empty() || !validSubKey(subKey)) return false;
  Key key;
  // An existing key is opened and also counts as success.
  return ::RegCreateKeyExA(root, subKey.c_str(), 0, nullptr, 0, KEY_QUERY_VALUE, nullptr, key.out(), nullptr) ==
         ERROR_SUCCESS;
}

bool registryDeleteEmptyKey(const std::string& rootKey, const std::string& subKey) {
  HKEY root = rootHandle(rootKey);
  if (root == nullptr || subKey.empty() || !validSubKey(subKey)) return false;
  DWORD subKeys = 0, values = 0;
  {
    // The inner block closes this handle before the key is deleted below.
    Key key;
    const LSTATUS rc = ::RegOpenKeyExA(root, subKey.c_str(), 0, KEY_QUERY_VALUE, key.out());
    // A key that is already gone counts as deleted.
    if (rc == ERROR_FILE_NOT_FOUND) return true;
    if (rc != ERROR_SUCCESS || ::RegQueryInfoKeyA(key.get(), nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr,
                                                  &values, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      return false;
  }
  // RegDeleteKeyA refuses a key with subkeys but would remove one that still has values, hence the
  // check of both counts.
  return subKeys == 0 && values == 0 && ::RegDeleteKeyA(root, subKey.c_str()) == ERROR_SUCCESS;
}

bool registryDeleteKey(const std::string& rootKey, const std::string& subKey) {
  HKEY root = rootHandle(rootKey);
  // The test for an empty path matters most here: without it the tree deletion would be aimed at
  // the root's whole contents.
  if (root == nullptr || subKey.empty() || !validSubKey(subKey)) return false;
  LSTATUS rc = ::RegDeleteTreeA(root, subKey.c_str());
  if (rc == ERROR_FILE_NOT_FOUND) return true;
  if (rc != ERROR_SUCCESS) return false;
  // The tree call may have removed the key itself already. RegDeleteKeyA then fails, and the
  // look-up that finds no key turns this into success.
  return ::RegDeleteKeyA(root, subKey.c_str()) == ERROR_SUCCESS || !registryKeyExists(rootKey, subKey);
}

}  // namespace vesk::platform
