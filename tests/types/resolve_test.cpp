// Resolving references: each reference is replaced by the NVT it names in
// the type file that the catalog finds for the device under the reference's
// scope, references inside grafted types too, until none is left; missing
// files, scopes and slots, cycles and trees that grow without bound end it
// with an error and a tree that can still be walked and freed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fault_env.h"
#include "tests/types/type_fixture.h"

namespace vesk::test {
namespace {

struct Ref {
  const char* name;
  uint32_t scope, index, size;
};

// A struct (or union) whose fields are all references.
TypeTree* refsType(const std::string& name, const std::vector<Ref>& refs, uint32_t kind = kStruct) {
  Tree tree;
  EXPECT_EQ(tree.aggregate(kind, name.c_str(), static_cast<uint32_t>(refs.size())), VeskErrIncomplete);
  for (const Ref& r : refs) tree.reference(r.name, r.scope, r.index, r.size);
  return tree.release();
}

// The NVTs of the user file of scope 3 that most tests resolve against.
//   1 outer  { unsigned char x; ref in -> 2 }     4 bytes
//   2 inner  { unsigned long y; unsigned char z; } 3 bytes
//   3 self   { ref again -> 3 }
//   4, 5, 6  { ref -> 5 }, { ref -> 6 }, { ref -> 4 }
//   7 gone   { ref -> scope 5, where no file serves }
//   8        an empty slot
void storeTypes(FileInfo* info) {
  Tree outer;
  outer.aggregate(kStruct, "UNVTouter", 2);
  outer.scalar(kUChar, "x", 0, 9);
  ASSERT_EQ(outer.reference("in", 3, 2, 3), VeskOk);
  ASSERT_EQ(VeskSetNVT(info, 1, outer.t), VeskOk);
  Tree inner;
  inner.aggregate(kStruct, "UNVTinner", 2);
  inner.scalar(kULong, "y", 0, 500);
  ASSERT_EQ(inner.scalar(kUChar, "z", 1, 2), VeskOk);
  ASSERT_EQ(VeskSetNVT(info, 2, inner.t), VeskOk);
  const std::vector<std::pair<std::string, Ref>> rest = {
      {"UNVTself", {"again", 3, 3, 1}}, {"UNVTcycA", {"a", 3, 5, 1}}, {"UNVTcycB", {"b", 3, 6, 1}},
      {"UNVTcycC", {"c", 3, 4, 1}},     {"UNVTgone", {"g", 5, 1, 1}},
  };
  uint16_t index = 3;
  for (const auto& [name, ref] : rest) {
    Tree t(refsType(name, {ref}));
    ASSERT_EQ(VeskSetNVT(info, index++, t.t), VeskOk);
  }
  ASSERT_EQ(VeskDeleteNVT(info, 8), VeskOk);
}

class TypeResolve : public TypeFileTest {
 protected:
  // Writes the type file (format 5, scope 3) with `store` and catalogues it.
  template <class Store>
  void makeCatalog(Store store) {
    FileInfo* info = create(5);
    store(info);
    ASSERT_EQ(VeskCloseFile(info), VeskOk);
    ASSERT_EQ(VeskOpenCatalog(dir.path().c_str(), 0, &catalog), VeskOk);
  }
  void TearDown() override {
    if (catalog != nullptr) {
      EXPECT_EQ(VeskCloseCatalog(catalog), VeskOk);
    }
  }
  ResultCode resolve(TypeTree* t, uint16_t* size = nullptr) {
    return VeskResolveAllTypeTreeRefs(catalog, kTypeRefId, t, size);
  }
  static bool hasRefs(TypeTree* t) {
    uint32_t refs = 0;
    EXPECT_EQ(VeskScanTypeTree(t, nullptr, &refs), VeskOk);
    return refs != 0;
  }

