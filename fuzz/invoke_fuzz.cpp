// Drives IDispatch::Invoke of the eight classes as a hostile script host
// would: random dispatch identifiers, flags and argument counts, named
// arguments, and VARIANTs of every type by value and by reference (null
// references included). Text arguments come from a small set that keeps
// every path inside a private directory. Every answer must be an HRESULT of
// the contract; nothing may crash or leak. Handles the calls leave open are
// released after each input.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "api/veskap32.h"
#include "api/veskap32_automation.h"
#include "automation/handle_table.h"
#include "automation/text.h"
#include "fuzz/fuzz_support.h"

namespace {

struct Fixture {
  std::string dir;
  int home = -1;  // the working directory libFuzzer's own relative paths need
  IDispatch* objects[8] = {};
};

Fixture& fixture() {
  static Fixture* f = [] {
    auto* fx = new Fixture();
    const char* tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/vesk-invoke-XXXXXX";
    if (mkdtemp(templ.data()) == nullptr) std::abort();
    fx->dir = templ;
    std::atexit([] { std::filesystem::remove_all(fixture().dir); });
    fx->home = open(".", O_RDONLY | O_DIRECTORY);
    if (fx->home < 0) std::abort();
    setenv("VESKAP32_REGISTRY", (fx->dir + "/registry.reg").c_str(), 1);
    if (DllRegisterServer() != S_OK) std::abort();
    const GUID* classes[8] = {&CLSID_VeskGeneral,  &CLSID_VeskCatalog,  &CLSID_VeskLangResource, &CLSID_VeskTypes,
                              &CLSID_VeskTypeTree, &CLSID_VeskFuncProf, &CLSID_VeskGeneral2,     &CLSID_VeskMiscFns1};
    for (int i = 0; i < 8; ++i) {
      IClassFactory* factory = nullptr;
      if (DllGetClassObject(*classes[i], IID_IClassFactory, reinterpret_cast<void**>(&factory)) != S_OK) std::abort();
      factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&fx->objects[i]));
      factory->Release();
      if (fx->objects[i] == nullptr) std::abort();
    }
    return fx;
  }();
  return *f;
}

class Input : public vesk::fuzz::ByteScript {
 public:
  using ByteScript::ByteScript;
  double real() {
    int64_t v = static_cast<uint32_t>(word());
    v = v << 32 | static_cast<uint32_t>(word());
    double d;
    static_assert(sizeof d == sizeof v, "");
    __builtin_memcpy(&d, &v, sizeof d);
    return d;
  }
};

// Where by-reference arguments point; whatever the server leaves there is
// released after the call, and so is every BSTR the harness made (a BSTR
// output by reference replaces the caller's pointer without freeing it).
struct Storage {
  int64_t ints[32] = {};
  double reals[32] = {};
  BSTR texts[32] = {};
  VARIANT variants[32];
  std::vector<BSTR> given;
  Storage() {
    for (VARIANT& v : variants) VariantInit(&v);
  }
  ~Storage() {
    for (BSTR s : texts)
      if (std::find(given.begin(), given.end(), s) == given.end()) SysFreeString(s);
    for (BSTR s : given) SysFreeString(s);
    for (VARIANT& v : variants) VariantClear(&v);
  }
};

BSTR makeText(Input& in) {
  const std::string& dir = fixture().dir;
  const std::string pieces[] = {"",
                                "0",
                                "12 3 ab",
                                "0102030405060708",
                                "90 00 01 02 03 04 05 06",
                                "zz",
                                dir,
                                dir + "/f.deu",
                                dir + "/t.typ",
                                dir + "/p.fpt",
                                std::string(300, 'n'),
                                "-7",
                                "4294967296",
                                "1e3",
                                "\x80\x9F\xFF"};
  std::string s = pieces[in.byte() % 15];
  if (in.byte() % 8 == 0) s += pieces[in.byte() % 15];
  BSTR b = vesk::automation::fromCodePage(s);
  if (b != nullptr && SysStringLen(b) > 0 && in.byte() % 16 == 0) b[in.byte() % SysStringLen(b)] = 0xD800;
  return b;
}

