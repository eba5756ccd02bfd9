// Every allocation of opening, refreshing and editing a catalog fails once in
// turn: the call answers an error (or gets over it), the handle reads as
// before, and the catalog closed after it opens with both CRCs right and
// lists what the same calls list without the failure (without the failed
// call, or with it once it is repeated).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/fault_env.h"
#include "tests/catalog/cat_fixture.h"
#include "tests/support/edit_sweep.h"
#include "tests/support/failing_new.h"

namespace vesk::test {
namespace {

using namespace vesk::test::cat;
using Call = EditCall;

// Directories and every entry of every kind, as lines of text.
std::vector<std::string> readContent(CatalogInfo* info) {
  // The stale flag gets a line of its own, so two catalogs with the same directories and files but
  // different flags give different lists.
  const Counts c = counts(info);
  std::vector<std::string> out = {"stale " + std::to_string(c.stale)};
  for (uint16_t d = 1; d <= c.dirs; ++d) out.push_back("dir " + getDir(info, d));
  // Counting upwards relies on the four kinds having consecutive numbers, which Counts::of takes
  // as 2 to 5. Entry numbers start at 1.
  for (uint32_t kind = VeskFileLanguage; kind <= VeskFileFormat; ++kind) {
    for (uint16_t i = 1; i <= c.of(kind); ++i) {
      const FileEntry e = getFile(info, kind, i);
      // The result code is part of the line, so an entry that can no longer be read shows as a
      // difference instead of dropping out of the list.
      out.push_back(std::to_string(kind) + " " + std::to_string(e.rc) + " " + e.path + " scope " +
                    std::to_string(e.scope) + " " + hexId(e.id) + " dir " + std::to_string(e.dir) + " v" +
                    std::to_string(e.major) + "." + std::to_string(e.minor) + " " + std::to_string(e.locale));
    }
  }
  return out;
}

// Keeps the bytes of one finished catalog and writes them back before an attempt, so that what a
// failed attempt left on disk cannot influence the next one.
class CatalogAllocTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env.setNow({2025, 3, 4, 5, 6, 7});
    // The old environment is remembered because env is a member and ends with the fixture;
    // TearDown has to put the old one back before that.
    previous = platform::setEnvForTesting(&env);
    // Twelve language files outgrow the first capacity of their array.
    for (int i = 1; i <= 12; ++i) ASSERT_EQ(makeLang(dir.file("lang" + std::to_string(i) + ".enu")), VeskOk);
    makeFmt(dir.file("device.fmt"), kDevice, "manufacturer");
    {
      // The inner scope opens, creates and closes the catalog, since its bytes can be read from
      // disk only once the handle has written them.
      Catalog c(dir.path(), false);
      ASSERT_EQ(c.rc, VeskOk);
      ASSERT_EQ(c.close(), VeskOk);
    }
    // Taken before the files below exist, so the saved catalog does not know them. That gives the
    // refresh and the adding calls something to change, which sweepEdit insists on.
    baseBytes = readFileBytes(catalogPath);
    // Files the calls below find: new ones in the catalog's directory and a
    // second directory.
    ASSERT_EQ(makeLang(dir.file("later.deu"), kDevice, 3, kGerman), VeskOk);
    makeFmt(dir.file("later.fmt"), kOtherDevice, "manufacturer");
    ASSERT_TRUE(std::filesystem::create_directory(second));
    for (int i = 1; i <= 3; ++i) ASSERT_EQ(makeLang(second + "/other" + std::to_string(i) + ".enu"), VeskOk);
  }
  void TearDown() override { platform::setEnvForTesting(previous); }

  // Hands a fresh editing handle on the saved catalog to the caller, who must close it. A failed
  // open is recorded, but does not stop the test here, because ASSERT cannot be used in a function
  // that returns a value.
  CatalogInfo* editBase() {
    writeFileBytes(catalogPath, baseBytes);
    CatalogInfo* info = nullptr;
    EXPECT_EQ(VeskOpenCatalog(dir.path().c_str(), 0, &info), VeskOk);
    return info;
  }

  // Reads back what a closed handle left on disk. If the open fails, the answer is one line that
  // no real listing can equal, since a listing begins with "stale ".
  std::vector<std::string> closedContent() {
    Catalog c(dir.path(), true);
    EXPECT_EQ(c.rc, VeskOk);
    if (c.rc != VeskOk) return {"no open"};
    EXPECT_EQ(VeskCheckHeaderCRC(c.info), VeskOk);
    EXPECT_EQ(VeskCheckDataCRC(c.info), VeskOk);
    return readContent(c.info);
  }

  void sweepEdit(const Call& call) {
    const EditSweep sweep = {[&] { return editBase(); }, readContent, nullptr, VeskCloseCatalog,
                             [&] { return closedContent(); }};
    // The call must change the content when nothing fails. Otherwise a listing without the call
    // and one with it would be equal, and the sweep could not tell a lost edit from a finished
    // one.
    ASSERT_NE(referenceContent(sweep, {}), referenceContent(sweep, {call}));
    // The qualified name is needed: inside the class, plain sweepEdit finds this method, which
    // takes a single argument.
    vesk::test::sweepEdit(sweep, {}, call);
  }

  platform::FaultEnv env;
  platform::Env* previous = nullptr;
  TempDir dir;
  // Initialised from dir, as is second, so both must stay declared below it.
  std::string catalogPath = dir.file("VESK.CAT");
  std::string second = dir.file("second");
  std::string baseBytes;
};

