// Values of expressions and their texts.
#include <charconv>
#include <cmath>
#include <string>

#include "ky/kydbexpr.h"

// Leaves v untouched when the value is no number, so the result has to be tested first.
bool KyDbEvalVariant::getNumber(double& v) const {
  if (type_ == kReal)
    v = real_;
  else if (type_ == kInt32)
    v = int_;
  else
    return false;
  return true;
}

bool KyDbEvalVariant::operator==(const KyDbEvalVariant& o) const {
  // Kinds are not converted: integer 1 and real 1.0 are unequal.
  if (type_ != o.type_) return false;
  switch (type_) {
    case kNone:
      return true;
    case kInt32:
      return int_ == o.int_;
    case kReal:
      return real_ == o.real_;
    case kString:
      return text_ == o.text_;
    case kPoint3d:
      return point_ == o.point_;
  }
  return false;
}

namespace {

std::wstring shortest(double v) {
  char buf[64];
  // Without a precision, to_chars writes the fewest digits that read back as the same double,
  // independent of the locale. It adds no terminator, hence the string built from the range.
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::wstring(buf, r.ptr);
}

std::wstring fixed(double v, int decimals) {
  char buf[512];
  int n = std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  // snprintf returns the length it wanted, so a count of the buffer size or more means the text
  // was cut.
  if (n <= 0 || n >= static_cast<int>(sizeof buf)) return shortest(v);
  std::wstring s(buf, buf + n);
  if (s == L"-0" || s.find_first_not_of(L"-0.") == std::wstring::npos) {
    // No "-0.00": a value that rounds to zero prints without a sign.
    if (!s.empty() && s[0] == L'-') s.erase(0, 1);
  }
  return s;
}

// Feet and inches, or whole units, with a fraction of denominator 2^prec.
std::wstring withFraction(double v, int prec, bool feet) {
  const long long denom = 1LL << prec;
  const bool negative = v < 0;
  const double units = std::fabs(v);
  // Rounding to whole ticks first makes the carry come out right: 11.99 with prec 2 is 47.96,
  // rounds to 48 ticks and prints as 1'-0" in feet.
  long long ticks = std::llround(units * static_cast<double>(denom));
  long long whole = ticks / denom, num = ticks % denom;
  long long d = denom;
  // Reduces the fraction, 8/16 to 1/2. Since num is below denom, d stays a whole power of two.
  while (num && num % 2 == 0) {
    num /= 2;
    d /= 2;
  }
  // The sign depends on the ticks, so -0.01 with prec 2 prints as 0, not -0.
  std::wstring s = negative && ticks ? L"-" : L"";
  if (feet) {
    long long ft = whole / 12, in = whole % 12;
    if (ft) s += std::to_wstring(ft) + L"'-";
    s += std::to_wstring(in);
    if (num) s += L" " + std::to_wstring(num) + L"/" + std::to_wstring(d);
    return s + L"\"";
  }
  // A zero whole part is dropped beside a fraction: 0.5 gives 1/2, 2.5 gives 2 1/2, and 0 still
  // gives 0.
  if (whole || !num) s += std::to_wstring(whole);
  if (num) s += (whole ? L" " : L"") + std::to_wstring(num) + L"/" + std::to_wstring(d);
  return s;
}

}  // namespace

std::wstring kydbEvalVariantToString(const KyDbEvalVariant& v) {
  switch (v.type()) {
    case KyDbEvalVariant::kNone:
      return L"";
    case KyDbEvalVariant::kInt32:
      return std::to_wstring(v.intValue());
    case KyDbEvalVariant::kReal:
      return shortest(v.realValue());
    case KyDbEvalVariant::kString:
      return v.stringValue();
    case KyDbEvalVariant::kPoint3d: {
      const KyGePoint3d& p = v.pointValue();
      return shortest(p.x) + L"," + shortest(p.y) + L"," + shortest(p.z);
    }
  }
  return L"";
}

Zelv::ErrorStatus kydbRToS(double value, int unit, int prec, std::wstring& out) {
  // For units 4 and 5 prec is a power of two, so 8 means 1/256; for the others it counts decimals.
  // A refusal leaves out untouched.
  if (!std::isfinite(value) || prec < 0 || prec > 8) return Zelv::eInvalidInput;
  switch (unit) {
    case 1: {
      char buf[64];
      int n = std::snprintf(buf, sizeof buf, "%.*E", prec, value);
      out.assign(buf, buf + n);
      return Zelv::eOk;
    }
    case 2:
      out = fixed(value, prec);
      return Zelv::eOk;
    case 3: {
      // Feet and decimal inches; the inches are rounded first so that 11.99995" does not print
      // as 12".
      const double scale = std::pow(10.0, prec);
      // With prec 2, 11.996 rounds to 12.00 here, so it splits into 1 foot and 0 inches and prints
      // 1'-0.00".
      double inches = std::round(std::fabs(value) * scale) / scale;
      long long ft = static_cast<long long>(std::floor(inches / 12));
      double in = inches - static_cast<double>(ft) * 12;
      // Tested on the rounded inches, so a tiny negative value prints no sign.
      std::wstring s = value < 0 && inches > 0 ? L"-" : L"";
      if (ft) s += std::to_wstring(ft) + L"'-";
      out = s + fixed(in, prec) + L"\"";
      return Zelv::eOk;
    }
    case 4:
      out = withFraction(value, prec, true);
      return Zelv::eOk;
    case 5:
      out = withFraction(value, prec, false);
      return Zelv::eOk;
    default:
      return Zelv::eInvalidInput;
  }
}