// One VARIANT of any type; `owned` collects the BSTRs given by value.
void makeVariant(Input& in, Storage& st, int n, VARIANT* v, std::vector<BSTR>* owned, int depth = 0) {
  static const VARTYPE kTypes[] = {
      VT_EMPTY,   VT_NULL, VT_I2,  VT_I4,  VT_R4,  VT_R8, VT_BSTR, VT_DISPATCH, VT_ERROR, VT_BOOL,        VT_VARIANT,
      VT_UNKNOWN, VT_I1,   VT_UI1, VT_UI2, VT_UI4, VT_I8, VT_UI8,  VT_INT,      VT_UINT,  0x2000 | VT_I4, 77};
  VariantInit(v);
  const uint8_t pick = in.byte();
  const VARTYPE type = kTypes[pick % 22];
  const bool byref = (pick & 0x80) != 0;
  if (byref) {
    // A reference points where its type can be read: the server cannot
    // guard against a caller's wild pointer, only against every value.
    v->vt = static_cast<VARTYPE>(VT_BYREF | type);
    if (in.byte() % 8 == 0) {
      v->byref = nullptr;
    } else if (type == VT_BSTR) {
      if (in.byte() % 2) st.given.push_back(st.texts[n] = makeText(in));
      v->byref = &st.texts[n];
    } else if (type == VT_VARIANT) {
      if (depth == 0 && in.byte() % 2) makeVariant(in, st, n, &st.variants[n], nullptr, 1);
      v->byref = &st.variants[n];
    } else if (type == VT_DISPATCH || type == VT_UNKNOWN) {
      st.ints[n] = 0;  // a null interface pointer
      v->byref = &st.ints[n];
    } else if (type == VT_R4 || type == VT_R8) {
      st.reals[n] = in.real();
      v->byref = &st.reals[n];
    } else {
      st.ints[n] = in.word();
      v->byref = &st.ints[n];
    }
    return;
  }
  v->vt = type;
  switch (type) {
    case VT_BSTR:
      if (owned == nullptr) {
        v->vt = VT_I4;
        v->lVal = in.word();
        break;
      }
      v->bstrVal = makeText(in);
      owned->push_back(v->bstrVal);
      break;
    case VT_R4:
      v->fltVal = static_cast<float>(in.real());
      break;
    case VT_R8:
      v->dblVal = in.real();
      break;
    case VT_DISPATCH:
    case VT_UNKNOWN:
      v->punkVal = nullptr;
      break;
    case VT_I8:
    case VT_UI8:
      v->ullVal = static_cast<uint64_t>(static_cast<uint32_t>(in.word())) << 32 | static_cast<uint32_t>(in.word());
      break;
    default:
      v->llVal = in.byte() % 4 == 0 ? in.word() : in.byte() % 12;
      break;
  }
}

void releaseHandles() {
  for (void* h : vesk::automation::numberedHandles()) {
    if (VeskCloseFile(static_cast<FileInfo*>(h)) == VeskOk) continue;
    if (VeskFreeTypeTree(static_cast<TypeTree*>(h)) == VeskOk) continue;
    StringService* service = static_cast<StringService*>(h);
    VeskStopStringService(&service);
  }
  vesk::automation::resetHandleTable();
}

bool contractAnswer(HRESULT hr) {
  switch (hr) {
    case S_OK:
    case E_POINTER:
    case E_INVALIDARG:
    case E_OUTOFMEMORY:
    case DISP_E_UNKNOWNINTERFACE:
    case DISP_E_MEMBERNOTFOUND:
    case DISP_E_TYPEMISMATCH:
    case DISP_E_NONAMEDARGS:
    case DISP_E_OVERFLOW:
    case DISP_E_BADPARAMCOUNT:
    case TYPE_E_LIBNOTREGISTERED:
      return true;
    default:
      return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Fixture& fx = fixture();
  // Texts made from integers are relative paths: while the calls run, they
  // resolve inside the private directory.
  if (chdir(fx.dir.c_str()) != 0) std::abort();
  Input in(data, size);
  for (int calls = 0; calls < 16 && !in.done(); ++calls) {
    IDispatch* target = fx.objects[in.byte() % 8];
    const uint8_t idByte = in.byte();
    const DISPID id = idByte < 0xF0 ? idByte % 40 : in.word();
    const WORD flags = in.byte() % 8 == 0 ? static_cast<WORD>(in.byte()) : DISPATCH_METHOD;
    const UINT count = in.byte() % 20;
    Storage storage;
    std::vector<BSTR> owned;
    VARIANT args[20];
    for (UINT i = 0; i < count; ++i) makeVariant(in, storage, static_cast<int>(i), &args[i], &owned);
    DISPID named = DISPID_UNKNOWN;
    DISPPARAMS params = {count > 0 || in.byte() % 2 ? args : nullptr, &named, count, in.byte() % 32 == 0 ? 1u : 0u};
    VARIANT result;
    VariantInit(&result);
    UINT argErr = 0;
    const bool noParams = in.byte() % 64 == 0;
    const HRESULT hr = target->Invoke(id, IID_NULL, 0x409, flags, noParams ? nullptr : &params,
                                      in.byte() % 4 ? &result : nullptr, nullptr, in.byte() % 4 ? &argErr : nullptr);
    if (!contractAnswer(hr)) std::abort();
    if (hr != S_OK && hr != E_POINTER && argErr >= 20) std::abort();
    VariantClear(&result);
    for (BSTR s : owned) SysFreeString(s);
  }
  releaseHandles();
  if (fchdir(fx.home) != 0) std::abort();
  return 0;
}
