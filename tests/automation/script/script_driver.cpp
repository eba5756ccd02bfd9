// The POSIX counterpart of client.vbs: reads the same call list and makes
// the same calls the way a script host does, late-bound by name through
// IDispatch, every argument a variable passed as VT_BYREF|VT_VARIANT. The
// module is loaded as the registry names it, as a host's CreateObject does.
//
//   script_driver CALLS MODULE    (MODULE: the absolute path of the library)
//
// It prints what client.vbs prints under the Windows script host, so that
// both are held against one expected file. Texts cross in Windows-1252,
// converted here with iconv, independently of the server's own tables.
#include <dlfcn.h>
#include <iconv.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "veskap32_automation.h"

namespace {

using GetClassObject = HRESULT (*)(REFCLSID, REFIID, void**);
using EntryPoint = HRESULT (*)();

// Returns an empty string when iconv does not know the pair of encodings. iconv moves src and dst
// forward and counts both remainders down, so the length of the result is read from dstLeft
// afterwards.
std::string convert(const char* to, const char* from, const std::string& in) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string();
  // Four output bytes for each input byte cover both directions used here: Windows-1252 to
  // UTF-16LE doubles the size, the way back halves it.
  std::string out(in.size() * 4 + 4, '\0');
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  char* dst = out.data();
  size_t dstLeft = out.size();
  iconv(cd, &src, &srcLeft, &dst, &dstLeft);
  iconv_close(cd);
  out.resize(out.size() - dstLeft);
  return out;
}

// Joins the bytes by hand, low byte first, so the result does not depend on the byte order of the
// host: 0x80, the euro sign, becomes AC 20 and then the unit 0x20AC. The caller owns the string.
BSTR toBstr(const std::string& cp1252) {
  const std::string wide = convert("UTF-16LE", "WINDOWS-1252", cp1252);
  std::u16string units(wide.size() / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i)
    units[i] = static_cast<char16_t>(static_cast<unsigned char>(wide[2 * i]) |
                                     static_cast<unsigned char>(wide[2 * i + 1]) << 8);
  return SysAllocStringLen(units.data(), static_cast<UINT>(units.size()));
}

std::string fromBstr(BSTR s) {
  std::string wide;
  for (UINT i = 0; i < SysStringLen(s); ++i) {
    wide.push_back(static_cast<char>(s[i] & 0xFF));
    wide.push_back(static_cast<char>(s[i] >> 8));
  }
  return convert("WINDOWS-1252", "UTF-16LE", wide);
}

// As client.vbs shows a value: printable ASCII as it is, \ as /, other bytes
// as \xNN; numbers as the script host's CStr writes whole numbers.
std::string shown(const VARIANT& v) {
  char b[64];
  switch (v.vt) {
    case VT_EMPTY:
      return "";
    case VT_I2:
      return std::to_string(v.iVal);
    case VT_I4:
      return std::to_string(v.lVal);
    case VT_R4:
    case VT_R8: {
      const double d = v.vt == VT_R4 ? v.fltVal : v.dblVal;
      // A whole number prints without a decimal point, 3.0 as 3. A fraction gets 7 significant
      // digits as a float and 15 as a double, which hides the digits that widening a float would
      // add.
      std::snprintf(b, sizeof b, d == std::floor(d) ? "%.0f" : (v.vt == VT_R4 ? "%.7g" : "%.15g"), d);
      return b;
    }
    case VT_BSTR: {
      std::string out;
      for (unsigned char c : fromBstr(v.bstrVal)) {
        if (c == '\\') {
          out += '/';
        } else if (c >= 32 && c <= 126) {
          out += static_cast<char>(c);
        } else {
          std::snprintf(b, sizeof b, "\\x%02X", c);
          out += b;
        }
      }
      return out;
    }
    default:
      std::snprintf(b, sizeof b, "<vt %u>", v.vt);
      return b;
  }
}

// Quotes stay in the token, since call() tells a text by its leading quote and textOf() strips it.
// The line obj Find $a "x y" 5 gives five tokens. Runs of spaces add none, while "" survives as a
// token of two characters.
std::vector<std::string> tokens(const std::string& line) {
  std::vector<std::string> out;
  std::string current;
  bool quoted = false;
  for (char c : line) {
    if (c == '"') quoted = !quoted;
    if (c == ' ' && !quoted) {
      if (!current.empty()) out.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) out.push_back(current);
  return out;
}

std::string textOf(const std::string& token) {
  const std::string s = token.substr(1, token.size() - 2);
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // The test of i + 4 makes sure that both digits are there, and i += 3 with the loop's own step
    // passes the four characters of the escape. A backslash that starts no such escape is kept as
    // it is.
    if (s.compare(i, 2, "\\x") == 0 && i + 4 <= s.size()) {
      out += static_cast<char>(std::stoi(s.substr(i + 2, 2), nullptr, 16));
      i += 3;
    } else {
      out += s[i];
    }
  }
  return out;
}

