// The file-backed registry store (the format is described in registry.h).
//
// Queries scan the file once, line by line, and compare each section name
// with the key asked for as they go; nothing is built that grows faster than
// the file. Writes edit the text in place: the lines they replace or remove
// go, everything else (comments, values of other types, the line ends the
// file uses) stays as it was.
#include "platform/registry.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/env.h"

namespace vesk::platform {
namespace {

constexpr std::string_view kHeader = "REGEDIT4";
constexpr std::string_view kBom = "\xEF\xBB\xBF";
#if !defined(_WIN32)
constexpr char kDefaultPath[] = "/etc/veskap32/registry.reg";
constexpr char kPathVariable[] = "VESKAP32_REGISTRY";
#endif

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool isKnownRoot(std::string_view name) {
  static constexpr std::string_view kRoots[] = {"HKEY_LOCAL_MACHINE", "HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER",
                                                "HKEY_USERS", "HKEY_CURRENT_CONFIG"};
  for (std::string_view r : kRoots)
    if (equalNoCase(name, r)) return true;
  return false;
}

// A key as the caller names it: the root, then the names below it. The views
// point into the caller's strings.
struct KeyPath {
  std::vector<std::string_view> parts;
};

bool makeKeyPath(const std::string& root, const std::string& subKey, KeyPath* key) {
  key->parts.clear();
  if (!isKnownRoot(root)) return false;
  key->parts.push_back(root);
  if (subKey.empty()) return true;
  std::string_view rest = subKey;
  for (;;) {
    size_t cut = rest.find('\\');
    std::string_view part = rest.substr(0, cut);
    if (part.empty()) return false;
    key->parts.push_back(part);
    if (cut == std::string_view::npos) return true;
    rest.remove_prefix(cut + 1);
  }
}

enum class Match { None, Equal, Below };

// How a section's name relates to a key. A name with an empty part names no
// key at all.
Match matchSection(std::string_view name, const KeyPath& key) {
  size_t i = 0;
  bool differs = false;
  for (;;) {
    size_t cut = name.find('\\');
    std::string_view part = name.substr(0, cut);
    if (part.empty()) return Match::None;
    if (i < key.parts.size() && !equalNoCase(part, key.parts[i])) differs = true;
    ++i;
    if (cut == std::string_view::npos) break;
    name.remove_prefix(cut + 1);
  }
  if (differs || i < key.parts.size()) return Match::None;
  return i == key.parts.size() ? Match::Equal : Match::Below;
}

// Reads a quoted string starting at s[*pos] == '"'; *pos ends after the
// closing quote. False when the quote is not closed on this line.
bool readQuoted(std::string_view s, size_t* pos, std::string* out) {
  out->clear();
  size_t i = *pos + 1;
  while (i < s.size()) {
    char c = s[i];
    if (c == '"') {
      *pos = i + 1;
      return true;
    }
    if (c == '\\') {
      if (i + 1 >= s.size()) return false;
      char next = s[i + 1];
      if (next == '\\' || next == '"') {
        *out += next;
      } else {
        *out += c;
        *out += next;
      }
      i += 2;
      continue;
    }
    *out += c;
    ++i;
  }
  return false;
}

void skipBlanks(std::string_view s, size_t* pos) {
  while (*pos < s.size() && isBlank(s[*pos])) ++*pos;
}

// One logical line of the file.
struct Entry {
  enum Kind { Blank, Section, Value, Other } kind = Other;
  size_t begin = 0, end = 0;  // its bytes, line ends (and continuation lines) included
  bool validSection = false;  // Section: whether it names a key
  std::string_view name;      // Section: the key's name between the brackets
  std::string valueName;      // Value: "" for the default value
  bool text = false;          // Value: a text value
  std::string value;          // Value: the text
};

class Scanner {
 public:
  explicit Scanner(std::string_view file) : file_(file) {
    std::string_view first = nextLine();
    if (first.substr(0, kBom.size()) == kBom) first.remove_prefix(kBom.size());
    valid_ = trim(first) == kHeader;
    firstLineEnd_ = pos_;
  }

  // Whether the file starts with the header line.
  bool valid() const { return valid_; }
  // Whether the first line ends in CRLF (the file's line end for new lines).
  bool crlf() const { return firstLineEnd_ >= 2 && file_[firstLineEnd_ - 1] == '\n' && file_[firstLineEnd_ - 2] == '\r'; }

