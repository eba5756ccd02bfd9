// What the methods do between the automation forms and the flat forms:
// hexadecimal text, Windows-1252 text, string buffers and truncation, the
// common value length, sign extensions, the special methods and the handle
// numbers.
#include <string>
#include <thread>
#include <vector>

#include "automation/handle_table.h"
#include "automation/hex.h"
#include "engine/file_info.h"
#include "engine/stream.h"
#include "tests/automation/auto_fixture.h"

namespace vesk::test {
namespace {

std::u16string u(const char* ascii) { return std::u16string(ascii, ascii + std::char_traits<char>::length(ascii)); }

std::vector<uint8_t> hex(const std::u16string& s) { return automation::hexToBytes(ole(s.data()), s.size()); }
std::string hexText(const std::vector<uint8_t>& b) {
  bool failed = false;
  BSTR s = automation::bytesToHex(b.data(), b.size(), &failed);
  EXPECT_FALSE(failed);
  const std::string out = automation::toCodePage(s);
  SysFreeString(s);
  return out;
}

TEST(AutomationText, HexadecimalBothWays) {
  struct Case {
    const char* text;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"12 3 ab", {0x12, 0x03, 0xAB}},
      {"123", {0x12, 0x03}},
      {"1 2", {0x01, 0x02}},  // a lone digit takes the character after it along
      {"1x2", {0x01, 0x02}},
      {"0A FF 12", {0x0A, 0xFF, 0x12}},
      {"0aff12", {0x0A, 0xFF, 0x12}},
      {"zz--", {}},
      {"", {}},
      {"g1", {0x01}},
  };
  for (const Case& c : cases) EXPECT_EQ(hex(u(c.text)), c.bytes) << c.text;
  const std::u16string wide = u"\xFF10\x0031\x0032";  // a full-width digit is no digit
  EXPECT_EQ(hex(wide), (std::vector<uint8_t>{0x12}));
  EXPECT_EQ(hexText({0x0A, 0xFF, 0x12}), "0A FF 12");
  EXPECT_EQ(hexText({0x00}), "00");
  bool failed = true;
  EXPECT_EQ(automation::bytesToHex(nullptr, 3, &failed), nullptr);
  EXPECT_FALSE(failed);
  const uint8_t one = 1;
  EXPECT_EQ(automation::bytesToHex(&one, 0, &failed), nullptr);
}

#if !defined(_WIN32)  // the POSIX component layer: Windows-1252 tables, BSTR and VARIANT helpers
TEST(AutomationText, Windows1252BothWays) {
  const std::string all = [] {
    std::string s;
    for (int b = 1; b < 256; ++b) s.push_back(static_cast<char>(b));
    return s;
  }();
  BSTR wide = automation::fromCodePage(all);
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(wide[0x80 - 1], u'\u20AC');
  EXPECT_EQ(wide[0x81 - 1], u'\u0081');  // the five unassigned bytes map to themselves
  EXPECT_EQ(wide[0x8D - 1], u'\u008D');
  EXPECT_EQ(wide[0x8F - 1], u'\u008F');
  EXPECT_EQ(wide[0x90 - 1], u'\u0090');
  EXPECT_EQ(wide[0x9D - 1], u'\u009D');
  EXPECT_EQ(wide[0x9F - 1], u'\u0178');
  EXPECT_EQ(wide[0xE9 - 1], u'\u00E9');
  EXPECT_EQ(automation::toCodePage(wide), all);  // every byte comes back
  SysFreeString(wide);

  const std::u16string outside =
      u"a\u0100b\U0001F600c\xD800"
      u"d\xDC00";
  EXPECT_EQ(automation::toCodePage(outside.data(), outside.size()), "a?b?c?d?");
  const std::u16string zero(u"x\0y", 3);
  EXPECT_EQ(automation::toCodePage(zero.data(), zero.size()), std::string("x\0y", 3));
  EXPECT_EQ(automation::toCodePage(nullptr), "");
}

// Widening works in blocks of 16 and 8 bytes with an overlapping tail: every
// length around those sizes, with a byte to mend at the edges of a block.
TEST(AutomationText, WideningAtEveryLength) {
  for (size_t n = 0; n <= 40; ++n) {
    for (size_t mark : {n, size_t{0}, n / 2, n - 1, size_t{7}, size_t{8}, size_t{15}, size_t{16}}) {
      std::string bytes;
      for (size_t i = 0; i < n; ++i) bytes.push_back(static_cast<char>('a' + i % 26));
      if (mark < n) bytes[mark] = static_cast<char>(mark % 2 == 0 ? 0x80 : 0xE9);
      BSTR wide = automation::fromCodePage(bytes);
      ASSERT_NE(wide, nullptr);
      ASSERT_EQ(SysStringLen(wide), n);
      for (size_t i = 0; i < n; ++i) {
        const char16_t want = i == mark ? (mark % 2 == 0 ? u'\u20AC' : u'\u00E9') : static_cast<char16_t>(bytes[i]);
        ASSERT_EQ(wide[i], want) << "length " << n << ", mark " << mark << ", unit " << i;
      }
      EXPECT_EQ(wide[n], 0);
      SysFreeString(wide);
    }
  }
}

// The POSIX server's own strings (on Windows the runtime's serve). Freed
// strings are reused: a new one must still have its own length, its
// terminator and, where asked for without a source, nothing but zeros.
TEST(AutomationText, ReusedBstrsAreWhole) {
  for (UINT chars : {1u, 13u, 14u, 61u, 2048u, 4093u, 5000u}) {
    for (int round = 0; round < 6; ++round) {
      BSTR dirty = SysAllocStringLen(nullptr, chars + round % 2);
      ASSERT_NE(dirty, nullptr);
      for (UINT i = 0; i < chars; ++i) dirty[i] = u'\uFFFF';
      SysFreeString(dirty);
    }
    BSTR blank = SysAllocStringLen(nullptr, chars);
    ASSERT_NE(blank, nullptr);
    EXPECT_EQ(SysStringLen(blank), chars);
    EXPECT_EQ(std::u16string(blank, chars + 1), std::u16string(chars + 1, u'\0')) << chars;
    SysFreeString(blank);
    BSTR bytes = SysAllocStringByteLen(nullptr, 2 * chars - 1);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(SysStringByteLen(bytes), 2 * chars - 1);
    const auto* raw = reinterpret_cast<const unsigned char*>(bytes);
    EXPECT_EQ(std::string(raw, raw + 2 * chars + 1), std::string(2 * chars + 1, '\0')) << chars;
    SysFreeString(bytes);
  }
  // A string made on one thread and freed on another, and the other way round.
  BSTR made = nullptr;
  std::thread([&] { made = SysAllocString(u"from a thread"); }).join();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(std::u16string(made), u"from a thread");
  std::thread([&] { SysFreeString(made); }).join();
  BSTR again = SysAllocString(u"from the main thread");
  EXPECT_EQ(SysStringLen(again), 20u);
  SysFreeString(again);
}

TEST(AutomationText, BstrHelpers) {
  BSTR s = SysAllocString(ole(u"abc"));
  EXPECT_EQ(SysStringLen(s), 3u);
  EXPECT_EQ(SysStringByteLen(s), 6u);
  EXPECT_EQ(s[3], 0);
  SysFreeString(s);
  SysFreeString(nullptr);
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  BSTR bytes = SysAllocStringByteLen("abc", 3);
  EXPECT_EQ(SysStringByteLen(bytes), 3u);
  EXPECT_EQ(SysStringLen(bytes), 1u);
  SysFreeString(bytes);
  BSTR blank = SysAllocStringLen(nullptr, 4);
  EXPECT_EQ(SysStringLen(blank), 4u);
  SysFreeString(blank);
  EXPECT_EQ(SysAllocStringLen(ole(u"x"), 0xFFFFFFFFu), nullptr);

  VARIANT v;
  VariantInit(&v);
  EXPECT_EQ(v.vt, VT_EMPTY);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(ole(u"freed"));
  EXPECT_EQ(VariantClear(&v), S_OK);
  EXPECT_EQ(v.vt, VT_EMPTY);
  BSTR kept = SysAllocString(ole(u"kept"));
  v.vt = VT_BYREF | VT_BSTR;
  v.pbstrVal = &kept;
  EXPECT_EQ(VariantClear(&v), S_OK);  // never follows a reference
  EXPECT_EQ(SysStringLen(kept), 4u);
  SysFreeString(kept);
  EXPECT_EQ(VariantClear(nullptr), E_INVALIDARG);
}
#endif

class Conversion : public AutoTest {
 protected:
  void SetUp() override {
    AutoTest::SetUp();
    ASSERT_EQ(DllRegisterServer(), S_OK);
    general = createObject<IVeskGeneral2>(CLSID_VeskGeneral2, IID_IVeskGeneral2);
    lang = createObject<IVeskLangResource>(CLSID_VeskLangResource, IID_IVeskLangResource);
    misc = createObject<IVeskMiscFns1>(CLSID_VeskMiscFns1, IID_IVeskMiscFns1);
    ASSERT_TRUE(general && lang && misc);
  }
  void TearDown() override {
    for (IUnknown* p : {static_cast<IUnknown*>(general), static_cast<IUnknown*>(lang), static_cast<IUnknown*>(misc)})
      if (p) p->Release();
    AutoTest::TearDown();
  }
  // A new file through the interfaces, ready to close.
  int32_t create(const std::string& path, int32_t fileType, int32_t format) {
    const Bstr p{path}, creator{std::string("Tester")}, url{std::string("http://example.invalid")},
        ref{std::string("90 00 01 02 03 04 05 06")};
    int32_t h = 0, rc = -1;
    EXPECT_EQ(general->EditFileVer(p.get(), fileType, format, &h, &rc), S_OK);
    EXPECT_EQ(rc, VeskErrNewFile);
    general->SetFileHdrInfo(h, creator.get(), nullptr, nullptr, url.get(), 0, 0, 0, 0, &rc);
    EXPECT_EQ(rc, VeskOk);
    general->SetFileVersion(h, 1, 0, 3, ref.get(), &rc);
    EXPECT_EQ(rc, VeskOk);
    return h;
  }
  int32_t close(int32_t h) {
    int32_t rc = -1;
    general->CloseFile(h, &rc);
    return rc;
  }
  IVeskGeneral2* general = nullptr;
  IVeskLangResource* lang = nullptr;
  IVeskMiscFns1* misc = nullptr;
};

TEST_F(Conversion, LanguageFileRoundTripWithHandleNumbers) {
  const std::string path = dir.file("strings.deu");
  const int32_t h = create(path, VeskFileLanguage, 3);
  int32_t rc = -1, dup = -1;
  lang->SetLangFileInfo(h, 0x64657500, &rc);
  ASSERT_EQ(rc, VeskOk);
  const Bstr text{std::u16string(u"Gr\u00F6\u00DFe \u20AC \u2603")};  // the snowman is outside the code page
  lang->SetASCIIResource(h, 0, 1, text.get(), &dup, &rc);
  ASSERT_EQ(rc, VeskOk);
  ASSERT_EQ(close(h), VeskOk);

  // The handle number of a closed file names nothing any more.
  Bstr out;
  lang->GetResourceString(h, 1, out.out(), &rc);
  EXPECT_EQ(rc, VeskErrHandle);
  EXPECT_TRUE(out.null());

  const Bstr p{path};
  int32_t info = 0;
  general->OpenFile(p.get(), VeskFileLanguage, 0, 1, &info, &rc);
  ASSERT_EQ(rc, VeskOk);
  EXPECT_GT(info, 0);
  lang->GetResourceString(info, 1, out.out(), &rc);
  EXPECT_EQ(rc, VeskOk);
  EXPECT_EQ(utf16(out.get()), u"Gr\u00F6\u00DFe \u20AC ?");
  // The same handle has the same number everywhere; a number never handed
  // out, and 0, reach the flat function as stale or null handles.
  int32_t locale = 0, count = 0;
  lang->GetLangFileInfo(info, &locale, &count, &rc);
  EXPECT_EQ(rc, VeskOk);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(automation::numberFor(automation::handleFor<FileInfo>(info)), static_cast<uint32_t>(info));
  for (int32_t bad : {0, info + 1000, -1}) {
    lang->GetLangFileInfo(bad, &locale, &count, &rc);
    EXPECT_EQ(rc, VeskErrHandle) << bad;
  }
  Bstr ref;
  int32_t major = -1, scope = -1;
  general->GetFileVersion(info, &major, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          &scope, ref.out(), &rc);
  EXPECT_EQ(rc, VeskOk);
  EXPECT_EQ(major, 3);
  EXPECT_EQ(scope, 3);
  EXPECT_EQ(ref.text(), "90 00 01 02 03 04 05 06");
  EXPECT_EQ(close(info), VeskOk);
}

// GetResourceString answers exactly as the flat call it forwards to, for
// every kind of entry, damaged records included, whether the record lies in
// the stream's window or not, and leaves the stream where the flat call does.
TEST_F(Conversion, ResourceStringsAnswerAsTheFlatCall) {
  const std::string path = dir.file("strings.deu");
  std::string high;
  for (int b = 0x80; b < 0x100; ++b) high.push_back(static_cast<char>(b));
  // 2048 characters fit the method's buffer, 2049 are cut by the flat call.
  const std::vector<std::string> texts = {
      "plain", high, std::string(2048, 'a'), std::string(2049, 'b'), "x", "deleted",
      "enc-damaged", "short-body", "no-terminator", "beyond-the-block", "last"};
  {
    FileInfo* const w = newLanguageFile(path);
    ASSERT_NE(w, nullptr);
    for (uint32_t i = 0; i < texts.size(); ++i)
      ASSERT_EQ(VeskSetASCIIResource(w, 0, i + 1, texts[i].c_str(), nullptr), VeskOk);
    ASSERT_EQ(VeskDeleteResourceString(w, 6), VeskOk);
    ASSERT_EQ(VeskCloseFile(w), VeskOk);
  }
  // Damage four records: the head before each text is key (3 bytes), body
  // length (2), hash (2) and encoding (1).
  std::string bytes = readFileBytes(path);
  auto head = [&](const std::string& text) {
    const size_t at = bytes.find(text + '\0');
    EXPECT_NE(at, std::string::npos) << text;
    return at - 8;
  };
  bytes[head("enc-damaged") + 7] = 1;  // an encoding other than 8-bit
  bytes[head("short-body") + 3] = 0;   // a body too short for hash, encoding and text
  bytes[head("short-body") + 4] = 3;
  bytes[head("no-terminator") + 8 + 13] = 'Z';      // the terminator overwritten
  bytes[head("beyond-the-block") + 3] = '\xFF';  // a body reaching past the data block
  writeFileBytes(path, bytes);

  const Bstr p{path};
  int32_t h = 0, rc = -1;
  general->OpenFile(p.get(), VeskFileLanguage, 0, 0, &h, &rc);
  ASSERT_EQ(rc, VeskOk);
  FileInfo* const info = automation::handleFor<FileInfo>(h);
  const auto n = static_cast<int32_t>(texts.size());
  // Forward, backward, then the long strings between short ones, so that
  // records are met both inside and outside the window.
  std::vector<int32_t> order;
  for (int32_t i = 0; i <= n + 1; ++i) order.push_back(i);
  for (int32_t i = n + 1; i >= 0; --i) order.push_back(i);
  for (int32_t i : {1, 3, 2, 5, 4, 11, 3, 1}) order.push_back(i);
  for (int32_t i : order) {
    char buffer[2049];
    uint16_t length = sizeof buffer;
    info->stream->seek(1);
    const ResultCode flat = VeskGetResourceString(info, static_cast<uint32_t>(i), buffer, &length);
    const uint64_t position = info->stream->tell();
    info->stream->seek(1);
    Bstr out;
    lang->GetResourceString(h, i, out.out(), &rc);
    EXPECT_EQ(rc, flat) << i;
    EXPECT_EQ(info->stream->tell(), position) << i;
    if (flat == VeskOk) {
      EXPECT_EQ(out.text(), std::string(buffer, length - 1u)) << i;
    } else {
      EXPECT_TRUE(out.null()) << i;
    }
  }
  lang->GetResourceString(h, 1, nullptr, &rc);  // no place for the text: the code still comes
  EXPECT_EQ(rc, VeskOk);
  Bstr out;
  EXPECT_EQ(lang->GetResourceString(h, 1, out.out(), nullptr), S_OK);
  EXPECT_EQ(out.text(), "plain");
  EXPECT_EQ(close(h), VeskOk);
  lang->GetResourceString(h, 1, out.out(), &rc);
  EXPECT_EQ(rc, VeskErrHandle);
  EXPECT_TRUE(out.null());
}

TEST_F(Conversion, HandleNumbersFitAndSurviveAddressReuse) {
  // Released by the flat library directly: the number goes with the handle,
  // even when a later handle gets the same address.
  Ptr<IVeskTypeTree> trees(createObject<IVeskTypeTree>(CLSID_VeskTypeTree, IID_IVeskTypeTree));
  const Bstr name{std::string("n")};
  int32_t first = 0, rc = -1;
  trees->NewTypeTreeNode(2, name.get(), 0, 0, 0, 0, 0, 0, &first, &rc);
  ASSERT_EQ(rc, VeskErrIncomplete);
  TypeTree* pointer = automation::handleFor<TypeTree>(first);
  ASSERT_EQ(VeskFreeTypeTree(pointer), VeskOk);
  TypeTree* again = nullptr;
  ASSERT_EQ(VeskNewTypeTreeNode(2, "m", 0, 0, 0, 0, 0, 0, &again), VeskErrIncomplete);
  trees->FreeTypeTree(first, &rc);
  EXPECT_EQ(rc, VeskErrTreeHandle);  // never the new tree, wherever it lives
  EXPECT_EQ(VeskFreeTypeTree(again), VeskOk);
}

TEST_F(Conversion, ReferenceIdMustBeEightBytes) {
  const int32_t h = create(dir.file("x.deu"), VeskFileLanguage, 3);
  int32_t rc = -1;
  const Bstr seven{std::string("01 02 03 04 05 06 07")}, packed{std::string("0102030405060708")};
  general->SetFileVersion(h, 1, 0, 3, seven.get(), &rc);
  EXPECT_EQ(rc, VeskErrParameter);
  general->SetFileVersion(h, 1, 0, 3, nullptr, &rc);
  EXPECT_EQ(rc, VeskErrParameter);
  general->SetFileVersion(h, 2, 0, 3, packed.get(), &rc);
  EXPECT_EQ(rc, VeskOk);
  Bstr ref;
  int32_t major = 0;
  general->GetFileVersion(h, nullptr, nullptr, &major, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, ref.out(), &rc);
  EXPECT_EQ(major, 2);
  EXPECT_EQ(ref.text(), "01 02 03 04 05 06 07 08");
  lang->SetLangFileInfo(h, 1, &rc);
  EXPECT_EQ(close(h), VeskOk);
}

TEST_F(Conversion, ProfileNamesValuesAndTheCommonLength) {
  Ptr<IVeskFuncProf> fpt(createObject<IVeskFuncProf>(CLSID_VeskFuncProf, IID_IVeskFuncProf));
  const std::string path = dir.file("p.fpt");
  const int32_t h = create(path, VeskFileFpt, 4);
  int32_t rc = -1;
  fpt->SetFPTFileInfo(h, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, &rc);
  ASSERT_EQ(rc, VeskOk);
  const Bstr longName{std::string(70, 'n')}, nv{std::string("nv")};
  fpt->SetFPT(h, 1, 77, longName.get(), 1, 2, 3, 4, 3, 0, 0, 0, 1, &rc);
  ASSERT_EQ(rc, VeskOk);
  const Bstr twoBytes{std::string("01 02")}, oneByte{std::string("7")}, max{std::string("01FF")};
  fpt->SetFPTNV(h, 1, 1, nv.get(), 1, 0, 0, 0, 0, 0, 10, 0, twoBytes.get(), oneByte.get(), &rc);
  EXPECT_EQ(rc, VeskErrParameter);
  fpt->SetFPTNV(h, 1, 1, nv.get(), 1, 0, 0, 0, 0, 0, 10, 0, nullptr, max.get(), &rc);
  ASSERT_EQ(rc, VeskOk);
  ASSERT_EQ(close(h), VeskOk);

  const Bstr p{path};
  int32_t info = 0;
  general->OpenFile(p.get(), VeskFileFpt, 0, 1, &info, &rc);
  ASSERT_EQ(rc, VeskOk);
  // A 70-character name does not fit the 65-byte buffer.
  int32_t key = -1, man = -1;
  Bstr name{std::string("stale")};
  fpt->GetFPT(info, 1, &key, name.out(), nullptr, nullptr, nullptr, nullptr, &man, nullptr, nullptr, nullptr, nullptr,
              &rc);
  EXPECT_EQ(rc, VeskErrTruncated);
  EXPECT_TRUE(name.null());
  EXPECT_EQ(key, 77);
  // Only a maximum was stored, of the two bytes 01 FF.
  Bstr nvName, vmin{std::string("stale")}, vmax;
  int32_t mandatory = -1;
  fpt->GetFPTNV(info, 1, 1, nvName.out(), &mandatory, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                vmin.out(), vmax.out(), &rc);
  EXPECT_EQ(rc, VeskOk);
  EXPECT_EQ(nvName.text(), "nv");
  EXPECT_TRUE(vmin.null());
  EXPECT_EQ(vmax.text(), "01 FF");
  EXPECT_EQ(close(info), VeskOk);
}

TEST_F(Conversion, SignExtensionOfScales) {
  Ptr<IVeskTypeTree> trees(createObject<IVeskTypeTree>(CLSID_VeskTypeTree, IID_IVeskTypeTree));
  const Bstr name{std::string("s")};
  int32_t t = 0, rc = -1;
  trees->NewTypeTreeNode(3, name.get(), 0, 0, 0, 0, 0, 0, &t, &rc);
  ASSERT_EQ(rc, VeskErrIncomplete);
  trees->SetScalarDetails(t, -5, 5, -1, 0x8000, 3, &rc);
  ASSERT_EQ(rc, VeskOk);
  int32_t size = 0, refs = 0;
  trees->ScanTypeTree(t, &size, &refs, &rc);
  ASSERT_EQ(rc, VeskOk);
  Bstr nodeName;
  int32_t kind = 0;
  trees->ReadTypeTreeNode(t, &kind, nullptr, nullptr, nodeName.out(), nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, &rc);
  EXPECT_EQ(rc, VeskErrIncomplete);  // its normal answer, with the name
  EXPECT_EQ(nodeName.text(), "s");
  EXPECT_EQ(kind, 3);
  int32_t lo = 0, hi = 0, a = 0, b = 0, c = 0;
  trees->GetScalarDetails(t, &lo, &hi, &a, &b, &c, &rc);
  EXPECT_EQ(lo, -5);
  EXPECT_EQ(hi, 5);
  EXPECT_EQ(a, -1);
  EXPECT_EQ(b, -32768);
  EXPECT_EQ(c, 3);
  trees->FreeTypeTree(t, &rc);
  EXPECT_EQ(rc, VeskOk);
}

TEST_F(Conversion, SpecialOutputs) {
  int32_t rc = -1;
  // GetVSKAPIVersion writes every output given, whatever it held.
  int32_t major = -9, minor = -9, fix = -9;
  uint16_t a = 0, b = 0, c = 0;
  VeskGetVSKAPIVersion(&a, &b, &c);
  misc->GetVSKAPIVersion(&major, &minor, &fix, &rc);
  EXPECT_EQ(rc, VeskOk);
  EXPECT_EQ(major, a);
  EXPECT_EQ(minor, b);
  EXPECT_EQ(fix, c);
  misc->GetVSKAPIVersion(nullptr, nullptr, nullptr, nullptr);  // every output may be null
  // SupportedFormats writes only on success.
  int32_t low = -9, high = -9;
  general->SupportedFormats(99, &low, &high, &rc);
  EXPECT_NE(rc, VeskOk);
  EXPECT_EQ(low, -9);
  EXPECT_EQ(high, -9);
  general->SupportedFormats(VeskFileLanguage, &low, &high, &rc);
  EXPECT_EQ(rc, VeskOk);
  EXPECT_GE(high, low);
  EXPECT_GT(low, 0);
  // A type number outside the names: refused, and no text.
  Bstr text{std::string("stale")};
  misc->GetTypeNameString(17, text.out(), &rc);
  EXPECT_EQ(rc, VeskErrParameter);
  EXPECT_TRUE(text.null());
  misc->GetTypeNameString(2, text.out(), &rc);
  EXPECT_EQ(rc, VeskOk);
  EXPECT_FALSE(text.null());
  // LookupTypeNameString writes only on success.
  int32_t type = -9;
  const Bstr unknown{std::string("no such type")};
  misc->LookupTypeNameString(unknown.get(), &type, &rc);
  EXPECT_NE(rc, VeskOk);
  EXPECT_EQ(type, -9);
  misc->LookupTypeNameString(text.get(), &type, &rc);
  EXPECT_EQ(rc, VeskOk);
  EXPECT_EQ(type, 2);
  // The error text comes whatever the result.
  misc->GetVSKAPIErrorString(12345, text.out(), &rc);
  EXPECT_FALSE(text.null());
  // A bad catalog handle: the output is still set to 0.
  int32_t dep = -9;
  const Bstr pid{std::string("90 00 01 02 03 04 05 06")}, shortPid{std::string("90 00")};
  general->CatalogDependencyCode(424242, pid.get(), &dep, &rc);
  EXPECT_EQ(rc, VeskErrHandle);
  EXPECT_EQ(dep, 0);
  // A program ID shorter than 8 bytes is refused before the call.
  general->CatalogDependencyCode(0, shortPid.get(), &dep, &rc);
  EXPECT_EQ(rc, VeskErrParameter);
  // GetNextSupportedNVTType needs its in/out variable.
  misc->GetNextSupportedNVTType(0, nullptr, &rc);
  EXPECT_EQ(rc, VeskErrParameter);
}

TEST_F(Conversion, StringServiceHandlesAreCopiedAndPassedStraight) {
  const Bstr catalog{dir.path()};
  int32_t service = 5150, rc = -1;
  lang->StartStringService(0x409, catalog.get(), &service, &rc);
  ASSERT_EQ(rc, VeskOk);
  ASSERT_NE(service, 5150);  // the flat function wrote the handle, which comes back as a number
  ASSERT_GT(service, 0);
  lang->AddStringServiceLocale(service, 0x407, &rc);
  EXPECT_EQ(rc, VeskOk);
  // The flat function clears the variable it is given: a copy, so the
  // caller's number stays, and names nothing any more.
  const int32_t kept = service;
  lang->StopStringService(service, &rc);
  EXPECT_EQ(rc, VeskOk);
  EXPECT_EQ(service, kept);
  lang->StopStringService(service, &rc);
  EXPECT_EQ(rc, VeskErrStringService);
  lang->AddStringServiceLocale(service, 0x407, &rc);
  EXPECT_NE(rc, VeskOk);
  // A null output goes to the flat function as it is.
  lang->StartStringService(0x409, catalog.get(), nullptr, &rc);
  EXPECT_EQ(rc, VeskErrParameter);
}

TEST(AutomationText, ExtensionsKeepThreeCharacters) {
  char ext[5] = {'d', 'e', 'u', 'x', 'y'};
  BSTR out = nullptr;
  ASSERT_TRUE(automation::putExtension(&out, ext, true));
  EXPECT_EQ(automation::toCodePage(out), "deu");
  SysFreeString(out);
  char shortExt[5] = {'e', 'n', '\0', '\0', '\0'};
  ASSERT_TRUE(automation::putExtension(&out, shortExt, true));
  EXPECT_EQ(automation::toCodePage(out), "en");
  SysFreeString(out);
  ASSERT_TRUE(automation::putExtension(&out, ext, false));
  EXPECT_EQ(out, nullptr);
}

TEST(AutomationText, CommonValueLength) {
  const Bstr two{std::string("01 02")}, twoMore{std::string("0304")}, one{std::string("5")}, none;
  const automation::Hex a(two.get()), b(twoMore.get()), c(one.get()), d(none.get());
  uint16_t n = 99;
  EXPECT_TRUE(automation::commonLength({&a, &d, &b}, &n));
  EXPECT_EQ(n, 2);
  EXPECT_FALSE(automation::commonLength({&a, &c}, &n));
  EXPECT_TRUE(automation::commonLength({&d, &d}, &n));
  EXPECT_EQ(n, 0);
  EXPECT_EQ(d.data(), nullptr);
}

}  // namespace
}  // namespace vesk::test
