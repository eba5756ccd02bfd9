#!/usr/bin/env python3
"""Makes the automation server's generated files from automation/interfaces.txt.

  gen_automation.py DESCRIPTION --header OUT.h --tables OUT.inc --idl OUT.idl

The header is the public client header; the tables hold the C++ forwarding
functions, the implementation classes and the dispatch tables of the server;
the IDL is what the Windows build compiles into its type library.
"""
import argparse
import re
import sys

LONG_KINDS_IN = {"i32", "u32", "u16", "u8", "file", "tree", "svc", "svcref"}
BSTR_KINDS_IN = {"text", "hexblk", "hex8", "pid", "hexcommon", "hexfree"}
LONG_KINDS_OUT = {"i32", "u32", "u16", "u8", "s8", "s16", "tree", "straight", "inouttree"}
BSTR_KINDS_OUT = {"hex8out", "hexlen", "ext4"}
FLAGS = {"okonly", "ifpresent", "inout", "required", "incomplete", "always", "release"}
CTYPE = {"long": "int32_t", "BSTR": "BSTR", "float": "float", "double": "double"}
VT = {"long": "L", "BSTR": "B", "float": "F", "double": "D"}


class Param:
    def __init__(self, text, where):
        words = text.split()
        if words[0] == "flat":
            if len(words) != 2 or words[1] not in ("vallen", "vallenin"):
                sys.exit(f"{where}: bad flat argument '{text}'")
            self.dir, self.type, self.name, self.kind, self.flags = "flat", None, None, words[1], set()
            return
        if len(words) < 4:
            sys.exit(f"{where}: bad parameter '{text}'")
        self.dir, self.type, self.name, self.kind = words[:4]
        self.flags = set(words[4:])
        if self.dir not in ("in", "out") or self.type not in CTYPE or not self.flags <= FLAGS:
            sys.exit(f"{where}: bad parameter '{text}'")
        ok = {
            ("in", "long"): LONG_KINDS_IN, ("in", "BSTR"): BSTR_KINDS_IN,
            ("out", "long"): LONG_KINDS_OUT, ("in", "float"): {"f32"}, ("in", "double"): {"f64"},
            ("out", "float"): {"f32"}, ("out", "double"): {"f64"},
        }.get((self.dir, self.type))
        if self.dir == "out" and self.type == "BSTR":
            good = self.kind in BSTR_KINDS_OUT or re.fullmatch(r"buf\d+", self.kind)
        else:
            good = ok is not None and self.kind in ok
        if not good:
            sys.exit(f"{where}: kind '{self.kind}' does not fit {self.dir} {self.type}")

    @property
    def visible(self):
        return self.dir != "flat"

    @property
    def reads_entry(self):
        return self.kind in ("straight", "inouttree") or "inout" in self.flags


class Method:
    def __init__(self, name, params, dispid, delegated=False, hot=False):
        self.name, self.params, self.dispid, self.delegated, self.hot = name, params, dispid, delegated, hot

    @property
    def visible(self):
        return [p for p in self.params if p.visible]


class Interface:
    def __init__(self, name, iid, includes):
        self.name, self.iid, self.includes, self.methods = name, iid, includes, []


class Klass:
    def __init__(self, name, clsid, iface, word, script):
        self.name, self.clsid, self.iface, self.word, self.script = name, clsid, iface, word, int(script)


def parse(path):
    lib = None
    ifaces, classes = [], []
    by_name = {}
    for number, raw in enumerate(open(path, encoding="utf-8"), 1):
        line = raw.strip()
        where = f"{path}:{number}"
        if not line or line.startswith("#"):
            continue
        if line.startswith("library "):
            m = re.fullmatch(r'library (\w+) ([0-9A-F-]{36}) "([^"]*)"', line)
            if not m:
                sys.exit(f"{where}: bad library line")
            lib = m.groups()
        elif line.startswith("interface "):
            m = re.fullmatch(r"interface (\w+) ([0-9A-F-]{36})(?: includes (\w+))?", line)
            if not m:
                sys.exit(f"{where}: bad interface line")
            it = Interface(*m.groups())
            if it.includes:
                base = by_name[it.includes]
                it.methods = [Method(x.name, x.params, x.dispid, True) for x in base.methods]
            ifaces.append(it)
            by_name[it.name] = it
        elif line.startswith("method "):
            m = re.fullmatch(r"method (\w+)( hot)?:(.*)", line)
            if not m or not ifaces:
                sys.exit(f"{where}: bad method line")
            params = [Param(p.strip(), where) for p in m.group(3).split(",") if p.strip()]
            it = ifaces[-1]
            it.methods.append(Method(m.group(1), params, len(it.methods) + 1, hot=m.group(2) is not None))
        elif line.startswith("class "):
            words = line.split()
            if len(words) != 6 or words[3] not in by_name:
                sys.exit(f"{where}: bad class line")
            classes.append(Klass(*words[1:]))
        else:
            sys.exit(f"{where}: cannot read '{line}'")
    return lib, ifaces, classes


