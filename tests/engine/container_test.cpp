// The container on disk: field offsets of both layouts, the header length,
// the ranges the two CRCs cover, index byte order, growth of the header
// region into the data block, and damaged files.
#include <gtest/gtest.h>

#include <string>

#include "api/veskap32.h"
#include "engine/crc.h"
#include "tests/support/lang_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using vesk::test::makeLangFile;
using vesk::test::readFileBytes;
using vesk::test::readString;
using vesk::test::TempDir;
using vesk::test::writeFileBytes;

uint32_t be32(const std::string& b, size_t at) {
  return (uint32_t(uint8_t(b[at])) << 24) | (uint8_t(b[at + 1]) << 16) | (uint8_t(b[at + 2]) << 8) |
         uint8_t(b[at + 3]);
}
uint32_t le32(const std::string& b, size_t at) {
  return (uint32_t(uint8_t(b[at + 3])) << 24) | (uint8_t(b[at + 2]) << 16) | (uint8_t(b[at + 1]) << 8) |
         uint8_t(b[at]);
}
uint16_t be16(const std::string& b, size_t at) { return uint16_t((uint8_t(b[at]) << 8) | uint8_t(b[at + 1])); }

ResultCode openLang(const std::string& path, uint32_t crc, FileInfo** info) {
  return VeskOpenFile(path.c_str(), VeskFileLanguage, 0, crc, info);
}

TEST(Container, NewEmptyFileBothLayouts) {
  TempDir dir;
  // New layout (format 3): u32 header length at 788, CRC at 792, data offset at 794.
  ASSERT_EQ(makeLangFile(dir.file("a"), 3, {}), VeskOk);
  std::string b = readFileBytes(dir.file("a"));
  EXPECT_EQ(b.substr(0, 4), "URES");
  EXPECT_EQ(be32(b, 788), 821u);  // 802 + 9 identity + 10 kind header, no index entry
  EXPECT_EQ(be32(b, 794), 865u);  // 44 bytes reserved for the first ten entries
  EXPECT_EQ(be32(b, 798), 2u);
  EXPECT_EQ(b.size(), 822u);      // no record written: the file ends with the close's zero byte
  uint16_t crc = vesk::crc16(b.data(), 792);
  crc = vesk::crc16(b.data() + 794, 821 - 794, crc);
  EXPECT_EQ(be16(b, 792), crc);  // the CRC field itself is skipped

  // Old layout (format 1): u16 header length at 788, CRC at 790, data offset at 792.
  ASSERT_EQ(makeLangFile(dir.file("b"), 1, {}), VeskOk);
  b = readFileBytes(dir.file("b"));
  EXPECT_EQ(be16(b, 788), 816u);
  EXPECT_EQ(be32(b, 792), 860u);
  EXPECT_EQ(be32(b, 796), 2u);
  crc = vesk::crc16(b.data(), 790);
  crc = vesk::crc16(b.data() + 792, 816 - 792, crc);
  EXPECT_EQ(be16(b, 790), crc);
  FileInfo* info = nullptr;
  ASSERT_EQ(openLang(dir.file("b"), 1, &info), VeskOk);
  EXPECT_EQ(VeskCheckDataCRC(info), VeskOk);  // nothing to verify in an empty block
  VeskCloseFile(info);
}

TEST(Container, IndexByteOrderFollowsLayout) {
  TempDir dir;
  ASSERT_EQ(makeLangFile(dir.file("old"), 1, {"x"}), VeskOk);
  ASSERT_EQ(makeLangFile(dir.file("new"), 2, {"x"}), VeskOk);
  const std::string o = readFileBytes(dir.file("old"));
  const std::string n = readFileBytes(dir.file("new"));
  EXPECT_EQ(le32(o, 816), 862u);  // record right behind the data CRC at 860
  EXPECT_EQ(uint8_t(o[816]), 0x5E);
  EXPECT_EQ(uint8_t(o[817]), 0x03);
  EXPECT_EQ(be32(n, 818), 864u);  // 802 + 16 = 818; data offset 862
  FileInfo* info = nullptr;
  for (const char* name : {"old", "new"}) {
    ASSERT_EQ(openLang(dir.file(name), 1, &info), VeskOk) << name;
    EXPECT_EQ(readString(info, 1), "x");
    VeskCloseFile(info);
  }
}

