// The component layer under the eight classes: objects with their reference
// count and aggregation, the module's lock count, class factories and
// creation by CLSID through the registry.
#pragma once

#include <atomic>
#include <cstdint>

#include "automation/com.h"
#include "automation/dispatch.h"

namespace vesk::automation {

// Live objects plus server locks; the module may unload at 0.
void lockModule();
void unlockModule();
long moduleLockCount();

// The part every object shares. When aggregated, the object's interfaces
// delegate IUnknown to the outer object, and the outer holds the inner,
// non-delegating IUnknown that owns the object's life.
class ObjectBase {
 public:
  explicit ObjectBase(IUnknown* outer) : outer_(outer) {
    inner_.owner = this;
    lockModule();
  }
  ObjectBase(const ObjectBase&) = delete;
  ObjectBase& operator=(const ObjectBase&) = delete;
  virtual ~ObjectBase() { unlockModule(); }

  // The interface pointer for an IID other than IUnknown, or null.
  virtual void* face(const GUID& iid) = 0;
  // Work after allocation that may call out (VeskGeneral2's contained object).
  virtual void construct() {}

  IUnknown* controlling() { return outer_ != nullptr ? outer_ : &inner_; }
  IUnknown* inner() { return &inner_; }

 private:
  struct Inner final : public IUnknown {
    HRESULT VESK_STDCALL QueryInterface(REFIID riid, void** ppv) override;
    ULONG VESK_STDCALL AddRef() override;
    ULONG VESK_STDCALL Release() override;
    ObjectBase* owner = nullptr;
    ULONG refs = 0;
  };
  IUnknown* outer_;
  Inner inner_;
};

// The IUnknown and IDispatch members of an interface implementation:
// IUnknown goes to `unknown`, late binding to the interface's table.
#define VESK_DISPATCH(Iface, unknown)                                                                             \
  HRESULT VESK_STDCALL QueryInterface(REFIID riid, void** ppv) override {                                         \
    return (unknown)->QueryInterface(riid, ppv);                                                                  \
  }                                                                                                               \
  ULONG VESK_STDCALL AddRef() override { return (unknown)->AddRef(); }                                            \
  ULONG VESK_STDCALL Release() override { return (unknown)->Release(); }                                          \
  HRESULT VESK_STDCALL GetTypeInfoCount(UINT* pctinfo) override { return dispTypeInfoCount(pctinfo); }            \
  HRESULT VESK_STDCALL GetTypeInfo(UINT i, LCID lcid, TypeInfoOut* ppTInfo) override {                            \
    return dispTypeInfo(kIface_##Iface, i, lcid, ppTInfo);                                                        \
  }                                                                                                               \
  HRESULT VESK_STDCALL GetIDsOfNames(REFIID riid, OLECHAR** names, UINT count, LCID, DISPID* ids) override {      \
    return dispIDsOfNames(kIface_##Iface, riid, names, count, ids);                                               \
  }                                                                                                               \
  HRESULT VESK_STDCALL Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,      \
                              EXCEPINFO* excep, UINT* argErr) override {                                          \
    return dispInvoke(kIface_##Iface, static_cast<Iface*>(this), id, riid, flags, params, result, excep, argErr); \
  }

struct ClassDesc {
  const char* name;
  GUID clsid;
  const char* clsidText;
  const char* progIdWord;
  int script;
  ObjectBase* (*make)(IUnknown* outer);
};

// The module's class list, in registration and lookup order.
extern const ClassDesc* const kClassList;
extern const uint32_t kClassCount;

// The class factory of a class, made once and kept while the module lives.
IClassFactory* classFactory(const ClassDesc& c);

// Creates an object of a class through the registry, as a client would:
// the InprocServer32 module of the CLSID, its DllGetClassObject, IUnknown,
// then the interface asked for. Null when any step fails.
void* createByClsid(const GUID& clsid, const char* clsidText, const GUID& iid);

}  // namespace vesk::automation