def guid_init(g):
    a, b, c, d, e = g.split("-")
    tail = d + e
    bytes_ = ", ".join("0x" + tail[i:i + 2] for i in range(0, 16, 2))
    return f"{{0x{a}, 0x{b}, 0x{c}, {{{bytes_}}}}}"


def cparam(p):
    t = CTYPE[p.type]
    return f"{t}* {p.name}" if p.dir == "out" else f"{t} {p.name}"


def signature(m):
    return ", ".join([cparam(p) for p in m.visible] + ["int32_t* returnCode"])


def call_args(m):
    return ", ".join([p.name for p in m.visible] + ["returnCode"])


# ---------------------------------------------------------------- header

def gen_header(lib, ifaces, classes):
    o = []
    w = o.append
    w("/*\n * veskap32_automation.h - the automation interfaces of the VESKAP32 library.\n"
      " *\n * Generated by tools/gen_automation.py from automation/interfaces.txt; do not edit.\n"
      " *\n * Eight creatable classes, each with one dual interface whose methods forward\n"
      " * to the flat functions of veskap32.h. On POSIX the library brings its own\n"
      " * small binary-compatible component layer (BSTR, VARIANT, IUnknown,\n"
      " * IDispatch, IClassFactory); on Windows the platform's runtime serves.\n"
      " * Includable from C and C++.\n */")
    w("#ifndef VESKAP32_AUTOMATION_H\n#define VESKAP32_AUTOMATION_H\n")
    w('#include "veskap32.h"\n')
    w("#if defined(_WIN32)\n#include <oaidl.h>\n#define VESK_STDCALL __stdcall\n#else\n"
      "#include <stddef.h>\n#include <stdint.h>\n#ifndef __cplusplus\n#include <uchar.h>\n#endif\n"
      "#define VESK_STDCALL\n")
    w("#if defined(__GNUC__)\n#define VESK_UNUSED __attribute__((unused))\n#else\n#define VESK_UNUSED\n#endif\n")
    w("#ifdef __cplusplus\nextern \"C\" {\n#endif\n")
    w("typedef int32_t HRESULT;\ntypedef int32_t SCODE;\ntypedef int32_t LONG;\ntypedef int32_t DISPID;\n"
      "typedef int32_t BOOL;\ntypedef uint32_t ULONG;\ntypedef uint32_t DWORD;\ntypedef uint32_t LCID;\n"
      "typedef uint32_t UINT;\ntypedef uint16_t WORD;\ntypedef uint16_t VARTYPE;\ntypedef int16_t VARIANT_BOOL;\n"
      "typedef char16_t OLECHAR;\ntypedef OLECHAR* BSTR;\n")
    w("/** A 128-bit identifier of a class, interface or library, in the Windows layout. */\n"
      "typedef struct GUID {\n    uint32_t Data1; /**< the first 8 hexadecimal digits */\n"
      "    uint16_t Data2; /**< the next 4 */\n    uint16_t Data3; /**< the next 4 */\n"
      "    uint8_t Data4[8]; /**< the last 16, as bytes */\n} GUID;\n"
      "typedef GUID IID;\ntypedef GUID CLSID;\n#ifdef __cplusplus\ntypedef const GUID& REFIID;\ntypedef const GUID& REFCLSID;\n"
      "#else\ntypedef const GUID* REFIID;\ntypedef const GUID* REFCLSID;\n#endif\n")
    w("#define VARIANT_TRUE ((VARIANT_BOOL)-1)\n#define VARIANT_FALSE ((VARIANT_BOOL)0)\n")
    vts = [("VT_EMPTY", 0), ("VT_NULL", 1), ("VT_I2", 2), ("VT_I4", 3), ("VT_R4", 4), ("VT_R8", 5),
           ("VT_BSTR", 8), ("VT_DISPATCH", 9), ("VT_ERROR", 10), ("VT_BOOL", 11), ("VT_VARIANT", 12),
           ("VT_UNKNOWN", 13), ("VT_I1", 16), ("VT_UI1", 17), ("VT_UI2", 18), ("VT_UI4", 19), ("VT_I8", 20),
           ("VT_UI8", 21), ("VT_INT", 22), ("VT_UINT", 23)]
    w("enum {\n" + ",\n".join(f"    {n} = {v}" for n, v in vts) + ",\n    VT_BYREF = 0x4000\n};\n")
    w("typedef struct IUnknown IUnknown;\ntypedef struct IDispatch IDispatch;\n")
    w("typedef struct tagVARIANT VARIANT;\n"
      "/** A value of any automation type: 24 bytes, the type code first, the value at offset 8. */\n"
      "struct tagVARIANT {\n    VARTYPE vt; /**< the type code (VT_...) */\n    WORD wReserved1; /**< reserved */\n"
      "    WORD wReserved2; /**< reserved */\n    WORD wReserved3; /**< reserved */\n    union {\n"
      "        int64_t llVal; /**< VT_I8 */\n"
      "        uint64_t ullVal; /**< VT_UI8 */\n"
      "        int32_t lVal; /**< VT_I4 */\n"
      "        uint32_t ulVal; /**< VT_UI4 */\n"
      "        int16_t iVal; /**< VT_I2 */\n"
      "        uint16_t uiVal; /**< VT_UI2 */\n"
      "        uint8_t bVal; /**< VT_UI1 */\n"
      "        int8_t cVal; /**< VT_I1 */\n"
      "        int32_t intVal; /**< VT_INT */\n"
      "        uint32_t uintVal; /**< VT_UINT */\n"
      "        float fltVal; /**< VT_R4 */\n"
      "        double dblVal; /**< VT_R8 */\n"
      "        VARIANT_BOOL boolVal; /**< VT_BOOL */\n"
      "        SCODE scode; /**< VT_ERROR */\n"
      "        BSTR bstrVal; /**< VT_BSTR */\n"
      "        IUnknown* punkVal; /**< VT_UNKNOWN */\n"
      "        IDispatch* pdispVal; /**< VT_DISPATCH */\n"
      "        void* byref; /**< any VT_BYREF type */\n"
      "        int64_t* pllVal; /**< VT_BYREF|VT_I8 */\n"
      "        uint64_t* pullVal; /**< VT_BYREF|VT_UI8 */\n"
      "        int32_t* plVal; /**< VT_BYREF|VT_I4 */\n"
      "        uint32_t* pulVal; /**< VT_BYREF|VT_UI4 */\n"
      "        int16_t* piVal; /**< VT_BYREF|VT_I2 */\n"
      "        uint16_t* puiVal; /**< VT_BYREF|VT_UI2 */\n"
      "        uint8_t* pbVal; /**< VT_BYREF|VT_UI1 */\n"
      "        int8_t* pcVal; /**< VT_BYREF|VT_I1 */\n"
      "        float* pfltVal; /**< VT_BYREF|VT_R4 */\n"
      "        double* pdblVal; /**< VT_BYREF|VT_R8 */\n"
      "        VARIANT_BOOL* pboolVal; /**< VT_BYREF|VT_BOOL */\n"
      "        SCODE* pscode; /**< VT_BYREF|VT_ERROR */\n"
      "        BSTR* pbstrVal; /**< VT_BYREF|VT_BSTR */\n"
      "        IUnknown** ppunkVal; /**< VT_BYREF|VT_UNKNOWN */\n"
      "        IDispatch** ppdispVal; /**< VT_BYREF|VT_DISPATCH */\n"
      "        VARIANT* pvarVal; /**< VT_BYREF|VT_VARIANT */\n"
      "        struct {\n            void* pvRecord; /**< reserved */\n            void* pRecInfo; /**< reserved */\n"
      "        } rec; /**< keeps the union 16 bytes wide */\n    };\n};\n"
      "typedef VARIANT VARIANTARG;\n")
    w("/** The arguments of IDispatch::Invoke. */\ntypedef struct tagDISPPARAMS {\n"
      "    VARIANT* rgvarg; /**< the arguments, the last one first */\n"
      "    DISPID* rgdispidNamedArgs; /**< the dispatch identifiers of named arguments */\n"
      "    UINT cArgs; /**< the number of arguments */\n    UINT cNamedArgs; /**< the number of named arguments */\n"
      "} DISPPARAMS;\n")
    w("/** Exception information, in the Windows layout; Invoke never fills it. */\ntypedef struct tagEXCEPINFO {\n"
      "    WORD wCode; /**< an error code */\n    WORD wReserved; /**< reserved */\n"
      "    BSTR bstrSource; /**< the source */\n    BSTR bstrDescription; /**< the description */\n"
      "    BSTR bstrHelpFile; /**< a help file */\n    DWORD dwHelpContext; /**< a help context */\n"
      "    void* pvReserved; /**< reserved */\n"
      "    HRESULT (VESK_STDCALL* pfnDeferredFillIn)(struct tagEXCEPINFO*); /**< fills the rest later */\n"
      "    SCODE scode; /**< an HRESULT */\n} EXCEPINFO;\n")
    hrs = [("S_OK", "0"), ("S_FALSE", "1"), ("E_NOINTERFACE", "0x80004002"), ("E_POINTER", "0x80004003"),
           ("E_OUTOFMEMORY", "0x8007000E"), ("E_INVALIDARG", "0x80070057"),
           ("CLASS_E_NOAGGREGATION", "0x80040110"), ("CLASS_E_CLASSNOTAVAILABLE", "0x80040111"),
           ("DISP_E_UNKNOWNINTERFACE", "0x80020001"), ("DISP_E_MEMBERNOTFOUND", "0x80020003"),
           ("DISP_E_TYPEMISMATCH", "0x80020005"), ("DISP_E_UNKNOWNNAME", "0x80020006"),
           ("DISP_E_NONAMEDARGS", "0x80020007"), ("DISP_E_OVERFLOW", "0x8002000A"),
           ("DISP_E_BADINDEX", "0x8002000B"), ("DISP_E_BADPARAMCOUNT", "0x8002000E"),
           ("TYPE_E_LIBNOTREGISTERED", "0x8002801D")]
    for n, v in hrs:
        w(f"#define {n} ((HRESULT){v}{'u' if v.startswith('0x') else ''})")
    w("#define DISPATCH_METHOD 1\n#define DISPID_UNKNOWN (-1)\n")
    w("/* Strings and variants, with their Windows behaviour. */")
    helpers = [
        ("A new BSTR holding a copy of a zero-terminated text.", "BSTR VESKAPI SysAllocString(const OLECHAR* psz)",
         [("in", "psz", "the text; null gives a null BSTR")], "the BSTR, or null when memory is exhausted"),
        ("A new BSTR of ui characters, copied from strIn or zero when strIn is null.",
         "BSTR VESKAPI SysAllocStringLen(const OLECHAR* strIn, UINT ui)",
         [("in", "strIn", "the characters, or null"), ("in", "ui", "the number of characters")],
         "the BSTR, or null when memory is exhausted"),
        ("A new BSTR of len bytes, copied from psz or zero when psz is null.",
         "BSTR VESKAPI SysAllocStringByteLen(const char* psz, UINT len)",
         [("in", "psz", "the bytes, or null"), ("in", "len", "the number of bytes")],
         "the BSTR, or null when memory is exhausted"),
        ("Frees a BSTR; a null BSTR is ignored.", "void VESKAPI SysFreeString(BSTR bstrString)",
         [("in", "bstrString", "the BSTR")], "nothing"),
        ("The length of a BSTR in characters.", "UINT VESKAPI SysStringLen(BSTR pbstr)",
         [("in", "pbstr", "the BSTR; null counts as empty")], "the number of characters"),
        ("The length of a BSTR in bytes.", "UINT VESKAPI SysStringByteLen(BSTR bstr)",
         [("in", "bstr", "the BSTR; null counts as empty")], "the number of bytes"),
        ("Makes a variant VT_EMPTY without looking at what it held.", "void VESKAPI VariantInit(VARIANT* pvarg)",
         [("out", "pvarg", "the variant")], "nothing"),
        ("Frees what a variant owns (a BSTR, an interface reference; never what a VT_BYREF points to) and leaves "
         "it VT_EMPTY.", "HRESULT VESKAPI VariantClear(VARIANT* pvarg)", [("in,out", "pvarg", "the variant")],
         "S_OK, or E_INVALIDARG for a null pointer"),
    ]
    for brief, decl, params, ret in helpers:
        lines = [f"/** {brief}"]
        lines += [f" * @param[{d}] {n} {t}" for d, n, t in params]
        lines.append(f" * @return {ret} */")
        w("\n".join(lines))
        w(f"VESK_EXPORT {decl};")
    w("\n#ifdef __cplusplus\n}\n#endif\n#endif /* !_WIN32 */\n")

    w("#ifndef VESK_UNUSED\n#define VESK_UNUSED\n#endif\n")
    w("#ifdef __cplusplus\nextern \"C\" {\n#endif\n")
    w("/* The entry points of the in-process server. */")
    w("/** The class factory of a class (IClassFactory or IUnknown).\n * @param[in] rclsid the class\n"
      " * @param[in] riid the interface asked for\n * @param[out] ppv the factory's interface, null on failure\n"
      " * @return S_OK, E_POINTER, E_NOINTERFACE or CLASS_E_CLASSNOTAVAILABLE */")
    w("VESK_EXPORT HRESULT VESK_STDCALL DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv);")
    w("/** Whether the module may be unloaded: no live object and no server lock.\n * @return S_OK or S_FALSE */")
    w("VESK_EXPORT HRESULT VESK_STDCALL DllCanUnloadNow(void);")
    w("/** Writes the classes' keys and the type library's key into the registry.\n"
      " * @return S_OK, or an error when the registry cannot be written */")
    w("VESK_EXPORT HRESULT VESK_STDCALL DllRegisterServer(void);")
    w("/** Removes what registration wrote.\n * @return S_OK */")
    w("VESK_EXPORT HRESULT VESK_STDCALL DllUnregisterServer(void);\n")
    w("#ifdef __cplusplus\n}\n#endif\n")

    w("/* Identifiers. */")
    w(f"static const GUID LIBID_{lib[0]} VESK_UNUSED = {guid_init(lib[1])};")
    w("#if !defined(_WIN32)")
    w("static const GUID IID_IUnknown VESK_UNUSED = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};")
    w("static const GUID IID_IDispatch VESK_UNUSED = {0x00020400, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};")
    w("static const GUID IID_IClassFactory VESK_UNUSED = {0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};")
    w("static const GUID IID_NULL VESK_UNUSED = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};")
    w("#endif")
    for it in ifaces:
        w(f"static const GUID IID_{it.name} VESK_UNUSED = {guid_init(it.iid)};")
    for k in classes:
        w(f"static const GUID CLSID_{k.name} VESK_UNUSED = {guid_init(k.clsid)};")
    w("")

    # Interfaces in C++ and in C.
    base = {
        "IUnknown": [("QueryInterface", "HRESULT", "REFIID riid, void** ppvObject", "Another interface of the object."),
                     ("AddRef", "ULONG", "", "Adds a reference."), ("Release", "ULONG", "", "Drops a reference.")],
    }
    base["IDispatch"] = base["IUnknown"] + [
        ("GetTypeInfoCount", "HRESULT", "UINT* pctinfo", "Writes 0: POSIX offers no type information objects."),
        ("GetTypeInfo", "HRESULT", "UINT iTInfo, LCID lcid, void** ppTInfo", "Answers DISP_E_BADINDEX."),
        ("GetIDsOfNames", "HRESULT", "REFIID riid, OLECHAR** rgszNames, UINT cNames, LCID lcid, DISPID* rgDispId",
         "A method's dispatch identifier, then its parameters' positions, by name without regard to case."),
        ("Invoke", "HRESULT", "DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams, "
                              "VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr",
         "Calls a method by dispatch identifier with its arguments in VARIANTs, the last one first.")]
    base["IClassFactory"] = base["IUnknown"] + [
        ("CreateInstance", "HRESULT", "IUnknown* pUnkOuter, REFIID riid, void** ppvObject",
         "A new object, on its own or aggregated into pUnkOuter (which must ask for IUnknown)."),
        ("LockServer", "HRESULT", "BOOL fLock", "Holds the module loaded, or lets it go.")]

    def cpp_iface(name, parent, own, brief):
        lines = [f"/** {brief} */", f"struct {name}" + (f" : public {parent}" if parent else "") + " {"]
        for mname, ret, args, doc in own:
            lines.append(f"    /** {doc} */")
            lines.append(f"    virtual {ret} VESK_STDCALL {mname}({args}) = 0;")
        lines.append("};")
        return "\n".join(lines)

    def c_iface(name, entries):
        lines = [f"typedef struct {name}Vtbl {{"]
        for mname, ret, args, _ in entries:
            a = f"{name}* This" + (", " + args if args else "")
            lines.append(f"    {ret} (VESK_STDCALL* {mname})({a});")
        lines.append(f"}} {name}Vtbl;\nstruct {name} {{\n    const {name}Vtbl* lpVtbl;\n}};")
        return "\n".join(lines)

    def own_methods(it):
        return [(m.name, "HRESULT", signature(m),
                 f"Dispatch identifier {m.dispid}: calls Vesk{m.name}; its result goes to *returnCode."
                 + (" Delegated to the contained VeskGeneral object (E_POINTER without one)." if m.delegated else ""))
                for m in it.methods]

    w("#ifdef __cplusplus\n")
    w("#if !defined(_WIN32)")
    w(cpp_iface("IUnknown", None, base["IUnknown"], "The base of every interface: identity and lifetime."))
    w(cpp_iface("IDispatch", "IUnknown", base["IDispatch"][3:], "Late binding: methods by name and number."))
    w(cpp_iface("IClassFactory", "IUnknown", base["IClassFactory"][3:], "Makes the objects of one class."))
    w("#endif")
    for it in ifaces:
        w(cpp_iface(it.name, "IDispatch", own_methods(it), f"The dual interface {it.name}; every method ends "
                    "with returnCode, the flat function's result, and answers S_OK."))
    w("\n#else /* C */\n")
    w("#if !defined(_WIN32)")
    w("typedef struct IClassFactory IClassFactory;")
    for n in ("IUnknown", "IDispatch", "IClassFactory"):
        w(c_iface(n, base[n]))
    w("#endif")
    for it in ifaces:
        w(f"typedef struct {it.name} {it.name};")
        w(c_iface(it.name, base["IDispatch"] + own_methods(it)))
    w("\n#endif /* __cplusplus */\n")
    w("#endif /* VESKAP32_AUTOMATION_H */")
    return "\n".join(o) + "\n"


