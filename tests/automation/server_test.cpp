// The server around the classes: class factories, creation of the eight
// classes, QueryInterface, aggregation, the unload rule, registration in the
// file registry, and VeskGeneral2 with its contained VeskGeneral.
#include <string>

#include "automation/object.h"
#include "platform/module.h"
#include "platform/registry.h"
#include "tests/automation/auto_fixture.h"

namespace vesk::test {
namespace {

// word is the middle part of the class's ProgID, which differs from name for VeskLangResource and
// VeskFuncProf; name itself is used only in failure messages.
struct Class {
  const char* name;
  GUID clsid;
  GUID iid;
  const char* word;
};
const Class kClasses[] = {
    {"VeskGeneral", CLSID_VeskGeneral, IID_IVeskGeneral, "VeskGeneral"},
    {"VeskCatalog", CLSID_VeskCatalog, IID_IVeskCatalog, "VeskCatalog"},
    {"VeskLangResource", CLSID_VeskLangResource, IID_IVeskLangResource, "VeskLangRsrc"},
    {"VeskTypes", CLSID_VeskTypes, IID_IVeskTypes, "VeskTypes"},
    {"VeskTypeTree", CLSID_VeskTypeTree, IID_IVeskTypeTree, "VeskTypeTree"},
    {"VeskFuncProf", CLSID_VeskFuncProf, IID_IVeskFuncProf, "VeskFuncProfTmplt"},
    {"VeskGeneral2", CLSID_VeskGeneral2, IID_IVeskGeneral2, "VeskGeneral2"},
    {"VeskMiscFns1", CLSID_VeskMiscFns1, IID_IVeskMiscFns1, "VeskMiscFns1"},
};
// Names no class or interface of the server, so both lookups must refuse it.
const GUID kForeign = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};

// Same form as the registry keys: upper-case hexadecimal with leading zeros, so kForeign gives
// {12345678-1234-1234-0102-030405060708}. The 38 characters and the terminator fit b.
std::string braced(const GUID& g) {
  char b[40];
  std::snprintf(b, sizeof b, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", static_cast<unsigned>(g.Data1),
                g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
                g.Data4[7]);
  return b;
}

using Server = AutoTest;

TEST_F(Server, ClassObjects) {
  // A non-null start value makes it visible that a refused request sets the pointer to null.
  void* p = reinterpret_cast<void*>(1);
  EXPECT_EQ(DllGetClassObject(CLSID_VeskGeneral, IID_IClassFactory, nullptr), E_POINTER);
  EXPECT_EQ(DllGetClassObject(kForeign, IID_IClassFactory, &p), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(DllGetClassObject(CLSID_VeskGeneral, kForeign, &p), E_NOINTERFACE);
  // One factory per class, made once and kept.
  IClassFactory* a = nullptr;
  IClassFactory* b = nullptr;
  ASSERT_EQ(DllGetClassObject(CLSID_VeskTypes, IID_IClassFactory, reinterpret_cast<void**>(&a)), S_OK);
  // The second request goes through IUnknown, yet must give the same factory as the first. Each
  // success hands out a reference, hence the two releases.
  ASSERT_EQ(DllGetClassObject(CLSID_VeskTypes, IID_IUnknown, reinterpret_cast<void**>(&b)), S_OK);
  EXPECT_EQ(static_cast<void*>(a), static_cast<void*>(b));
  a->Release();
  b->Release();
}

// Starts from IUnknown, goes to the class's own interface and IDispatch and back to IUnknown, then
// tries the interfaces of the other classes. COM defines object identity by the IUnknown pointer,
// so the way back must end at the same address.
TEST_F(Server, EveryClassAnswersItsInterfacesAndNoOther) {
  for (const Class& c : kClasses) {
    SCOPED_TRACE(c.name);
    Ptr<IUnknown> unk(createObject<IUnknown>(c.clsid, IID_IUnknown));
    ASSERT_TRUE(unk);
    void* face = nullptr;
    ASSERT_EQ(unk->QueryInterface(c.iid, &face), S_OK);
    Ptr<IDispatch> own(static_cast<IDispatch*>(face));
    ASSERT_EQ(unk->QueryInterface(IID_IDispatch, &face), S_OK);
    Ptr<IDispatch> disp(static_cast<IDispatch*>(face));
    EXPECT_EQ(own.get(), disp.get());  // the dual interface is the IDispatch
    // IUnknown from any interface is the object's identity.
    ASSERT_EQ(own->QueryInterface(IID_IUnknown, &face), S_OK);
    EXPECT_EQ(face, static_cast<void*>(unk.get()));
    static_cast<IUnknown*>(face)->Release();
    const bool general2 = c.clsid == CLSID_VeskGeneral2;
    for (const Class& other : kClasses) {
      if (other.iid == c.iid) continue;
      // VeskGeneral2 is the one class that answers for another one, as it exposes IVeskGeneral
      // too.
      const bool expected = general2 && other.iid == IID_IVeskGeneral;
      // Reset in each round, because a pointer left null by the previous refusal would pass the
      // check below without proving anything.
      face = reinterpret_cast<void*>(1);
      EXPECT_EQ(unk->QueryInterface(other.iid, &face), expected ? S_OK : E_NOINTERFACE) << other.name;
      if (expected) {
        static_cast<IUnknown*>(face)->Release();
      } else {
        EXPECT_EQ(face, nullptr);
      }
    }
    EXPECT_EQ(unk->QueryInterface(IID_IClassFactory, &face), E_NOINTERFACE);
    EXPECT_EQ(unk->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
  }
}

// An outer object that aggregates a class: it counts its own references and
// hands out the inner object's interface.
class Outer final : public IUnknown {
 public:
  // Answers only IUnknown itself and hands everything else to inner, which must be set before such
  // a request. A QueryInterface on the inner object's other interfaces comes back here, which
  // queries records.
  HRESULT VESK_STDCALL QueryInterface(REFIID riid, void** ppv) override {
    ++queries;
    if (riid == IID_IUnknown) {
      *ppv = this;
      AddRef();
      return S_OK;
    }
    return inner->QueryInterface(riid, ppv);
  }
  ULONG VESK_STDCALL AddRef() override { return ++refs; }
  // Deletes nothing at zero, since the test keeps the object on the stack; the count is there to
  // be compared.
  ULONG VESK_STDCALL Release() override { return --refs; }
  // The inner object's own unknown, which does not delegate; the test releases it last, and that
  // destroys the object.
  IUnknown* inner = nullptr;
  ULONG refs = 1;
  int queries = 0;
};

TEST_F(Server, Aggregation) {
  IClassFactory* factory = nullptr;
  ASSERT_EQ(DllGetClassObject(CLSID_VeskCatalog, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  Outer outer;
  void* p = reinterpret_cast<void*>(1);
  // COM lets an aggregated object be created only through IUnknown, since the outer object has to
  // hold the unknown that does not delegate.
  EXPECT_EQ(factory->CreateInstance(&outer, IID_IVeskCatalog, &p), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(p, nullptr);
  ASSERT_EQ(factory->CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void**>(&outer.inner)), S_OK);
  factory->Release();
  EXPECT_EQ(outer.refs, 1u);  // the inner unknown counts itself

  // The inner interface delegates IUnknown to the outer object.
  void* face = nullptr;
  ASSERT_EQ(outer.inner->QueryInterface(IID_IVeskCatalog, &face), S_OK);
  EXPECT_EQ(outer.refs, 2u);
  auto* catalog = static_cast<IVeskCatalog*>(face);
  void* identity = nullptr;
  ASSERT_EQ(catalog->QueryInterface(IID_IUnknown, &identity), S_OK);
  EXPECT_EQ(identity, static_cast<void*>(&outer));
  EXPECT_GE(outer.queries, 1);
  // Gives back the reference that the query for identity took: the count went from 2 to 3 and
  // returns to 2, and the release of catalog brings it to 1.
  outer.Release();
  int32_t rc = -1;
  EXPECT_EQ(catalog->MatchProgID(0, nullptr, nullptr, &rc), S_OK);
  catalog->Release();
  EXPECT_EQ(outer.refs, 1u);
  EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
  // The inner unknown keeps a count apart from outer.refs; when it reaches 0 the object is gone
  // and the module may unload.
  EXPECT_EQ(outer.inner->Release(), 0u);
  EXPECT_EQ(DllCanUnloadNow(), S_OK);
}

TEST_F(Server, UnloadWhileNoObjectAndNoLock) {
  EXPECT_EQ(DllCanUnloadNow(), S_OK);
  IVeskMiscFns1* misc = createObject<IVeskMiscFns1>(CLSID_VeskMiscFns1, IID_IVeskMiscFns1);
  ASSERT_NE(misc, nullptr);
  EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
  // A further reference and its release leave the answer alone, as what counts is live objects:
  // only the last Release frees the module.
  misc->AddRef();
  misc->Release();
  EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
  misc->Release();
  EXPECT_EQ(DllCanUnloadNow(), S_OK);

  IClassFactory* factory = nullptr;
  ASSERT_EQ(DllGetClassObject(CLSID_VeskTypeTree, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  EXPECT_EQ(DllCanUnloadNow(), S_OK);  // a factory alone keeps nothing loaded
  // A lock holds the module without any object, and LockServer(1) needs its matching
  // LockServer(0).
  factory->LockServer(1);
  EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
  factory->LockServer(0);
  EXPECT_EQ(DllCanUnloadNow(), S_OK);
  factory->Release();
}

// A null name reads the default value. The marker tells a value that is not there from one that is
// empty, but it does not say whether the key exists.
std::string value(const std::string& key, const char* name = nullptr) {
  std::string v;
  return platform::registryQueryValue(platform::kClassesRoot, key, name, &v) ? v : std::string("<missing>");
}
bool exists(const std::string& key) { return platform::registryKeyExists(platform::kClassesRoot, key); }

TEST_F(Server, RegistrationWritesTheKeyTableAndTheTypeLibrary) {
  // A stale class key is replaced whole.
  platform::registrySetValue(platform::kClassesRoot, "CLSID\\" + braced(CLSID_VeskTypes) + "\\Stale", nullptr, "x");
  ASSERT_EQ(DllRegisterServer(), S_OK);
  const std::string module = platform::thisModulePath();
  // Each round ends by registering again, so round 0 checks the first registration and round 1 the
  // second.
  for (int round = 0; round < 2; ++round) {  // registering again gives the same keys
    SCOPED_TRACE(round);
    for (const Class& c : kClasses) {
      SCOPED_TRACE(c.name);
      // For VeskLangResource p is IPelmoraDvcRsrc.VeskLangRsrc, v the same with .1 at the end, and
      // d is VeskLangRsrc Class. The ProgIDs with and without version must lead to the same CLSID.
      const std::string p = std::string("IPelmoraDvcRsrc.") + c.word, v = p + ".1", d = std::string(c.word) + " Class";
      const std::string g = braced(c.clsid), key = "CLSID\\" + g;
      EXPECT_EQ(value(v), d);
      EXPECT_EQ(value(v + "\\CLSID"), g);
      EXPECT_EQ(value(p), d);
      EXPECT_EQ(value(p + "\\CLSID"), g);
      EXPECT_EQ(value(p + "\\CurVer"), v);
      EXPECT_EQ(value(key), d);
      EXPECT_EQ(value(key + "\\ProgID"), v);
      EXPECT_EQ(value(key + "\\VersionIndependentProgID"), p);
      EXPECT_TRUE(exists(key + "\\Programmable"));
      // The key is a bare marker: present, but without a default value.
      EXPECT_EQ(value(key + "\\Programmable"), "<missing>");
      EXPECT_EQ(value(key + "\\InprocServer32"), module);
      EXPECT_EQ(value(key + "\\InprocServer32", "ThreadingModel"), "Apartment");
      EXPECT_EQ(value(key + "\\TypeLib"), "{1CB4B4C0-EC74-11CF-8CC7-444553540000}");
    }
    EXPECT_FALSE(exists("CLSID\\" + braced(CLSID_VeskTypes) + "\\Stale"));
    const std::string lib = "TypeLib\\{1CB4B4C0-EC74-11CF-8CC7-444553540000}\\1.0";
    EXPECT_EQ(value(lib), "Pelmora Dev Rsrc Files 1.0 Type Library");
    // The directory of the module without its last separator, so /a/b.so gives /a.
    EXPECT_EQ(value(lib + "\\HELPDIR"), module.substr(0, module.find_last_of("/\\")));
#if defined(_WIN32)  // written by the runtime's RegisterTypeLib, with the library's own flags
    EXPECT_EQ(value(lib + "\\0\\win64"), module);
    EXPECT_NE(value(lib + "\\FLAGS"), "<missing>");
#else
    EXPECT_EQ(value(lib + "\\0\\posix"), module);
    EXPECT_EQ(value(lib + "\\FLAGS"), "0");
#endif
    ASSERT_EQ(DllRegisterServer(), S_OK);
  }
}

TEST_F(Server, UnregistrationRemovesWhatRegistrationWrote) {
  platform::registrySetValue(platform::kClassesRoot, "CLSID\\{00000000-1111-2222-3333-444444444444}", nullptr, "other");
  ASSERT_EQ(DllRegisterServer(), S_OK);
  EXPECT_EQ(DllUnregisterServer(), S_OK);
  // Only the server's own entries may go: the shared parent keys and a foreign class stay.
  EXPECT_TRUE(exists("CLSID"));
  EXPECT_EQ(value("CLSID\\{00000000-1111-2222-3333-444444444444}"), "other");
  for (const Class& c : kClasses) {
    const std::string p = std::string("IPelmoraDvcRsrc.") + c.word;
    EXPECT_FALSE(exists(p)) << p;
    EXPECT_FALSE(exists(p + ".1")) << p;
    EXPECT_FALSE(exists("CLSID\\" + braced(c.clsid))) << c.name;
  }
  EXPECT_FALSE(exists("TypeLib\\{1CB4B4C0-EC74-11CF-8CC7-444553540000}"));
  EXPECT_TRUE(exists("TypeLib"));
  EXPECT_EQ(DllUnregisterServer(), S_OK);  // nothing left to remove

  // Another version of the library keeps the LIBID key.
  platform::registrySetValue(platform::kClassesRoot, "TypeLib\\{1CB4B4C0-EC74-11CF-8CC7-444553540000}\\2.0", nullptr,
                             "later");
  ASSERT_EQ(DllRegisterServer(), S_OK);
  EXPECT_EQ(DllUnregisterServer(), S_OK);
  EXPECT_FALSE(exists("TypeLib\\{1CB4B4C0-EC74-11CF-8CC7-444553540000}\\1.0"));
  EXPECT_EQ(value("TypeLib\\{1CB4B4C0-EC74-11CF-8CC7-444553540000}\\2.0"), "later");
  // The system registry outlives the test (on Windows).
  platform::registryDeleteKey(platform::kClassesRoot, "TypeLib\\{1CB4B4C0-EC74-11CF-8CC7-444553540000}\\2.0");
  platform::registryDeleteEmptyKey(platform::kClassesRoot, "TypeLib\\{1CB4B4C0-EC74-11CF-8CC7-444553540000}");
  platform::registryDeleteKey(platform::kClassesRoot, "CLSID\\{00000000-1111-2222-3333-444444444444}");
}

#if !defined(_WIN32)  // a registry file that is not one
TEST_F(Server, RegistrationThatCannotWriteFails) {
  writeFileBytes(registry, "not a registry file\n");
  EXPECT_NE(DllRegisterServer(), S_OK);
  // The failed registration must leave the file's bytes as they were.
  EXPECT_EQ(readFileBytes(registry), "not a registry file\n");
}
#endif

TEST_F(Server, General2DelegatesToItsContainedGeneral) {
  const Bstr block{std::string("31 32 33 34 35 36 37 38 39")};  // "123456789": CRC-16/ARC 0xBB3D
  int32_t viaGeneral = -1;
  // Works before DllRegisterServer is called, and so gives the reference result for the delegated
  // calls below.
  Ptr<IVeskGeneral> general(createObject<IVeskGeneral>(CLSID_VeskGeneral, IID_IVeskGeneral));
  ASSERT_EQ(general->CheckCRC(block.get(), 0xBB3D, &viaGeneral), S_OK);
  EXPECT_EQ(viaGeneral, VeskOk);

  {  // Without registration the contained object cannot be found.
    Ptr<IVeskGeneral2> lone(createObject<IVeskGeneral2>(CLSID_VeskGeneral2, IID_IVeskGeneral2));
    ASSERT_TRUE(lone);
    int32_t rc = -1;
    // The call itself fails instead of returning a result code, and rc keeps its -1.
    EXPECT_EQ(lone->CheckCRC(block.get(), 0xBB3D, &rc), E_POINTER);
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(lone->SupportedFormats(VeskFileLanguage, nullptr, nullptr, &rc), S_OK);  // methods 12+ still work
    EXPECT_EQ(rc, VeskOk);
  }

  ASSERT_EQ(DllRegisterServer(), S_OK);
  // Created only after registration, since the contained object is found through the registry.
  Ptr<IVeskGeneral2> g2(createObject<IVeskGeneral2>(CLSID_VeskGeneral2, IID_IVeskGeneral2));
  ASSERT_TRUE(g2);
  void* face = nullptr;
  ASSERT_EQ(g2->QueryInterface(IID_IVeskGeneral, &face), S_OK);
  Ptr<IVeskGeneral> inner(static_cast<IVeskGeneral*>(face));
  // One right and one wrong checksum, so that agreement cannot come from a fixed answer: 0xBB3D
  // must give VeskOk and 0x1234 VeskErrCrc on all three routes.
  for (int32_t crc : {0xBB3D, 0x1234}) {
    int32_t a = -1, b = -1, c = -1;
    ASSERT_EQ(general->CheckCRC(block.get(), crc, &a), S_OK);
    ASSERT_EQ(g2->CheckCRC(block.get(), crc, &b), S_OK);
    ASSERT_EQ(inner->CheckCRC(block.get(), crc, &c), S_OK);
    EXPECT_EQ(a, crc == 0xBB3D ? VeskOk : VeskErrCrc);
    EXPECT_EQ(b, a);
    EXPECT_EQ(c, a);
  }
  // The own IVeskGeneral belongs to the same object.
  void* identity = nullptr;
  ASSERT_EQ(inner->QueryInterface(IID_IUnknown, &identity), S_OK);
  void* g2Identity = nullptr;
  ASSERT_EQ(g2->QueryInterface(IID_IUnknown, &g2Identity), S_OK);
  EXPECT_EQ(identity, g2Identity);
  static_cast<IUnknown*>(identity)->Release();
  static_cast<IUnknown*>(g2Identity)->Release();
}

// The registration is complete but for the module path, which now names a file that the test does
// not create. Creation by CLSID then gives null, and VeskGeneral2 answers as if nothing were
// registered: E_POINTER.
TEST_F(Server, CreationThroughTheRegistryNeedsAModule) {
  ASSERT_EQ(DllRegisterServer(), S_OK);
  platform::registrySetValue(platform::kClassesRoot, "CLSID\\" + braced(CLSID_VeskGeneral) + "\\InprocServer32",
                             nullptr, dir.file("missing.so"));
  EXPECT_EQ(automation::createByClsid(CLSID_VeskGeneral, braced(CLSID_VeskGeneral).c_str(), IID_IVeskGeneral), nullptr);
  Ptr<IVeskGeneral2> g2(createObject<IVeskGeneral2>(CLSID_VeskGeneral2, IID_IVeskGeneral2));
  int32_t rc = -1;
  EXPECT_EQ(g2->TestFixture(0, &rc), E_POINTER);
}

}  // namespace
}  // namespace vesk::test
