// The host's one formatter. Every conversion is checked against the kind of its argument before
// anything is written, so no format string, however it was made, can read past its arguments or
// write through one.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

#include "ky/kyformat.h"
#include "kyhost/kyhost.h"

namespace {

// Widths and precisions beyond this are refused rather than allowed to allocate at will.
constexpr int kMaxField = 1024;

const wchar_t* kindName(KyFmtArg::Kind k) {
  switch (k) {
    case KyFmtArg::kInt:
      return L"a signed integer";
    case KyFmtArg::kUInt:
      return L"an unsigned integer";
    case KyFmtArg::kDouble:
      return L"a floating-point number";
    case KyFmtArg::kWStr:
      return L"a wide string";
    case KyFmtArg::kStr:
      return L"a narrow string";
    case KyFmtArg::kPtr:
      return L"a pointer";
  }
  return L"an unknown value";
}

enum class Size { kChar, kShort, kInt, kLong64 };

// In width and precision -1 means "not given", which differs from 0: "%.0f" prints no decimals,
// "%f" six. The hints are kept apart from size because h and l choose an integer's size for
// numbers but narrow or wide for text.
struct Conversion {
  std::string flags;
  int width = -1;
  int precision = -1;
  Size size = Size::kInt;
  bool narrowHint = false;  // h
  bool wideHint = false;    // l or w
  wchar_t conv = 0;
  int qUnit = -1;  // %q0 a distance, %q2 an angle given in radians
};

// Lays out text that snprintf does not print. Of the flags only '-' counts here, so "%05s" fills
// with blanks, and a body longer than the width is kept whole.
void pad(std::wstring& out, const std::wstring& body, const Conversion& s) {
  bool left = s.flags.find('-') != std::string::npos;
  size_t fill = (s.width > 0 && static_cast<size_t>(s.width) > body.size())
                    ? static_cast<size_t>(s.width) - body.size()
                    : 0;
  if (!left) out.append(fill, L' ');
  out += body;
  if (left) out.append(fill, L' ');
}

std::wstring widenAscii(const std::string& s) {
  return std::wstring(s.begin(), s.end());
}

// Formats twice: the first call only measures, the second writes into a buffer with one extra
// place for the terminator, which is then cut off. The pattern's length modifier must fit T, as
// snprintf cannot check it.
template <class T>
std::string printNumber(const std::string& pattern, T value) {
  int n = std::snprintf(nullptr, 0, pattern.c_str(), value);
  // Zero is a proper result too: "%.0d" of 0 prints no characters.
  if (n <= 0) return {};
  std::string buf(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(buf.data(), buf.size(), pattern.c_str(), value);
  buf.resize(static_cast<size_t>(n));
  return buf;
}

// Builds the pattern from the parsed parts instead of passing on the caller's text, so that the
// length modifier always fits the type handed to snprintf: "%5hd" becomes "%5lld".
std::string numberPattern(const Conversion& s, const char* length, char conv) {
  std::string pattern = "%";
  pattern += s.flags;
  if (s.width >= 0) pattern += std::to_string(s.width);
  if (s.precision >= 0) {
    pattern += '.';
    pattern += std::to_string(s.precision);
  }
  pattern += length;
  pattern += conv;
  return pattern;
}

// Cuts the value to the size the format names, then widens it again for "%lld". With %hd, 70000
// prints 4464 (70000 - 65536); with %d, an unsigned 4294967295 prints -1.
long long signedOf(const KyFmtArg& a, Size size) {
  long long v = a.kind == KyFmtArg::kInt ? a.i : static_cast<long long>(a.u);
  switch (size) {
    case Size::kChar:
      return static_cast<signed char>(v);
    case Size::kShort:
      return static_cast<short>(v);
    case Size::kInt:
      return static_cast<std::int32_t>(v);
    case Size::kLong64:
      return v;
  }
  return v;
}

// The unsigned counterpart: a signed -1 becomes all one bits and is then cut, so %hhx prints ff
// and %x prints ffffffff.
unsigned long long unsignedOf(const KyFmtArg& a, Size size) {
  unsigned long long v = a.kind == KyFmtArg::kUInt ? a.u : static_cast<unsigned long long>(a.i);
  switch (size) {
    case Size::kChar:
      return static_cast<unsigned char>(v);
    case Size::kShort:
      return static_cast<unsigned short>(v);
    case Size::kInt:
      return static_cast<std::uint32_t>(v);
    case Size::kLong64:
      return v;
  }
  return v;
}

bool isInteger(const KyFmtArg& a) {
  return a.kind == KyFmtArg::kInt || a.kind == KyFmtArg::kUInt;
}

// Parses one conversion after '%'; i points past the '%' and is left past the conversion.
bool parseConversion(const wchar_t* fmt, size_t& i, Conversion& s, std::wstring& error) {
  // A leading 0 is taken here as a flag, so a width starts with another digit: "%08d" is flag 0
  // and width 8.
  while (fmt[i] && std::wstring(L"-+ #0").find(fmt[i]) != std::wstring::npos)
    s.flags += static_cast<char>(fmt[i++]);
  auto number = [&](int& into) -> bool {
    long long v = 0;
    while (fmt[i] >= L'0' && fmt[i] <= L'9') {
      v = v * 10 + (fmt[i++] - L'0');
      // Tested after each digit, so v never passes 10249 and a long run of digits cannot overflow
      // it. 1024 itself is accepted.
      if (v > kMaxField) {
        error = L"a width or precision above " + std::to_wstring(kMaxField);
        return false;
      }
    }
    into = static_cast<int>(v);
    return true;
  };
  if (fmt[i] == L'*') {
    error = L"'*' widths are not supported";
    return false;
  }
  if (fmt[i] >= L'0' && fmt[i] <= L'9' && !number(s.width)) return false;
  if (fmt[i] == L'.') {
    ++i;
    if (fmt[i] == L'*') {
      error = L"'*' precisions are not supported";
      return false;
    }
    // A point without digits means precision 0, as in "%.f"; number then reads nothing and leaves
    // 0.
    s.precision = 0;
    if (!number(s.precision)) return false;
  }
  // Longer modifiers are tested before their prefixes: hh before h, ll before l, I64 and I32
  // before a bare I. Each look ahead happens only when the character before it matched, so it
  // cannot pass the terminator.
  if (fmt[i] == L'h' && fmt[i + 1] == L'h') {
    s.size = Size::kChar;
    s.narrowHint = true;
    i += 2;
  } else if (fmt[i] == L'h') {
    s.size = Size::kShort;
    s.narrowHint = true;
    ++i;
  } else if (fmt[i] == L'l' && fmt[i + 1] == L'l') {
    s.size = Size::kLong64;
    i += 2;
  } else if (fmt[i] == L'l' || fmt[i] == L'w') {
    // The size stays kInt, so %ld prints 32 bits, as on Windows, where long has 32. Only ll, I64,
    // I, j, z and t take all 64.
    s.wideHint = true;
    ++i;
  } else if (fmt[i] == L'I' && fmt[i + 1] == L'6' && fmt[i + 2] == L'4') {
    s.size = Size::kLong64;
    i += 3;
  } else if (fmt[i] == L'I' && fmt[i + 1] == L'3' && fmt[i + 2] == L'2') {
    i += 3;
  } else if (fmt[i] == L'I' || fmt[i] == L'j' || fmt[i] == L'z' || fmt[i] == L't') {
    s.size = Size::kLong64;
    ++i;
  } else if (fmt[i] == L'L') {
    ++i;
  }
  // Must come before the conversion letter is taken, or i would step past the terminator and the
  // caller's loop would read on.
  if (!fmt[i]) {
    error = L"the format ends inside a conversion";
    return false;
  }
  s.conv = fmt[i++];
  if (s.conv == L'q') {
    if (fmt[i] != L'0' && fmt[i] != L'2') {
      // At the end of the format the count is 0, so no terminator character gets into the message.
      error = L"unknown conversion %q" + std::wstring(fmt[i] ? 1 : 0, fmt[i]);
      return false;
    }
    s.qUnit = fmt[i++] - L'0';
  }
  return true;
}

// Trailing zeros and a trailing point go; "-0" loses its sign.
std::string trimmedDecimals(std::string t) {
  // Zeros go only when there is a point, so "100" stays whole, while "40.500" becomes "40.5" and
  // "-0.000" ends as "0".
  if (t.find('.') != std::string::npos) {
    while (!t.empty() && t.back() == '0') t.pop_back();
    if (!t.empty() && t.back() == '.') t.pop_back();
  }
  if (t == "-0") t = "0";
  return t;
}

// The host's distance and angle conversions. Their text is an expression that must parse back
// ("d1=40"), so it is plain decimal in every unit setting: no exponent, no unit marks, at most
// the precision's decimals (6 when none is given), trailing zeros trimmed. A distance prints its
// shortest text that reads back as the same double when that fits the precision. An angle prints
// degrees rounded to 15 significant digits, so that the noise of the radian conversion does not
// show (pi/2 prints "90").
std::string quantityText(double v, int unit, int precision) {
  // Infinities and NaN leave first, because the digit count below would turn a logarithm that is
  // not finite into an int.
  if (!std::isfinite(v)) return printNumber("%f", v);
  const int decimals = precision < 0 ? 6 : precision;
  if (unit == 2) {
    v = v * 180.0 / 3.14159265358979323846;
    // Digits before the point; 15 less these is the most decimals allowed. For 90 the logarithm is
    // about 1.95, giving 2 digits and up to 13 decimals, which the default precision lowers to 6.
    // Zero has no logarithm and counts as one digit.
    int intDigits = v == 0 ? 1 : static_cast<int>(std::floor(std::log10(std::fabs(v)))) + 1;
    return trimmedDecimals(printNumber(
        "%." + std::to_string(std::min(decimals, std::max(0, 15 - intDigits))) + "f", v));
  }
  // Large enough for every double in fixed form: at most 309 digits before the point, or about 324
  // decimals after it.
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  if (r.ec == std::errc()) {
    std::string t(buf, r.ptr);
    size_t dot = t.find('.');
    // The shortest text is used only if its decimals fit. 0.1 is printed as it is; 1/3 needs more
    // than 6, so it falls through and is rounded to "0.333333".
    if (dot == std::string::npos || static_cast<int>(t.size() - dot - 1) <= decimals)
      return trimmedDecimals(t);
  }
  return trimmedDecimals(printNumber("%." + std::to_string(decimals) + "f", v));
}

// Appends one formatted argument to out, or sets error and answers false with out unchanged. argNo
// counts from 0, the message from 1.
bool convert(const Conversion& s, const KyFmtArg& a, size_t argNo, std::wstring& out,
             std::wstring& error) {
  auto wrongKind = [&](const wchar_t* wants) {
    error = L"argument " + std::to_wstring(argNo + 1) + L" is " + kindName(a.kind) + L", %" +
            std::wstring(1, s.conv) + L" wants " + wants;
    return false;
  };
  switch (s.conv) {
    case L'd':
    case L'i':
      if (!isInteger(a)) return wrongKind(L"an integer");
      // signedOf answers a long long whatever the size, hence the fixed "ll".
      out += widenAscii(printNumber(numberPattern(s, "ll", 'd'), signedOf(a, s.size)));
      return true;
    case L'u':
    case L'o':
    case L'x':
    case L'X':
      if (!isInteger(a)) return wrongKind(L"an integer");
      out += widenAscii(
          printNumber(numberPattern(s, "ll", static_cast<char>(s.conv)), unsignedOf(a, s.size)));
      return true;
    case L'c':
    case L'C': {
      if (!isInteger(a)) return wrongKind(L"a character code");
      unsigned long long v = unsignedOf(a, Size::kLong64);
      // %c is wide and %C narrow unless a modifier says otherwise: %hc is narrow, %lC wide.
      bool narrow = s.narrowHint || (s.conv == L'C' && !s.wideHint);
      // 21 bits hold every Unicode code point, the highest being 0x10FFFF.
      wchar_t c = narrow ? static_cast<wchar_t>(v & 0xFF) : static_cast<wchar_t>(v & 0x1FFFFF);
      pad(out, std::wstring(1, c), s);
      return true;
    }
    case L's':
    case L'S': {
      // The module's platform: %s and %ls are wide, %S and %hs narrow.
      bool narrow = s.conv == L'S' ? !s.wideHint : s.narrowHint;
      std::wstring text;
      if (narrow) {
        if (a.kind != KyFmtArg::kStr) return wrongKind(L"a narrow string");
        text = a.s ? kyutFromUtf8(a.s) : L"(null)";
      } else {
        if (a.kind != KyFmtArg::kWStr) return wrongKind(L"a wide string");
        text = a.ws ? a.ws : L"(null)";
      }
      // The cut comes after widening, so the precision counts wide characters, not bytes. It
      // applies to the null text too: "%.3s" of a null string prints "(nu".
      if (s.precision >= 0 && text.size() > static_cast<size_t>(s.precision))
        text.resize(static_cast<size_t>(s.precision));
      pad(out, text, s);
      return true;
    }
    case L'f':
    case L'F':
    case L'e':
    case L'E':
    case L'g':
    case L'G':
    case L'a':
    case L'A':
      if (a.kind != KyFmtArg::kDouble) return wrongKind(L"a floating-point number");
      out += widenAscii(printNumber(numberPattern(s, "", static_cast<char>(s.conv)), a.d));
      return true;
    case L'q':
      if (a.kind != KyFmtArg::kDouble) return wrongKind(L"a floating-point number");
      // quantityText gets the precision as an upper limit on decimals; the width is left to pad.
      pad(out, widenAscii(quantityText(a.d, s.qUnit, s.precision)), s);
      return true;
    case L'p': {
      // Strings are accepted as well, so %p can print a string's address: 16 upper-case hex digits
      // without a prefix.
      if (a.kind != KyFmtArg::kPtr && a.kind != KyFmtArg::kWStr && a.kind != KyFmtArg::kStr)
        return wrongKind(L"a pointer");
      auto v = reinterpret_cast<std::uintptr_t>(a.p);
      pad(out, widenAscii(printNumber("%016llX", static_cast<unsigned long long>(v))), s);
      return true;
    }
    // kyFormatArgs refuses unlisted letters beforehand, so a new conversion needs both a case here
    // and its letter in that list.
    default:
      break;
  }
  return false;
}

}  // namespace

// Copies plain text and takes one argument for each conversion, in order. On failure out may hold
// the text made so far, so callers must go by the result; error may be null and is written only on
// failure.
bool kyFormatArgs(const wchar_t* fmt, const KyFmtArg* args, size_t n, std::wstring& out,
                  std::wstring* error) {
  std::wstring why;
  auto failed = [&](const std::wstring& text) {
    if (error) *error = text;
    return false;
  };
  out.clear();
  if (!fmt) return failed(L"no format");
  if (n && !args) return failed(L"arguments missing");
  size_t used = 0;
  for (size_t i = 0; fmt[i];) {
    if (fmt[i] != L'%') {
      out += fmt[i++];
      continue;
    }
    ++i;
    if (fmt[i] == L'%') {
      out += L'%';
      ++i;
      continue;
    }
    Conversion s;
    if (!parseConversion(fmt, i, s, why)) return failed(why);
    if (s.conv == L'n') return failed(L"%n is refused");
    if (std::wstring(L"diuoxXcCsSfFeEgGaApq").find(s.conv) == std::wstring::npos)
      return failed(L"unknown conversion %" + std::wstring(1, s.conv));
    // Checked before args[used] is read, which keeps the index inside the array.
    if (used >= n)
      return failed(L"the format wants more than " + std::to_wstring(n) + L" argument" +
                    (n == 1 ? L"" : L"s"));
    if (!convert(s, args[used], used, out, why)) return failed(why);
    ++used;
  }
  // Arguments left over are a failure too: "%d" with two arguments reports that it uses 1 of 2,
  // although out is already complete.
  if (used < n)
    return failed(L"the format uses " + std::to_wstring(used) + L" of " + std::to_wstring(n) +
                  L" arguments");
  return true;
}

// For callers that need text in any case: a failure is recorded as a diagnostic and the reason is
// returned in angle brackets, never the partial output.
std::wstring kyFormatChecked(const wchar_t* fmt, const KyFmtArg* args, size_t n) {
  std::wstring out, error;
  if (kyFormatArgs(fmt, args, n, out, &error)) return out;
  kyHostDiag(KyDiag::kFormatMismatch,
             L"format \"" + std::wstring(fmt ? fmt : L"(null)") + L"\": " + error);
  return L"<format error: " + error + L">";
}