# ---------------------------------------------------------------- tables

FLAT_INT = {"i32": "int32_t", "u32": "uint32_t", "u16": "uint16_t", "u8": "uint8_t", "s8": "uint8_t", "s16": "uint16_t"}
HANDLE = {"file": "FileInfo", "tree": "TypeTree", "svc": "StringService", "svcref": "StringService"}


def forwarder(it, m):
    """The C++ function that converts, calls the flat function and converts back."""
    o = []
    w = o.append
    w(f"HRESULT {it.name}_{m.name}({signature(m)}) {{")
    if m.hot:
        w(f"  if (hot::{it.name}_{m.name}({call_args(m)})) return S_OK;")
    w("  return forward(returnCode, [&]() -> ResultCode {")
    args, after = [], []
    hexcommon = [p for p in m.params if p.kind == "hexcommon"]
    prev_local = None
    for i, p in enumerate(m.params):
        v = f"a{i}"
        if p.dir == "flat":
            if p.kind == "vallen":
                w(f"    uint16_t {v} = 0;")
                args.append(f"&{v}")
                vallen = v
            else:
                w(f"    uint16_t {v} = 0;")
                names = ", ".join(f"&h_{q.name}" for q in hexcommon)
                for q in hexcommon:
                    w(f"    const Hex h_{q.name}({q.name});")
                w(f"    if (!commonLength({{{names}}}, &{v})) return VeskErrParameter;")
                args.append(v)
            continue
        k = p.kind
        if p.dir == "in":
            if k in ("f32", "f64"):
                args.append(p.name)
            elif k in FLAT_INT:
                w(f"    const {FLAT_INT[k]} {v} = static_cast<{FLAT_INT[k]}>({p.name});")
                args.append(v)
            elif k == "svcref":
                w(f"    StringService* {v} = handleFor<StringService>({p.name});")
                args.append(f"&{v}")
            elif k in HANDLE:
                w(f"    {HANDLE[k]}* const {v} = handleFor<{HANDLE[k]}>({p.name});")
                args.append(v)
            elif k == "text":
                w(f"    const Text {v}({p.name});")
                args.append(f"{v}.get()")
            elif k == "hexcommon":
                args.append(f"h_{p.name}.data()")
            else:
                w(f"    const Hex {v}({p.name});")
                if k == "hex8":
                    w(f"    if ({v}.size() != 8) return VeskErrParameter;")
                elif k == "pid":
                    w(f"    if (!{v}.empty() && {v}.size() < 8) return VeskErrParameter;")
                elif k == "hexfree":
                    w(f"    const std::vector<uint8_t> p{v} = {v}.padded(kMaxValueBytes);")
                if k == "hexblk":
                    args += [f"{v}.data()", f"{v}.size32()"]
                elif k == "hexfree":
                    args.append(f"p{v}.empty() ? nullptr : p{v}.data()")
                else:
                    args.append(f"{v}.data()")
            if "release" in p.flags:
                after.append(f"    if (flat == VeskOk) forgetHandle({p.name});")
            continue
        # outputs
        if p.type in ("float", "double"):
            w(f"    {CTYPE[p.type]} {v} = 0;")
            args.append(f"&{v}")
            after.append(f"    if ({p.name}) *{p.name} = {v};")
        elif k in FLAT_INT:
            t = FLAT_INT[k]
            if "required" in p.flags:
                w(f"    if ({p.name} == nullptr) return VeskErrParameter;")
            init = f"static_cast<{t}>(*{p.name})" if "inout" in p.flags else "0"
            w(f"    {t} {v} = {init};")
            args.append(f"&{v}")
            value = {"s8": f"static_cast<int8_t>({v})", "s16": f"static_cast<int16_t>({v})"}.get(k, v)
            cond = []
            if "okonly" in p.flags:
                cond.append("flat == VeskOk")
            if "ifpresent" in p.flags:
                cond.append(f"{prev_local} != 0")
            stmt = f"putLong({p.name}, {value});"
            after.append(f"    if ({' && '.join(cond)}) {stmt}" if cond else f"    {stmt}")
        elif k == "tree":
            w(f"    TypeTree* {v} = nullptr;")
            args.append(f"&{v}")
            after.append(f"    putHandle({p.name}, {v});")
        elif k in ("straight", "inouttree"):
            t = "TypeTree" if k == "inouttree" else {"OpenFile": "FileInfo", "EditFile": "FileInfo",
                                                      "EditFileVer": "FileInfo", "OpenCatalog": "FileInfo",
                                                      "StartStringService": "StringService"}[m.name]
            if "required" in p.flags:
                w(f"    if ({p.name} == nullptr) return VeskErrParameter;")
            w(f"    HandleInOut<{t}> {v}({p.name});")
            args.append(f"{v}.arg()")
            after.append(f"    {v}.writeBack();")
        elif re.fullmatch(r"buf\d+", k):
            size = int(k[3:])
            cond = {"incomplete": "flat == VeskOk || flat == VeskErrIncomplete", "always": "true"}
            c = "flat == VeskOk"
            for f in p.flags:
                c = cond.get(f, c)
            w(f"    TextBuffer<{size}> {v};")
            args += [f"{v}.data()", f"{v}.length()"]
            after.append(f"    if (!{v}.put({p.name}, {c})) rc = VeskErrSystem;")
        elif k in ("hex8out", "hexlen"):
            w(f"    ByteArrayOut {v};")
            args.append(f"{v}.arg()")
            n = "8" if k == "hex8out" else "vallen"
            after.append(f"    if (!{v}.put({p.name}, {n})) rc = VeskErrSystem;")
        elif k == "ext4":
            w(f"    char {v}[5] = {{}};")
            args.append(v)
            after.append(f"    if (!putExtension({p.name}, {v}, flat == VeskOk)) rc = VeskErrSystem;")
        prev_local = v
    w(f"    const ResultCode flat = Vesk{m.name}({', '.join(args)});")
    w("    ResultCode rc = flat;" if any("rc = " in a for a in after) else "    const ResultCode rc = flat;")
    o.extend(after)
    w("    return rc;")
    w("  });")
    w("}")
    text = "\n".join(o)
    # "flat vallen" may come after the outputs that read it: the put lines are
    # emitted after the call, so the name only has to exist by then.
    for i, p in enumerate(m.params):
        if p.dir == "flat" and p.kind == "vallen":
            text = re.sub(r"\bvallen\b", f"a{i}", text)
    return text


