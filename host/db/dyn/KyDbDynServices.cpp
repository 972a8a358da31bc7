// Unit conversions, the editor's drawing scale, the authoring entities' colour and the usage
// recorder.
#include <cmath>
#include <cstdlib>
#include <cwchar>
#include <cwctype>
#include <numbers>
#include <string>

#include "ky/kydb.h"
#include "ky/kydbdynsvc.h"
#include "ky/kyed.h"
#include "kyhost/kydbdynctl.h"
#include "kyhost/kyhost.h"

namespace {

// A system variable of the current document read as a 16-bit integer; `fallback` when it
// cannot be read.
int shortVar(const wchar_t* name, int fallback) {
  // The type is tested before the value is read, because the buffer holds a union and rint means
  // something for a short alone.
  KyResBuf rb;
  if (kyedGetVar(name, &rb) != KyRt::kNorm || rb.restype != KyRb::kShort) return fallback;
  return rb.resval.rint;
}

// The whole text as a number in the C locale (leading and trailing blanks allowed), with an
// optional suffix; false for anything else.
bool number(const wchar_t* text, double& v, const wchar_t* suffix = nullptr) {
  if (!text) return false;
  // Blanks go from the end first, then one suffix letter in either case, then blanks from the
  // front. So " 45D " with suffix "d" reads as 45, while "45 d" keeps an inner blank and is
  // refused below.
  std::wstring s(text);
  while (!s.empty() && std::iswspace(static_cast<wint_t>(s.back()))) s.pop_back();
  if (suffix && !s.empty() &&
      static_cast<wchar_t>(std::towlower(static_cast<wint_t>(s.back()))) == suffix[0])
    s.pop_back();
  size_t start = 0;
  while (start < s.size() && std::iswspace(static_cast<wint_t>(s[start]))) ++start;
  if (start == s.size()) return false;
  // Only what the C locale's grammar allows: digits, one point, an exponent, a sign.
  for (size_t i = start; i < s.size(); ++i)
    if (!std::wcschr(L"0123456789.eE+-", s[i])) return false;
  // The character test above has already shut out words and hex forms that wcstod would take, such
  // as "inf" and "0x10". The end pointer now catches a leftover as in "1-2", and the finite test
  // catches an overflow as in "1e999". `v` is written on success alone.
  wchar_t* end = nullptr;
  const double d = std::wcstod(s.c_str() + start, &end);
  if (!end || *end != L'\0' || !std::isfinite(d)) return false;
  v = d;
  return true;
}

bool gOperational = false;

// Calls made while the recorder is off are dropped, not kept for later.
void record(const std::wstring& line) {
  if (gOperational) kyHostEvent(L"KyTuvUtil " + line);
}

// A null text becomes an empty one, since building a wstring from a null pointer is undefined.
std::wstring text(const wchar_t* s) {
  return s ? s : L"";
}

}  // namespace

int kydbDisToF(const wchar_t* text, int unit, double* value) {
  if (!value) return KyRt::kError;
  // A negative unit asks for the drawing's own setting, or 2 when the variable cannot be read as a
  // short.
  if (unit < 0) unit = shortVar(L"LUNITS", 2);
  if (unit < 1 || unit > 5) return KyRt::kError;
  double v = 0;
  if (!number(text, v)) return KyRt::kError;
  *value = v;
  return KyRt::kNorm;
}

int kydbAngToF(const wchar_t* text, int unit, double* value) {
  if (!value) return KyRt::kError;
  if (unit < 0) unit = shortVar(L"AUNITS", 0);
  double v = 0;
  // The result is in radians. "90" or "90d" under unit 0 gives 90 * pi / 180, about 1.5708, and
  // "100g" under unit 2 gives the same. A failed reading leaves `*value` alone.
  switch (unit) {
    case 0:
    case 1:
    case 4:
      if (!number(text, v, L"d")) return KyRt::kError;
      *value = v * std::numbers::pi / 180.0;
      return KyRt::kNorm;
    case 2:
      if (!number(text, v, L"g")) return KyRt::kError;
      *value = v * std::numbers::pi / 200.0;
      return KyRt::kNorm;
    case 3:
      if (!number(text, v, L"r")) return KyRt::kError;
      *value = v;
      return KyRt::kNorm;
    default:
      return KyRt::kError;
  }
}

