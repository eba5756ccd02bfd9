// Every allocation of storing, reading and deleting types and of editing
// enumeration sets fails once in turn: the call answers an error, the handle
// reads as before, and the file closed after it opens with both CRCs right
// and holds what was stored before the call (or after it, once the call is
// repeated and succeeds).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/fault_env.h"
#include "tests/support/failing_new.h"
#include "tests/types/type_fixture.h"

namespace vesk::test {
namespace {

using Lines = std::vector<std::string>;

// Holds everything a type file yields as plain text, so two states compare with one equality per
// vector and a mismatch prints readably. A slot's position is its index minus one: NVT 6 sits in
// nvts[5]. Empty slots keep their place, so the vector's size equals the slot count the library
// reports.
struct TypeContent {
  std::vector<Lines> nvts;  // slot 1 first; {"empty"} for an empty slot
  std::vector<std::string> cpts;
  std::vector<std::string> sets;  // "tag|file|value=text scope/index ..."
};

// Turns a slot into lines in every case. An unexpected error becomes a "rc N" line instead of a
// test abort, so it surfaces as a difference in the later comparison, at the slot concerned. The
// handle needs VeskEnableEmptyEntries first; without it an empty slot yields a placeholder type
// and never the text "empty".
Lines nvtAt(FileInfo* info, uint16_t index) {
  Tree t;
  const ResultCode rc = VeskGetNVT(info, index, &t.t);
  if (rc == VeskErrEmptyRecord) return {"empty"};
  if (rc != VeskOk) return {"rc " + std::to_string(rc)};
  return describe(t.t);
}

// Compares only the root line of the type, followed by the inheritable flag and the three value
// images. One length serves all three images, because each has the size of the type.
std::string cptAt(FileInfo* info, uint16_t index) {
  Tree t;
  uint8_t *min = nullptr, *max = nullptr, *init = nullptr;
  uint16_t len = 0;
  uint32_t inheritable = 0;
  const ResultCode rc = VeskGetCPT(info, index, &t.t, &inheritable, &min, &max, &init, &len);
  if (rc == VeskErrEmptyRecord) return "empty";
  if (rc != VeskOk) return "rc " + std::to_string(rc);
  std::string out = describe(t.t).front() + " inh " + std::to_string(inheritable);
  // An image that is not stored must stay distinct from one of zero bytes, hence the word "null":
  // a CPT without a minimum ends in "inh 0 null 01 F4 00 64".
  for (const uint8_t* v : {min, max, init}) out += " " + (v ? hex(std::string(v, v + len)) : std::string("null"));
  VeskFreeByteArray(min);
  VeskFreeByteArray(max);
  VeskFreeByteArray(init);
  return out;
}

// The set `index` as text; selecting it on a read-only handle changes nothing.
std::string setAt(FileInfo* info, uint16_t index) {
  char tag[300], file[300];
  // The lengths are passed by pointer and carry the buffer sizes in, so they are set afresh for
  // each call, as textLen is in the loop below.
  uint16_t tagLen = sizeof tag, fileLen = sizeof file;
  const ResultCode rc = VeskSelectEnumSet(info, index, tag, &tagLen, file, &fileLen);
  if (rc != VeskOk) return "rc " + std::to_string(rc);
  std::string out = std::string(tag) + "|" + file + "|";
  uint16_t count = 0;
  // Count and members belong to the set selected just above; without that selection these calls
  // would have no set to answer for.
  EXPECT_EQ(VeskGetEnumMemberCount(info, &count), VeskOk);
  for (uint16_t m = 1; m <= count; ++m) {
    uint8_t value = 0, scope = 0;
    uint32_t resIndex = 0;
    char text[300];
    uint16_t textLen = sizeof text;
    EXPECT_EQ(VeskGetEnumMemberByIndex(info, m, &value, text, &textLen, &scope, &resIndex), VeskOk);
    // Each member ends in a space, the last one too. Expected texts can therefore grow by plain
    // appending, such as "7=SEVEN 3/17 " after the two members of the base set.
    out += std::to_string(value) + "=" + text + " " + std::to_string(scope) + "/" + std::to_string(resIndex) + " ";
  }
  return out;
}

// The NVTs and CPTs a handle reads (the sets only where asked: selecting one
// on an editing handle is itself a change).
TypeContent readContent(FileInfo* info, bool withSets) {
  TypeContent c;
  uint16_t nvts = 0, cpts = 0, sets = 0;
  // The last three outputs are slot counts, and a deleted slot still counts: the base file reports
  // 10 NVTs although slot 6 is empty.
  EXPECT_EQ(VeskGetTypeFileInfo(info, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &nvts, &cpts, &sets),
            VeskOk);
  for (uint16_t i = 1; i <= nvts; ++i) c.nvts.push_back(nvtAt(info, i));
  for (uint16_t i = 1; i <= cpts; ++i) c.cpts.push_back(cptAt(info, i));
  for (uint16_t i = 1; withSets && i <= sets; ++i) c.sets.push_back(setAt(info, i));
  return c;
}

// Without withSets, `got` was read without its sets and holds none, while `want` still lists them,
// so comparing them would fail for no reason.
void expectSame(const TypeContent& got, const TypeContent& want, bool withSets) {
  EXPECT_EQ(got.nvts, want.nvts);
  EXPECT_EQ(got.cpts, want.cpts);
  if (withSets) {
    EXPECT_EQ(got.sets, want.sets);
  }
}

// Judges the file itself through a new handle, independent of what the editing handle claimed. The
// failing ASSERT on open leaves only this function; callers notice through HasFailure or at the
// test's end.
void expectFile(const std::string& path, const TypeContent& want) {
  FileInfo* info = nullptr;
  ASSERT_EQ(VeskOpenFile(path.c_str(), VeskFileType, 0, 1, &info), VeskOk);
  EXPECT_EQ(VeskCheckHeaderCRC(info), VeskOk);
  EXPECT_EQ(VeskCheckDataCRC(info), VeskOk);
  // Must precede readContent, since `want` describes a deleted slot as "empty" rather than by its
  // placeholder.
  ASSERT_EQ(VeskEnableEmptyEntries(info), VeskOk);
  expectSame(readContent(info, true), want, true);
  EXPECT_EQ(VeskCloseFile(info), VeskOk);
}

// Two bytes each, matching the two-byte type that scalarType gives by default. The length passed
// with them has to equal the size of the type.
const uint8_t kMin[] = {0x00, 0x01}, kMax[] = {0x01, 0xF4}, kInit[] = {0x00, 0x64};

// Takes over `tree` and releases it on return, whether or not the store succeeded; VeskSetNVT
// leaves the tree with its caller.
ResultCode storeNvt(FileInfo* info, uint16_t index, TypeTree* tree) {
  Tree t(tree);
  return VeskSetNVT(info, index, t.t);
}

// Prepares one base file covering the states the sweeps need: used NVTs, an empty slot in their
// midst, a CPT with all three values and an enumeration set with members. Its bytes and its
// content as text are kept, so that each failing allocation can be tried on an identical file and
// compared with the same expectation.
class TypeAllocTest : public TypeFileTest {
 protected:
  void SetUp() override {
    // The clock is set and the environment installed before the first file is created, so that the
    // base file is already written through it.
    env.setNow({2025, 3, 4, 5, 6, 7});
    previous = platform::setEnvForTesting(&env);
    FileInfo* info = create(5);
    for (uint16_t i = 1; i <= 10; ++i) {
      ASSERT_EQ(storeNvt(info, i, structType("UNVT_t" + std::to_string(i), 2)), VeskOk);
    }
    Tree cpt(scalarType("UCPT_c1"));
    ASSERT_EQ(VeskSetCPT(info, 1, cpt.t, 1, kMin, kMax, kInit, 2), VeskOk);
    // A new set becomes the selected one, which is why the two members that follow name no set.
    uint16_t set = 0;
    ASSERT_EQ(VeskSelectNewEnumSet(info, "tag1", "file1.h", &set), VeskOk);
    ASSERT_EQ(VeskSetEnumMember(info, 1, "OFF", 3, 11), VeskOk);
    ASSERT_EQ(VeskSetEnumMember(info, 2, "ON", 3, 12), VeskOk);
    // Leaves a hole at slot 6 while slots 7 to 10 keep their indexes. The sweeps later fill it,
    // and ReadsFailCleanly reads its placeholder.
    ASSERT_EQ(VeskDeleteNVT(info, 6), VeskOk);
    ASSERT_EQ(VeskCloseFile(info), VeskOk);
    // Taken only after the close, which is what completes the file: the header and the selected
    // set are written there.
    baseBytes = readFileBytes(path);
    info = reopen();
    ASSERT_EQ(VeskEnableEmptyEntries(info), VeskOk);
    // Read through a read-only handle, where selecting sets changes nothing, so the sets can be
    // included.
    base = readContent(info, true);
    ASSERT_EQ(VeskCloseFile(info), VeskOk);
  }
  // `env` is a member and dies with the fixture, so the earlier environment has to be back before
  // then, or the platform layer would keep a dangling pointer.
  void TearDown() override { platform::setEnvForTesting(previous); }

