#include "automation/coerce.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <string>

#include "automation/text.h"

namespace vesk::automation {
namespace {

constexpr int64_t kLowest = INT32_MIN;
constexpr int64_t kHighest = UINT32_MAX;  // a 32-bit pattern, signed or not

// The value a variant holds after following at most one VARIANT reference:
// what kind it is and where.
struct Scalar {
  enum Kind { None, Empty, Integer, Real, Text } kind = None;
  int64_t i = 0;
  bool unsignedBig = false;  // a VT_UI8 beyond int64, held in u
  uint64_t u = 0;
  bool boolean = false;  // a VT_BOOL: a number, but no text
  double r = 0;
  BSTR s = nullptr;
};

bool integer(Scalar* out, int64_t value) {
  out->kind = Scalar::Integer;
  out->i = value;
  return true;
}

bool real(Scalar* out, double value) {
  out->kind = Scalar::Real;
  out->r = value;
  return true;
}

// False means the variant has no usable value, which callers report as a type mismatch. For text,
// `s` is the variant's own BSTR, not a copy.
bool scalarOf(const VARIANT& v, Scalar* out, int depth = 0) {
  const VARTYPE base = v.vt & ~VT_BYREF;
  const bool ref = (v.vt & VT_BYREF) != 0;
  if (ref && v.byref == nullptr) return false;
  if (ref && base == VT_VARIANT) {
    // A VARIANT reference inside another is refused, which also bounds the recursion.
    if (depth > 0) return false;
    return scalarOf(*v.pvarVal, out, depth + 1);
  }
  if ((v.vt & ~(VT_BYREF | 0xFFF)) != 0) return false;  // arrays and the like
  switch (base) {
    case VT_EMPTY:
      if (ref) return false;
      out->kind = Scalar::Empty;
      return true;
    case VT_I1: return integer(out, ref ? *v.pcVal : v.cVal);
    case VT_UI1: return integer(out, ref ? *v.pbVal : v.bVal);
    case VT_I2: return integer(out, ref ? *v.piVal : v.iVal);
    case VT_UI2: return integer(out, ref ? *v.puiVal : v.uiVal);
    case VT_I4:
    case VT_INT: return integer(out, ref ? *v.plVal : v.lVal);
    case VT_UI4:
    case VT_UINT: return integer(out, ref ? *v.pulVal : v.ulVal);
    case VT_I8: return integer(out, ref ? *v.pllVal : v.llVal);
    case VT_UI8: {
      const uint64_t u = ref ? *v.pullVal : v.ullVal;
      out->kind = Scalar::Integer;
      out->unsignedBig = u > static_cast<uint64_t>(INT64_MAX);
      out->u = u;
      // `i` is only clamped here for a big value, so readers must test unsignedBig first and then
      // use `u`.
      out->i = out->unsignedBig ? INT64_MAX : static_cast<int64_t>(u);
      return true;
    }
    case VT_BOOL:
      out->boolean = true;
      // Every nonzero boolean becomes -1, so toLong answers -1 for true whatever bits were stored.
      return integer(out, (ref ? *v.pboolVal : v.boolVal) != 0 ? -1 : 0);
    case VT_R4: return real(out, ref ? *v.pfltVal : v.fltVal);
    case VT_R8: return real(out, ref ? *v.pdblVal : v.dblVal);
    case VT_BSTR:
      out->kind = Scalar::Text;
      out->s = ref ? *v.pbstrVal : v.bstrVal;
      return true;
    default:
      return false;
  }
}

std::string trimmed(BSTR s) {
  std::string t = toCodePage(s);
  const size_t a = t.find_first_not_of(" \t");
  if (a == std::string::npos) return std::string();
  const size_t b = t.find_last_not_of(" \t");
  t = t.substr(a, b - a + 1);
  // from_chars accepts a leading minus but no plus, so " +42 " has to arrive there as "42".
  if (!t.empty() && t[0] == '+') t.erase(0, 1);
  return t;
}

HRESULT textToInteger(BSTR s, int64_t* out) {
  const std::string t = trimmed(s);
  if (t.empty()) return DISP_E_TYPEMISMATCH;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), *out, 10);
  // Checked before the range error, so that trailing characters win: "12.5" stops at the point and
  // is a mismatch, and so is a number too long for int64 with a letter after it.
  if (end != t.data() + t.size()) return DISP_E_TYPEMISMATCH;
  if (ec == std::errc::result_out_of_range) return DISP_E_OVERFLOW;
  return ec == std::errc() ? S_OK : DISP_E_TYPEMISMATCH;
}