  CatalogInfo* catalog = nullptr;
};

TEST_F(TypeResolve, NestedReferencesAreResolvedInPlace) {
  makeCatalog(storeTypes);
  Tree tree;  // struct { ref f -> 1; unsigned char tail; }
  tree.aggregate(kStruct, "UNVTroot", 2);
  tree.reference("f", 3, 1, 4);
  ASSERT_EQ(tree.scalar(kUChar, "tail", 0, 1), VeskOk);
  uint16_t size = 0;
  ASSERT_EQ(resolve(tree.t, &size), VeskOk);
  EXPECT_EQ(size, 5);
  EXPECT_EQ(VeskReadTypeTreeNode(tree.t, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, nullptr),
            VeskErrSequence);  // left Idle
  EXPECT_EQ(describe(tree.t), (std::vector<std::string>{
                                  "9 UNVTroot @0:5 refs 0/0 0/0 0/0 fields 2",
                                  "9 f @0:4 refs 0/0 0/0 0/0 fields 2",
                                  "2 x @0:1 refs 0/0 0/0 0/0 0..9 scale 1,0,0 inv 0:0",
                                  "9 in @1:3 refs 0/0 0/0 0/0 fields 2",
                                  "6 y @1:2 refs 0/0 0/0 0/0 0..500 scale 1,0,0 inv 0:0",
                                  "2 z @3:1 refs 0/0 0/0 0/0 1..2 scale 1,0,0 inv 0:0",
                                  "2 tail @4:1 refs 0/0 0/0 0/0 0..1 scale 1,0,0 inv 0:0",
                              }));
  EXPECT_FALSE(hasRefs(tree.t));
}

TEST_F(TypeResolve, TreeWithoutReferencesAndRefusedArguments) {
  // The directory holds no type file: a search would fail, and none is made.
  ASSERT_EQ(VeskOpenCatalog(dir.path().c_str(), 0, &catalog), VeskOk);
  Tree plain(structType("UNVTplain", 3));
  uint16_t size = 0;
  EXPECT_EQ(resolve(plain.t, &size), VeskOk);
  EXPECT_EQ(size, 6);

  Tree building;
  ASSERT_EQ(building.node(kStruct, "UNVTb"), VeskErrIncomplete);
  FileInfo* typeFile = create(5);
  EXPECT_EQ(VeskResolveAllTypeTreeRefs(nullptr, kTypeRefId, plain.t, &size), VeskErrHandle);
  EXPECT_EQ(VeskResolveAllTypeTreeRefs(typeFile, kTypeRefId, plain.t, &size), VeskErrNotCatalog);
  EXPECT_EQ(VeskResolveAllTypeTreeRefs(catalog, nullptr, nullptr, &size), VeskErrParameter);
  EXPECT_EQ(VeskResolveAllTypeTreeRefs(catalog, kTypeRefId, nullptr, &size), VeskErrTreeHandle);
  EXPECT_EQ(resolve(building.t), VeskErrSequence);
  EXPECT_EQ(VeskCloseFile(typeFile), VeskOk);
}

// Every failure ends the resolution with the grafts made before it kept, a
// tree that can still be walked, and nothing leaked (the sanitizer build
// checks that referents and file handles are freed).
TEST_F(TypeResolve, FailuresKeepTheTreeWhole) {
  makeCatalog(storeTypes);
  struct Case {
    const char* what;
    Ref ref;
    ResultCode rc;
    size_t nodes;  // in the tree afterwards
  } cases[] = {
      {"cycle of one type", {"f", 3, 3, 1}, VeskErrDuplicate, 3},
      {"cycle of three types", {"f", 3, 4, 1}, VeskErrDuplicate, 5},
      {"missing scope inside a grafted type", {"f", 3, 7, 1}, VeskErrNotFound, 3},
      {"missing scope", {"f", 5, 1, 1}, VeskErrNotFound, 2},
      {"index past the last slot", {"f", 3, 99, 1}, VeskErrNotFound, 2},
      {"index 0", {"f", 3, 0, 1}, VeskErrParameter, 2},
      {"declared size differs from the referent's", {"f", 3, 2, 4}, VeskErrParameter, 2},
      {"empty slot of another size than its placeholder", {"f", 3, 8, 2}, VeskErrParameter, 2},
      {"empty slot: its placeholder of 1 byte", {"f", 3, 8, 1}, VeskOk, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Tree tree(refsType("UNVTroot", {c.ref}));
    EXPECT_EQ(resolve(tree.t), c.rc);
    const std::vector<std::string> lines = describe(tree.t);
    EXPECT_EQ(lines.size(), c.nodes);
    for (const std::string& line : lines) EXPECT_NE(line.substr(0, 3), "rc ");
    EXPECT_EQ(hasRefs(tree.t), c.rc != VeskOk);
  }
}

TEST_F(TypeResolve, FileThatVanishedSinceCataloguing) {
  makeCatalog(storeTypes);
  ASSERT_EQ(std::remove(path.c_str()), 0);
  Tree tree(refsType("UNVTroot", {{"f", 3, 2, 3}}));
  EXPECT_EQ(resolve(tree.t), VeskErrNotFound);
  EXPECT_EQ(describe(tree.t).size(), 2u);
}

// Two files, scopes 3 and 5: every file a resolution opens is closed, also
// when the second one cannot be opened (it vanished or is unreadable).
TEST_F(TypeResolve, EveryOpenedFileIsClosed) {
  makeCatalog([this](FileInfo* info) {
    Tree both;  // struct { unsigned char c; ref -> scope 5, NVT 1; }
    both.aggregate(kStruct, "UNVTboth", 2);
    both.scalar(kUChar, "c", 0, 1);
    ASSERT_EQ(both.reference("five", 5, 1, 1), VeskOk);
    ASSERT_EQ(VeskSetNVT(info, 1, both.t), VeskOk);
    FileInfo* five = nullptr;
    ASSERT_EQ(VeskEditFileVer(dir.file("five.typ").c_str(), VeskFileType, 5, &five), VeskErrNewFile);
    ASSERT_EQ(prepareTypeFile(five, 5), VeskOk);
    Tree leaf(scalarType("UNVTfive", kUChar, 0, 7));
    ASSERT_EQ(VeskSetNVT(five, 1, leaf.t), VeskOk);
    ASSERT_EQ(VeskCloseFile(five), VeskOk);
  });
  using platform::FaultEnv;
  for (const bool secondFails : {false, true}) {
    SCOPED_TRACE(secondFails ? "the second open fails" : "no fault");
    FaultEnv faults;
    if (secondFails) {
      faults.setOpenError(platform::OpenError::NotFound);
      faults.failAt(FaultEnv::Op::Open, 2);
    }
    Tree tree(refsType("UNVTroot", {{"f", 3, 1, 2}}));
    platform::Env* previous = platform::setEnvForTesting(&faults);
    const ResultCode rc = resolve(tree.t);
    platform::setEnvForTesting(previous);
    EXPECT_EQ(rc, secondFails ? VeskErrNotFound : VeskOk);
    EXPECT_EQ(faults.count(FaultEnv::Op::Open), 2u);
    EXPECT_EQ(faults.count(FaultEnv::Op::Close), secondFails ? 1u : 2u);
    EXPECT_EQ(describe(tree.t).size(), 4u);  // root, the grafted struct, c, and the last reference or its type
  }
}

// A chain of 1,000 types each holding a reference to the next; the tree
// ends 2,000 nodes deep.
TEST_F(TypeResolve, DeepChain) {
  constexpr uint16_t kLevels = 1000;
  makeCatalog([](FileInfo* info) {
    for (uint16_t i = 1; i < kLevels; ++i) {
      Tree t(refsType("UNVTlevel" + std::to_string(i), {{"next", 3, i + 1u, 1}}));
      ASSERT_EQ(VeskSetNVT(info, i, t.t), VeskOk);
    }
    Tree last(scalarType("UNVTbottom", kUChar, 0, 1));
    ASSERT_EQ(VeskSetNVT(info, kLevels, last.t), VeskOk);
  });
  Tree tree(refsType("UNVTroot", {{"top", 3, 1, 1}}));
  uint16_t size = 0;
  ASSERT_EQ(resolve(tree.t, &size), VeskOk);
  EXPECT_EQ(size, 1);
  const std::vector<std::string> lines = describe(tree.t);
  ASSERT_EQ(lines.size(), kLevels + 1u);
  EXPECT_EQ(lines.back().substr(0, 9), "2 next @0");
}

// Thousands of references to a few types, and a hostile file whose types
// double at every level without a cycle: the work is bounded.
TEST_F(TypeResolve, WideTreesAndUnboundedGrowth) {
  constexpr uint16_t kLevels = 24;
  makeCatalog([](FileInfo* info) {
    storeTypes(info);
    // 9.. : union { ref a -> next; ref b -> next; }, 1 byte each
    for (uint16_t i = 0; i < kLevels; ++i) {
      Tree t(refsType("UNVTdouble" + std::to_string(i), {{"a", 3, 10u + i, 1}, {"b", 3, 10u + i, 1}}, kUnion));
      ASSERT_EQ(VeskSetNVT(info, 9 + i, t.t), VeskOk);
    }
    Tree last(scalarType("UNVTleaf", kUChar, 0, 1));
    ASSERT_EQ(VeskSetNVT(info, 9 + kLevels, last.t), VeskOk);
  });
  std::vector<Ref> wide(3000, Ref{"w", 3, 1, 4});
  Tree tree(refsType("UNVTwide", wide));
  uint16_t size = 0;
  ASSERT_EQ(resolve(tree.t, &size), VeskOk);
  EXPECT_EQ(size, 12000);
  EXPECT_EQ(describe(tree.t).size(), 1 + 3000 * 5u);

  Tree growing(refsType("UNVTroot", {{"g", 3, 9, 1}}));
  EXPECT_EQ(resolve(growing.t), VeskErrSystem);
  EXPECT_TRUE(hasRefs(growing.t));
}

// A grafted type that holds an extended kind makes the whole tree one that
// only files able to hold such kinds accept.
TEST_F(TypeResolve, GraftedExtendedKindsLimitWhereTheTreeIsStored) {
  FileInfo* info = create(4);
  Tree tree(refsType("UNVTroot", {{"d", 3, 1, 8}}));
  Tree referent;
  ASSERT_EQ(referent.doubleFloat("UNVTd", -1, 1), VeskOk);
  ASSERT_EQ(VeskScanTypeTree(tree.t, nullptr, nullptr), VeskOk);
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(VeskReadTypeTreeNode(tree.t, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, nullptr),
              VeskErrIncomplete);
  }
  ASSERT_EQ(VeskGraftReference(tree.t, referent.release()), VeskOk);
  EXPECT_EQ(VeskSetNVT(info, 1, tree.t), VeskErrFormatVersion);
  EXPECT_EQ(VeskCloseFile(info), VeskOk);
}

}  // namespace
}  // namespace vesk::test