// The default value of a key under HKEY_CLASSES_ROOT in the registry file
// (lines "[HKEY_CLASSES_ROOT\KEY]" and "@="text""; names without case).
std::string classesValue(const std::string& key) {
  const char* path = std::getenv("VESKAP32_REGISTRY");
  std::ifstream in(path != nullptr ? path : "");
  std::string line, section;
  auto lower = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  const std::string wanted = lower("[HKEY_CLASSES_ROOT\\" + key + "]");
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == '[') section = lower(line);
    // The comparison with @=" already fails on an empty line, so back() is not reached for one.
    if (section != wanted || line.compare(0, 3, "@=\"") != 0 || line.back() != '"') continue;
    std::string value;
    for (size_t i = 3; i + 1 < line.size(); ++i) {
      // A backslash is dropped and the character after it taken literally, so C:\\lib in the file
      // is read as C:\lib.
      if (line[i] == '\\' && i + 2 < line.size()) ++i;
      value += line[i];
    }
    return value;
  }
  return std::string();
}

// g is written only when all eleven fields were read, so a missing key, which yields an empty
// text, ends createObject before the GUID is used.
bool parseGuid(const std::string& text, GUID* g) {
  unsigned d[11];
  if (std::sscanf(text.c_str(), "{%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x}", &d[0], &d[1], &d[2], &d[3], &d[4], &d[5],
                  &d[6], &d[7], &d[8], &d[9], &d[10]) != 11)
    return false;
  g->Data1 = d[0];
  g->Data2 = static_cast<uint16_t>(d[1]);
  g->Data3 = static_cast<uint16_t>(d[2]);
  for (int i = 0; i < 8; ++i) g->Data4[i] = static_cast<uint8_t>(d[3 + i]);
  return true;
}

// CreateObject: the ProgID's CLSID, its InprocServer32 module, the class
// factory, an object asked for IDispatch.
IDispatch* createObject(const std::string& progId) {
  const std::string clsidText = classesValue(progId + "\\CLSID");
  GUID clsid;
  if (!parseGuid(clsidText, &clsid)) return nullptr;
  const std::string module = classesValue("CLSID\\" + clsidText + "\\InprocServer32");
  // The handle stays open, because the returned object runs code from this library.
  void* lib = module.empty() ? nullptr : dlopen(module.c_str(), RTLD_NOW);
  auto get = lib != nullptr ? reinterpret_cast<GetClassObject>(dlsym(lib, "DllGetClassObject")) : nullptr;
  IClassFactory* factory = nullptr;
  if (get == nullptr || get(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)) != S_OK) return nullptr;
  IDispatch* object = nullptr;
  const HRESULT hr = factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&object));
  factory->Release();
  return hr == S_OK ? object : nullptr;
}

// The state of one run. Objects are kept by name and values under the token with its $, and both
// belong to the driver until its destructor. failures becomes the exit status.
struct Driver {
  std::map<std::string, IDispatch*> objects;
  std::map<std::string, VARIANT> values;
  void* module = nullptr;
  int failures = 0;

  ~Driver() {
    for (auto& o : objects) o.second->Release();
    for (auto& v : values) VariantClear(&v.second);
  }

  void registration(bool undo) {
    auto entry = reinterpret_cast<EntryPoint>(dlsym(module, undo ? "DllUnregisterServer" : "DllRegisterServer"));
    const HRESULT hr = entry != nullptr ? entry() : E_POINTER;
    std::printf("%s %d\n", undo ? "unregister" : "register", hr);
    if (hr != S_OK) ++failures;
  }

  void make(const std::string& name, const std::string& progId) {
    IDispatch* o = createObject(progId);
    std::printf("new %s %s\n", name.c_str(), o != nullptr ? "ok" : "refused");
    if (o != nullptr) objects[name] = o;
  }

