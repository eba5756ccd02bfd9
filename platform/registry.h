// The registry store. POSIX has no system registry, so the keys the library
// reads (the super-user key, the install path, the library's registered
// path) and the keys its registration writes live in one text file in the
// registry export format:
//
//   REGEDIT4
//
//   [HKEY_LOCAL_MACHINE\Software\Tavrix]
//   "Tavrix Path"="/opt/devices"
//   @="the key's default value"
//
// The file is $VESKAP32_REGISTRY when that is set and non-empty, otherwise
// /etc/veskap32/registry.reg. A missing file is an empty registry. Every call
// reads the file again, so a change made between two calls is seen by the
// second, as with a live system registry.
//
// Format rules, as the reader applies them:
// - The first line is REGEDIT4 (a UTF-8 byte order mark before it is
//   skipped); a file without it holds no keys and is never rewritten.
// - Lines end in LF or CRLF. Blank lines, comments (";...") and lines the
//   reader does not understand are ignored (and kept by a rewrite).
// - A section line "[ROOT\name\name]" names a key; the key exists, and so do
//   all its ancestors. The same key may have several sections: their values
//   add up, a later line for a value replaces an earlier one. A section with
//   an empty name part ("\\") or trailing text after "]" names no key and its
//   values are ignored.
// - A value line is "Name"="text", or @="text" for the default value.
//   Inside quotes \\ stands for \ and \" for "; any other backslash is kept
//   as it is. Values of other types ("x"=dword:..., hex:..., continued over
//   lines ending in \) exist but are not text, so a query of them fails.
// - Key and value names are compared without regard to ASCII letter case;
//   other bytes must match exactly.
//
// The file is outside input: every byte is checked, the work is linear in
// the file's size and a file above kRegistryMaxBytes is not read at all (it
// is treated as unreadable: queries fail and writes refuse to replace it).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace vesk::platform {

// Root key names, as written in the file.
inline constexpr const char kLocalMachine[] = "HKEY_LOCAL_MACHINE";
inline constexpr const char kClassesRoot[] = "HKEY_CLASSES_ROOT";

inline constexpr size_t kRegistryMaxBytes = size_t{16} << 20;

// The path of the registry file in effect now.
std::string registryPath();

// Whether the key can be opened. `subKey` is a backslash-separated path under
// `rootKey` ("Software\Tavrix"); an empty subKey names the root itself, which
// exists for every known root name.
bool registryKeyExists(const std::string& rootKey, const std::string& subKey);

// Reads a text value of a key; a null valueName (or "") reads the default
// value. False when the key, the value or the file is missing or unreadable,
// or the value is not text. `out` may be null to test for the value only.
bool registryQueryValue(const std::string& rootKey, const std::string& subKey,
                        const char* valueName, std::string* out);

// Sets a text value (null or "" name: the default value), creating the key
// and the file as needed. The file is replaced atomically. False when the
// file cannot be read or written, when it is not a registry file, or when a
// name or the text holds a line break or a NUL byte (the format cannot carry
// them). The root itself holds no values.
bool registrySetValue(const std::string& rootKey, const std::string& subKey,
                      const char* valueName, const std::string& text);

// Makes a key (and its ancestors) exist without giving it a value.
bool registryCreateKey(const std::string& rootKey, const std::string& subKey);

// Deletes a key that holds neither values nor subkeys; true when it is gone
// afterwards (also when it never existed), false when it is not empty.
bool registryDeleteEmptyKey(const std::string& rootKey, const std::string& subKey);

// Deletes a key with all its values and subkeys; its parent keeps existing.
// True when the key no longer exists afterwards (including when it never
// did; then nothing is written). A root cannot be deleted.
bool registryDeleteKey(const std::string& rootKey, const std::string& subKey);

// Applies several edits of the regfile functions below to the file as one
// change: the file is read once and, when `edit` returns true and altered
// the text, replaced atomically once. False when the file cannot be read or
// written or `edit` fails. Registration writes its many keys through it.
bool registryUpdate(const std::function<bool(std::string* file)>& edit);

// The same operations on the text of a registry file, without any file
// access: the functions above are these plus reading and replacing the file.
// Tests and the fuzzer drive the parser through them.
namespace regfile {

bool keyExists(std::string_view file, const std::string& rootKey, const std::string& subKey);
bool queryValue(std::string_view file, const std::string& rootKey, const std::string& subKey,
                const char* valueName, std::string* out);
// An empty `file` is a missing one: it becomes a file with the header.
bool setValue(std::string* file, const std::string& rootKey, const std::string& subKey,
              const char* valueName, const std::string& text);
// *changed tells whether the text was altered.
bool deleteKey(std::string* file, const std::string& rootKey, const std::string& subKey, bool* changed);
// Makes a key (and so its ancestors) exist, with no values of its own.
bool createKey(std::string* file, const std::string& rootKey, const std::string& subKey);
// Whether an existing key holds neither values nor subkeys.
bool keyIsEmpty(std::string_view file, const std::string& rootKey, const std::string& subKey);
// Calls onKey for each section that names a key ("ROOT\name\...") and
// onValue for each text value in it ("" names the default value), in the
// order of the file.
void visit(std::string_view file, const std::function<void(std::string_view key)>& onKey,
           const std::function<void(std::string_view key, const std::string& name, const std::string& text)>& onValue);

}  // namespace regfile
}  // namespace vesk::platform
