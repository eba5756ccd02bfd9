// Late binding: the dispatch tables made from the one description of the
// interfaces, and GetIDsOfNames/Invoke over them. Invoke turns the script's
// VARIANTs into the method's parameters, calls the method through the
// interface's own vtable (so a delegating method delegates here too) and
// hands the outputs back.
#pragma once

#include <cstdint>

#include "automation/com.h"

namespace vesk::automation {

// InOut reads its value on entry; Keep is an output the method may leave
// alone, so it starts from the caller's value where that is a number.
enum class ParamDir : uint8_t { In, Out, InOut, Keep };
enum class ArgType : uint8_t { Long, Text, Float, Double };

struct ParamDesc {
  const char* name;
  ParamDir dir;
  ArgType type;
};

// One parameter's value as the method sees it; `present` false passes a null
// pointer for an output. Trivial, so that Invoke sets only the ones it uses.
struct Arg {
  int32_t l;
  BSTR b;
  float f;
  double d;
  bool present;
};

struct MethodDesc {
  const char* name;
  DISPID dispid;
  uint8_t count;  // parameters besides returnCode
  const ParamDesc* params;
  HRESULT (*call)(void* iface, Arg* args);  // args[count] is returnCode
  // The call of a checked DISPPARAMS whose arguments all have their declared
  // types exactly (inputs by value, outputs by non-null reference, the
  // return code, if passed, by reference to a long): the same call and
  // outputs as the general path, without its copies. Leaves *taken false
  // (and does nothing) for any other arguments; null for methods whose
  // parameters always need the general path.
  HRESULT (*exact)(void* iface, DISPPARAMS* params, VARIANT* result, bool* taken);
};

struct InterfaceDesc {
  const char* name;
  GUID iid;
  const MethodDesc* methods;  // in dispatch-identifier order, from 1
  uint32_t count;
};

inline constexpr uint32_t kMaxParams = 31;

// What IDispatch::GetTypeInfo hands out: an ITypeInfo on Windows; POSIX
// offers no type information objects.
#if defined(_WIN32)
using TypeInfoOut = ITypeInfo*;
#else
using TypeInfoOut = void*;
#endif

HRESULT dispTypeInfoCount(UINT* pctinfo);
HRESULT dispTypeInfo(const InterfaceDesc& it, UINT iTInfo, LCID lcid, TypeInfoOut* ppTInfo);
HRESULT dispIDsOfNames(const InterfaceDesc& it, const GUID& riid, OLECHAR** names, UINT count, DISPID* ids) noexcept;
HRESULT dispInvoke(const InterfaceDesc& it, void* iface, DISPID id, const GUID& riid, WORD flags, DISPPARAMS* params,
                   VARIANT* result, EXCEPINFO* excep, UINT* argErr) noexcept;

// The platform's step of Invoke: calls the method with the arguments Invoke
// read (in the method's own order, args[count] the returnCode; an output
// whose `present` is false gets a null pointer) and answers its HRESULT.
HRESULT callMethod(const InterfaceDesc& it, const MethodDesc& m, void* iface, Arg* args, EXCEPINFO* excep);
// The platform's short step of Invoke: the method's exact call where the
// platform calls methods through their table; *taken false otherwise.
HRESULT callExact(const MethodDesc& m, void* iface, DISPPARAMS* params, VARIANT* result, bool* taken);
// Hands a call's return code to the caller: to the last argument, a long by
// reference (none when its pointer is null), when the caller passed one
// more argument than the method's `count` parameters, else to *result.
inline void putReturnCode(DISPPARAMS* params, UINT count, VARIANT* result, int32_t rc) {
  if (params->cArgs == count + 1U) {
    if (params->rgvarg[0].plVal != nullptr) *params->rgvarg[0].plVal = rc;
  } else if (result != nullptr) {
    VariantInit(result);
    result->vt = VT_I4;
    result->lVal = rc;
  }
}
// The VARIANT type of a declared type (VT_I4, VT_BSTR, VT_R4, VT_R8).
VARTYPE typeOf(ArgType t);

// Late binding needs the type library registered. The answer is kept once
// the key was found (as a loaded type library stays loaded in a process),
// until this module unregisters.
bool typeLibraryRegistered() noexcept;
// "TypeLib\{LIBID}\1.0" under HKEY_CLASSES_ROOT.
extern const char kTypeLibVersionKey[];
void forgetTypeLibrary();
void noteTypeLibraryRegistered();

}  // namespace vesk::automation