  // Starts each round from the same bytes by overwriting whatever the previous round left in the
  // file. Empty entries are enabled so that the handle reads as `base` was read.
  FileInfo* editBase() {
    writeFileBytes(path, baseBytes);
    FileInfo* info = edit();
    EXPECT_EQ(VeskEnableEmptyEntries(info), VeskOk);
    return info;
  }

  // Sweeps the allocations of `call` on a handle editing the base file,
  // after `prepare` and with the tree from `make` (both unarmed); `change`
  // turns the base content into what the file holds once the call
  // succeeded. Every other failed call is repeated; three more NVTs are
  // stored before the close, so that the arrays outgrow what the call left.
  void sweepEdit(const std::function<void(FileInfo*)>& prepare, const std::function<TypeTree*()>& make,
                 const std::function<ResultCode(FileInfo*, TypeTree*)>& call,
                 const std::function<void(TypeContent&)>& change) {
    forEachAllocation([&](uint64_t n) {
      SCOPED_TRACE("allocation " + std::to_string(n));
      FileInfo* info = editBase();
      prepare(info);
      // Built before the failure is armed, so only allocations of `call` itself are counted. An
      // empty `make` stands for calls that need no tree, which then ignore the null they receive.
      Tree tree(make ? make() : nullptr);
      const ArmedResult r = withFailingAllocation(n, [&] { return call(info, tree.t); });
      TypeContent want = base;
      if (r.failed) {
        EXPECT_EQ(r.rc, VeskErrSystem);
        // Sets are left out here, since selecting one would alter the editing handle. They are
        // checked in the file at the end of the round.
        expectSame(readContent(info, false), base, false);
        // Splits the failed rounds in two. With n = 2 the call is repeated on the same handle and
        // must now succeed, so the change is expected in the file; with n = 3 it is not repeated,
        // and the close must leave the base content plus the extra NVTs.
        if (n % 2 == 0) {
          EXPECT_EQ(call(info, tree.t), VeskOk);
          change(want);
        }
      } else {
        EXPECT_EQ(r.rc, VeskOk);
        change(want);
      }
      for (int k = 0; k < 3; ++k) {
        // Follows the expected content instead of a fixed number: the extra NVTs go to 11, 12 and
        // 13 on the base file, but to 12, 13 and 14 once a call has appended slot 11.
        const uint16_t index = static_cast<uint16_t>(want.nvts.size() + 1);
        const std::string name = "UNVT_more" + std::to_string(k);
        Tree more(scalarType(name.c_str()));
        EXPECT_EQ(VeskSetNVT(info, index, more.t), VeskOk);
        want.nvts.push_back(Lines{"6 " + name + " @0:2 refs 0/0 0/0 0/0 0..65535 scale 1,0,0 inv 0:0"});
      }
      EXPECT_EQ(VeskCloseFile(info), VeskOk);
      expectFile(path, want);
      // An unfailed round means the call makes fewer than n allocations, so there is nothing left
      // to sweep. A failed expectation ends the sweep too, which avoids repeating the same report
      // for every further n.
      return r.failed && !HasFailure();
    });
  }