  // t holds the object, the method and then the arguments. Each argument is copied into a slot,
  // the server gets references to the slots, and only after a successful call do the variables
  // take the slots over, so a failed call leaves their values as they were.
  void call(const std::vector<std::string>& t) {
    const std::string& method = t[1];
    auto found = objects.find(t[0]);
    if (found == objects.end()) {
      std::printf("%s ERROR no object %s\n", method.c_str(), t[0].c_str());
      ++failures;
      return;
    }
    const size_t n = t.size() - 2;
    // Both vectors get their full size here, since args keeps pointers into slots and a
    // reallocation would leave them dangling.
    std::vector<VARIANT> slots(n), args(n);
    for (size_t i = 0; i < n; ++i) {  // the script's a(i): a copy of each value
      const std::string& token = t[i + 2];
      VariantInit(&slots[i]);
      if (token[0] == '$') {
        VARIANT& v = values[token];
        slots[i] = v;
        // The struct copy shares the string, and both slot and variable are cleared later, so the
        // slot needs a string of its own.
        if (v.vt == VT_BSTR) slots[i].bstrVal = SysAllocStringLen(v.bstrVal, SysStringLen(v.bstrVal));
      } else if (token[0] == '"') {
        slots[i].vt = VT_BSTR;
        slots[i].bstrVal = toBstr(textOf(token));
      } else {
        slots[i].vt = VT_I4;
        slots[i].lVal = static_cast<int32_t>(std::stol(token));
      }
      VariantInit(&args[n - 1 - i]);  // the last argument first
      args[n - 1 - i].vt = VT_BYREF | VT_VARIANT;
      args[n - 1 - i].pvarVal = &slots[i];
    }
    std::u16string wide(method.begin(), method.end());
    OLECHAR* names[1] = {wide.data()};
    DISPID id = 0;
    HRESULT hr = found->second->GetIDsOfNames(IID_NULL, names, 1, 0x409, &id);
    VARIANT rc;
    VariantInit(&rc);
    if (hr == S_OK) {
      DISPPARAMS params = {n != 0 ? args.data() : nullptr, nullptr, static_cast<UINT>(n), 0};
      hr = found->second->Invoke(id, IID_NULL, 0x409, DISPATCH_METHOD, &params, &rc, nullptr, nullptr);
    }
    if (hr != S_OK) {
      // The script host reports an unknown name as its error 438.
      std::printf("%s ERROR %X\n", method.c_str(), hr == DISP_E_UNKNOWNNAME ? 438u : static_cast<unsigned>(hr));
      ++failures;
    } else {
      std::string line = method + " " + shown(rc);
      for (size_t i = 0; i < n; ++i) {
        const std::string& token = t[i + 2];
        if (token[0] != '$') continue;
        // The value held before is freed first. A variable passed twice takes each slot in turn,
        // so the last one wins.
        VariantClear(&values[token]);
        values[token] = slots[i];  // the variable takes the slot's value
        // Resets the slot without freeing: the variable owns the string now, and the clearing loop
        // below would otherwise free it.
        VariantInit(&slots[i]);
        line += " " + token.substr(1) + "=" + shown(values[token]);
      }
      std::printf("%s\n", line.c_str());
    }
    VariantClear(&rc);
    for (VARIANT& s : slots) VariantClear(&s);
  }
};

}  // namespace

// Returns 2 before any call when the arguments, the list or the module cannot be used, otherwise
// the number of failures.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: script_driver CALLS MODULE\n");
    return 2;
  }
  std::ifstream list(argv[1]);
  if (!list) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 2;
  }
  Driver d;
  d.module = dlopen(argv[2], RTLD_NOW);
  if (d.module == nullptr) {
    std::fprintf(stderr, "cannot load %s\n", argv[2]);
    return 2;
  }
  std::string text;
  while (std::getline(list, text)) {
    const size_t start = text.find_first_not_of(' ');
    // A line that gets past this holds at least one character other than a space, so tokens()
    // returns at least one token and t[0] exists.
    if (start == std::string::npos || text[start] == '#') continue;
    const std::vector<std::string> t = tokens(text);
    if (t[0] == "register" || t[0] == "unregister") {
      d.registration(t[0] == "unregister");
    } else if (t[0] == "new" && t.size() == 3) {
      d.make(t[1], t[2]);
    } else if (t.size() >= 2) {
      d.call(t);
    }
  }
  // Marks that the list was worked through to its end; a run that breaks off lacks this line.
  std::printf("END\n");
  return d.failures;
}