  bool next(Entry* e) {
    if (!valid_ || pos_ >= file_.size()) return false;
    e->begin = pos_;
    std::string_view line = trim(nextLine());
    e->end = pos_;
    e->kind = Entry::Other;
    if (line.empty()) {
      e->kind = Entry::Blank;
    } else if (line.front() == '[') {
      parseSection(line, e);
    } else if (line.front() == '"' || line.front() == '@') {
      parseValue(line, e);
    }
    return true;
  }

 private:
  // The next line without its LF; pos_ moves past the LF.
  std::string_view nextLine() {
    size_t nl = file_.find('\n', pos_);
    size_t stop = nl == std::string_view::npos ? file_.size() : nl;
    std::string_view line = file_.substr(pos_, stop - pos_);
    pos_ = nl == std::string_view::npos ? file_.size() : nl + 1;
    return line;
  }

  static void parseSection(std::string_view line, Entry* e) {
    e->kind = Entry::Section;
    // Key names may hold "]", so the name runs to the last one, which must
    // end the line.
    size_t close = line.rfind(']');
    e->validSection = close == line.size() - 1 && close > 1;
    e->name = e->validSection ? line.substr(1, close - 1) : std::string_view();
  }

  void parseValue(std::string_view line, Entry* e) {
    size_t p = 0;
    if (line.front() == '@') {
      e->valueName.clear();
      p = 1;
    } else if (!readQuoted(line, &p, &e->valueName)) {
      return;
    }
    skipBlanks(line, &p);
    if (p >= line.size() || line[p] != '=') return;
    ++p;
    skipBlanks(line, &p);
    if (p >= line.size()) return;
    if (line[p] == '"') {
      if (!readQuoted(line, &p, &e->value)) return;
      skipBlanks(line, &p);
      if (p != line.size()) return;
      e->kind = Entry::Value;
      e->text = true;
      return;
    }
    // A value of another type; a line ending in a backslash continues on
    // the next one (never into a section or value line, which a broken
    // file might otherwise hide).
    e->kind = Entry::Value;
    e->text = false;
    e->value.clear();
    std::string_view last = line;
    while (!last.empty() && last.back() == '\\' && pos_ < file_.size()) {
      size_t before = pos_;
      std::string_view next = trim(nextLine());
      if (!next.empty() && (next.front() == '[' || next.front() == '"' || next.front() == '@')) {
        pos_ = before;
        break;
      }
      last = next;
      e->end = pos_;
    }
  }

  std::string_view file_;
  size_t pos_ = 0;
  size_t firstLineEnd_ = 0;
  bool valid_ = false;
};

bool representable(std::string_view s) { return s.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos; }

std::string quoted(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

std::string valueLine(const char* valueName, const std::string& text) {
  std::string line = (valueName == nullptr || *valueName == '\0') ? std::string("@") : quoted(valueName);
  line += '=';
  line += quoted(text);
  return line;
}

std::string keyName(const std::string& root, const std::string& subKey) {
  return subKey.empty() ? root : root + "\\" + subKey;
}

// A byte range of the file to drop, or text to put in at `at`.
struct Edit {
  size_t at;
  size_t length;
  std::string text;
};

std::string applyEdits(const std::string& file, std::vector<Edit> edits) {
  std::stable_sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.at < b.at; });
  std::string out;
  out.reserve(file.size() + 256);
  size_t pos = 0;
  for (const Edit& e : edits) {
    out.append(file, pos, e.at - pos);
    out += e.text;
    pos = e.at + e.length;
  }
  out.append(file, pos, std::string::npos);
  return out;
}

#if !defined(_WIN32)
// The registry file's text; *present false for a missing file. False when
// the file exists but cannot be read (or is too large).
bool loadFile(const std::string& path, std::string* text, bool* present) {
  if (env().readTextFile(path, kRegistryMaxBytes, text)) {
    *present = true;
    return true;
  }
  text->clear();
  *present = false;
  return !env().exists(path);
}

// Writers in this process take turns, so that two registrations running at
// once do not lose each other's keys.
std::mutex g_writeMutex;

#endif

}  // namespace

