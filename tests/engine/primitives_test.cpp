// The engine's positioned primitives and index operations, on a bare handle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/container.h"
#include "engine/index.h"
#include "engine/record_bytes.h"
#include "engine/record_io.h"
#include "engine/stream.h"
#include "tests/support/temp_dir.h"

namespace {

// The whole file, as bytes.
std::vector<uint8_t> fileBytes(const std::string& path) {
  const std::string bytes = vesk::test::readFileBytes(path);
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

using vesk::IndexArray;
namespace io = vesk::io;

TEST(Primitives, FieldsRoundTripThroughTheStream) {
  vesk::test::TempDir dir;
  FileInfo info;
  vesk::platform::OpenError why;
  info.stream = vesk::Stream::open(dir.file("p"), vesk::platform::OpenMode::Create, &why);
  ASSERT_TRUE(info.stream);
  info.fileType = VeskFileLanguage;
  info.majorFmtVer = 3;
  const double value = 1234.5;
  ASSERT_EQ(io::writeU24(info, 0x123456), VeskOk);
  ASSERT_EQ(io::writeReversed(info, &value, sizeof value), VeskOk);
  ASSERT_EQ(io::writeShortString(info, "abc"), VeskOk);
  ASSERT_EQ(io::writeShortString(info, ""), VeskOk);
  // A record whose body length is filled in once the body is written.
  ASSERT_EQ(io::tell(info), VeskOk);
  const uint32_t lengthField = info.lastPosition;
  ASSERT_EQ(io::writeU16(info, 0xFFFF), VeskOk);
  ASSERT_EQ(io::write(info, "body!", 5), VeskOk);
  ASSERT_EQ(vesk::patchRecordLength(info, lengthField), VeskOk);
  EXPECT_EQ(io::writeShortString(info, std::string(256, 'x')), VeskErrInternal);
  EXPECT_EQ(io::write(info, nullptr, 1), VeskErrParameter);

  ASSERT_EQ(io::seek(info, 0), VeskOk);
  uint32_t u24 = 0;
  double back = 0;
  std::string a = "?", b = "?";
  uint16_t length = 0;
  ASSERT_EQ(io::readU24(info, &u24), VeskOk);
  ASSERT_EQ(io::readReversed(info, &back, sizeof back), VeskOk);
  ASSERT_EQ(io::readShortString(info, &a), VeskOk);
  ASSERT_EQ(io::readShortString(info, &b), VeskOk);
  ASSERT_EQ(io::readU16(info, &length), VeskOk);
  EXPECT_EQ(u24, 0x123456u);
  EXPECT_EQ(back, value);
  EXPECT_EQ(a, "abc");
  EXPECT_EQ(b, "");
  EXPECT_EQ(length, 5);
  uint8_t raw[8];
  ASSERT_EQ(io::seek(info, 3), VeskOk);
  ASSERT_EQ(io::read(info, raw, 8), VeskOk);
  EXPECT_EQ(raw[0], 0x40);  // the double's most significant byte first
  EXPECT_EQ(io::read(info, raw, 0), VeskOk);
  ASSERT_EQ(io::seek(info, 1000), VeskOk);
  EXPECT_EQ(io::read(info, raw, 1), VeskErrSystem);  // past the end: a short read
  info.stream->close(0);
}

TEST(Primitives, SortedIndexOperations) {
  // Records are stood in for by their keys: the "offset" is the key itself.
  IndexArray a;
  a.reserve(8);
  auto by = [](uint32_t key) {
    return [key](uint32_t offset, int* r) {
      *r = key < offset ? -1 : (key > offset ? 1 : 0);
      return VeskOk;
    };
  };
  for (uint32_t key : {50u, 10u, 30u, 20u}) {
    uint32_t at = 0;
    ASSERT_EQ(vesk::insertSorted(a, by(key), &at), VeskOk);
    a[at] = key;
  }
  EXPECT_EQ(a.count, 4u);
  EXPECT_EQ(a[1], 10u);
  EXPECT_EQ(a[4], 50u);
  uint32_t at = 0;
  EXPECT_EQ(vesk::insertSorted(a, by(30), &at), VeskErrDuplicate);
  EXPECT_EQ(a.count, 4u);
  EXPECT_EQ(vesk::insertSorted(a, by(40), nullptr), VeskErrParameter);
  EXPECT_EQ(vesk::findSorted(a, by(30), &at), VeskOk);
  EXPECT_EQ(at, 3u);
  EXPECT_EQ(vesk::findSorted(a, by(31), &at), VeskErrNotFound);
  EXPECT_EQ(vesk::findEqual(a, by(50), &at), VeskOk);
  EXPECT_EQ(at, 4u);
  EXPECT_EQ(vesk::removeValue(a, 20), VeskOk);
  EXPECT_EQ(a.count, 3u);
  EXPECT_EQ(a[2], 30u);
  EXPECT_EQ(vesk::removeValue(a, 20), VeskErrNotFound);
  EXPECT_EQ(vesk::findSorted(a, vesk::RecordCompare(), &at), VeskErrInternal);

  // A place found first, then used: the same entries as insertSorted, in
  // front, between and behind; an equal key is refused.
  for (uint32_t key : {5u, 40u, 60u}) {
    vesk::SortedBound bound;
    ASSERT_EQ(vesk::lowerBoundSorted(a, by(key), &bound), VeskOk);
    ASSERT_EQ(vesk::insertAtBound(a, bound, &at), VeskOk);
    a[at] = key;
  }
  EXPECT_EQ(a.count, 6u);
  for (uint32_t i = 1; i <= a.count; ++i) EXPECT_EQ(a[i], (std::vector<uint32_t>{5, 10, 30, 40, 50, 60}[i - 1]));
  vesk::SortedBound equal;
  ASSERT_EQ(vesk::lowerBoundSorted(a, by(40), &equal), VeskOk);
  EXPECT_EQ(equal.cmp, 0);
  EXPECT_EQ(equal.number, 4u);
  EXPECT_EQ(vesk::insertAtBound(a, equal, &at), VeskErrDuplicate);
  vesk::SortedBound beyond{a.count + 2, 1};
  EXPECT_EQ(vesk::insertAtBound(a, beyond, &at), VeskErrInternal);
  EXPECT_EQ(a.count, 6u);
}

// Entry checks and the first free number, on arrays given as their entries
// (1..count) and their capacity.
TEST(Primitives, EntryChecksAndFirstEmptyEntry) {
  struct Case {
    std::vector<uint32_t> entries;
    uint32_t capacity, highest;
    ResultCode found;
    uint32_t number;
  };
  const Case cases[] = {
      {{}, 0, 5, VeskOk, 1},                     // an empty array
      {{7, 0, 9}, 3, 5, VeskOk, 2},              // the first hole
      {{7, 8, 9}, 4, 5, VeskOk, 4},              // count + 1
      {{7, 8, 9}, 3, 3, VeskErrNotFound, 4},     // full up to the highest number
      {{7, 0, 9}, 3, 1, VeskOk, 2},              // a hole is taken whatever the highest number
      {{7, 8, 9}, 2, 5, VeskErrInternal, 1},     // a count beyond the capacity
  };
  for (const Case& c : cases) {
    IndexArray a;
    a.reserve(c.capacity);
    for (uint32_t i = 0; i < c.entries.size() && i < c.capacity; ++i) a[i + 1] = c.entries[i];
    a.count = static_cast<uint32_t>(c.entries.size());
    uint32_t number = 0;
    EXPECT_EQ(vesk::firstEmptyEntry(a, c.highest, &number), c.found);
    EXPECT_EQ(number, c.number);
  }

  IndexArray a;
  a.reserve(4);
  a[1] = 7;
  a.count = 2;
  EXPECT_EQ(vesk::checkEntry(a, 0), VeskErrParameter);
  EXPECT_EQ(vesk::checkEntry(a, 1), VeskOk);
  EXPECT_EQ(vesk::checkEntry(a, 2), VeskErrEmptyRecord);
  EXPECT_EQ(vesk::checkEntry(a, 3), VeskErrNotFound);
  a.count = 5;
  EXPECT_EQ(vesk::checkEntry(a, 1), VeskErrInternal);
}

// A parser reads its fields and checks once: a read past the end reads 0 and
// every later read fails too, even one that would fit.
TEST(Primitives, RecordBytesRoundTripAndStickyFailure) {
  std::vector<uint8_t> bytes;
  vesk::RecordWriter w(&bytes);
  w.u16(0x1234);
  w.u16le(0x1234);
  w.u24(0xABCDEF);
  w.uN(0x0102030405060708ull, 8);
  w.shortString("ab");
  w.patchU16(0, 0xBEEF);
  const std::vector<uint8_t> expected = {0xBE, 0xEF, 0x34, 0x12, 0xAB, 0xCD, 0xEF, 1, 2, 3, 4, 5, 6, 7, 8, 2, 'a', 'b'};
  EXPECT_EQ(bytes, expected);

  vesk::RecordCursor c(bytes.data(), bytes.size());
  EXPECT_EQ(c.u16(), 0xBEEF);
  EXPECT_EQ(c.u16le(), 0x1234);
  EXPECT_EQ(c.u24(), 0xABCDEFu);
  EXPECT_EQ(c.uN(8), 0x0102030405060708ull);
  EXPECT_EQ(c.shortString(), "ab");
  EXPECT_TRUE(c.ok());
  EXPECT_EQ(c.u8(), 0);
  EXPECT_FALSE(c.ok());

  vesk::RecordCursor short3(bytes.data(), 3);
  EXPECT_EQ(short3.u32(), 0u);
  EXPECT_EQ(short3.u8(), 0);  // would fit, but the cursor has failed
  EXPECT_EQ(short3.bytes(0), nullptr);
  EXPECT_FALSE(short3.ok());
  vesk::RecordCursor pastEnd(bytes.data(), 3, 4);
  EXPECT_FALSE(pastEnd.ok());
}

// heldBytes() shows exactly what read() would copy, from the window or a
// block copy, and nothing it would have to fetch; bytes put together in
// writeRoom() count as written, block copies included.
TEST(Primitives, HeldBytesAndWriteRoomAgreeWithReadAndWrite) {
  vesk::test::TempDir dir;
  vesk::platform::OpenError why;
  auto s = vesk::Stream::open(dir.file("held"), vesk::platform::OpenMode::Create, &why);
  ASSERT_TRUE(s);
  std::vector<uint8_t> bytes(3 * vesk::Stream::kBlockSize);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
  ASSERT_EQ(s->write(bytes.data(), bytes.size()), bytes.size());
  EXPECT_EQ(s->heldBytes(100, 8), nullptr);  // not read since: neither window nor copy holds it

  uint8_t got[64];
  ASSERT_EQ(s->seek(100), VeskOk);
  ASSERT_EQ(s->read(got, sizeof got), sizeof got);  // makes the copy of block 0
  const uint8_t* held = s->heldBytes(90, 64);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(std::memcmp(held, bytes.data() + 90, 64), 0);
  const size_t edge = vesk::Stream::kBlockSize - 4;
  EXPECT_EQ(s->heldBytes(edge, 8), nullptr);  // runs into block 1, which has no copy

  // A record put together in the window at the end, then one in place
  // over block 0: the copy follows, and a read answers the same.
  ASSERT_EQ(s->seek(bytes.size()), VeskOk);
  ASSERT_EQ(s->write("ta", 2), 2u);  // the window moves to the end
  uint8_t* room = s->writeRoom(3);
  ASSERT_NE(room, nullptr);
  std::memcpy(room, "il!", 3);
  s->commitRoom(3);
  EXPECT_EQ(s->length(), bytes.size() + 5);
  EXPECT_EQ(s->tell(), bytes.size() + 5);
  const uint8_t* tail = s->heldBytes(bytes.size(), 5);
  ASSERT_NE(tail, nullptr);
  EXPECT_EQ(std::memcmp(tail, "tail!", 5), 0);
  ASSERT_EQ(s->seek(96), VeskOk);
  ASSERT_EQ(s->write("mid", 3), 3u);
  held = s->heldBytes(96, 3);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(std::memcmp(held, "mid", 3), 0);
  EXPECT_EQ(s->heldBytes(bytes.size() + 3, 8), nullptr);  // beyond the file's end

  ASSERT_TRUE(s->close(0));
  std::memcpy(bytes.data() + 96, "mid", 3);
  bytes.insert(bytes.end(), {'t', 'a', 'i', 'l', '!', 0});
  EXPECT_EQ(fileBytes(dir.file("held")), bytes);
}

// An append at the file's end put together in appendRoom() keeps every
// piece of bookkeeping the general write keeps: two streams are given the
// same bytes, one appending through appendRoom() and the other through
// seek() and write(), with block copies, append CRC pieces and watched
// writes on, a window that fills up and rewrites over bytes already taken;
// they must agree after every step and write the same file.
TEST(Primitives, AppendRoomKeepsWhatAWriteAtTheEndKeeps) {
  vesk::test::TempDir dir;
  vesk::platform::OpenError why;
  auto lean = vesk::Stream::open(dir.file("lean"), vesk::platform::OpenMode::Create, &why);
  auto general = vesk::Stream::open(dir.file("general"), vesk::platform::OpenMode::Create, &why);
  ASSERT_TRUE(lean && general);
  const size_t start = 2 * vesk::Stream::kBlockSize + 5000;  // the end lies inside block 2
  std::vector<uint8_t> expected(start);
  for (size_t i = 0; i < start; ++i) expected[i] = static_cast<uint8_t>(i * 13 + i / 509);
  auto both = [&](auto&& step) {
    step(*lean);
    step(*general);
  };
  auto same = [&](const char* where) {
    SCOPED_TRACE(where);
    EXPECT_EQ(lean->length(), general->length());
    EXPECT_EQ(lean->tell(), general->tell());
    EXPECT_EQ(lean->generation(), general->generation());
    EXPECT_EQ(lean->lowestWrite(), general->lowestWrite());
    EXPECT_EQ(lean->wrote(), general->wrote());
    EXPECT_EQ(lean->lowestWatchedWrite(), general->lowestWatchedWrite());
    for (size_t k = 0; k < 16; ++k) EXPECT_EQ(lean->pieceWritten(k), general->pieceWritten(k)) << k;
    const vesk::AppendCrc& a = lean->appended();
    const vesk::AppendCrc& b = general->appended();
    EXPECT_EQ(a.covers(0, lean->length()), b.covers(0, general->length()));
    for (size_t k = 0; k < 64; ++k) {
      EXPECT_EQ(a.crcOf(k), b.crcOf(k)) << k;
      EXPECT_EQ(a.rewritten(k), b.rewritten(k)) << k;
    }
  };
  both([&](vesk::Stream& s) {
    s.trackAppends(1000);
    s.watchWrites(30000, 45000, 4096);
    ASSERT_EQ(s.write(expected.data(), start), start);  // past the window, straight to the file
    uint8_t got[16];
    ASSERT_EQ(s.seek(2 * vesk::Stream::kBlockSize + 100), VeskOk);
    ASSERT_EQ(s.read(got, sizeof got), sizeof got);  // copies block 2, which holds the end
    ASSERT_EQ(s.seek(start), VeskOk);
    ASSERT_EQ(s.write("head", 4), 4u);  // the window moves to the end
  });
  expected.insert(expected.end(), {'h', 'e', 'a', 'd'});
  same("set up");

  // Records of 1 to 200 bytes until the window has filled up twice; now and
  // then a rewrite over bytes already written (and taken, once flushed).
  for (uint32_t r = 0; r < 120; ++r) {
    std::vector<uint8_t> record(1 + (r * 37) % 200);
    for (size_t i = 0; i < record.size(); ++i) record[i] = static_cast<uint8_t>(r + i);
    const uint64_t at = lean->length();
    uint8_t* room = lean->appendRoom(at, record.size());
    if (room != nullptr) {
      std::memcpy(room, record.data(), record.size());
      lean->commitAppend(record.size());
    } else {
      ASSERT_EQ(lean->seek(at), VeskOk);
      ASSERT_EQ(lean->write(record.data(), record.size()), record.size());
    }
    ASSERT_EQ(general->seek(at), VeskOk);
    ASSERT_EQ(general->write(record.data(), record.size()), record.size());
    expected.insert(expected.end(), record.begin(), record.end());
    if (r % 25 == 24) {
      const uint64_t back = at - 700;
      both([&](vesk::Stream& s) {
        ASSERT_EQ(s.seek(back), VeskOk);
        ASSERT_EQ(s.write("again", 5), 5u);
      });
      std::memcpy(expected.data() + back, "again", 5);
    }
    if (r == 60) both([](vesk::Stream& s) { ASSERT_TRUE(s.flush()); });  // the next append meets a clean window
    same(("record " + std::to_string(r)).c_str());
  }
  EXPECT_EQ(lean->appendRoom(lean->length() - 1, 1), nullptr);  // not at the end
  EXPECT_EQ(lean->appendRoom(lean->length(), 0), nullptr);

  // The copy of block 2 followed the appends: with the window moved away,
  // it answers the bytes appended there.
  const uint64_t inBlock2 = start + 4;
  const size_t n = 3 * vesk::Stream::kBlockSize - inBlock2;
  both([&](vesk::Stream& s) {
    ASSERT_EQ(s.seek(0), VeskOk);
    ASSERT_EQ(s.write("front", 5), 5u);
    const uint8_t* held = s.heldBytes(inBlock2, n);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(std::memcmp(held, expected.data() + inBlock2, n), 0);
  });
  std::memcpy(expected.data(), "front", 5);
  same("after the window moved");

  ASSERT_TRUE(lean->close(0));
  ASSERT_TRUE(general->close(0));
  expected.push_back(0);
  for (const char* name : {"lean", "general"}) EXPECT_EQ(fileBytes(dir.file(name)), expected) << name;
}

// Scattered writes and reads on an editing stream agree with a plain copy
// of the file: a write that moves the window reads nothing there, the bytes
// a later write skips over are read from the file, and reads take the file
// where the window holds nothing. Writes of every size and place, with
// block copies and flushes in between; the file is then the copy.
TEST(Primitives, ScatteredWritesAndReadsAgreeWithTheFile) {
  vesk::test::TempDir dir;
  vesk::platform::OpenError why;
  std::vector<uint8_t> model(40000);
  for (size_t i = 0; i < model.size(); ++i) model[i] = static_cast<uint8_t>(i * 31 + i / 97);
  {
    auto s = vesk::Stream::open(dir.file("f"), vesk::platform::OpenMode::Create, &why);
    ASSERT_TRUE(s);
    ASSERT_EQ(s->write(model.data(), model.size()), model.size());
    ASSERT_TRUE(s->close(7));
    model.push_back(7);
  }
  auto s = vesk::Stream::open(dir.file("f"), vesk::platform::OpenMode::Update, &why);
  ASSERT_TRUE(s);
  uint64_t seed = 5;
  auto below = [&](uint64_t n) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return (seed >> 33) % n;
  };
  uint64_t last = 0;
  for (int step = 0; step < 3000; ++step) {
    const uint64_t kind = below(10);
    // Near the last place most of the time, so that writes leave small gaps
    // in the window; sometimes anywhere, or past the end.
    const uint64_t at = kind < 6 ? std::min<uint64_t>(last + below(40), model.size() + 50) : below(model.size() + 100);
    const size_t n = below(10) == 0 ? 1 + below(6000) : 1 + below(60);
    if (kind < 7) {
      std::vector<uint8_t> bytes(n);
      for (auto& b : bytes) b = static_cast<uint8_t>(below(256));
      ASSERT_EQ(s->seek(at), VeskOk);
      ASSERT_EQ(s->write(bytes.data(), n), n) << step;
      if (at + n > model.size()) model.resize(at + n, 0);
      std::copy(bytes.begin(), bytes.end(), model.begin() + static_cast<std::ptrdiff_t>(at));
      last = at + n;
    } else if (kind < 9) {
      std::vector<uint8_t> got(n);
      ASSERT_EQ(s->seek(at), VeskOk);
      const size_t expect = at >= model.size() ? 0 : std::min<size_t>(n, model.size() - at);
      ASSERT_EQ(s->read(got.data(), n), expect) << step;
      EXPECT_TRUE(std::equal(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(expect),
                             model.begin() + static_cast<std::ptrdiff_t>(at)))
          << step;
    } else {
      ASSERT_TRUE(s->flush());
    }
    ASSERT_EQ(s->length(), model.size()) << step;
  }
  ASSERT_TRUE(s->close(9));
  model.push_back(9);
  EXPECT_EQ(fileBytes(dir.file("f")), model);
}

}  // namespace
