/*
 * Converts between the hexadecimal text of the interfaces and the byte arrays of the flat
 * functions. hexToBytes fills a Hex, whose bytes padded and commonLength then extend or compare
 * for a call. A returned array sits in a ByteArrayOut, whose put formats it through bytesToHex and
 * frees it.
 */
#include "automation/hex.h"

#include "automation/bstr.h"

namespace vesk::automation {
namespace {

int digitValue(OLECHAR c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::vector<uint8_t> hexToBytes(const OLECHAR* s, size_t n) {
  std::vector<uint8_t> out;
  size_t i = 0;
  while (i < n) {
    const int high = digitValue(s[i]);
    if (high < 0) {
      ++i;
      continue;
    }
    // The bound keeps a lone last digit from reading past n.
    const int low = i + 1 < n ? digitValue(s[i + 1]) : -1;
    out.push_back(static_cast<uint8_t>(low < 0 ? high : high * 16 + low));
    i += 2;
  }
  return out;
}

BSTR bytesToHex(const uint8_t* bytes, size_t n, bool* failed) {
  *failed = false;
  if (bytes == nullptr || n == 0) return nullptr;
  static constexpr char kDigits[] = "0123456789ABCDEF";
  if (n > kMaxValueBytes * 64) {  // beyond any value a flat function hands out
    *failed = true;
    return nullptr;
  }
  // Two digits a byte and n - 1 spaces: 3 bytes take 8 characters.
  BSTR out = allocUnfilled(n * 3 - 1);
  if (out == nullptr) {
    *failed = true;
    return nullptr;
  }
  for (size_t i = 0; i < n; ++i) {
    OLECHAR* at = out + i * 3;
    if (i > 0) at[-1] = ' ';
    at[0] = static_cast<OLECHAR>(kDigits[bytes[i] >> 4]);
    at[1] = static_cast<OLECHAR>(kDigits[bytes[i] & 15]);
  }
  return out;
}

std::vector<uint8_t> Hex::padded(size_t n) const {
  std::vector<uint8_t> out(bytes_);
  // Empty stays empty, so an absent value is not turned into zeros.
  if (!out.empty() && out.size() < n) out.resize(n, 0);
  return out;
}

bool commonLength(std::initializer_list<const Hex*> values, uint16_t* length) {
  size_t common = 0;
  for (const Hex* v : values) {
    if (v->empty()) continue;
    // common is 0 until a value has bytes: sizes 0, 4, 4 give 4, while 4, 2 fail.
    if (common != 0 && v->size() != common) return false;
    common = v->size();
  }
  if (common > kMaxValueBytes) return false;
  *length = static_cast<uint16_t>(common);
  return true;
}

ByteArrayOut::~ByteArrayOut() {
  if (bytes_ != nullptr) VeskFreeByteArray(bytes_);
}

bool ByteArrayOut::put(BSTR* out, size_t n) {
  bool failed = false;
  if (out != nullptr) *out = bytesToHex(bytes_, n, &failed);
  if (bytes_ != nullptr) VeskFreeByteArray(bytes_);
  // Cleared so that the destructor does not free the array again.
  bytes_ = nullptr;
  return !failed;
}

}  // namespace vesk::automation