def direction(p):
    if p.dir == "in":
        return "In"
    if p.reads_entry:
        return "InOut"
    return "Keep" if p.flags & {"okonly", "ifpresent"} else "Out"


VT_NAME = {"long": "VT_I4", "BSTR": "VT_BSTR", "float": "VT_R4", "double": "VT_R8"}
FIELD = {"long": "lVal", "BSTR": "bstrVal", "double": "dblVal"}
REF_FIELD = {"long": "plVal", "BSTR": "pbstrVal", "float": "pfltVal", "double": "pdblVal"}
LOCAL = {"long": ("int32_t", "0"), "BSTR": ("BSTR", "nullptr"), "float": ("float", "0"), "double": ("double", "0")}


def exact_call(it, m):
    """Invoke's short path of a method whose arguments all have their
    declared types: inputs by value, outputs by reference to their type. The
    same call and write-back as the general path for such arguments; None
    for a method with a float input (its coercion rounds through double) or
    an output that reads the caller's value on entry."""
    vis = m.visible
    if any(p.dir == "in" and p.type == "float" for p in vis):
        return None
    if any(p.dir != "in" and direction(p) != "Out" for p in vis):
        return None
    n = len(vis)
    lines = [f"HRESULT exact_{it.name}_{m.name}(void* i, DISPPARAMS* dp, VARIANT* result, bool* taken) {{"]
    if n:
        lines.append("  VARIANT* const v = dp->rgvarg + dp->cArgs - 1;  // v[-k] is parameter k")
    conds, args, locals_, back = [], [], [], []
    for k, p in enumerate(vis):
        if p.dir == "in":
            conds.append(f"v[{-k}].vt != {VT_NAME[p.type]}")
            args.append(f"v[{-k}].{FIELD[p.type]}")
        else:
            conds.append(f"v[{-k}].vt != (VT_BYREF | {VT_NAME[p.type]}) || v[{-k}].byref == nullptr")
            ctype, zero = LOCAL[p.type]
            locals_.append(f"  {ctype} o{k} = {zero};")
            args.append(f"&o{k}")
            back.append(f"    *v[{-k}].{REF_FIELD[p.type]} = o{k};")
    conds.append(f"(dp->cArgs != {n} && dp->rgvarg[0].vt != (VT_BYREF | VT_I4))")
    lines.append("  if (" + " ||\n      ".join(conds) + ")")
    lines.append("    return *taken = false, S_OK;")
    lines.append("  *taken = true;")
    lines.extend(locals_)
    lines.append("  int32_t rc = 0;")
    lines.append(f"  const HRESULT hr = static_cast<{it.name}*>(i)->{m.name}({', '.join(args + ['&rc'])});")
    lines.append("  if (hr == S_OK) {")
    lines.extend(back)
    lines.append(f"    putReturnCode(dp, {n}, result, rc);")
    lines.append("  }")
    lines.append("  return hr;")
    lines.append("}")
    return lines


