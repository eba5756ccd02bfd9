// Late binding through IDispatch as a script host does it: names to
// dispatch identifiers, then Invoke with VARIANTs in reverse order.
#include <cmath>
#include <string>
#include <vector>

#include "engine/crc.h"
#include "tests/automation/auto_fixture.h"

namespace vesk::test {
namespace {

// Fixture for calling the automation objects the way a script host does. SetUp registers the
// server and then creates misc, the IDispatch most calls here go through; errorStringOf pushes one
// argument through GetVSKAPIErrorString, and message gives the flat function's text for the same
// code. Comparing the two texts shows which long value Invoke made of a VARIANT. Registration has
// to stay in place for late-bound calls, so the tests that unregister do it on purpose.
class Dispatch : public AutoTest {
 protected:
  void SetUp() override {
    AutoTest::SetUp();
    ASSERT_EQ(DllRegisterServer(), S_OK);
    misc = createObject<IDispatch>(CLSID_VeskMiscFns1, IID_IDispatch);
    ASSERT_NE(misc, nullptr);
  }
  void TearDown() override {
    // TearDown runs even when an assertion in SetUp failed, and misc may then still be null. The
    // object is released before the base fixture is taken down, the reverse of the order in SetUp.
    if (misc) misc->Release();
    AutoTest::TearDown();
  }
  // The message of a code as the flat function gives it.
  static std::string message(int32_t code) {
    char text[256];
    // len goes in by address holding the buffer's size, 256, which still fits in 16 bits.
    uint16_t len = sizeof text;
    VeskGetVSKAPIErrorString(code, text, &len);
    return text;
  }
  // GetVSKAPIErrorString with one argument variant: the code it saw, as text.
  HRESULT errorStringOf(VARIANT arg, std::string* text, UINT* argErr = nullptr) {
    BSTR out = nullptr;
    VARIANT result;
    VariantInit(&result);
    // The list is in declaration order, errorCode before pString. The positions reported through
    // argErr count from the other end, so here errorCode is 1 and pString is 0.
    const HRESULT hr = invoke(misc, "GetVSKAPIErrorString", {arg, refArg(VT_BSTR, &out)}, &result, argErr);
    *text = automation::toCodePage(out);
    // The caller owns a BSTR handed back by reference. After a refused call out is still null,
    // which SysFreeString accepts.
    SysFreeString(out);
    return hr;
  }
  // A counted reference held by the fixture from SetUp to TearDown; tests use it without releasing
  // it.
  IDispatch* misc = nullptr;
};

TEST_F(Dispatch, NamesAreFoundWithoutRegardToCase) {
  // The spellings differ in case from GetVSKAPIErrorString, errorCode and pString, so an exact
  // comparison would miss them.
  Bstr m{std::string("getvskapierrorSTRING")}, a{std::string("ERRORCODE")}, b{std::string("pstring")},
      rc{std::string("ReturnCode")}, bad{std::string("nothing")};
  // Element 0 names the method; the others name its parameters and are looked up within that
  // method.
  OLECHAR* names[4] = {m.get(), a.get(), b.get(), rc.get()};
  DISPID ids[4] = {};
  ASSERT_EQ(misc->GetIDsOfNames(IID_NULL, names, 4, 0, ids), S_OK);
  // The method's identifier is its place in the interface's list, the nineteenth. Parameters count
  // from 0 in declaration order, so ReturnCode gets 2, one past pString.
  EXPECT_EQ(ids[0], 19);
  EXPECT_EQ(ids[1], 0);
  EXPECT_EQ(ids[2], 1);
  EXPECT_EQ(ids[3], 2);
  // The known names are still written beside an unknown one.
  names[2] = bad.get();
  EXPECT_EQ(misc->GetIDsOfNames(IID_NULL, names, 4, 0, ids), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(ids[0], 19);
  EXPECT_EQ(ids[1], 0);
  EXPECT_EQ(ids[2], DISPID_UNKNOWN);
  EXPECT_EQ(ids[3], 2);
  // With an unknown method there is nothing to look the parameters up in. ERRORCODE, found a
  // moment ago, therefore comes back as DISPID_UNKNOWN too.
  names[0] = bad.get();
  EXPECT_EQ(misc->GetIDsOfNames(IID_NULL, names, 2, 0, ids), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(ids[0], DISPID_UNKNOWN);
  EXPECT_EQ(ids[1], DISPID_UNKNOWN);
  // The interface argument is reserved and has to be IID_NULL; a real interface identifier is
  // refused even though the name is one that could be tested.
  EXPECT_EQ(misc->GetIDsOfNames(IID_IDispatch, names, 1, 0, ids), DISP_E_UNKNOWNINTERFACE);
  EXPECT_EQ(misc->GetIDsOfNames(IID_NULL, nullptr, 1, 0, ids), E_INVALIDARG);
  // Starts at a value that neither platform returns, so the checks below show that the call wrote
  // it.
  UINT count = 7;
  EXPECT_EQ(misc->GetTypeInfoCount(&count), S_OK);
#if defined(_WIN32)  // the type library's description of the interface
  EXPECT_EQ(count, 1u);
  ITypeInfo* info = nullptr;
  ASSERT_EQ(misc->GetTypeInfo(0, 0, &info), S_OK);
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
  EXPECT_EQ(attr->guid, IID_IVeskMiscFns1);
  // The attributes belong to the type information object, so they go back to it before it is
  // released.
  info->ReleaseTypeAttr(attr);
  info->Release();
  // The count is 1, so index 0 is the sole valid one.
  EXPECT_EQ(misc->GetTypeInfo(1, 0, &info), DISP_E_BADINDEX);
#else  // POSIX offers no type information objects
  EXPECT_EQ(count, 0u);
  void* info = reinterpret_cast<void*>(1);
  EXPECT_EQ(misc->GetTypeInfo(0, 0, &info), DISP_E_BADINDEX);
#endif
}

// misc was created while the library was registered and lives on after it is unregistered. The
// refusals therefore come from the calls themselves and not from creating the object.
TEST_F(Dispatch, LateBindingNeedsTheTypeLibrary) {
  std::string text;
  // The same call succeeds first, so the later failure can be put down to the unregistering alone.
  ASSERT_EQ(errorStringOf(longArg(VeskErrCrc), &text), S_OK);
  ASSERT_EQ(DllUnregisterServer(), S_OK);
  EXPECT_EQ(errorStringOf(longArg(VeskErrCrc), &text), TYPE_E_LIBNOTREGISTERED);
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  // Calling by identifier skips the name lookup and still fails. Method 19 with no arguments would
  // otherwise give DISP_E_BADPARAMCOUNT, so the library is checked before the arguments are
  // counted.
  EXPECT_EQ(misc->Invoke(19, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr), TYPE_E_LIBNOTREGISTERED);
  // The vtable needs no registration.
  Ptr<IVeskMiscFns1> vt(createObject<IVeskMiscFns1>(CLSID_VeskMiscFns1, IID_IVeskMiscFns1));
  int32_t rc = -1;
  Bstr out;
  EXPECT_EQ(vt->GetVSKAPIErrorString(VeskErrCrc, out.out(), &rc), S_OK);
  EXPECT_EQ(out.text(), message(VeskErrCrc));
}

// Starts from a call that would be valid and changes one thing per case, so that each error code
// has a single cause.
TEST_F(Dispatch, InvokeRefusals) {
  // A call that got through would store a string here; the last check relies on it staying null.
  BSTR out = nullptr;
  VARIANT args[3] = {refArg(VT_BSTR, &out), longArg(1), refArg(VT_I4, nullptr)};  // reversed: pString, errorCode
  // 0 is the identifier of errorCode, a parameter that exists. The refusal is thus of naming
  // arguments as such, not of an unknown name.
  DISPID named = 0;
  struct Case {
    const char* what;
    DISPID id;
    WORD flags;
    UINT cArgs;
    UINT cNamed;
    bool params;
    HRESULT want;
  };
  // The interface has 26 methods, so 27 is the first identifier past the end. Method 19 takes two
  // arguments, or three with returnCode, which makes 1 too few and 4 too many.
  const Case cases[] = {
      {"dispatch identifier 0", 0, DISPATCH_METHOD, 2, 0, true, DISP_E_MEMBERNOTFOUND},
      {"beyond the last method", 27, DISPATCH_METHOD, 2, 0, true, DISP_E_MEMBERNOTFOUND},
      {"negative", -4, DISPATCH_METHOD, 2, 0, true, DISP_E_MEMBERNOTFOUND},
      {"a property get", 19, 2, 2, 0, true, DISP_E_MEMBERNOTFOUND},
      {"no DISPPARAMS", 19, DISPATCH_METHOD, 2, 0, false, E_INVALIDARG},
      {"named arguments", 19, DISPATCH_METHOD, 2, 1, true, DISP_E_NONAMEDARGS},
      {"too few", 19, DISPATCH_METHOD, 1, 0, true, DISP_E_BADPARAMCOUNT},
      {"too many", 19, DISPATCH_METHOD, 4, 0, true, DISP_E_BADPARAMCOUNT},
  };
  // Gives the case with four arguments an array as long as its count says.
  VARIANT four[4] = {args[0], args[1], args[2], longArg(0)};
  for (const Case& c : cases) {
    // The array of named identifiers is passed throughout, but cNamed decides whether it counts:
    // it is 0 except in the named-arguments case.
    DISPPARAMS dp = {c.cArgs == 4 ? four : args, &named, c.cArgs, c.cNamed};
    EXPECT_EQ(misc->Invoke(c.id, IID_NULL, 0, c.flags, c.params ? &dp : nullptr, nullptr, nullptr, nullptr), c.want)
        << c.what;
  }
  DISPPARAMS dp = {args, nullptr, 2, 0};
  EXPECT_EQ(misc->Invoke(19, IID_IUnknown, 0, DISPATCH_METHOD, &dp, nullptr, nullptr, nullptr),
            DISP_E_UNKNOWNINTERFACE);
  // Two arguments are announced without an array to hold them, which must be caught before rgvarg
  // is read.
  DISPPARAMS noArray = {nullptr, nullptr, 2, 0};
  EXPECT_EQ(misc->Invoke(19, IID_NULL, 0, DISPATCH_METHOD, &noArray, nullptr, nullptr, nullptr), E_INVALIDARG);
  EXPECT_EQ(out, nullptr);  // no refusal called the method
}

TEST_F(Dispatch, TypeMismatchesNameTheArgument) {
  // 99 is not a position in these calls, so a 0 or 1 afterwards was written by Invoke. It is set
  // again before each later call to keep an earlier answer from passing for a new one.
  UINT argErr = 99;
  std::string text;
  VARIANT disp;
  VariantInit(&disp);
  disp.vt = VT_DISPATCH;
  EXPECT_EQ(errorStringOf(disp, &text, &argErr), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(argErr, 1u);  // errorCode is rgvarg[1]

  // An output must be by reference.
  Bstr code{std::string("3")};
  argErr = 99;
  // The text is a BSTR by value, the right type but with nowhere to store a result. pString is the
  // last argument and so rgvarg[0].
  EXPECT_EQ(invoke(misc, "GetVSKAPIErrorString", {longArg(3), textArg(code.get())}, nullptr, &argErr),
            DISP_E_TYPEMISMATCH);
  EXPECT_EQ(argErr, 0u);
  int32_t wrong = 0;
  BSTR out = nullptr;
  argErr = 99;
  // By reference this time, but to a long where the output is a BSTR. Outputs are not converted to
  // the type of the caller's variable.
  EXPECT_EQ(invoke(misc, "GetVSKAPIErrorString", {longArg(3), refArg(VT_I4, &wrong)}, nullptr, &argErr),
            DISP_E_TYPEMISMATCH);
  EXPECT_EQ(argErr, 0u);
  // returnCode as a last argument must be by reference too.
  argErr = 99;
  // With three arguments the positions shift: returnCode is now rgvarg[0], pString rgvarg[1] and
  // errorCode rgvarg[2].
  EXPECT_EQ(invoke(misc, "GetVSKAPIErrorString", {longArg(3), refArg(VT_BSTR, &out), longArg(0)}, nullptr, &argErr),
            DISP_E_TYPEMISMATCH);
  EXPECT_EQ(argErr, 0u);
  // pString was valid in the last call, yet nothing was stored in it, so all arguments are checked
  // before the method runs.
  EXPECT_EQ(out, nullptr);
}

TEST_F(Dispatch, LongParametersTakeWhatScriptsPass) {
  int32_t byRef = VeskErrHandle;
  // Retagged as a VT_I2, so that the case passing it by VT_VARIANT reference needs two steps:
  // follow the reference, then widen the short to a long.
  VARIANT inner = longArg(VeskErrFileType);
  inner.vt = VT_I2;
  inner.iVal = VeskErrFileType;
  // These own the strings for the whole test; the VARIANTs in the table borrow their pointers.
  Bstr spaced{std::string(" 7 ")}, letters{std::string("abc")}, huge{std::string("99999999999")},
      negative{std::string("-3")};
  struct Case {
    const char* what;
    VARIANT arg;
    HRESULT want;
    // The long the method should receive; it is read for the S_OK cases and is a filler 0 in the
    // others.
    int32_t code;
  };
  auto make = [](VARTYPE vt, auto set) {
    VARIANT v;
    VariantInit(&v);
    v.vt = vt;
    set(v);
    return v;
  };
  // Unsigned 0xFFFFFFFF keeps its bits and becomes -1, while a 64-bit 4294967296 (1 shifted by 32)
  // overflows. VARIANT_TRUE is -1 as a short and stays -1 when widened. Halves go to the even
  // neighbour: 4.5 to 4, 5.5 to 6, 2.5 to 2. Text that is no number is a type mismatch, but
  // 99999999999 is a number above 2147483647 and so an overflow.
  const Case cases[] = {
      {"VT_I2", make(VT_I2, [](VARIANT& v) { v.iVal = 5; }), S_OK, 5},
      {"VT_UI1", make(VT_UI1, [](VARIANT& v) { v.bVal = 6; }), S_OK, 6},
      {"VT_UI4 all ones", make(VT_UI4, [](VARIANT& v) { v.ulVal = 0xFFFFFFFFu; }), S_OK, -1},
      {"VT_I8 in range", make(VT_I8, [](VARIANT& v) { v.llVal = 9; }), S_OK, 9},
      {"VT_I8 beyond 32 bits", make(VT_I8, [](VARIANT& v) { v.llVal = int64_t{1} << 32; }), DISP_E_OVERFLOW, 0},
      {"VT_BOOL true", make(VT_BOOL, [](VARIANT& v) { v.boolVal = VARIANT_TRUE; }), S_OK, -1},
      {"VT_R8 4.5 rounds to even", make(VT_R8, [](VARIANT& v) { v.dblVal = 4.5; }), S_OK, 4},
      {"VT_R8 5.5 rounds to even", make(VT_R8, [](VARIANT& v) { v.dblVal = 5.5; }), S_OK, 6},
      {"VT_R4 2.5", make(VT_R4, [](VARIANT& v) { v.fltVal = 2.5f; }), S_OK, 2},
      {"VT_R8 too large", make(VT_R8, [](VARIANT& v) { v.dblVal = 1e10; }), DISP_E_OVERFLOW, 0},
      {"VT_R8 NaN", make(VT_R8, [](VARIANT& v) { v.dblVal = std::nan(""); }), DISP_E_OVERFLOW, 0},
      {"decimal text", textArg(spaced.get()), S_OK, 7},
      {"negative text", textArg(negative.get()), S_OK, -3},
      {"letters", textArg(letters.get()), DISP_E_TYPEMISMATCH, 0},
      {"text beyond 32 bits", textArg(huge.get()), DISP_E_OVERFLOW, 0},
      {"VT_EMPTY", make(VT_EMPTY, [](VARIANT&) {}), S_OK, 0},
      {"VT_NULL", make(VT_NULL, [](VARIANT&) {}), DISP_E_TYPEMISMATCH, 0},
      {"VT_ERROR", make(VT_ERROR, [](VARIANT& v) { v.scode = 1; }), DISP_E_TYPEMISMATCH, 0},
      {"by reference", refArg(VT_I4, &byRef), S_OK, VeskErrHandle},
      {"null reference", refArg(VT_I4, nullptr), DISP_E_TYPEMISMATCH, 0},
      {"through a VARIANT", refArg(VT_VARIANT, &inner), S_OK, VeskErrFileType},
  };
  for (const Case& c : cases) {
    std::string text;
    UINT argErr = 99;
    EXPECT_EQ(errorStringOf(c.arg, &text, &argErr), c.want) << c.what;
    if (c.want == S_OK) {
      // The converted value is not visible from outside, so it is judged by the message that the
      // method returned for it.
      EXPECT_EQ(text, message(c.code)) << c.what;
    } else {
      EXPECT_EQ(argErr, 1u) << c.what;
    }
  }
}

TEST_F(Dispatch, TextParametersTakeTextEmptyAndIntegers) {
  // CheckCRC's block is hexadecimal text: the integer 18 becomes "18", one byte 0x18.
  const uint8_t byte = 0x18;
  // The expected CRC is computed over the byte 0x18 itself, so the check passes only if the
  // integer became the digits 18 and those were read as hexadecimal.
  const uint16_t crc = vesk::crc16(&byte, 1);
  Ptr<IDispatch> general(createObject<IDispatch>(CLSID_VeskGeneral, IID_IDispatch));
  VARIANT result;
  VariantInit(&result);
  ASSERT_EQ(invoke(general.get(), "CheckCRC", {longArg(18), longArg(crc)}, &result), S_OK);
  EXPECT_EQ(result.vt, VT_I4);
  EXPECT_EQ(result.lVal, VeskOk);
  VARIANT empty;
  VariantInit(&empty);
  // VT_EMPTY stands for empty text here, as it stands for 0 where a long is wanted.
  ASSERT_EQ(invoke(general.get(), "CheckCRC", {empty, longArg(0)}, &result), S_OK);
  EXPECT_EQ(result.lVal, VeskOk);  // no bytes: CRC 0
  // A boolean is accepted for a long parameter but not for text. pBlock is the first of two
  // arguments, hence position 1.
  VARIANT boolean = longArg(0);
  boolean.vt = VT_BOOL;
  UINT argErr = 9;
  EXPECT_EQ(invoke(general.get(), "CheckCRC", {boolean, longArg(0)}, &result, &argErr), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(argErr, 1u);
}

TEST_F(Dispatch, ReturnCodeByResultOrByTheLastArgument) {
  BSTR out = nullptr;
  VARIANT result;
  VariantInit(&result);
  // Even for a code as odd as 99999 the call itself succeeds and a string comes back. The HRESULT
  // tells about the call, the long in result about the method.
  ASSERT_EQ(invoke(misc, "GetVSKAPIErrorString", {longArg(99999), refArg(VT_BSTR, &out)}, &result), S_OK);
  EXPECT_EQ(result.vt, VT_I4);
  EXPECT_NE(out, nullptr);
  SysFreeString(out);
  out = nullptr;
  // The caller may drop the return code by passing neither a result nor a last argument.
  ASSERT_EQ(invoke(misc, "GetVSKAPIErrorString", {longArg(1), refArg(VT_BSTR, &out)}, nullptr), S_OK);
  SysFreeString(out);

  int32_t rc = -7;
  // Empties the result left by the first call, so that VT_EMPTY below means no return code was put
  // there.
  VariantInit(&result);
  // GetVSKAPIVersion has three outputs, so the fourth argument is returnCode. Null references are
  // allowed for outputs the caller does not want.
  ASSERT_EQ(
      invoke(misc, "GetVSKAPIVersion",
             {refArg(VT_I4, nullptr), refArg(VT_I4, nullptr), refArg(VT_I4, nullptr), refArg(VT_I4, &rc)}, &result),
      S_OK);
  EXPECT_EQ(rc, VeskOk);
  EXPECT_EQ(result.vt, VT_EMPTY);
  VARIANT rcVariant;
  VariantInit(&rcVariant);
  rcVariant.vt = VT_BSTR;
  rcVariant.bstrVal = SysAllocString(ole(u"old"));  // cleared, not leaked
  ASSERT_EQ(
      invoke(misc, "GetVSKAPIVersion",
             {refArg(VT_I4, nullptr), refArg(VT_I4, nullptr), refArg(VT_I4, nullptr), refArg(VT_VARIANT, &rcVariant)}),
      S_OK);
  EXPECT_EQ(rcVariant.vt, VT_I4);
  EXPECT_EQ(rcVariant.lVal, VeskOk);
}

// Takes the three outputs in three ways: a plain long, a VARIANT that already owns a string, and
// an empty VARIANT.
TEST_F(Dispatch, OutputsGoByReferenceOrIntoVariants) {
  int32_t major = -1;
  VARIANT minor, fix;
  VariantInit(&minor);
  minor.vt = VT_BSTR;
  minor.bstrVal = SysAllocString(ole(u"cleared first"));
  VariantInit(&fix);
  ASSERT_EQ(
      invoke(misc, "GetVSKAPIVersion", {refArg(VT_I4, &major), refArg(VT_VARIANT, &minor), refArg(VT_VARIANT, &fix)}),
      S_OK);
  // The flat function gives the expected numbers as 16-bit values; automation delivers them as
  // longs.
  uint16_t a = 0, b = 0, c = 0;
  VeskGetVSKAPIVersion(&a, &b, &c);
  EXPECT_EQ(major, a);
  EXPECT_EQ(minor.vt, VT_I4);
  EXPECT_EQ(minor.lVal, b);
  EXPECT_EQ(fix.vt, VT_I4);
  EXPECT_EQ(fix.lVal, c);

  // A BSTR by reference is replaced without being freed.
  BSTR mine = SysAllocString(ole(u"the caller's"));
  // slot and mine share one string. If the call freed what it found in slot, mine would dangle;
  // its length of 12 is read afterwards to show that it is intact.
  BSTR slot = mine;
  ASSERT_EQ(invoke(misc, "GetVSKAPIErrorString", {longArg(VeskErrCrc), refArg(VT_BSTR, &slot)}), S_OK);
  EXPECT_NE(slot, mine);
  EXPECT_EQ(automation::toCodePage(slot), message(VeskErrCrc));
  EXPECT_EQ(SysStringLen(mine), 12u);
  SysFreeString(mine);
  SysFreeString(slot);
  VARIANT text;
  VariantInit(&text);
  ASSERT_EQ(invoke(misc, "GetVSKAPIErrorString", {longArg(VeskErrCrc), refArg(VT_VARIANT, &text)}), S_OK);
  EXPECT_EQ(text.vt, VT_BSTR);
  EXPECT_EQ(automation::toCodePage(text.bstrVal), message(VeskErrCrc));
  // A string stored in a VARIANT belongs to the caller, and clearing the VARIANT frees it.
  VariantClear(&text);
}

// The method can fail while Invoke returns S_OK. The outputs then keep what the caller had in
// them, and a VARIANT is not cleared either.
TEST_F(Dispatch, OutputsWrittenOnlyOnSuccessKeepTheCallersValues) {
  Ptr<IDispatch> g2(createObject<IDispatch>(CLSID_VeskGeneral2, IID_IDispatch));
  int32_t low = -9;
  VARIANT high = longArg(7);
  VARIANT result;
  VariantInit(&result);
  ASSERT_EQ(
      invoke(g2.get(), "SupportedFormats", {longArg(99), refArg(VT_I4, &low), refArg(VT_VARIANT, &high)}, &result),
      S_OK);
  EXPECT_NE(result.lVal, VeskOk);
  EXPECT_EQ(low, -9);
  EXPECT_EQ(high.vt, VT_I4);
  EXPECT_EQ(high.lVal, 7);
  // The same variables with a known file type: now both outputs are replaced, which shows that the
  // values kept above were due to the failure.
  ASSERT_EQ(invoke(g2.get(), "SupportedFormats",
                   {longArg(VeskFileLanguage), refArg(VT_I4, &low), refArg(VT_VARIANT, &high)}, &result),
            S_OK);
  EXPECT_EQ(result.lVal, VeskOk);
  EXPECT_GT(low, 0);
  EXPECT_GE(high.lVal, low);
}

TEST_F(Dispatch, InOutHandleThroughLateBinding) {
  Ptr<IDispatch> trees(createObject<IDispatch>(CLSID_VeskTypeTree, IID_IDispatch));
  Bstr name{std::string("n")};
  // Goes in as 0, meaning no tree yet, and comes back as the new handle through the same
  // reference.
  int32_t tree = 0;
  VARIANT result;
  VariantInit(&result);
  ASSERT_EQ(invoke(trees.get(), "NewTypeTreeNode",
                   {longArg(2), textArg(name.get()), longArg(0), longArg(0), longArg(0), longArg(0), longArg(0),
                    longArg(0), refArg(VT_I4, &tree)},
                   &result),
            S_OK);
  // The return code reports an unfinished tree, and the handle is delivered all the same. It has
  // to be freed.
  EXPECT_EQ(result.lVal, VeskErrIncomplete);
  EXPECT_GT(tree, 0);
  ASSERT_EQ(invoke(trees.get(), "FreeTypeTree", {longArg(tree)}, &result), S_OK);
  EXPECT_EQ(result.lVal, VeskOk);
  // FreeTypeTree took the handle by value, so tree still holds the old number, and using it again
  // is answered with a handle error.
  ASSERT_EQ(invoke(trees.get(), "FreeTypeTree", {longArg(tree)}, &result), S_OK);
  EXPECT_EQ(result.lVal, VeskErrTreeHandle);
}

// Exactly typed arguments (inputs by value, outputs by reference to their
// type) take Invoke's short path; the same values through VARIANT
// references take the general one. Both answer alike, with the return code
// by result, by the last argument, or by a null last argument.
TEST_F(Dispatch, ExactlyTypedCallsAnswerAsCoercedOnes) {
  const std::string path = dir.file("s.deu");
  FileInfo* const w = newLanguageFile(path);
  ASSERT_NE(w, nullptr);
  // The literal is split because a hexadecimal escape takes in all hex digits that follow, and the
  // e would become part of \xDF. The bytes above 0x7F make the text conversion matter in both
  // paths.
  ASSERT_EQ(VeskSetASCIIResource(w, 0, 1, "Gr\xF6\xDF" "e \x80", nullptr), VeskOk);
  ASSERT_EQ(VeskCloseFile(w), VeskOk);
  Ptr<IDispatch> lang(createObject<IDispatch>(CLSID_VeskLangResource, IID_IDispatch));
  Ptr<IVeskGeneral> general(createObject<IVeskGeneral>(CLSID_VeskGeneral, IID_IVeskGeneral));
  const Bstr file{path}, dirText{dir.path()}, ext{std::string("deu")};
  int32_t h = 0, rc = -1;
  // The file is reopened through the vtable to get a handle that the late-bound calls can pass as
  // a long.
  general->OpenFile(file.get(), VeskFileLanguage, 0, 1, &h, &rc);
  ASSERT_EQ(rc, VeskOk);

  struct Call {
    IDispatch* d;
    const char* name;
    std::vector<VARIANT> ins;
    std::vector<VARTYPE> outs;
  };
  // Only string 1 was set, so index 2 and the shifted handle h + 1000 add calls whose return code
  // and output can differ from the plain success.
  const Call calls[] = {
      {misc, "GetVSKAPIErrorString", {longArg(VeskErrCrc)}, {VT_BSTR}},
      {misc, "GetVSKAPIVersion", {}, {VT_I4, VT_I4, VT_I4}},
      {misc, "GetDoubleFloatDetails", {longArg(0)}, {VT_R8, VT_R8}},
      {lang.get(), "GetLanguageKeyFromExtension", {textArg(dirText.get()), textArg(ext.get())}, {VT_I4}},
      {lang.get(), "GetResourceString", {longArg(h), longArg(1)}, {VT_BSTR}},
      {lang.get(), "GetResourceString", {longArg(h), longArg(2)}, {VT_BSTR}},
      {lang.get(), "GetResourceString", {longArg(h + 1000), longArg(1)}, {VT_BSTR}},
  };
  // Puts type and value into one text, so that a difference in either shows. A null BSTR reads
  // differently from an empty one.
  auto shown = [](const VARIANT& v) {
    switch (v.vt) {
      case VT_I4: return "long " + std::to_string(v.lVal);
      case VT_R8: return "double " + std::to_string(v.dblVal);
      case VT_BSTR:
        return v.bstrVal == nullptr ? std::string("null BSTR") : "BSTR " + automation::toCodePage(v.bstrVal);
      default: return "type " + std::to_string(v.vt);
    }
  };
  enum { ByResult, ByLastArgument, ByNullLastArgument };
  for (const Call& c : calls) {
    for (int form : {ByResult, ByLastArgument, ByNullLastArgument}) {
      const size_t n = c.outs.size();
      // Sized before any address is taken: the references built below point into these vectors,
      // which must not grow afterwards.
      std::vector<VARIANT> typed(n), variants(n), inputs(c.ins);
      std::vector<VARIANT> exact = c.ins, coerced;
      for (VARIANT& in : inputs) coerced.push_back(refArg(VT_VARIANT, &in));
      for (size_t k = 0; k < n; ++k) {
        VariantInit(&typed[k]);  // a null BSTR
        typed[k].vt = c.outs[k];
        if (c.outs[k] == VT_I4) typed[k].lVal = -5;  // the caller's old values, replaced
        if (c.outs[k] == VT_R8) typed[k].dblVal = -5;
        // The members of a VARIANT's union share one address, so &lVal serves for the double and
        // the BSTR as well.
        exact.push_back(refArg(c.outs[k], &typed[k].lVal));
        VariantInit(&variants[k]);
        coerced.push_back(refArg(VT_VARIANT, &variants[k]));
      }
      int32_t exactRc = -7;
      VARIANT generalRc, exactResult, generalResult;
      VariantInit(&generalRc);
      VariantInit(&exactResult);
      VariantInit(&generalResult);
      if (form != ByResult) {
        // A null reference still counts as the returnCode argument, but there is nowhere to store
        // the code.
        exact.push_back(refArg(VT_I4, form == ByLastArgument ? &exactRc : nullptr));
        coerced.push_back(refArg(VT_VARIANT, form == ByLastArgument ? &generalRc : nullptr));
      }
      const std::string what = std::string(c.name) + " form " + std::to_string(form);
      EXPECT_EQ(invoke(c.d, c.name, exact, &exactResult), invoke(c.d, c.name, coerced, &generalResult)) << what;
      EXPECT_EQ(shown(exactResult), shown(generalResult)) << what;
      if (form == ByLastArgument) {
        // exactRc is a bare long, so it gets the prefix that shown gives a VT_I4. The general path
        // must therefore have stored a VT_I4 as well.
        EXPECT_EQ("long " + std::to_string(exactRc), shown(generalRc)) << what;
      }
      for (size_t k = 0; k < n; ++k) {
        EXPECT_EQ(shown(typed[k]), shown(variants[k])) << what << " output " << k;
        VariantClear(&typed[k]);
        VariantClear(&variants[k]);
      }
    }
  }
  general->CloseFile(h, &rc);
}

TEST_F(Dispatch, General2WithoutItsContainedObject) {
  // Without registration General2 is created but lacks its contained object.
  ASSERT_EQ(DllUnregisterServer(), S_OK);
  Ptr<IDispatch> lone(createObject<IDispatch>(CLSID_VeskGeneral2, IID_IDispatch));
  // Registered again before Invoke, since otherwise the call would end at TYPE_E_LIBNOTREGISTERED.
  // lone does not gain the missing object by this.
  ASSERT_EQ(DllRegisterServer(), S_OK);
  int32_t rc = 1234;
  DISPPARAMS dp = {nullptr, nullptr, 0, 0};
  VARIANT arg = refArg(VT_I4, &rc);
  VARIANT args[2] = {arg, longArg(0)};  // TestFixture(0, &rc)
  dp.rgvarg = args;
  dp.cArgs = 2;
  // 11 is TestFixture. The missing object shows up as E_POINTER from Invoke, and rc stays 1234.
  EXPECT_EQ(lone->Invoke(11, IID_NULL, 0, DISPATCH_METHOD, &dp, nullptr, nullptr, nullptr), E_POINTER);
  EXPECT_EQ(rc, 1234);
  // An object created while the server is registered answers the very same call.
  Ptr<IDispatch> g2(createObject<IDispatch>(CLSID_VeskGeneral2, IID_IDispatch));
  EXPECT_EQ(g2->Invoke(11, IID_NULL, 0, DISPATCH_METHOD, &dp, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(rc, VeskOk);
}

}  // namespace
}  // namespace vesk::test