  platform::FaultEnv env;
  platform::Env* previous = nullptr;
  TypeContent base;
  std::string baseBytes;
};

// Builds a tree step by step and compares with an unarmed run. The answers are recorded rather
// than written out, because a step that leaves the tree unfinished properly answers something
// other than VeskOk.
TEST_F(TypeAllocTest, BuildingATreeFailsWithoutChange) {
  using Step = std::function<ResultCode(TypeTree**)>;
  const auto node = [](uint32_t kind, const char* name) {
    return [=](TypeTree** t) { return VeskNewTypeTreeNode(kind, name, 1, 2, 3, 4, 5, 6, t); };
  };
  // The order matters: a details call names no node and applies to the one just added. The
  // struct's three fields are count, values and mode; value is the element of the array and not a
  // field of its own.
  const std::vector<Step> steps = {
      node(kStruct, "UNVT_built"),
      [](TypeTree** t) { return VeskSetStructUnionDetails(*t, 3); },
      node(kULong, "count"),
      [](TypeTree** t) { return VeskSetScalarDetails(*t, 0, 1000, 1, 0, 0); },
      [](TypeTree** t) { return VeskSetScalarInvalidValue(*t, 1001); },
      node(kArray, "values"),
      [](TypeTree** t) { return VeskSetArrayDetails(*t, 4); },
      node(kFloat, "value"),
      [](TypeTree** t) { return VeskSetFloatDetails(*t, -1.5f, 1.5f); },
      node(kEnum, "mode"),
      [](TypeTree** t) { return VeskSetEnumDetails(*t, 3, 7, 0, 5); },
  };
  std::vector<ResultCode> answers;
  Tree reference;
  for (const Step& step : steps) answers.push_back(step(&reference.t));
  const Lines built = describe(reference.t);
  // Each step in turn fails at each of its allocations, after the steps
  // before it; repeated, it answers as it would have, and the tree the
  // remaining steps finish is the same.
  for (size_t k = 0; k < steps.size(); ++k) {
    SCOPED_TRACE("step " + std::to_string(k));
    forEachAllocation([&](uint64_t n) {
      Tree t;
      // Each round starts from an empty tree and replays the steps before k unarmed, so the
      // failure always meets the same state.
      for (size_t i = 0; i < k; ++i) EXPECT_EQ(steps[i](&t.t), answers[i]);
      const ArmedResult r = withFailingAllocation(n, [&] { return steps[k](&t.t); });
      if (r.failed) {
        // A first node that fails may leave a new, empty handle in the
        // caller's variable, as any refused first node does.
        EXPECT_EQ(r.rc, VeskErrSystem) << n;
        // Repeating is only meaningful if the failed step left no half-added node behind. Such a
        // leftover would change this answer or show up in the description compared below.
        EXPECT_EQ(steps[k](&t.t), answers[k]) << n;
      } else {
        EXPECT_EQ(r.rc, answers[k]) << n;
      }
      for (size_t i = k + 1; i < steps.size(); ++i) EXPECT_EQ(steps[i](&t.t), answers[i]) << n;
      EXPECT_EQ(describe(t.t), built) << n;
      return r.failed && !HasFailure();
    });
  }
}

// One read-only handle serves every round, so damage done to it by an early failure would show in
// later rounds or in the full comparison at the end.
TEST_F(TypeAllocTest, ReadsFailCleanly) {
  FileInfo* info = reopen();
  // A struct, the placeholder of an empty slot, a lookup by name and a CPT
  // with its value images: a failure delivers nothing and leaks nothing.
  const std::vector<std::function<ResultCode(TypeTree**)>> reads = {
      [&](TypeTree** t) { return VeskGetNVT(info, 2, t); },
      [&](TypeTree** t) { return VeskGetNVT(info, 6, t); },
      [&](TypeTree** t) { return VeskGetNVTByName(info, "UNVT_t7", nullptr, t); },
      [&](TypeTree** t) {
        uint8_t *min = nullptr, *max = nullptr, *init = nullptr;
        uint16_t len = 0;
        const ResultCode rc = VeskGetCPT(info, 1, t, nullptr, &min, &max, &init, &len);
        // Releases whatever came back, on failure as well; null is accepted, so no check of rc is
        // needed.
        for (uint8_t* v : {min, max, init}) VeskFreeByteArray(v);
        return rc;
      },
  };
  for (size_t k = 0; k < reads.size(); ++k) {
    SCOPED_TRACE(k);
    forEachAllocation([&](uint64_t n) {
      Tree t;
      const ArmedResult r = withFailingAllocation(n, [&] { return reads[k](&t.t); });
      EXPECT_EQ(r.rc, r.failed ? VeskErrSystem : VeskOk) << n;
      // Ties the tree to the answer in both directions: a failed read must leave null, and a
      // successful one must deliver a tree.
      EXPECT_EQ(t.t == nullptr, r.failed) << n;
      return r.failed;
    });
  }
  // Enabled only after the sweeps. Earlier it would turn the read of slot 6 from a placeholder
  // into VeskErrEmptyRecord, and that case would no longer build a tree.
  ASSERT_EQ(VeskEnableEmptyEntries(info), VeskOk);
  expectSame(readContent(info, true), base, true);
  EXPECT_EQ(VeskCloseFile(info), VeskOk);
}

TEST_F(TypeAllocTest, WritersFailWithoutChange) {
  const auto nothing = [](FileInfo*) {};
  // The calls that edit a set act on the selected one, so their cases select set 1 first, outside
  // the armed part.
  const auto selectFirst = [](FileInfo* info) {
    char tag[300], file[300];
    uint16_t tagLen = sizeof tag, fileLen = sizeof file;
    EXPECT_EQ(VeskSelectEnumSet(info, 1, tag, &tagLen, file, &fileLen), VeskOk);
  };
  // The expected lines come from describing an equal tree in memory, not from reading a file, so
  // they do not depend on the store under test.
  const Lines bigger = [] {
    Tree t(structType("UNVT_big", 5));
    return describe(t.t);
  }();
  // One writer with its expected effect. `prepare` and `make` run unarmed, `call` is swept, and
  // `change` applies the same edit to the text content.
  struct Case {
    const char* what;
    std::function<void(FileInfo*)> prepare;
    std::function<TypeTree*()> make;
    std::function<ResultCode(FileInfo*, TypeTree*)> call;
    std::function<void(TypeContent&)> change;
  };
  const auto setNvt = [](uint16_t index) {
    return [index](FileInfo* i, TypeTree* t) { return VeskSetNVT(i, index, t); };
  };
  const auto scalar = [](const char* name) { return [name] { return scalarType(name); }; };
  // Each `change` edits the slot its call names, for example setNvt(3) and nvts[2]. Deleting keeps
  // the slot: an NVT then reads "empty", while a deleted set answers error 29 when selected and so
  // reads "rc 29".
  const std::vector<Case> cases = {
      {"append an NVT beyond the capacity", nothing, scalar("UNVT_new"), setNvt(11),
       [](TypeContent& c) { c.nvts.push_back({"6 UNVT_new @0:2 refs 0/0 0/0 0/0 0..65535 scale 1,0,0 inv 0:0"}); }},
      {"replace an NVT in place", nothing, scalar("UNVT_small"), setNvt(3),
       [](TypeContent& c) { c.nvts[2] = {"6 UNVT_small @0:2 refs 0/0 0/0 0/0 0..65535 scale 1,0,0 inv 0:0"}; }},
      {"replace an NVT by a bigger one", nothing, [] { return structType("UNVT_big", 5); }, setNvt(4),
       [&](TypeContent& c) { c.nvts[3] = bigger; }},
      {"fill an empty slot", nothing, scalar("UNVT_six"), setNvt(6),
       [](TypeContent& c) { c.nvts[5] = {"6 UNVT_six @0:2 refs 0/0 0/0 0/0 0..65535 scale 1,0,0 inv 0:0"}; }},
      {"delete an NVT", nothing, nullptr, [](FileInfo* i, TypeTree*) { return VeskDeleteNVT(i, 2); },
       [](TypeContent& c) { c.nvts[1] = {"empty"}; }},
      {"append a CPT", nothing, scalar("UCPT_c2"),
       [](FileInfo* i, TypeTree* t) { return VeskSetCPT(i, 2, t, 0, nullptr, kMax, kInit, 2); },
       [](TypeContent& c) {
         c.cpts.push_back("6 UCPT_c2 @0:2 refs 0/0 0/0 0/0 0..65535 scale 1,0,0 inv 0:0 inh 0 null 01 F4 00 64");
       }},
      {"a new enumeration set", nothing, nullptr,
       [](FileInfo* i, TypeTree*) {
         uint16_t index = 0;
         return VeskSelectNewEnumSet(i, "tag2", "file2.h", &index);
       },
       [](TypeContent& c) { c.sets.push_back("tag2|file2.h|"); }},
      {"an enumeration member", selectFirst, nullptr,
       [](FileInfo* i, TypeTree*) { return VeskSetEnumMember(i, 7, "SEVEN", 3, 17); },
       [](TypeContent& c) { c.sets[0] += "7=SEVEN 3/17 "; }},
      {"another tag", selectFirst, nullptr,
       [](FileInfo* i, TypeTree*) { return VeskChangeSelectedEnumSetTag(i, "tagX"); },
       [](TypeContent& c) { c.sets[0].replace(0, 4, "tagX"); }},
      {"delete a set", nothing, nullptr, [](FileInfo* i, TypeTree*) { return VeskDeleteEnumSet(i, 1); },
       [](TypeContent& c) { c.sets[0] = "rc 29"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sweepEdit(c.prepare, c.make, c.call, c.change);
  }
}

TEST_F(TypeAllocTest, FailedCloseKeepsTheOldFile) {
  // The close writes the selected set back before the header: neither may
  // be half done.
  forEachAllocation([&](uint64_t n) {
    // The edits below run unarmed and must succeed; only the close is swept. The new set stays
    // selected and has a member, so the close still has a set to write back.
    FileInfo* info = editBase();
    Tree tree(scalarType("UNVT_new"));
    EXPECT_EQ(VeskSetNVT(info, 11, tree.t), VeskOk);
    uint16_t set = 0;
    EXPECT_EQ(VeskSelectNewEnumSet(info, "tag2", "file2.h", &set), VeskOk);
    EXPECT_EQ(VeskSetEnumMember(info, 4, "FOUR", 0, 0), VeskOk);
    const ArmedResult r = withFailingAllocation(n, [&] { return VeskCloseFile(info); });
    // A close gives up the handle even when it fails, so a second close must be refused.
    EXPECT_EQ(VeskCloseFile(info), VeskErrHandle);
    EXPECT_EQ(r.rc, r.failed ? VeskErrSystem : VeskOk) << n;
    TypeContent want = base;
    // All or nothing: after a failed close neither the NVT nor the set may appear, although both
    // stores had been answered with VeskOk.
    if (!r.failed) {
      want.nvts.push_back({"6 UNVT_new @0:2 refs 0/0 0/0 0/0 0..65535 scale 1,0,0 inv 0:0"});
      want.sets.push_back("tag2|file2.h|4=FOUR 0/0 ");
    }
    expectFile(path, want);
    return r.failed;
  });
}

}  // namespace
}  // namespace vesk::test
