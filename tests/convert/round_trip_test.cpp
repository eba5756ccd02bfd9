// Every kind converted to every format and back reads the same through the
// public functions, as far as the format in between can hold it; purge drops
// exactly the records marked for removal.
#include <gtest/gtest.h>

#include "tests/convert/sources.h"

namespace vesk::test {
namespace {

struct Kind {
  uint32_t code;
  const char* name;
};

class RoundTrip : public ::testing::TestWithParam<Kind> {
 protected:
  TempDir dir;
};

TEST_P(RoundTrip, EveryFormatAndBack) {
  const uint32_t kind = GetParam().code;
  const std::string src = dir.file("source"), mid = dir.file("mid"), back = dir.file("back");
  ASSERT_EQ(makeSource(src, kind), VeskOk);
  uint8_t low = 0, high = 0;
  ASSERT_EQ(VeskSupportedFormats(kind, &low, &high), VeskOk);
  for (uint8_t f = low; f <= high; ++f) {
    SCOPED_TRACE("format " + std::to_string(f));
    const Dump expected = dumpFile(src, kind, f);
    ASSERT_EQ(VeskConvertFile(src.c_str(), mid.c_str(), f, 1), VeskOk);
    EXPECT_EQ(formatOf(mid, kind), f);
    EXPECT_EQ(dumpFile(mid, kind, f), expected);
    ASSERT_EQ(VeskConvertFile(mid.c_str(), back.c_str(), 0, 1), VeskOk);
    EXPECT_EQ(formatOf(back, kind), high);
    EXPECT_EQ(dumpFile(back, kind, f), expected);
  }
}

// Purging empties the slots of the records marked for removal (or fills them
// with placeholders where the format has no empty slots) and keeps the rest
// and its numbering; a purged file purges onto itself unchanged.
TEST_P(RoundTrip, PurgeDropsOnlyMarkedRecords) {
  const uint32_t kind = GetParam().code;
  const std::string src = dir.file("source"), expected = dir.file("expected"), purged = dir.file("purged");
  ASSERT_EQ(makeSource(src, kind), VeskOk);
  ASSERT_EQ(makeSource(expected, kind, false, true), VeskOk);
  uint8_t low = 0, high = 0;
  ASSERT_EQ(VeskSupportedFormats(kind, &low, &high), VeskOk);
  for (uint8_t f : {high, low}) {
    SCOPED_TRACE("format " + std::to_string(f));
    const std::string in = dir.file("in");
    ASSERT_EQ(VeskConvertFile(src.c_str(), in.c_str(), f, 1), VeskOk);
    ASSERT_EQ(VeskPurgeFile(in.c_str(), purged.c_str(), 0), VeskOk);
    EXPECT_EQ(formatOf(purged, kind), f);
    const Dump after = dumpFile(purged, kind, f);
    EXPECT_EQ(after, dumpFile(expected, kind, f));
    EXPECT_NE(after, dumpFile(in, kind, f));
    ASSERT_EQ(VeskPurgeFile(purged.c_str(), purged.c_str(), 1), VeskOk);
    EXPECT_EQ(dumpFile(purged, kind, f), after);
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, RoundTrip,
                         ::testing::Values(Kind{VeskFileLanguage, "language"}, Kind{VeskFileType, "types"},
                                           Kind{VeskFileFpt, "fpt"}),
                         [](const ::testing::TestParamInfo<Kind>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace vesk::test