namespace regfile {

bool keyExists(std::string_view file, const std::string& rootKey, const std::string& subKey) {
  KeyPath key;
  if (!makeKeyPath(rootKey, subKey, &key)) return false;
  if (key.parts.size() == 1) return true;
  Scanner scan(file);
  Entry e;
  while (scan.next(&e))
    if (e.kind == Entry::Section && e.validSection && matchSection(e.name, key) != Match::None) return true;
  return false;
}

bool queryValue(std::string_view file, const std::string& rootKey, const std::string& subKey,
                const char* valueName, std::string* out) {
  KeyPath key;
  if (!makeKeyPath(rootKey, subKey, &key)) return false;
  std::string_view wanted = valueName ? valueName : "";
  Scanner scan(file);
  Entry e;
  bool inKey = false, found = false, text = false;
  std::string value;
  while (scan.next(&e)) {
    if (e.kind == Entry::Section) {
      inKey = e.validSection && matchSection(e.name, key) == Match::Equal;
    } else if (inKey && e.kind == Entry::Value && equalNoCase(e.valueName, wanted)) {
      found = true;
      text = e.text;
      value.swap(e.value);
    }
  }
  if (!found || !text) return false;
  if (out) out->swap(value);
  return true;
}

bool setValue(std::string* file, const std::string& rootKey, const std::string& subKey,
              const char* valueName, const std::string& text) {
  KeyPath key;
  if (!makeKeyPath(rootKey, subKey, &key) || key.parts.size() < 2) return false;
  std::string_view name = valueName ? valueName : "";
  if (!representable(rootKey) || !representable(subKey) || !representable(name) || !representable(text))
    return false;
  if (file->empty()) *file = std::string(kHeader) + "\n";
  Scanner scan(*file);
  if (!scan.valid()) return false;
  const std::string eol = scan.crlf() ? "\r\n" : "\n";

  std::vector<Edit> edits;
  bool inKey = false, haveKey = false;
  size_t insertAt = 0;
  Entry e;
  while (scan.next(&e)) {
    if (e.kind == Entry::Section) {
      inKey = e.validSection && matchSection(e.name, key) == Match::Equal;
      if (inKey) {
        haveKey = true;
        insertAt = e.end;
      }
      continue;
    }
    if (!inKey) continue;
    if (e.kind == Entry::Value && equalNoCase(e.valueName, name)) edits.push_back({e.begin, e.end - e.begin, ""});
    if (e.kind != Entry::Blank) insertAt = e.end;
  }

  std::string line = valueLine(valueName, text) + eol;
  bool endsInLf = file->back() == '\n';
  if (haveKey) {
    // After the last line of the key's last section (before the blank lines
    // that separate it from the next).
    if (insertAt == file->size() && !endsInLf) line = eol + line;
    edits.push_back({insertAt, 0, line});
  } else {
    std::string section = endsInLf ? eol : eol + eol;
    section += "[" + keyName(rootKey, subKey) + "]" + eol + line;
    edits.push_back({file->size(), 0, section});
  }
  *file = applyEdits(*file, std::move(edits));
  return true;
}

bool deleteKey(std::string* file, const std::string& rootKey, const std::string& subKey, bool* changed) {
  *changed = false;
  KeyPath key;
  if (!makeKeyPath(rootKey, subKey, &key) || key.parts.size() < 2) return false;
  if (file->empty()) return true;
  Scanner scan(*file);
  if (!scan.valid()) return false;
  const std::string eol = scan.crlf() ? "\r\n" : "\n";

  // A doomed section goes with every line up to the next section.
  std::vector<Edit> edits;
  bool doomed = false;
  size_t start = 0;
  Entry e;
  while (scan.next(&e)) {
    if (e.kind != Entry::Section) continue;
    if (doomed) edits.push_back({start, e.begin - start, ""});
    doomed = e.validSection && matchSection(e.name, key) != Match::None;
    start = e.begin;
  }
  if (doomed) edits.push_back({start, file->size() - start, ""});
  if (edits.empty()) return true;
  *file = applyEdits(*file, std::move(edits));
  *changed = true;

  // The parent may have existed only through the sections just removed.
  std::string parent = subKey.substr(0, subKey.rfind('\\') == std::string::npos ? 0 : subKey.rfind('\\'));
  if (!parent.empty() && !keyExists(*file, rootKey, parent)) {
    std::string section = (file->back() == '\n' ? "" : eol) + eol + "[" + keyName(rootKey, parent) + "]" + eol;
    *file += section;
  }
  return true;
}

bool createKey(std::string* file, const std::string& rootKey, const std::string& subKey) {
  KeyPath key;
  if (!makeKeyPath(rootKey, subKey, &key) || key.parts.size() < 2) return false;
  if (!representable(subKey)) return false;
  if (file->empty()) *file = std::string(kHeader) + "\n";
  Scanner scan(*file);
  if (!scan.valid()) return false;
  if (keyExists(*file, rootKey, subKey)) return true;
  const std::string eol = scan.crlf() ? "\r\n" : "\n";
  *file += (file->back() == '\n' ? eol : eol + eol) + "[" + keyName(rootKey, subKey) + "]" + eol;
  return true;
}

bool keyIsEmpty(std::string_view file, const std::string& rootKey, const std::string& subKey) {
  KeyPath key;
  if (!makeKeyPath(rootKey, subKey, &key)) return false;
  Scanner scan(file);
  Entry e;
  bool inKey = false;
  while (scan.next(&e)) {
    if (e.kind == Entry::Section) {
      const Match m = e.validSection ? matchSection(e.name, key) : Match::None;
      if (m == Match::Below) return false;
      inKey = m == Match::Equal;
    } else if (inKey && e.kind == Entry::Value) {
      return false;
    }
  }
  return true;
}

void visit(std::string_view file, const std::function<void(std::string_view key)>& onKey,
           const std::function<void(std::string_view key, const std::string& name, const std::string& text)>& onValue) {
  Scanner scan(file);
  Entry e;
  std::string_view key;
  bool inKey = false;
  while (scan.next(&e)) {
    if (e.kind == Entry::Section) {
      inKey = e.validSection;
      key = e.name;
      if (inKey) onKey(key);
    } else if (inKey && e.kind == Entry::Value && e.text) {
      onValue(key, e.valueName, e.value);
    }
  }
}

}  // namespace regfile

