/* A client written in C: it registers the shared library in a temporary
 * registry, creates objects through DllGetClassObject and calls them through
 * their function tables and through IDispatch, as a C program on POSIX
 * would. Exits 0 when every check holds. */
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "veskap32_automation.h"

/* Runs one pass through the library from main: table layout first, then registration, object
   creation, early-bound calls, late-bound calls and unloading. The two counters below are shared
   by every check, and a failed check is counted and printed without stopping the run. Only a
   missing directory (exit 2) or a null interface pointer that later lines would dereference (exit
   1) ends it early. */
static int failures = 0;
static int checks = 0;

/* The condition is evaluated exactly once, so calls with side effects can sit inside it. The
   do/while wrapper makes the macro a single statement. */
#define CHECK(cond)                                                    \
    do {                                                               \
        ++checks;                                                      \
        if (!(cond)) {                                                 \
            ++failures;                                                \
            fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #cond); \
        }                                                              \
    } while (0)

/* Turns a byte offset into a table index: with 8-byte pointers, a method at offset 136 is in slot
   17, which is 6 + 11. */
#define SLOT(vtbl, method) (offsetof(vtbl, method) / sizeof(void*))

static BSTR ascii(const char* s) {
    size_t n = strlen(s);
    BSTR b = SysAllocStringLen(NULL, (UINT)n);
    /* The cast through unsigned char stops sign extension: byte 0xE9 becomes 0x00E9, not 0xFFE9.
       The caller frees the string. */
    for (size_t i = 0; i < n; ++i) b[i] = (OLECHAR)(unsigned char)s[i];
    return b;
}

