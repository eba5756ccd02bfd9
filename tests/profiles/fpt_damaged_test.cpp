// Damaged FPT files: member entries that run past their record, counts that
// do not fit the body, names and value blocks past the end, offsets outside
// the data block, impossible counters in the kind header. Each gets an error
// code; nothing crashes, hangs or allocates from a count the file cannot
// hold, and an edit handle on a damaged file never writes past a member.
#include <functional>
#include <string>

#include "engine/crc.h"
#include "tests/profiles/fpt_fixture.h"

namespace {

using vesk::test::beU16;
using vesk::test::beU32;
using vesk::test::readFileBytes;
using vesk::test::setCP;
using vesk::test::setNV;
using vesk::test::setProfile;
using vesk::test::writeFileBytes;

void putU16(std::string& b, size_t at, uint32_t v) {
  b[at] = char(v >> 8);
  b[at + 1] = char(v);
}
void putU32(std::string& b, size_t at, uint32_t v) {
  putU16(b, at, v >> 16);
  putU16(b, at + 2, v);
}

// Where things are in a file of format 4 (new layout): the kind header, the
// arrays, and the member entries of the profile in primary slot `index`.
struct Layout {
  static constexpr size_t kCountAt = 802 + 37, kEmptyAt = 802 + 39, kPrimaryAt = 802 + 41;
  size_t record = 0;
  size_t body = 0;
  size_t counts = 0;  // manNVs
  size_t entry[4] = {};  // NV slots 1 and 2, CP slots 1 and 2 (as far as there are)
  size_t nameArray = 0;