#if !defined(_WIN32)
// On Windows the system registry serves (windows_registry.cpp).
std::string registryPath() {
  std::string path = env().getEnv(kPathVariable);
  return path.empty() ? std::string(kDefaultPath) : path;
}

bool registryKeyExists(const std::string& rootKey, const std::string& subKey) {
  std::string text;
  bool present = false;
  if (!loadFile(registryPath(), &text, &present)) return false;
  return regfile::keyExists(text, rootKey, subKey);
}

bool registryQueryValue(const std::string& rootKey, const std::string& subKey, const char* valueName,
                        std::string* out) {
  std::string text;
  bool present = false;
  if (!loadFile(registryPath(), &text, &present)) return false;
  return regfile::queryValue(text, rootKey, subKey, valueName, out);
}

bool registrySetValue(const std::string& rootKey, const std::string& subKey, const char* valueName,
                      const std::string& text) {
  std::lock_guard<std::mutex> hold(g_writeMutex);
  std::string path = registryPath();
  std::string file;
  bool present = false;
  if (!loadFile(path, &file, &present)) return false;
  if (!regfile::setValue(&file, rootKey, subKey, valueName, text)) return false;
  return env().writeFileAtomically(path, file);
}

bool registryUpdate(const std::function<bool(std::string* file)>& edit) {
  std::lock_guard<std::mutex> hold(g_writeMutex);
  std::string path = registryPath();
  std::string file;
  bool present = false;
  if (!loadFile(path, &file, &present)) return false;
  const std::string before = file;
  if (!edit(&file)) return false;
  return file == before || env().writeFileAtomically(path, file);
}

bool registryCreateKey(const std::string& rootKey, const std::string& subKey) {
  return registryUpdate([&](std::string* file) { return regfile::createKey(file, rootKey, subKey); });
}

bool registryDeleteEmptyKey(const std::string& rootKey, const std::string& subKey) {
  return registryUpdate([&](std::string* file) {
    bool changed = false;
    if (!regfile::keyExists(*file, rootKey, subKey)) return true;
    return regfile::keyIsEmpty(*file, rootKey, subKey) && regfile::deleteKey(file, rootKey, subKey, &changed);
  });
}

bool registryDeleteKey(const std::string& rootKey, const std::string& subKey) {
  std::lock_guard<std::mutex> hold(g_writeMutex);
  std::string path = registryPath();
  std::string file;
  bool present = false;
  if (!loadFile(path, &file, &present)) return false;
  bool changed = false;
  if (!regfile::deleteKey(&file, rootKey, subKey, &changed)) return false;
  return !changed || env().writeFileAtomically(path, file);
}

#endif

}  // namespace vesk::platform
