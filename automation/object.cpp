/*
 * Carries objects from creation to deletion, and counts what keeps the module loaded. A class
 * factory makes an object, holds its inner IUnknown while construct runs, then queries it for the
 * interface the client wants. The inner count alone decides when the object is deleted.
 * createByClsid reaches a factory from outside, through the registry and DllGetClassObject.
 */
#include "automation/object.h"

#include <mutex>
#include <new>
#include <string>

#include "platform/module.h"
#include "platform/registry.h"

namespace vesk::automation {
namespace {

std::atomic<long> g_locks{0};

class ClassFactory final : public IClassFactory {
 public:
  explicit ClassFactory(const ClassDesc& c) : class_(c) {}
  HRESULT VESK_STDCALL QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
      *ppv = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // The factory lives as long as the module; its count only tells clients apart.
  ULONG VESK_STDCALL AddRef() override { return ++refs_; }
  ULONG VESK_STDCALL Release() override { return refs_ > 1 ? --refs_ : 1; }
  HRESULT VESK_STDCALL CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    // An aggregated object hands its outer nothing but its inner IUnknown.
    if (outer != nullptr && riid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
    ObjectBase* object = class_.make(outer);
    if (object == nullptr) return E_OUTOFMEMORY;
    IUnknown* inner = object->inner();
    // A new object starts at 0 references, so without this a passing AddRef and Release during
    // construct would delete it.
    inner->AddRef();  // holds the object through construction
    try {
      object->construct();
    } catch (...) {
      inner->Release();
      return E_OUTOFMEMORY;
    }
    // A successful query raises the count from 1 to 2 and the Release below leaves the client's
    // one; after a failed query that Release deletes the object.
    const HRESULT hr = inner->QueryInterface(riid, ppv);
    inner->Release();
    return hr;
  }
  HRESULT VESK_STDCALL LockServer(BOOL lock) override {
    if (lock) {
      lockModule();
    } else {
      unlockModule();
    }
    return S_OK;
  }

 private:
  const ClassDesc& class_;
  std::atomic<ULONG> refs_{1};
};

std::mutex g_factoryMutex;

}  // namespace

void lockModule() { g_locks.fetch_add(1); }
void unlockModule() { g_locks.fetch_sub(1); }
long moduleLockCount() { return g_locks.load(); }

HRESULT ObjectBase::Inner::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  void* face = riid == IID_IUnknown ? static_cast<IUnknown*>(this) : owner->face(riid);
  *ppv = face;
  if (face == nullptr) return E_NOINTERFACE;
  // Counted through the face itself, so an aggregated object's interface adds its reference to the
  // outer object, while IID_IUnknown counts here.
  static_cast<IUnknown*>(face)->AddRef();
  return S_OK;
}

ULONG ObjectBase::Inner::AddRef() { return ++refs; }

ULONG ObjectBase::Inner::Release() {
  // Kept in a local because this Inner is a member of *owner and is gone after the delete.
  const ULONG left = --refs;
  if (left == 0) delete owner;
  return left;
}

IClassFactory* classFactory(const ClassDesc& c) {
  static ClassFactory* factories[16] = {};
  // The position in kClassList picks the slot, so c must be the list's own element, not a copy,
  // and the list may hold at most 16 classes.
  const size_t i = static_cast<size_t>(&c - kClassList);
  if (i >= kClassCount) return nullptr;
  std::lock_guard<std::mutex> hold(g_factoryMutex);
  // A failed allocation leaves the slot null, and the next call tries again.
  if (factories[i] == nullptr) factories[i] = new (std::nothrow) ClassFactory(c);
  return factories[i];
}

void* createByClsid(const GUID& clsid, const char* clsidText, const GUID& iid) {
  std::string path;
  if (!platform::registryQueryValue(platform::kClassesRoot, std::string("CLSID\\") + clsidText + "\\InprocServer32",
                                    nullptr, &path))
    return nullptr;
  using GetClassObject = HRESULT(VESK_STDCALL*)(REFCLSID, REFIID, void**);
  GetClassObject get = &DllGetClassObject;
  // A class registered to this module uses the function directly, without a symbol lookup.
  if (!platform::isThisModule(path)) {
    get = reinterpret_cast<GetClassObject>(platform::moduleSymbol(path, "DllGetClassObject"));
    if (get == nullptr) return nullptr;
  }
  IClassFactory* factory = nullptr;
  if (get(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)) != S_OK || factory == nullptr) return nullptr;
  IUnknown* unknown = nullptr;
  HRESULT hr = factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&unknown));
  factory->Release();
  if (hr != S_OK || unknown == nullptr) return nullptr;
  void* out = nullptr;
  // The interface takes its own reference, which passes to the caller; the one on unknown is
  // dropped whether or not the query succeeds.
  hr = unknown->QueryInterface(iid, &out);
  unknown->Release();
  return hr == S_OK ? out : nullptr;
}

}  // namespace vesk::automation