def gen_tables(lib, ifaces, classes):
    o = []
    w = o.append
    w("// Generated by tools/gen_automation.py from automation/interfaces.txt; do not edit.")
    w("// Included once, by automation/classes.cpp, inside namespace vesk::automation.\n")
    w(f'const char kLibraryHelp[] = "{lib[2]}";')
    w(f'const char kLibIdText[] = "{{{lib[1]}}}";\n')

    w("namespace fwd {")
    for it in ifaces:
        for m in it.methods:
            if not m.delegated:
                w(forwarder(it, m))
                w("")
    w("}  // namespace fwd\n")

    # dispatch tables
    for it in ifaces:
        for m in it.methods:
            vis = m.visible
            if vis:
                entries = ", ".join(
                    f'{{"{p.name}", ParamDir::{direction(p)}, ArgType::{ {"L": "Long", "B": "Text", "F": "Float", "D": "Double"}[VT[p.type]]}}}'
                    for p in vis)
                w(f"const ParamDesc kParams_{it.name}_{m.name}[] = {{{entries}}};")
            call = []
            for i, p in enumerate(vis):
                field = {"long": "l", "BSTR": "b", "float": "f", "double": "d"}[p.type]
                call.append(f"a[{i}].{field}" if p.dir == "in" else f"a[{i}].present ? &a[{i}].{field} : nullptr")
            call.append(f"a[{len(vis)}].present ? &a[{len(vis)}].l : nullptr")
            w(f"HRESULT call_{it.name}_{m.name}(void* i, Arg* a) {{")
            w(f"  return static_cast<{it.name}*>(i)->{m.name}({', '.join(call)});")
            w("}")
            if exact_call(it, m):
                o.extend(exact_call(it, m))
        w(f"const MethodDesc kMethods_{it.name}[] = {{")
        for m in it.methods:
            n = len(m.visible)
            params = f"kParams_{it.name}_{m.name}" if n else "nullptr"
            exact = f"&exact_{it.name}_{m.name}" if exact_call(it, m) else "nullptr"
            w(f'    {{"{m.name}", {m.dispid}, {n}, {params}, &call_{it.name}_{m.name}, {exact}}},')
        w("};")
        w(f'const InterfaceDesc kIface_{it.name} = {{"{it.name}", {guid_init(it.iid)}, kMethods_{it.name}, '
          f"{len(it.methods)}}};\n")
    w("const InterfaceDesc* const kInterfaces[] = {" + ", ".join(f"&kIface_{it.name}" for it in ifaces) + "};\n")

    # implementation classes
    by_name = {it.name: it for it in ifaces}
    by_class_iface = {k.iface: k for k in classes}

    def methods_of(it, how):
        lines = []
        for m in it.methods:
            lines.append(f"  HRESULT VESK_STDCALL {m.name}({signature(m)}) override {{")
            lines.append("    " + how(m))
            lines.append("  }")
        return lines

    for k in classes:
        it = by_name[k.iface]
        base = by_name[it.includes] if it.includes else None
        w(f"class Object_{k.name} final : public {it.name}, public ObjectBase {{")
        w(" public:")
        if base:
            w(f"  explicit Object_{k.name}(IUnknown* outer) : ObjectBase(outer) {{ included_.owner = this; }}")
            w(f"  ~Object_{k.name}() override {{")
            w("    if (contained_ != nullptr) contained_->Release();")
            w("  }")
        else:
            w(f"  explicit Object_{k.name}(IUnknown* outer) : ObjectBase(outer) {{}}")
        w(f"  VESK_DISPATCH({it.name}, controlling())")

        def how(m, it=it):
            if m.delegated:
                return f"return contained_ != nullptr ? contained_->{m.name}({call_args(m)}) : E_POINTER;"
            return f"return fwd::{it.name}_{m.name}({call_args(m)});"
        o.extend(methods_of(it, how))
        w("  void* face(const GUID& iid) override {")
        w(f"    if (iid == IID_{it.name} || iid == IID_IDispatch) return static_cast<{it.name}*>(this);")
        if base:
            w(f"    if (iid == IID_{base.name}) return static_cast<{base.name}*>(&included_);")
        w("    return nullptr;")
        w("  }")
        if base:
            w("  void construct() override {")
            w(f"    contained_ = static_cast<{base.name}*>(createByClsid(CLSID_{by_class_iface[base.name].name}, \"{{{by_class_iface[base.name].clsid}}}\", IID_{base.name}));")
            w("  }")
            w("")
            w(" private:")
            w(f"  // The object's own {base.name}: the same delegating methods.")
            w(f"  struct Included final : public {base.name} {{")
            w(f"    VESK_DISPATCH({base.name}, owner->controlling())")
            o.extend("  " + line for line in methods_of(
                base, lambda m: f"return static_cast<{it.name}*>(owner)->{m.name}({call_args(m)});"))
            w(f"    Object_{k.name}* owner = nullptr;")
            w("  };")
            w(f"  {base.name}* contained_ = nullptr;")
            w("  Included included_;")
        w("};\n")

    w("const ClassDesc kClasses[] = {")
    for k in classes:
        w(f'    {{"{k.name}", {guid_init(k.clsid)}, "{{{k.clsid}}}", "{k.word}", {k.script}, '
          f"[](IUnknown* outer) -> ObjectBase* {{ return new (std::nothrow) Object_{k.name}(outer); }}}},")
    w("};")
    w(f'const char kTypeLibVersionKey[] = "TypeLib\\\\{{{lib[1]}}}\\\\1.0";')
    return "\n".join(o) + "\n"