TEST_F(CatalogAllocTest, OpenAndCreateFailCleanly) {
  for (uint32_t readOnly : {1u, 0u}) {
    forEachAllocation([&](uint64_t n) {
      // Restored for each n, as the run before may have opened and closed the catalog for editing.
      writeFileBytes(catalogPath, baseBytes);
      CatalogInfo* info = nullptr;
      const ArmedResult r =
          withFailingAllocation(n, [&] { return VeskOpenCatalog(dir.path().c_str(), readOnly, &info); });
      // The same flag decides both expectations: a failed allocation must give VeskErrSystem and a
      // null handle, any other run VeskOk and a handle.
      EXPECT_EQ(r.rc, r.failed ? VeskErrSystem : VeskOk) << n;
      EXPECT_EQ(info == nullptr, r.failed) << n;
      if (info != nullptr) {
        // Closing happens outside withFailingAllocation, so the allocations of the close are not
        // among those made to fail.
        EXPECT_EQ(VeskCloseCatalog(info), VeskOk);
      }
      const std::string bytes = readFileBytes(catalogPath);
      // One zero byte more at the end is accepted as unchanged; any other difference is not.
      EXPECT_TRUE(bytes == baseBytes || bytes == baseBytes + '\0') << n;
      return r.failed;
    });
  }
  // A new catalog: a failure leaves no file behind.
  const std::string fresh = dir.file("fresh");
  ASSERT_TRUE(std::filesystem::create_directory(fresh));
  forEachAllocation([&](uint64_t n) {
    CatalogInfo* info = nullptr;
    const ArmedResult r = withFailingAllocation(n, [&] { return VeskOpenCatalog(fresh.c_str(), 0, &info); });
    if (r.failed) {
      EXPECT_EQ(r.rc, VeskErrSystem) << n;
      EXPECT_FALSE(platform::env().exists(fresh + "/VESK.CAT")) << n;
    } else {
      EXPECT_EQ(r.rc, VeskOk);
      // This close leaves a VESK.CAT in the directory, so a further run would open that catalog
      // instead of creating one.
      EXPECT_EQ(VeskCloseCatalog(info), VeskOk);
    }
    return r.failed;
  });
}

TEST_F(CatalogAllocTest, WritersFailWithoutChange) {
  // Local copies let the [=] lambdas own their path strings; naming the member would capture the
  // fixture's pointer instead.
  const std::string secondDir = second;
  const std::string later = dir.file("later.deu");
  const std::vector<std::pair<const char*, Call>> calls = {
      {"refresh", [](CatalogInfo* i) { return VeskCatalogRefresh(i); }},
      {"add a directory", [=](CatalogInfo* i) { return VeskCatalogAddDir(i, secondDir.c_str()); }},
      {"add a file", [=](CatalogInfo* i) { return VeskCatalogAddFile(i, later.c_str()); }},
  };
  for (const auto& [what, call] : calls) {
    SCOPED_TRACE(what);
    sweepEdit(call);
  }
}

TEST_F(CatalogAllocTest, RemovingADirectoryFailsWithoutChange) {
  writeFileBytes(catalogPath, baseBytes);
  {
    Catalog c(dir.path(), false);
    ASSERT_EQ(VeskCatalogAddDir(c.info, second.c_str()), VeskOk);
    ASSERT_EQ(c.close(), VeskOk);
  }
  // The catalog with two directories becomes the new base, because editBase writes whatever
  // baseBytes holds.
  baseBytes = readFileBytes(catalogPath);
  const std::string secondDir = second;
  sweepEdit([=](CatalogInfo* i) { return VeskCatalogRmvDir(i, secondDir.c_str()); });
}

TEST_F(CatalogAllocTest, SearchesFailCleanly) {
  Catalog c(dir.path(), true);
  ASSERT_EQ(c.rc, VeskOk);
  // The buffers and lengths live inside the lambdas, so a run starts with the full buffer size
  // even if the one before changed len.
  const std::vector<std::function<ResultCode()>> reads = {
      [&] {
        char file[300];
        uint16_t len = sizeof file;
        return VeskSearchCatalog(c.info, kDevice.data(), 255, 0, kEnglish, file, &len, nullptr, nullptr);
      },
      [&] {
        uint32_t code = 0;
        return VeskCatalogDependencyCode(c.info, kDevice.data(), &code);
      },
      [&] {
        uint8_t* id = nullptr;
        char path[300];
        uint16_t len = sizeof path;
        const ResultCode rc = VeskCatalogGetFile(c.info, VeskFileLanguage, 3, nullptr, &id, nullptr, nullptr, nullptr,
                                                 nullptr, path, &len);
        // Freed before the result is looked at, so no run leaks the array, whatever the call
        // answered.
        VeskFreeByteArray(id);
        return rc;
      },
  };
  for (size_t k = 0; k < reads.size(); ++k) {
    SCOPED_TRACE(k);
    forEachAllocation([&](uint64_t n) {
      // All runs share the one handle c, so a failed read must also leave it fit for the next
      // read.
      const ArmedResult r = withFailingAllocation(n, reads[k]);
      EXPECT_EQ(r.rc, r.failed ? VeskErrSystem : VeskOk) << n;
      return r.failed;
    });
  }
}

}  // namespace
}  // namespace vesk::test