int kydbAngToS(double value, int unit, int precision, wchar_t* out, size_t size) {
  if (!out || size == 0 || !std::isfinite(value)) return KyRt::kError;
  if (unit < 0) unit = shortVar(L"AUNITS", 0);
  if (precision < 0) precision = shortVar(L"AUPREC", 0);
  if (precision > 8) precision = 8;
  double shown = 0;
  const wchar_t* mark = L"";
  switch (unit) {
    case 0:
    case 1:
    case 4:
      shown = value * 180.0 / std::numbers::pi;
      break;
    case 2:
      shown = value * 200.0 / std::numbers::pi;
      mark = L"g";
      break;
    case 3:
      shown = value;
      mark = L"r";
      break;
    default:
      return KyRt::kError;
  }
  // The count returned is negative when the text does not fit, and that is reported as an error. A
  // quarter turn at precision 2 gives "90.00" under unit 0 and "100.00g" under unit 2.
  const int n = std::swprintf(out, size, L"%.*f%ls", precision, shown, mark);
  return n < 0 || static_cast<size_t>(n) >= size ? KyRt::kError : KyRt::kNorm;
}

int KyDbDatabase::angdir() const {
  KyHostValue v;
  if (!getHeaderVar(L"ANGDIR", v)) return 0;
  // The variant has to hold a short equal to 1; another type or value counts as 0, like a missing
  // variable.
  const short* s = std::get_if<short>(&v);
  return s && *s == 1 ? 1 : 0;
}

double KyDbDatabase::ltscale() const {
  KyHostValue v;
  if (!getHeaderVar(L"LTSCALE", v)) return 1.0;
  const double* d = std::get_if<double>(&v);
  // A value of another type, an infinity or a NaN falls back to 1.0, so callers can multiply by
  // the result.
  return d && std::isfinite(*d) ? *d : 1.0;
}

double kydbGetParamScale(double base) {
  double x = 0, y = 0;
  // Written as !(x > 0) so that a NaN is refused along with zero and negative factors. Without a
  // usable viewport the base comes back unscaled.
  if (kyedGetCurVportPixelToDisplay(x, y) != KyRt::kNorm || !(x > 0)) return base;
  return base * x;
}

int kydbGetAuthoringEntityColor(int type) {
  switch (type) {
    case 0:
      return 150;
    case 1:
      return 130;
    case 2:
      return 30;
    default:
      return 7;
  }
}

void kyHostSetUsageRecorderOperational(bool on) {
  gOperational = on;
}

bool KyTuvUtil::isOperational() const {
  return gOperational;
}

void KyTuvUtil::beginWaypointTransaction(const wchar_t* name) {
  record(L"beginWaypointTransaction " + text(name));
}

void KyTuvUtil::beginStateTransaction(const wchar_t* name) {
  record(L"beginStateTransaction " + text(name));
}

void KyTuvUtil::addStringAttToStateTrans(const wchar_t* name, const wchar_t* value) {
  record(L"addStringAttToStateTrans " + text(name) + L"=" + text(value));
}

void KyTuvUtil::endStateTransaction(int status) {
  record(L"endStateTransaction " + std::to_wstring(status));
}

void KyTuvUtil::endWaypointTransaction(int status) {
  record(L"endWaypointTransaction " + std::to_wstring(status));
}

KyTuvUtil* kytuvUtil() {
  // Made on the first call and shared by all callers, who must not delete it.
  static KyTuvUtil recorder;
  return &recorder;
}
