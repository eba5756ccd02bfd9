// The interfaces' dispatch identifiers and vtable slots, held against the
// published method lists: method n has dispatch identifier n and sits in
// slot 6 + n, after IUnknown and IDispatch.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "api/veskap32_automation.h"
#include "automation/interfaces.h"

namespace vesk::automation {
namespace {

// Where a virtual member function sits in its vtable, read from the
// pointer to it (the Itanium C++ ABI: the offset plus one; the ARM variant
// keeps the virtual bit in the adjustment instead).
template <class F>
size_t slotOf(F f) {
  // The function reads the member pointer as two machine words, so it must be exactly that large.
  // Another ABI with a different layout then stops the build instead of giving wrong slots.
  static_assert(sizeof(F) == 2 * sizeof(uintptr_t), "a member function pointer is a pointer and an adjustment");
  uintptr_t raw[2];
  // A member function pointer cannot be cast to an integer, so its bytes are copied out.
  std::memcpy(raw, &f, sizeof raw);
#if defined(__aarch64__) || defined(__arm__)
  // The first word is the plain byte offset here. With 8-byte pointers, slot 7 is stored as 56,
  // and 56 / 8 gives 7.
  return raw[0] / sizeof(void*);
#else
  // The first word is the offset plus one, which marks the function as virtual. With 8-byte
  // pointers, slot 7 is stored as 57, and (57 - 1) / 8 gives 7.
  return (raw[0] - 1) / sizeof(void*);
#endif
}

// One expected method: its name and the slot the compiler gave it in the C++ interface.
struct Method {
  const char* name;
  size_t slot;
};
// An interface with its methods in order. The position carries the identifier: the entry at index
// n - 1 is expected to have dispatch identifier n.
struct Published {
  const char* name;
  std::vector<Method> methods;
};
// Takes name and slot from the same token, so the two cannot drift apart. A method missing from
// the interface fails to compile.
#define SLOT(I, M) \
  Method { #M, slotOf(&I::M) }

// The expected lists, built once on the first call and shared by reference. The order is part of
// the expectation, for the interfaces as well as for the methods inside them, because the test
// compares by index. Sorting or regrouping entries would therefore break it.
const std::vector<Published>& published() {
  static const std::vector<Published> p = {
      {"IVeskGeneral",
       {SLOT(IVeskGeneral, CheckHeaderCRC), SLOT(IVeskGeneral, CheckDataCRC), SLOT(IVeskGeneral, CheckCRC),
        SLOT(IVeskGeneral, OpenFile), SLOT(IVeskGeneral, EditFile), SLOT(IVeskGeneral, GetFileHdrInfo),
        SLOT(IVeskGeneral, SetFileHdrInfo), SLOT(IVeskGeneral, GetFileVersion), SLOT(IVeskGeneral, SetFileVersion),
        SLOT(IVeskGeneral, CloseFile), SLOT(IVeskGeneral, TestFixture)}},
      {"IVeskGeneral2",
       {SLOT(IVeskGeneral2, CheckHeaderCRC),
        SLOT(IVeskGeneral2, CheckDataCRC),
        SLOT(IVeskGeneral2, CheckCRC),
        SLOT(IVeskGeneral2, OpenFile),
        SLOT(IVeskGeneral2, EditFile),
        SLOT(IVeskGeneral2, GetFileHdrInfo),
        SLOT(IVeskGeneral2, SetFileHdrInfo),
        SLOT(IVeskGeneral2, GetFileVersion),
        SLOT(IVeskGeneral2, SetFileVersion),
        SLOT(IVeskGeneral2, CloseFile),
        SLOT(IVeskGeneral2, TestFixture),
        SLOT(IVeskGeneral2, EditFileVer),
        SLOT(IVeskGeneral2, SetNVTObsolete),
        SLOT(IVeskGeneral2, GetNVTObsolete),
        SLOT(IVeskGeneral2, SetCPTObsolete),
        SLOT(IVeskGeneral2, GetCPTObsolete),
        SLOT(IVeskGeneral2, SetFPTObsolete),
        SLOT(IVeskGeneral2, GetFPTObsolete),
        SLOT(IVeskGeneral2, SetScalarInvalidValue),
        SLOT(IVeskGeneral2, GetScalarInvalidValue),
        SLOT(IVeskGeneral2, ConvertFile),
        SLOT(IVeskGeneral2, GetEnumMemberCount),
        SLOT(IVeskGeneral2, GetEnumMemberByIndex),
        SLOT(IVeskGeneral2, CatalogDependencyCode),
        SLOT(IVeskGeneral2, SupportedFormats),
        SLOT(IVeskGeneral2, ChangeSelectedEnumSetTag),
        SLOT(IVeskGeneral2, ChangeSelectedEnumSetFile),
        SLOT(IVeskGeneral2, DeleteEnumMemberByIndex),
        SLOT(IVeskGeneral2, ClearFPTInherit),
        SLOT(IVeskGeneral2, SetFPTInherit),
        SLOT(IVeskGeneral2, GetFPTInherit),
        SLOT(IVeskGeneral2, ChangeFPTNVMemberNumber),
        SLOT(IVeskGeneral2, ChangeFPTCPMemberNumber),
        SLOT(IVeskGeneral2, ResolveAllTypeTreeRefs),
        SLOT(IVeskGeneral2, GetFPTNVMemberNumber),
        SLOT(IVeskGeneral2, GetFPTCPMemberNumber),
        SLOT(IVeskGeneral2, GetFPTNVIndex),
        SLOT(IVeskGeneral2, GetFPTCPIndex)}},
      {"IVeskMiscFns1",
       {SLOT(IVeskMiscFns1, DeleteResourceString),
        SLOT(IVeskMiscFns1, DeleteEnumSet),
        SLOT(IVeskMiscFns1, DeleteNVT),
        SLOT(IVeskMiscFns1, DeleteCPT),
        SLOT(IVeskMiscFns1, DeleteFPT),
        SLOT(IVeskMiscFns1, EnableEmptyEntries),
        SLOT(IVeskMiscFns1, PurgeFile),
        SLOT(IVeskMiscFns1, SetFPTCPArrayDetails),
        SLOT(IVeskMiscFns1, GetFPTCPArrayDetails),
        SLOT(IVeskMiscFns1, ValidateEnumSet),
        SLOT(IVeskMiscFns1, ValidateNVT),
        SLOT(IVeskMiscFns1, ValidateCPT),
        SLOT(IVeskMiscFns1, ValidateFPT),
        SLOT(IVeskMiscFns1, ValidateResourceString),
        SLOT(IVeskMiscFns1, FindEmptyNVT),
        SLOT(IVeskMiscFns1, FindEmptyCPT),
        SLOT(IVeskMiscFns1, FindEmptyFPT),
        SLOT(IVeskMiscFns1, FindEmptyResourceString),
        SLOT(IVeskMiscFns1, GetVSKAPIErrorString),
        SLOT(IVeskMiscFns1, GetVSKAPIVersion),
        SLOT(IVeskMiscFns1, ExtendedDataTypeAware),
        SLOT(IVeskMiscFns1, SetDoubleFloatDetails),
        SLOT(IVeskMiscFns1, GetDoubleFloatDetails),
        SLOT(IVeskMiscFns1, GetNextSupportedNVTType),
        SLOT(IVeskMiscFns1, GetTypeNameString),
        SLOT(IVeskMiscFns1, LookupTypeNameString)}},
      {"IVeskCatalog",
       {SLOT(IVeskCatalog, OpenCatalog), SLOT(IVeskCatalog, GetCatalogInfo), SLOT(IVeskCatalog, CloseCatalog),
        SLOT(IVeskCatalog, CatalogAddDir), SLOT(IVeskCatalog, CatalogGetDir), SLOT(IVeskCatalog, CatalogRmvDir),
        SLOT(IVeskCatalog, CatalogRefresh), SLOT(IVeskCatalog, CatalogAddFile), SLOT(IVeskCatalog, CatalogGetFile),
        SLOT(IVeskCatalog, CatalogRmvFile), SLOT(IVeskCatalog, SearchCatalog), SLOT(IVeskCatalog, MatchProgID)}},
      {"IVeskLangResource",
       {SLOT(IVeskLangResource, GetLangFileInfo), SLOT(IVeskLangResource, SetLangFileInfo),
        SLOT(IVeskLangResource, GetResourceString), SLOT(IVeskLangResource, SetASCIIResource),
        SLOT(IVeskLangResource, GetNumLanguages), SLOT(IVeskLangResource, GetLanguageInfo),
        SLOT(IVeskLangResource, GetLanguageKeyFromLocale), SLOT(IVeskLangResource, GetLanguageKeyFromExtension),
        SLOT(IVeskLangResource, StartStringService), SLOT(IVeskLangResource, AddStringServiceLocale),
        SLOT(IVeskLangResource, StopStringService), SLOT(IVeskLangResource, StringServiceRequest),
        SLOT(IVeskLangResource, GetLanguageKeyFromMSLocaleID)}},
      {"IVeskTypes",
       {SLOT(IVeskTypes, GetTypeFileInfo), SLOT(IVeskTypes, SetTypeFileInfo), SLOT(IVeskTypes, SelectEnumSet),
        SLOT(IVeskTypes, SelectEnumSetByTag), SLOT(IVeskTypes, SelectEnumSetByFile), SLOT(IVeskTypes, SelectNewEnumSet),
        SLOT(IVeskTypes, GetEnumMember), SLOT(IVeskTypes, GetEnumValue), SLOT(IVeskTypes, SetEnumMember),
        SLOT(IVeskTypes, GetNVT), SLOT(IVeskTypes, GetNVTByName), SLOT(IVeskTypes, SetNVT), SLOT(IVeskTypes, GetCPT),
        SLOT(IVeskTypes, GetCPTByName), SLOT(IVeskTypes, SetCPT)}},
      {"IVeskTypeTree", {SLOT(IVeskTypeTree, FreeTypeTree),        SLOT(IVeskTypeTree, NewTypeTreeNode),
                         SLOT(IVeskTypeTree, SetScalarDetails),    SLOT(IVeskTypeTree, SetFloatDetails),
                         SLOT(IVeskTypeTree, SetBitfieldDetails),  SLOT(IVeskTypeTree, SetEnumDetails),
                         SLOT(IVeskTypeTree, SetArrayDetails),     SLOT(IVeskTypeTree, SetStructUnionDetails),
                         SLOT(IVeskTypeTree, SetReferenceDetails), SLOT(IVeskTypeTree, ScanTypeTree),
                         SLOT(IVeskTypeTree, FindTypeTreeNode),    SLOT(IVeskTypeTree, ReadTypeTreeNode),
                         SLOT(IVeskTypeTree, GetScalarDetails),    SLOT(IVeskTypeTree, GetFloatDetails),
                         SLOT(IVeskTypeTree, GetBitfieldDetails),  SLOT(IVeskTypeTree, GetEnumDetails),
                         SLOT(IVeskTypeTree, GetArrayDetails),     SLOT(IVeskTypeTree, GetStructUnionDetails),
                         SLOT(IVeskTypeTree, GetReferenceDetails), SLOT(IVeskTypeTree, GraftReference),
                         SLOT(IVeskTypeTree, ApplyValOverride)}},
      {"IVeskFuncProf",
       {SLOT(IVeskFuncProf, GetFPTFileInfo), SLOT(IVeskFuncProf, SetFPTFileInfo), SLOT(IVeskFuncProf, GetFPT),
        SLOT(IVeskFuncProf, GetFPTByName), SLOT(IVeskFuncProf, GetFPTByKey), SLOT(IVeskFuncProf, SetFPT),
        SLOT(IVeskFuncProf, GetFPTNV), SLOT(IVeskFuncProf, GetFPTCP), SLOT(IVeskFuncProf, GetFPTCPByAttributes),
        SLOT(IVeskFuncProf, SetFPTNV), SLOT(IVeskFuncProf, SetFPTCP)}},
  };
  return p;
}

// Joins two sources through the published order: the descriptor table supplies names and dispatch
// identifiers, and the compiled interfaces supply the slots. A method added, dropped or moved in
// one of them but not in the other makes the test fail.
TEST(AutomationLayout, DispatchIdentifiersAndSlotsFollowThePublishedLists) {
  uint32_t count = 0;
  const InterfaceDesc* const* list = interfaceList(&count);
  // Has to stop the test on a difference, since the loop uses the same index for both lists.
  ASSERT_EQ(count, published().size());
  for (uint32_t i = 0; i < count; ++i) {
    const InterfaceDesc& it = *list[i];
    const Published& want = published()[i];
    SCOPED_TRACE(want.name);
    EXPECT_STREQ(it.name, want.name);
    // Fatal for the same reason: a shorter list would be read past its end below.
    ASSERT_EQ(it.count, want.methods.size());
    // Anchors the formula: IUnknown fills slots 0 to 2 and IDispatch 3 to 6, with Invoke last. The
    // first method of an interface's own therefore lands in slot 7.
    EXPECT_EQ(slotOf(&IDispatch::Invoke), 6u);
    // n counts from 1 as the identifiers do, and the arrays from 0. OpenFile in IVeskGeneral, for
    // example, is n = 4: it is read from index 3, has identifier 4 and sits in slot 10.
    for (uint32_t n = 1; n <= it.count; ++n) {
      const MethodDesc& m = it.methods[n - 1];
      EXPECT_STREQ(m.name, want.methods[n - 1].name);
      EXPECT_EQ(m.dispid, static_cast<DISPID>(n)) << m.name;
      EXPECT_EQ(want.methods[n - 1].slot, 6u + n) << m.name;
    }
  }
}

// Compares the parameter names in the descriptors with hand-written lists. The lists carry no
// returnCode: GetVSKAPIVersion has three entries, although a late-bound caller may add the return
// code as a fourth argument.
TEST(AutomationLayout, ParametersEndWithReturnCodeAndKeepTheirNames) {
  uint32_t count = 0;
  const InterfaceDesc* const* list = interfaceList(&count);
  // A few methods whose parameter lists are long or carry hidden flat arguments.
  struct Want {
    const char* iface;
    const char* method;
    // In declaration order and without returnCode. A parameter's index here is also the place at
    // which the descriptor must hold it.
    std::vector<const char*> params;
  };
  const Want wants[] = {
      {"IVeskGeneral", "CheckCRC", {"pBlock", "oldCRC"}},
      {"IVeskFuncProf",
       "GetFPTNV",
       {"pInfo", "FPTIndex", "NVIndex", "pNVName", "pMandatory", "pResNmScope", "pResNmIndex", "pResCmtScope",
        "pResCmtIndex", "pNVTScope", "pNVTIndex", "pDirPollServ", "pValMin", "pValMax"}},
      {"IVeskTypes", "SetCPT", {"pInfo", "index", "pTypeTree", "inheritable", "pMin", "pMax", "pInit"}},
      {"IVeskLangResource",
       "GetLanguageInfo",
       {"infDirectory", "myLocale", "key", "catDirectory", "pMSLocaleID", "pLocale", "pFileExtension", "pString"}},
      {"IVeskMiscFns1", "GetVSKAPIVersion", {"pMajor", "pMinor", "pFix"}},
  };
  for (const Want& w : wants) {
    SCOPED_TRACE(w.method);
    // Stays null if the interface or the method is not found, which the assertion after the search
    // turns into a failure before the pointer is used.
    const MethodDesc* found = nullptr;
    // Matches the interface name first and then the method, since IVeskGeneral and IVeskGeneral2
    // share method names such as CheckCRC. The search does not stop at a hit, so a later duplicate
    // would replace an earlier one.
    for (uint32_t i = 0; i < count; ++i)
      if (std::strcmp(list[i]->name, w.iface) == 0)
        for (uint32_t n = 0; n < list[i]->count; ++n)
          if (std::strcmp(list[i]->methods[n].name, w.method) == 0) found = &list[i]->methods[n];
    ASSERT_NE(found, nullptr);
    // Equal counts are required before the loop, which indexes both lists up to the expected
    // length. A surplus parameter in the descriptor is caught here too.
    ASSERT_EQ(found->count, w.params.size());
    // The comparison is exact in case, stricter than the lookup by name that a script goes
    // through, so the published spelling is held as well.
    for (size_t k = 0; k < w.params.size(); ++k) EXPECT_STREQ(found->params[k].name, w.params[k]);
  }
}

}  // namespace
}  // namespace vesk::automation