  Layout(const std::string& b, uint32_t index = 1, uint32_t entries = 4, size_t flagBytes = 2) {
    const uint16_t count = beU16(b, kCountAt);
    nameArray = kPrimaryAt + 4 * count;
    record = beU32(b, kPrimaryAt + 4 * (index - 1));
    body = record + 4;
    counts = body + 2 + flagBytes + 1 + uint8_t(b[body + 2 + flagBytes]) + 8;
    size_t at = counts + 5;
    for (uint32_t i = 0; i < entries; ++i) {
      entry[i] = at;
      at += 2 + beU16(b, at);
    }
  }
};

// Recomputes both CRCs (new layout) so that an edit handle accepts the file.
void fixCrcs(std::string& b) {
  const uint32_t header = beU32(b, 788), dataOffset = beU32(b, 794), dataLength = beU32(b, 798);
  putU16(b, dataOffset, vesk::crc16(b.data() + dataOffset + 2, dataLength - 2));
  uint16_t crc = vesk::crc16(b.data(), 792);
  crc = vesk::crc16(b.data() + 794, header - 794, crc);
  putU16(b, 792, crc);
}

ResultCode getFPT(FileInfo* info, uint16_t index) {
  char name[300];
  uint16_t len = sizeof name;
  return VeskGetFPT(info, index, nullptr, name, &len, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                    nullptr, nullptr);
}
ResultCode getNV(FileInfo* info, uint16_t fpt, uint16_t slot) {
  uint8_t *lo = nullptr, *hi = nullptr;
  const ResultCode rc = VeskGetFPTNV(info, fpt, slot, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, nullptr, nullptr, nullptr, &lo, &hi);
  VeskFreeByteArray(lo);
  VeskFreeByteArray(hi);
  return rc;
}
ResultCode getCP(FileInfo* info, uint16_t fpt, uint16_t slot) {
  uint8_t* d = nullptr;
  const ResultCode rc = VeskGetFPTCP(info, fpt, slot, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, nullptr, nullptr, nullptr, nullptr, &d, nullptr, nullptr);
  VeskFreeByteArray(d);
  return rc;
}
ResultCode byName(FileInfo* info, const char* name) {
  return VeskGetFPTByName(info, name, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr);
}
ResultCode cpDetails(FileInfo* info, uint16_t fpt, uint16_t slot) {
  uint16_t lo = 0, hi = 0;
  uint32_t defaults = 0;
  return VeskGetFPTCPArrayDetails(info, fpt, slot, &lo, &hi, &defaults);
}

class FPTDamaged : public vesk::test::FptTest {
 protected:
  // Profile 1 with two written NV and two written CP members, profile 2 plain.
  std::string baseFile() {
    FileInfo* info = create(4);
    const uint8_t v[2] = {1, 2};
    EXPECT_EQ(setProfile(info, 1, 1, "prof", 2, 2), VeskOk);
    EXPECT_EQ(setNV(info, 1, 1, "nvMember", 1, 0, 2, v, v), VeskOk);
    EXPECT_EQ(setNV(info, 1, 2), VeskOk);
    EXPECT_EQ(setCP(info, 1, 1, 0, "cpMember", 0, 0, 20, 0, 2, v), VeskOk);
    EXPECT_EQ(setCP(info, 1, 2), VeskOk);
    EXPECT_EQ(setProfile(info, 2, 2, "q"), VeskOk);
    EXPECT_EQ(VeskCloseFile(info), VeskOk);
    return readFileBytes(path);
  }
};

struct Damage {
  const char* what;
  std::function<void(std::string&, const Layout&)> patch;
  std::function<ResultCode(FileInfo*)> probe;
};

TEST_F(FPTDamaged, ReadsGiveErrorCodes) {
  const std::string base = baseFile();
  const Damage cases[] = {
      {"NV entry runs past the record", [](std::string& b, const Layout& l) { putU16(b, l.entry[0], 0xFFF0); },
       [](FileInfo* i) { return getNV(i, 1, 1); }},
      {"second NV entry runs past the record", [](std::string& b, const Layout& l) { putU16(b, l.entry[1], 0x400); },
       [](FileInfo* i) { return getCP(i, 1, 1); }},
      {"walk by member number", [](std::string& b, const Layout& l) { putU16(b, l.entry[1], 0x400); },
       [](FileInfo* i) {
         uint16_t slot = 0;
         return VeskGetFPTNVIndex(i, 1, 77, &slot);
       }},
      {"NV counts beyond the body", [](std::string& b, const Layout& l) { b[l.counts] = char(200); },
       [](FileInfo* i) { return getNV(i, 1, 150); }},
      {"CP counts beyond the body", [](std::string& b, const Layout& l) { b[l.counts + 2] = char(255); },
       [](FileInfo* i) {
         uint16_t slot = 0;
         return VeskGetFPTCPByAttributes(i, 1, 9, 9, 9, &slot, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                         nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
       }},
      {"NV value block past its entry", [](std::string& b, const Layout& l) { b[l.entry[0] + 26] = char(200); },
       [](FileInfo* i) { return getNV(i, 1, 1); }},
      {"CP value blocks past their entry", [](std::string& b, const Layout& l) { putU16(b, l.entry[2] + 33, 9000); },
       [](FileInfo* i) { return getCP(i, 1, 1); }},
      {"member name past its entry", [](std::string& b, const Layout& l) { putU16(b, l.entry[1], 4); },
       [](FileInfo* i) { return getNV(i, 1, 2); }},
      {"profile name past the record", [](std::string& b, const Layout& l) { b[l.body + 4] = char(0xFF); },
       [](FileInfo* i) { return getFPT(i, 1); }},
      {"name search over a damaged name", [](std::string& b, const Layout& l) { b[l.body + 4] = char(0xFF); },
       [](FileInfo* i) { return byName(i, "prof"); }},
      {"body too short for the head", [](std::string& b, const Layout& l) { putU16(b, l.record + 2, 3); },
       [](FileInfo* i) { return getFPT(i, 1); }},
      {"flag beyond a short body", [](std::string& b, const Layout& l) { putU16(b, l.record + 2, 2); },
       [](FileInfo* i) {
         uint8_t flag = 0;
         return VeskGetFPTObsolete(i, 1, &flag);
       }},
      {"body length beyond the data block", [](std::string& b, const Layout& l) { putU16(b, l.record + 2, 0xF000); },
       [](FileInfo* i) { return getFPT(i, 1); }},
      {"primary entry past the data block",
       [](std::string& b, const Layout&) { putU32(b, Layout::kPrimaryAt, 0xFFFFFF00); },
       [](FileInfo* i) { return getFPT(i, 1); }},
      {"primary entry inside the header", [](std::string& b, const Layout&) { putU32(b, Layout::kPrimaryAt, 20); },
       [](FileInfo* i) { return getNV(i, 1, 1); }},
      {"name array entries past the data block",
       [](std::string& b, const Layout& l) {
         putU32(b, l.nameArray, 0x7FFFFFF0);
         putU32(b, l.nameArray + 4, 0x7FFFFFF0);
       },
       [](FileInfo* i) { return byName(i, "q"); }},
  };
  const Layout layout(base);
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.what);
    std::string b = base;
    c.patch(b, layout);
    writeFileBytes(path, b);
    FileInfo* info = nullptr;
    ASSERT_EQ(VeskOpenFile(path.c_str(), VeskFileFpt, 0, 0, &info), VeskOk);
    EXPECT_EQ(c.probe(info), VeskErrInternal);
    EXPECT_EQ(getFPT(info, 2), VeskOk);  // the other profile is intact
    EXPECT_EQ(VeskCloseFile(info), VeskOk);
  }
}

