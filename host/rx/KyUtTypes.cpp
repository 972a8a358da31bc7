// Result buffers, owned strings, case folding and UTF-8 conversion.
#include <cstdarg>

#include "kyhost/kyhost.h"
#include "ky/kytypes.h"

namespace {

enum class Value { kNone, kString, kShort, kReal, kPoint, kLong, kName, kUnknown };

// The value a type or group code carries: result-buffer types, then group codes of extended
// data and drawing-exchange fields. A handle (1005 and 320..369) travels as its hex string.
Value valueOf(int t) {
  switch (t) {
    case KyRb::kNone:
      return Value::kNone;
    case KyRb::kString:
      return Value::kString;
    case KyRb::kShort:
      return Value::kShort;
    case KyRb::kReal:
    case KyRb::kAngle:
    case KyRb::kOrient:
      return Value::kReal;
    case KyRb::kPoint2d:
    case KyRb::kPoint3d:
      return Value::kPoint;
    case KyRb::kLong:
      return Value::kLong;
    case KyRb::kEntityName:
    case KyRb::kSelection:
      return Value::kName;
    default:
      break;
  }
  if ((t >= 0 && t <= 9) || (t >= 100 && t <= 102) || (t >= 300 && t <= 369) ||
      (t >= 390 && t <= 399) || (t >= 410 && t <= 419) || (t >= 430 && t <= 439) ||
      (t >= 470 && t <= 479) || (t >= 999 && t <= 1009))
    return Value::kString;
  if ((t >= 10 && t <= 17) || (t >= 110 && t <= 112) || (t >= 210 && t <= 219) ||
      (t >= 1010 && t <= 1013))
    return Value::kPoint;
  if ((t >= 38 && t <= 59) || (t >= 140 && t <= 149) || (t >= 460 && t <= 469) ||
      (t >= 1040 && t <= 1042))
    return Value::kReal;
  if ((t >= 60 && t <= 79) || (t >= 170 && t <= 179) || (t >= 270 && t <= 289) ||
      (t >= 370 && t <= 389) || (t >= 400 && t <= 409) || t == 1070)
    return Value::kShort;
  if ((t >= 90 && t <= 99) || (t >= 420 && t <= 429) || (t >= 440 && t <= 459) || t == 1071)
    return Value::kLong;
  return Value::kUnknown;
}

wchar_t foldAscii(wchar_t c) {
  return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - L'a' + L'A') : c;
}

}  // namespace

KyResBuf* kyutNewRb(int type) {
  auto* rb = new KyResBuf();
  rb->restype = static_cast<short>(type);
  if (valueOf(type) == Value::kString) rb->resval.rstring = nullptr;
  return rb;
}

int kyutRelRb(KyResBuf* rb) {
  while (rb) {
    KyResBuf* next = rb->rbnext;
    if (valueOf(rb->restype) == Value::kString) delete[] rb->resval.rstring;
    delete rb;
    rb = next;
  }
  return KyRt::kNorm;
}

wchar_t* kyutNewString(const wchar_t* s) {
  if (!s) return nullptr;
  size_t n = std::wcslen(s);
  auto* copy = new wchar_t[n + 1];
  std::wmemcpy(copy, s, n + 1);
  return copy;
}

// Values follow their type as the caller's platform passes them: strings as const wchar_t*,
// shorts and longs as int, reals as double, points as const double* of three, names as
// const std::intptr_t* of two. A type whose value is unknown ends the list in failure: its
// argument cannot be read safely, so nothing is built.
KyResBuf* kyutBuildList(int type, ...) {
  va_list ap;
  va_start(ap, type);
  KyResBuf* head = nullptr;
  KyResBuf** tail = &head;
  for (int t = type; t != 0; t = va_arg(ap, int)) {
    Value v = valueOf(t);
    if (v == Value::kUnknown || t < -32768 || t > 32767) {
      kyHostDiag(KyDiag::kOther,
                 L"kyutBuildList: type " + std::to_wstring(t) + L" carries no known value");
      kyutRelRb(head);
      va_end(ap);
      return nullptr;
    }
    KyResBuf* rb = kyutNewRb(t);
    switch (v) {
      case Value::kString:
        rb->resval.rstring = kyutNewString(va_arg(ap, const wchar_t*));
        break;
      case Value::kShort:
        rb->resval.rint = static_cast<short>(va_arg(ap, int));
        break;
      case Value::kLong:
        rb->resval.rlong = static_cast<std::int32_t>(va_arg(ap, int));
        break;
      case Value::kReal:
        rb->resval.rreal = va_arg(ap, double);
        break;
      case Value::kPoint:
        if (const double* p = va_arg(ap, const double*))
          for (int i = 0; i < 3; ++i) rb->resval.rpoint[i] = p[i];
        break;
      case Value::kName:
        if (const std::intptr_t* n = va_arg(ap, const std::intptr_t*)) {
          rb->resval.rlname[0] = n[0];
          rb->resval.rlname[1] = n[1];
        }
        break;
      default:
        break;
    }
    *tail = rb;
    tail = &rb->rbnext;
  }
  va_end(ap);
  return head;
}

int kyutCompareNoCase(const wchar_t* a, const wchar_t* b) {
  if (!a) a = L"";
  if (!b) b = L"";
  for (;; ++a, ++b) {
    wchar_t x = foldAscii(*a), y = foldAscii(*b);
    if (x != y) return x < y ? -1 : 1;
    if (!x) return 0;
  }
}

std::wstring kyutUpper(const std::wstring& s) {
  std::wstring r = s;
  for (wchar_t& c : r) c = foldAscii(c);
  return r;
}

// Code points that UTF-8 cannot carry (surrogates, beyond U+10FFFF) become U+FFFD.
void kyutAppendUtf8(std::string& out, const std::wstring& s) {
  for (wchar_t wc : s) {
    auto c = static_cast<std::uint32_t>(wc);
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = 0xFFFD;
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
}

std::string kyutToUtf8(const std::wstring& s) {
  std::string out;
  out.reserve(s.size());
  kyutAppendUtf8(out, s);
  return out;
}

// A byte that does not start a well-formed sequence (overlong, truncated, surrogate, out of
// range) becomes one U+FFFD, and decoding goes on at the next byte.
std::wstring kyutFromUtf8(const std::string& s) {
  std::wstring out;
  out.reserve(s.size());
  size_t i = 0, n = s.size();
  while (i < n) {
    auto b = static_cast<unsigned char>(s[i]);
    std::uint32_t c = 0;
    size_t len = 0;
    std::uint32_t min = 0;
    if (b < 0x80) {
      out += static_cast<wchar_t>(b);
      ++i;
      continue;
    } else if ((b & 0xE0) == 0xC0) {
      c = b & 0x1F;
      len = 2;
      min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      c = b & 0x0F;
      len = 3;
      min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      c = b & 0x07;
      len = 4;
      min = 0x10000;
    }
    bool ok = len != 0 && i + len <= n;
    for (size_t k = 1; ok && k < len; ++k) {
      auto cb = static_cast<unsigned char>(s[i + k]);
      if ((cb & 0xC0) != 0x80)
        ok = false;
      else
        c = (c << 6) | (cb & 0x3F);
    }
    if (ok && (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) ok = false;
    if (ok) {
      out += static_cast<wchar_t>(c);
      i += len;
    } else {
      out += static_cast<wchar_t>(0xFFFD);
      ++i;
    }
  }
  return out;
}