# ---------------------------------------------------------------- IDL

def gen_idl(lib, ifaces, classes):
    o = []
    w = o.append
    w("// Generated by tools/gen_automation.py from automation/interfaces.txt; do not edit.")
    w('import "oaidl.idl";\nimport "ocidl.idl";\n')
    idl_type = {"long": "long", "BSTR": "BSTR", "float": "float", "double": "double"}
    for it in ifaces:
        w(f"[\n    object,\n    uuid({it.iid}),\n    dual,\n    oleautomation,\n"
          f'    helpstring("{it.name} Interface"),\n    pointer_default(unique)\n]')
        w(f"interface {it.name} : IDispatch\n{{")
        for m in it.methods:
            ps = []
            for p in m.visible:
                t = idl_type[p.type]
                ps.append(f"[in] {t} {p.name}" if p.dir == "in" else f"[out] {t}* {p.name}")
            ps.append("[out, retval] long* returnCode")
            w(f'    [id({m.dispid}), helpstring("method {m.name}")] HRESULT {m.name}({", ".join(ps)});')
        w("};\n")
    # No lcid: the library is language-neutral, registered under "0" as on POSIX.
    w(f'[\n    uuid({lib[1]}),\n    version(1.0),\n    helpstring("{lib[2]}")\n]')
    w(f"library {lib[0]}\n{{")
    w('    importlib("stdole2.tlb");')
    for k in classes:
        w(f'    [uuid({k.clsid}), helpstring("{k.name} Class")]')
        w(f"    coclass {k.name}\n    {{\n        [default] interface {k.iface};\n    }};")
    w("};")
    return "\n".join(o) + "\n"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("description")
    ap.add_argument("--header")
    ap.add_argument("--tables")
    ap.add_argument("--idl")
    a = ap.parse_args()
    lib, ifaces, classes = parse(a.description)
    for path, text in ((a.header, gen_header), (a.tables, gen_tables), (a.idl, gen_idl)):
        if path:
            with open(path, "w", encoding="utf-8", newline="\n") as f:
                f.write(text(lib, ifaces, classes))


if __name__ == "__main__":
    main()