TEST(Container, CrcRanges) {
  TempDir dir;
  const std::string path = dir.file("c");
  ASSERT_EQ(makeLangFile(path, 3, {"alpha", "beta"}), VeskOk);
  const std::string good = readFileBytes(path);
  FileInfo* info = nullptr;

  std::string bad = good;
  bad[300] ^= 1;  // a byte of the creator text
  writeFileBytes(path, bad);
  EXPECT_EQ(openLang(path, 1, &info), VeskErrCrc);
  ASSERT_EQ(openLang(path, 0, &info), VeskOk);
  EXPECT_EQ(VeskCheckHeaderCRC(info), VeskErrCrc);
  EXPECT_EQ(VeskCheckDataCRC(info), VeskOk);
  VeskCloseFile(info);

  bad = good;
  const uint32_t dataOffset = be32(good, 794);
  bad[dataOffset + 2 + 9] ^= 1;  // a character of the first string
  writeFileBytes(path, bad);
  EXPECT_EQ(openLang(path, 1, &info), VeskErrCrc);
  ASSERT_EQ(openLang(path, 0, &info), VeskOk);
  EXPECT_EQ(VeskCheckHeaderCRC(info), VeskOk);
  EXPECT_EQ(VeskCheckDataCRC(info), VeskErrCrc);
  // A check leaves the handle's position alone: reads go on as before.
  EXPECT_EQ(readString(info, 2), "beta");
  VeskCloseFile(info);

  // Editing always checks.
  EXPECT_EQ(VeskEditFile(path.c_str(), VeskFileLanguage, &info), VeskErrCrc);
  EXPECT_EQ(readFileBytes(path), bad);  // a refused edit leaves every byte as it was
}

TEST(Container, DamageBehindTheHeaderCrcFieldIsABadCrcFirst) {
  // A reader's open answers a bad header CRC before anything the damaged
  // bytes would make the kind's open say (a count the file cannot hold, an
  // index that ends elsewhere than the header region), whichever byte of the
  // region behind the CRC field is damaged: the data block's position and
  // length, the identity, the kind's header or its index.
  for (uint32_t format : {1u, 3u}) {
    SCOPED_TRACE(format);
    TempDir dir;
    const std::string path = dir.file("h");
    ASSERT_EQ(makeLangFile(path, format, {"alpha", "beta", "gamma", "delta", "epsilon"}), VeskOk);
    const std::string good = readFileBytes(path);
    const bool old = format == 1;
    const size_t crcField = old ? 790 : 792, blockFields = crcField + 2;
    const size_t headerLength = old ? be16(good, 788) : be32(good, 788);
    FileInfo* info = nullptr;
    for (size_t at = blockFields; at < headerLength; ++at) {
      for (uint8_t bit : {0x01, 0x80}) {
        std::string bad = good;
        bad[at] = static_cast<char>(bad[at] ^ bit);
        writeFileBytes(path, bad);
        // A data offset made to point into the header region is refused as
        // impossible before the CRCs; everything else is a bad CRC.
        const bool intoHeader = at < blockFields + 4 && be32(bad, blockFields) < headerLength;
        ASSERT_EQ(openLang(path, 1, &info), intoHeader ? VeskErrInternal : VeskErrCrc) << at << " " << int(bit);
      }
    }
    writeFileBytes(path, good);
    ASSERT_EQ(openLang(path, 1, &info), VeskOk);
    VeskCloseFile(info);
  }
}

TEST(Container, GrowthMovesTheFirstRecordToTheEnd) {
  TempDir dir;
  const std::string path = dir.file("g");
  std::vector<std::string> ten;
  for (int i = 1; i <= 10; ++i) ten.push_back("string number " + std::to_string(i));
  ASSERT_EQ(makeLangFile(path, 3, ten), VeskOk);
  const std::string before = readFileBytes(path);
  const uint32_t dataOffset = be32(before, 794), dataLength = be32(before, 798);
  ASSERT_EQ(be32(before, 821), dataOffset + 2);  // string 1 sits right behind the data CRC

  FileInfo* info = nullptr;
  ASSERT_EQ(VeskEditFile(path.c_str(), VeskFileLanguage, &info), VeskOk);
  ASSERT_EQ(VeskSetFileVersion(info, 1, 0, 3, vesk::test::kUserRefId), VeskOk);
  // The index is full: the 11th string grows it by 40 bytes into the data block.
  ASSERT_EQ(VeskSetASCIIResource(info, 0, 11, "eleven", nullptr), VeskOk);
  ASSERT_EQ(VeskCloseFile(info), VeskOk);

  const std::string after = readFileBytes(path);
  const uint32_t newOffset = be32(after, 794);
  EXPECT_GE(newOffset, be32(after, 788));        // the data block lies behind the header region
  EXPECT_GE(be32(after, 821), dataOffset + dataLength);  // string 1 now lives at the old block's end
  ASSERT_EQ(openLang(path, 1, &info), VeskOk);
  for (int i = 1; i <= 10; ++i) EXPECT_EQ(readString(info, i), ten[i - 1]);
  EXPECT_EQ(readString(info, 11), "eleven");
  VeskCloseFile(info);
}

