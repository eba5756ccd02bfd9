// The bytes of FPT files on disk, format by format: the kind header, the
// three index arrays in the byte order of the layout, the profile record and
// the NV and CP member bodies.
#include <string>

#include "tests/profiles/fpt_fixture.h"

namespace {

using vesk::test::beU16;
using vesk::test::beU32;
using vesk::test::leU32;
using vesk::test::readFileBytes;

// Expected bytes, built field by field.
struct Bytes {
  // The bytes built so far. Callers also append to it directly when a finished body goes in behind
  // its length.
  std::string s;
  // Keeps the low eight bits of v, so u16 and u24 can pass shifted values without masking:
  // u16(301) is 0x012D and appends 0x01, then 0x2D.
  Bytes& u8(uint32_t v) {
    s.push_back(static_cast<char>(v));
    return *this;
  }
  Bytes& u16(uint32_t v) { return u8(v >> 8).u8(v); }
  Bytes& u24(uint32_t v) { return u8(v >> 16).u8(v >> 8).u8(v); }
  // One length byte, then the characters without a terminator: "nv" becomes 02 6E 76.
  Bytes& text(const std::string& t) {
    u8(static_cast<uint32_t>(t.size()));
    s += t;
    return *this;
  }
};

// Runs each test once per format, 1 to 4. The helpers gather what differs between the formats, so
// the tests can compute each position instead of repeating four sets of offsets.
class FPTLayout : public vesk::test::FptTest, public ::testing::WithParamInterface<uint32_t> {
 protected:
  uint32_t format() const { return GetParam(); }
  bool old() const { return format() == 1; }
  size_t common() const { return old() ? 800 : 802; }
  // The part behind the common header is 8 bytes of reference ID, 1 of scope, 14 * 2 of file
  // information and 2 of profile count, 39 in all. Format 4 adds a two-byte empty count. The
  // arrays therefore start at 839 in format 1, 841 in formats 2 and 3, and 843 in format 4.
  size_t kindEnd() const { return common() + (format() == 4 ? 41 : 39); }
  // Only the index entries are low byte first in format 1; its header fields are still read high
  // byte first.
  uint32_t entry(const std::string& b, size_t at) const { return old() ? leU32(b, at) : beU32(b, at); }
  // Two bytes in format 1 and four in the others. The two extra bytes push the later fields back,
  // which is why 792, 796 and 800 become 794, 798 and 802.
  uint32_t headerLength(const std::string& b) const { return old() ? beU16(b, 788) : beU32(b, 788); }
  uint32_t dataOffset(const std::string& b) const { return beU32(b, old() ? 792 : 794); }
  uint32_t dataLength(const std::string& b) const { return beU32(b, old() ? 796 : 798); }
};

TEST_P(FPTLayout, NewEmptyFile) {
  FileInfo* info = create(format());
  ASSERT_EQ(VeskCloseFile(info), VeskOk);
  const std::string b = readFileBytes(path);
  EXPECT_EQ(b.substr(0, 4), "UFPT");
  EXPECT_EQ(headerLength(b), kindEnd());  // arrays without entries write nothing
  EXPECT_EQ(dataOffset(b), kindEnd() + 3 * 44);  // room for 10 entries in each of the three arrays
  // The length counts the two CRC bytes even when no record follows them.
  EXPECT_EQ(dataLength(b), 2u);
  // The file ends before its own data offset: in format 4 it is 844 bytes long, while the data
  // block is placed at 843 + 132 = 975.
  EXPECT_EQ(b.size(), kindEnd() + 1);  // the zero byte of the close
  EXPECT_EQ(b[common() + 8], 3);  // the scope after the reference ID
  // The fixture passes 1 to 14 in order, so two swapped fields would show up here.
  for (int i = 0; i < 14; ++i) EXPECT_EQ(beU16(b, common() + 9 + 2 * i), i + 1);
  EXPECT_EQ(beU16(b, common() + 37), 0);  // profile count

  info = reopen();
  // count starts at 99 so that the expected 0 proves the getter wrote it.
  uint16_t deps[14] = {}, count = 99;
  ASSERT_EQ(VeskGetFPTFileInfo(info, &deps[0], &deps[1], &deps[2], &deps[3], &deps[4], &deps[5], &deps[6], &deps[7],
                               &deps[8], &deps[9], &deps[10], &deps[11], &deps[12], &deps[13], &count),
            VeskOk);
  for (int i = 0; i < 14; ++i) EXPECT_EQ(deps[i], i + 1);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(VeskCloseFile(info), VeskOk);
}

TEST_P(FPTLayout, RecordsAndMembersOnDisk) {
  FileInfo* info = create(format());
  const uint8_t minimum[2] = {0xAA, 0xBB}, dflt[1] = {0xCC};
  // Bit 24 of the name index is dropped, leaving 0x65. Name "b" and key 7 both sort behind those
  // of profile 2, so the sorted arrays must come out in the reverse of index order.
  ASSERT_EQ(VeskSetFPT(info, 1, 7, "b", 1, 0x1000065, 2, 201, 1, 0, 1, 0, 9), VeskOk);  // only 24 bits are kept
  ASSERT_EQ(VeskSetFPTNV(info, 1, 1, "nv", 1, 3, 301, 4, 401, 0, 11, 0x04, 2, minimum, nullptr), VeskOk);
  ASSERT_EQ(VeskSetFPTCP(info, 1, 1, 1, "cp", 0, 5, 501, 6, 601, 0, 20, 0x80, 1, dflt, nullptr, nullptr), VeskOk);
  ASSERT_EQ(VeskSetFPT(info, 2, 3, "a", 1, 102, 2, 202, 0, 0, 0, 0, 1), VeskOk);
  ASSERT_EQ(VeskCloseFile(info), VeskOk);
  const std::string b = readFileBytes(path);

  // Kind header and arrays: primary in index order, names and keys sorted.
  EXPECT_EQ(beU16(b, common() + 37), 2);
  if (format() == 4) {
    EXPECT_EQ(beU16(b, common() + 39), 0);
  }
  const size_t arrays = kindEnd();
  // The header length covers the six entries in use, not the room reserved for more, so it ends
  // short of the data offset.
  EXPECT_EQ(headerLength(b), arrays + 6 * 4);
  const uint32_t r1 = entry(b, arrays), r2 = entry(b, arrays + 4);
  EXPECT_EQ(r1, dataOffset(b) + 2);  // the first record directly behind the data CRC
  EXPECT_EQ(entry(b, arrays + 8), r2);   // "a"
  EXPECT_EQ(entry(b, arrays + 12), r1);  // "b"
  EXPECT_EQ(entry(b, arrays + 16), r2);  // key 3
  EXPECT_EQ(entry(b, arrays + 20), r1);  // key 7

  Bytes nv;
  // Formats 1 and 2 store no member number, because there the slot is the number.
  if (format() >= 3) nv.u16(1);
  // The call passed 0x04 only. The stored byte also carries 0x02 because a minimum is given, and
  // the getter below returns 0x04 again.
  nv.text("nv").u8(1).u8(3).u24(301).u8(4).u24(401).u8(0).u16(11).u8(0x04 | 0x02).u8(2).u8(0xAA).u8(0xBB);
  Bytes cp;
  // The applies-to number and the member number are both 1 here, so these bytes do not show which
  // of them comes first.
  cp.u16(1);
  if (format() >= 3) cp.u16(1);
  if (format() >= 4) cp.u16(0).u16(0);
  cp.text("cp").u8(0).u8(5).u24(501).u8(6).u24(601).u8(0).u16(20).u8(0x80).u8(0x04).u16(1).u8(0xCC);
  Bytes body;
  body.u16(7);
  if (format() >= 2) body.u8(0);  // obsolete
  if (format() >= 3) body.u8(0);  // inherit
  body.text("b").u8(1).u24(0x65).u8(2).u24(201).u8(1).u8(0).u8(1).u8(0).u8(9);
  // Each member follows its own 16-bit length, which does not count itself.
  body.u16(static_cast<uint32_t>(nv.s.size())).s += nv.s;
  body.u16(static_cast<uint32_t>(cp.s.size())).s += cp.s;
  Bytes record;
  // The record starts with its index and the length of the body; these four bytes are not part of
  // that length.
  record.u16(1).u16(static_cast<uint32_t>(body.s.size())).s += body.s;
  EXPECT_EQ(b.substr(r1, record.s.size()), record.s);
  // The comparisons count as 0 or 1, one for each flag byte in front of the name. The length byte
  // is at offset 6 in format 1, 7 in format 2 and 8 in formats 3 and 4.
  EXPECT_EQ(b[r1 + 4 + 2 + (format() >= 2) + (format() >= 3)], 1) << "the name's length byte";

  Bytes second;
  second.u16(3);
  if (format() >= 2) second.u8(0);
  if (format() >= 3) second.u8(0);
  second.text("a").u8(1).u24(102).u8(2).u24(202).u8(0).u8(0).u8(0).u8(0).u8(1);
  // Records lie back to back, without padding.
  EXPECT_EQ(r2, r1 + record.s.size());
  EXPECT_EQ(b.substr(r2, 4 + second.s.size()), Bytes().u16(2).u16(uint32_t(second.s.size())).s + second.s);
  EXPECT_EQ(dataOffset(b) + dataLength(b), r2 + 4 + second.s.size());

  // Everything reads back, with both CRCs checked.
  info = reopen();
  // nameLen goes in as the buffer size and comes back as the length with the terminator, 2 for
  // "b".
  uint16_t key = 0, nameLen = 10;
  char name[10];
  uint8_t nmScope = 0, cmtScope = 0, man = 0, opt = 0, manCP = 0, optCP = 0, principal = 0;
  uint32_t nmIndex = 0, cmtIndex = 0;
  ASSERT_EQ(VeskGetFPT(info, 1, &key, name, &nameLen, &nmScope, &nmIndex, &cmtScope, &cmtIndex, &man, &opt, &manCP,
                       &optCP, &principal),
            VeskOk);
  EXPECT_EQ(key, 7);
  EXPECT_STREQ(name, "b");
  EXPECT_EQ(nameLen, 2);
  EXPECT_EQ(nmIndex, 0x65u);
  EXPECT_EQ(cmtIndex, 201u);
  EXPECT_EQ(man + opt + manCP + optCP, 2);
  EXPECT_EQ(principal, 9);
  uint8_t* vmin = nullptr;
  uint8_t* vmax = reinterpret_cast<uint8_t*>(&key);  // must become null
  uint16_t valLen = 0;
  uint8_t dps = 0;
  ASSERT_EQ(VeskGetFPTNV(info, 1, 1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         &dps, &valLen, &vmin, &vmax),
            VeskOk);
  EXPECT_EQ(dps, 0x04);
  ASSERT_EQ(valLen, 2);
  ASSERT_NE(vmin, nullptr);
  EXPECT_EQ(vmin[1], 0xBB);
  EXPECT_EQ(vmax, nullptr);
  // The getter hands over an array of its own, which the caller must release with this function.
  VeskFreeByteArray(vmin);
  uint16_t appliesTo = 0, number = 0;
  uint8_t modify = 0;
  uint8_t* d = nullptr;
  ASSERT_EQ(VeskGetFPTCP(info, 1, 1, &appliesTo, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr, &modify, &valLen, &d, nullptr, nullptr),
            VeskOk);
  EXPECT_EQ(appliesTo, 1);
  EXPECT_EQ(modify, 0x80);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d[0], 0xCC);
  VeskFreeByteArray(d);
  EXPECT_EQ(VeskGetFPTCPMemberNumber(info, 1, 1, &number), VeskOk);
  EXPECT_EQ(number, 1);
  EXPECT_EQ(VeskCloseFile(info), VeskOk);
}