HRESULT textToReal(BSTR s, double* out) {
  const std::string t = trimmed(s);
  if (t.empty()) return DISP_E_TYPEMISMATCH;
  // The general format takes both "0.5" and "1e3", with a point as the decimal sign whatever the
  // locale.
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), *out, std::chars_format::general);
  if (end != t.data() + t.size()) return DISP_E_TYPEMISMATCH;
  if (ec == std::errc::result_out_of_range) return DISP_E_OVERFLOW;
  return ec == std::errc() ? S_OK : DISP_E_TYPEMISMATCH;
}

}  // namespace

HRESULT toLong(const VARIANT& v, int32_t* out) {
  Scalar s;
  if (!scalarOf(v, &s)) return DISP_E_TYPEMISMATCH;
  int64_t value = 0;
  switch (s.kind) {
    case Scalar::Empty:
      break;
    case Scalar::Integer:
      if (s.unsignedBig) return DISP_E_OVERFLOW;
      value = s.i;
      break;
    case Scalar::Real: {
      if (!std::isfinite(s.r)) return DISP_E_OVERFLOW;
      const double r = std::nearbyint(s.r);  // the default rounding: half to even
      // The range is tested on the rounded double, before the cast, because converting a double
      // that int64_t cannot hold is undefined. 2.5 gives 2 and 3.5 gives 4.
      if (r < static_cast<double>(kLowest) || r > static_cast<double>(kHighest)) return DISP_E_OVERFLOW;
      value = static_cast<int64_t>(r);
      break;
    }
    case Scalar::Text: {
      const HRESULT hr = textToInteger(s.s, &value);
      if (hr != S_OK) return hr;
      break;
    }
    default:
      return DISP_E_TYPEMISMATCH;
  }
  // 4294967295 passes and is stored as -1, the same 32 bits; 4294967296 overflows.
  if (value < kLowest || value > kHighest) return DISP_E_OVERFLOW;
  *out = static_cast<int32_t>(static_cast<uint32_t>(value));
  return S_OK;
}

HRESULT toDouble(const VARIANT& v, double* out) {
  Scalar s;
  if (!scalarOf(v, &s)) return DISP_E_TYPEMISMATCH;
  switch (s.kind) {
    case Scalar::Empty:
      *out = 0;
      return S_OK;
    case Scalar::Integer:
      *out = s.unsignedBig ? static_cast<double>(s.u) : static_cast<double>(s.i);
      return S_OK;
    case Scalar::Real:
      *out = s.r;
      return S_OK;
    case Scalar::Text:
      return textToReal(s.s, out);
    default:
      return DISP_E_TYPEMISMATCH;
  }
}

HRESULT toFloat(const VARIANT& v, float* out) {
  double d = 0;
  const HRESULT hr = toDouble(v, &d);
  if (hr != S_OK) return hr;
  // A finite 1e39 is refused, but infinities and NaN pass through as they are.
  if (std::isfinite(d) && std::fabs(d) > FLT_MAX) return DISP_E_OVERFLOW;
  *out = static_cast<float>(d);
  return S_OK;
}

// With *owned false, *out is null or still belongs to the variant, so the caller must not free it
// and may use it only while the variant keeps it.
HRESULT toText(const VARIANT& v, BSTR* out, bool* owned) {
  *owned = false;
  Scalar s;
  if (!scalarOf(v, &s)) return DISP_E_TYPEMISMATCH;
  switch (s.kind) {
    case Scalar::Empty:
      *out = nullptr;
      return S_OK;
    case Scalar::Text:
      *out = s.s;
      return S_OK;
    case Scalar::Integer: {
      if (s.boolean) return DISP_E_TYPEMISMATCH;
      const std::string digits = s.unsignedBig ? std::to_string(s.u) : std::to_string(s.i);
      *out = fromCodePage(digits);
      // *owned is still false here, so a failed allocation leaves nothing to free.
      if (*out == nullptr) return E_OUTOFMEMORY;
      *owned = true;
      return S_OK;
    }
    default:
      return DISP_E_TYPEMISMATCH;
  }
}

}  // namespace vesk::automation