// Member calls on one handle remember how far the member area was walked:
// a damaged entry answers every call that must pass it, whatever was read
// before or after, and a member rewritten on an editing handle moves the
// entries behind it.
TEST_F(FPTDamaged, MemberReadsInAnyOrderAgreeWithAWalkFromTheStart) {
  const std::string base = baseFile();
  const Layout layout(base);
  std::string b = base;
  putU16(b, layout.entry[2], 0x400);  // the first CP entry runs past the record
  writeFileBytes(path, b);
  FileInfo* info = nullptr;
  ASSERT_EQ(VeskOpenFile(path.c_str(), VeskFileFpt, 0, 0, &info), VeskOk);
  EXPECT_EQ(getNV(info, 1, 2), VeskOk);
  EXPECT_EQ(getCP(info, 1, 2), VeskErrInternal);
  EXPECT_EQ(getNV(info, 1, 1), VeskOk);
  EXPECT_EQ(getCP(info, 1, 1), VeskErrInternal);
  EXPECT_EQ(getNV(info, 1, 2), VeskOk);
  EXPECT_EQ(VeskCloseFile(info), VeskOk);

  // A new profile written member by member, each read back between the
  // writes: every write moves what follows the member it wrote.
  writeFileBytes(path, base);
  ASSERT_EQ(VeskEditFile(path.c_str(), VeskFileFpt, &info), VeskOk);
  ASSERT_EQ(VeskSetFileVersion(info, 1, 0, 3, vesk::test::kFptRefId), VeskOk);
  ASSERT_EQ(setProfile(info, 3, 3, "r", 2, 2), VeskOk);
  const uint8_t v[4] = {1, 2, 3, 4};
  const auto cpName = [&](uint16_t slot) {
    char name[64] = {};
    uint16_t nameLen = sizeof name;
    const ResultCode rc = VeskGetFPTCP(info, 3, slot, nullptr, name, &nameLen, nullptr, nullptr, nullptr, nullptr,
                                       nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    return rc == VeskOk ? std::string(name) : "error " + std::to_string(rc);
  };
  ASSERT_EQ(setNV(info, 3, 1), VeskOk);
  EXPECT_EQ(getCP(info, 3, 2), VeskErrEmptyRecord);  // a slot never written
  ASSERT_EQ(setNV(info, 3, 2, "a longer member name", 1, 0, 4, v, v), VeskOk);
  EXPECT_EQ(getNV(info, 3, 2), VeskOk);
  ASSERT_EQ(setCP(info, 3, 1, 0, "first"), VeskOk);
  EXPECT_EQ(cpName(1), "first");
  ASSERT_EQ(setCP(info, 3, 2, 0, "second"), VeskOk);
  EXPECT_EQ(cpName(2), "second");
  EXPECT_EQ(cpName(1), "first");
  EXPECT_EQ(VeskCloseFile(info), VeskOk);
}

TEST_F(FPTDamaged, ImpossibleCountersRefuseTheOpen) {
  const std::string base = baseFile();
  struct Case {
    const char* what;
    std::function<void(std::string&)> patch;
    ResultCode want;
  };
  const Case cases[] = {
      {"more empty slots than slots", [](std::string& b) { putU16(b, Layout::kEmptyAt, 3); }, VeskErrInternal},
      {"a count the file cannot hold", [](std::string& b) { putU16(b, Layout::kCountAt, 0xFFFF); }, VeskErrSystem},
      {"arrays longer than the header", [](std::string& b) { putU16(b, Layout::kCountAt, 3); }, VeskErrInternal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string b = base;
    c.patch(b);
    writeFileBytes(path, b);
    FileInfo* info = nullptr;
    EXPECT_EQ(VeskOpenFile(path.c_str(), VeskFileFpt, 0, 0, &info), c.want);
    EXPECT_EQ(info, nullptr);
  }
}

// The last member of the last record is cut short (entry, record and data
// block shrink together, so the file is otherwise well-formed). An edit
// handle then refuses every in-place write into that member, and the data
// block keeps its bytes.
TEST_F(FPTDamaged, InPlaceWritesStayInsideTheirMember) {
  struct Case {
    const char* what;
    uint8_t nv, cp;           // member slots of profile 2; the last one is cut
    uint16_t cutTo;           // its new entry length
    std::function<void(FileInfo*)> probe;
  };
  const Case cases[] = {
      {"NV member without room for its number", 1, 0, 1,
       [](FileInfo* i) {
         EXPECT_EQ(getNV(i, 2, 1), VeskErrInternal);
         EXPECT_EQ(VeskChangeFPTNVMemberNumber(i, 2, 1, 5), VeskErrInternal);
       }},
      {"CP member without room for its array details", 0, 1, 7,
       [](FileInfo* i) {
         EXPECT_EQ(VeskSetFPTCPArrayDetails(i, 2, 1, 2, 4), VeskErrInternal);
         EXPECT_EQ(cpDetails(i, 2, 1), VeskErrInternal);
         uint16_t number = 0;
         EXPECT_EQ(VeskGetFPTCPMemberNumber(i, 2, 1, &number), VeskOk);  // appliesTo and number are whole
         EXPECT_EQ(VeskChangeFPTCPMemberNumber(i, 2, 1, 1), VeskOk);
       }},
      {"CP member without room for its number", 0, 1, 3,
       [](FileInfo* i) { EXPECT_EQ(VeskChangeFPTCPMemberNumber(i, 2, 1, 5), VeskErrInternal); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::remove(path.c_str());
    FileInfo* info = create(4);
    ASSERT_EQ(setProfile(info, 1, 1, "q"), VeskOk);
    ASSERT_EQ(setProfile(info, 2, 2, "last", c.nv, c.cp), VeskOk);
    if (c.nv) {
      ASSERT_EQ(setNV(info, 2, 1), VeskOk);
    }
    if (c.cp) {
      ASSERT_EQ(setCP(info, 2, 1), VeskOk);
    }
    ASSERT_EQ(VeskCloseFile(info), VeskOk);

    std::string b = readFileBytes(path);
    const Layout l(b, 2, 1);
    const uint32_t lost = beU16(b, l.entry[0]) - c.cutTo;
    putU16(b, l.entry[0], c.cutTo);
    putU16(b, l.record + 2, beU16(b, l.record + 2) - lost);
    putU32(b, 798, beU32(b, 798) - lost);
    fixCrcs(b);
    writeFileBytes(path, b);
    const uint32_t dataOffset = beU32(b, 794), dataLength = beU32(b, 798);

    info = edit();
    ASSERT_NE(info, nullptr);
    c.probe(info);
    EXPECT_EQ(getFPT(info, 1), VeskOk);
    EXPECT_EQ(VeskCloseFile(info), VeskOk);
    const std::string after = readFileBytes(path);
    EXPECT_EQ(after.substr(dataOffset + 2, dataLength - 2), b.substr(dataOffset + 2, dataLength - 2));
  }
}

}  // namespace