// Recomputes both CRCs of a new-layout file after a test changed its bytes.
void repairCrcs(std::string& b) {
  const uint32_t headerLength = be32(b, 788), dataOffset = be32(b, 794), dataLength = be32(b, 798);
  uint16_t crc = vesk::crc16(b.data(), 792);
  crc = vesk::crc16(b.data() + 794, headerLength - 794, crc);
  b[792] = char(crc >> 8);
  b[793] = char(crc);
  crc = vesk::crc16(b.data() + dataOffset + 2, dataLength - 2);
  b[dataOffset] = char(crc >> 8);
  b[dataOffset + 1] = char(crc);
}

TEST(Container, GrowthRefusesInconsistentIndexes) {
  TempDir dir;
  const std::string path = dir.file("i");
  std::vector<std::string> ten;
  for (int i = 1; i <= 10; ++i) ten.push_back("entry " + std::to_string(i));
  ASSERT_EQ(makeLangFile(path, 3, ten), VeskOk);
  const std::string good = readFileBytes(path);
  const uint32_t dataOffset = be32(good, 794);
  struct Case {
    const char* what;
    uint32_t entry2;  // what index entry 2 is made to hold
  } cases[] = {
      {"two entries name the first record", be32(good, 821)},
      {"an entry in front of the data block", dataOffset - 40},
  };
  for (const Case& c : cases) {
    std::string bad = good;
    for (int k = 0; k < 4; ++k) bad[825 + k] = char(c.entry2 >> (24 - 8 * k));
    repairCrcs(bad);
    writeFileBytes(path, bad);
    FileInfo* info = nullptr;
    ResultCode rc = VeskEditFile(path.c_str(), VeskFileLanguage, &info);
    if (rc != VeskOk) {
      EXPECT_EQ(rc, VeskErrInternal) << c.what;  // refused as early as the open
      continue;
    }
    ASSERT_EQ(VeskSetFileVersion(info, 1, 0, 3, vesk::test::kUserRefId), VeskOk);
    // The eleventh string grows the index into the data block.
    EXPECT_EQ(VeskSetASCIIResource(info, 0, 11, "eleven", nullptr), VeskErrInternal) << c.what;
    VeskCloseFile(info);
  }
}

TEST(Container, DamagedHeadersAreRefused) {
  TempDir dir;
  const std::string path = dir.file("d");
  ASSERT_EQ(makeLangFile(path, 3, {"x"}), VeskOk);
  const std::string good = readFileBytes(path);
  struct Case {
    const char* what;
    size_t at;
    uint8_t value;
    ResultCode rc;
  } cases[] = {
      {"marker", 0, 'X', VeskErrNotLanguageFile},
      {"kind code", 1, 'T', VeskErrNotLanguageFile},
      {"format 0", 786, 0, VeskErrFormatVersion},
      {"format 4", 786, 4, VeskErrFormatVersion},
      {"header length", 791, 0xFF, VeskErrInternal},   // disagrees with the counts
      {"slot count", 817, 0x7F, VeskErrSystem},        // more entries than the file holds
      {"data length", 801, 1, VeskErrInternal},        // cannot hold its CRC
  };
  for (const Case& c : cases) {
    std::string bad = good;
    bad[c.at] = char(c.value);
    writeFileBytes(path, bad);
    FileInfo* info = nullptr;
    EXPECT_EQ(openLang(path, 0, &info), c.rc) << c.what;
  }
}

TEST(Container, EveryTruncationIsAnErrorNotACrash) {
  TempDir dir;
  for (uint32_t format : {1u, 3u}) {
    const std::string path = dir.file("t" + std::to_string(format));
    ASSERT_EQ(makeLangFile(path, format, {"first", "second", std::string(300, 'z')}), VeskOk);
    const std::string good = readFileBytes(path);
    for (size_t cut = 0; cut + 1 < good.size(); ++cut) {
      writeFileBytes(path, good.substr(0, cut));
      for (uint32_t crc : {0u, 1u}) {
        FileInfo* info = nullptr;
        ResultCode rc = openLang(path, crc, &info);
        if (rc == VeskOk) {
          // A cut inside the data block passes an open without the check;
          // the strings behind the cut then fail to read.
          for (uint32_t i = 1; i <= 3; ++i) readString(info, i);
          VeskCloseFile(info);
        } else {
          EXPECT_NE(rc, VeskOk);
        }
        if (crc) {
          EXPECT_NE(rc, VeskOk) << "cut at " << cut;
        }
      }
      FileInfo* info = nullptr;
      EXPECT_NE(VeskEditFile(path.c_str(), VeskFileLanguage, &info), VeskOk) << "cut at " << cut;
    }
  }
}

}  // namespace