int main(int argc, char** argv) {
    char dir[4096];
    snprintf(dir, sizeof dir, "%s/c_client_XXXXXX", argc > 1 ? argv[1] : "/tmp");
    if (mkdtemp(dir) == NULL) return 2;
    /* Large enough for the longest directory: 4095 characters, 13 for "/registry.reg" and the
       terminator make 4109. */
    char registry[4200];
    snprintf(registry, sizeof registry, "%s/registry.reg", dir);
    /* Must come before DllRegisterServer, so that registration goes to the temporary file. */
    setenv("VESKAP32_REGISTRY", registry, 1);

    /* The function tables: method n of an interface in slot 6 + n. */
    CHECK(SLOT(IVeskGeneralVtbl, Invoke) == 6);
    CHECK(SLOT(IVeskGeneralVtbl, CheckHeaderCRC) == 7);
    CHECK(SLOT(IVeskGeneralVtbl, TestFixture) == 6 + 11);
    CHECK(SLOT(IVeskGeneral2Vtbl, CheckCRC) == 6 + 3);
    CHECK(SLOT(IVeskGeneral2Vtbl, GetFPTCPIndex) == 6 + 38);
    CHECK(SLOT(IVeskMiscFns1Vtbl, LookupTypeNameString) == 6 + 26);
    CHECK(SLOT(IVeskCatalogVtbl, MatchProgID) == 6 + 12);
    CHECK(SLOT(IVeskLangResourceVtbl, GetLanguageKeyFromMSLocaleID) == 6 + 13);
    CHECK(SLOT(IVeskTypesVtbl, SetCPT) == 6 + 15);
    CHECK(SLOT(IVeskTypeTreeVtbl, ApplyValOverride) == 6 + 21);
    CHECK(SLOT(IVeskFuncProfVtbl, SetFPTCP) == 6 + 11);
    /* This layout holds for 8-byte pointers: 8 bytes of type and reserved words, then a 16-byte
       union. */
    CHECK(sizeof(VARIANT) == 24 && offsetof(VARIANT, lVal) == 8);

    CHECK(DllRegisterServer() == S_OK);

    IClassFactory* factory = NULL;
    CHECK(DllGetClassObject(&CLSID_VeskGeneral2, &IID_IClassFactory, (void**)&factory) == S_OK);
    IVeskGeneral2* g2 = NULL;
    CHECK(factory->lpVtbl->CreateInstance(factory, NULL, &IID_IVeskGeneral2, (void**)&g2) == S_OK);
    factory->lpVtbl->Release(factory);
    if (g2 == NULL) return 1;
    /* The factory is already released, so the live g2 object is what keeps the module loaded. */
    CHECK(DllCanUnloadNow() == S_FALSE);

    /* The contained VeskGeneral was found through the registration of this
     * very module. */
    BSTR block = ascii("31 32 33 34 35 36 37 38 39");
    int32_t rc = -1;
    /* The block is the ASCII text "123456789", whose CRC-16 is 0xBB3D. The next call is off by
       one: the mismatch arrives in rc while the HRESULT stays S_OK. */
    CHECK(g2->lpVtbl->CheckCRC(g2, block, 0xBB3D, &rc) == S_OK);
    CHECK(rc == VeskOk);
    CHECK(g2->lpVtbl->CheckCRC(g2, block, 0xBB3E, &rc) == S_OK);
    CHECK(rc == VeskErrCrc);
    SysFreeString(block);

    /* Starting at -1 makes an output that was never written fail the range check. */
    int32_t low = -1, high = -1;
    CHECK(g2->lpVtbl->SupportedFormats(g2, VeskFileFpt, &low, &high, &rc) == S_OK);
    CHECK(rc == VeskOk && low > 0 && high >= low);

    IVeskMiscFns1* misc = NULL;
    CHECK(g2->lpVtbl->QueryInterface(g2, &IID_IVeskMiscFns1, (void**)&misc) == E_NOINTERFACE);
    CHECK(DllGetClassObject(&CLSID_VeskMiscFns1, &IID_IClassFactory, (void**)&factory) == S_OK);
    CHECK(factory->lpVtbl->CreateInstance(factory, NULL, &IID_IVeskMiscFns1, (void**)&misc) == S_OK);
    factory->lpVtbl->Release(factory);
    if (misc == NULL) return 1;

    BSTR text = NULL;
    CHECK(misc->lpVtbl->GetVSKAPIErrorString(misc, VeskErrHandle, &text, &rc) == S_OK);
    CHECK(text != NULL && SysStringLen(text) > 0);
    SysFreeString(text);

    /* Late-bound, by name. */
    IDispatch* disp = NULL;
    CHECK(misc->lpVtbl->QueryInterface(misc, &IID_IDispatch, (void**)&disp) == S_OK);
    BSTR name = ascii("GetTypeNameString");
    OLECHAR* names[1] = {name};
    DISPID id = 0;
    CHECK(disp->lpVtbl->GetIDsOfNames(disp, &IID_NULL, names, 1, 0x409, &id) == S_OK);
    CHECK(id == 25);
    SysFreeString(name);
    VARIANT args[2];
    VariantInit(&args[0]);
    VariantInit(&args[1]);
    BSTR typeName = NULL;
    /* Invoke takes arguments last first, so the output string is args[0] and the type number
       args[1]. */
    args[0].vt = VT_BYREF | VT_BSTR; /* pString */
    args[0].pbstrVal = &typeName;
    args[1].vt = VT_I2; /* nvtType */
    args[1].iVal = 2;
    DISPPARAMS params = {args, NULL, 2, 0};
    VARIANT result;
    VariantInit(&result);
    CHECK(disp->lpVtbl->Invoke(disp, id, &IID_NULL, 0x409, DISPATCH_METHOD, &params, &result, NULL, NULL) == S_OK);
    CHECK(result.vt == VT_I4 && result.lVal == VeskOk);
    CHECK(typeName != NULL && SysStringLen(typeName) > 0);
    SysFreeString(typeName);
    disp->lpVtbl->Release(disp);

    misc->lpVtbl->Release(misc);
    g2->lpVtbl->Release(g2);
    /* Holds only once every interface pointer taken above has been released. */
    CHECK(DllCanUnloadNow() == S_OK);
    CHECK(DllUnregisterServer() == S_OK);
    unlink(registry);
    rmdir(dir);

    printf("%d passed, %d failed\n", checks - failures, failures);
    return failures == 0 ? 0 : 1;
}