INSTANTIATE_TEST_SUITE_P(Formats, FPTLayout, ::testing::Values(1u, 2u, 3u, 4u),
                         [](const auto& p) { return "Format" + std::to_string(p.param); });

class FPTEmptySlotLayout : public vesk::test::FptTest {};

// Format 4 keeps the empty count; the name and key arrays hold only the
// slots in use.
TEST_F(FPTEmptySlotLayout, EmptyCountAndShortArrays) {
  FileInfo* info = create(4);
  ASSERT_EQ(vesk::test::setProfile(info, 1, 1, "one"), VeskOk);
  ASSERT_EQ(vesk::test::setProfile(info, 2, 2, "two"), VeskOk);
  ASSERT_EQ(VeskDeleteFPT(info, 1), VeskOk);
  // Index 3 is one past the last profile, so the call appends an empty slot instead of deleting a
  // record.
  ASSERT_EQ(VeskDeleteFPT(info, 3), VeskOk);  // reserves index 3 without a profile
  ASSERT_EQ(VeskCloseFile(info), VeskOk);
  const std::string b = readFileBytes(path);
  EXPECT_EQ(beU16(b, 802 + 37), 3);
  EXPECT_EQ(beU16(b, 802 + 39), 2);
  const size_t arrays = 802 + 41;
  // Five entries: three in the primary array, which keeps a place for each slot, and one each for
  // name and key. The header length is 843 + 20 = 863.
  EXPECT_EQ(beU32(b, 788), arrays + 5 * 4);
  const uint32_t two = beU32(b, arrays + 4);
  // An empty slot has offset 0 in the primary array.
  EXPECT_EQ(beU32(b, arrays), 0u);
  EXPECT_EQ(beU32(b, arrays + 8), 0u);
  EXPECT_EQ(beU32(b, arrays + 12), two);
  // The key array starts right behind the single name entry.
  EXPECT_EQ(beU32(b, arrays + 16), two);

  info = reopen();
  uint16_t count = 0, found = 0;
  ASSERT_EQ(VeskGetFPTFileInfo(info, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr, nullptr, &count),
            VeskOk);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(VeskValidateFPT(info, 1), VeskErrEmptyRecord);
  EXPECT_EQ(VeskValidateFPT(info, 3), VeskErrEmptyRecord);
  // Slots 1 and 3 are both empty; the lower one is answered.
  EXPECT_EQ(VeskFindEmptyFPT(info, &found), VeskOk);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(VeskGetFPTByName(info, "one", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr),
            VeskErrNotFound);
  EXPECT_EQ(VeskGetFPTByKey(info, 2, &found, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr, nullptr),
            VeskOk);
  EXPECT_EQ(found, 2);
  EXPECT_EQ(VeskCloseFile(info), VeskOk);
}

}  // namespace
