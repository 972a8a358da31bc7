// The one formatter of the host: printf conventions of the module's platform, where %s and %ls
// take wide strings and %S and %hs narrow ones. Arguments travel typed, so every format is
// checked against its arguments; a mismatch is not run: it yields "<format error: ...>" and
// records a diagnostic. The host's own conversions %[.N]q0 (a distance) and %[.N]q2 (an angle
// given in radians, printed in degrees) take a double and print plain decimal text that parses
// back as an expression: no exponent, no unit marks, trailing zeros trimmed.
#pragma once

#include <cstddef>
#include <string>
#include <type_traits>

#include "ky/kytypes.h"

struct KyFmtArg {
  enum Kind { kInt, kUInt, kDouble, kWStr, kStr, kPtr } kind;
  union {
    long long i;
    unsigned long long u;
    double d;
    const wchar_t* ws;
    const char* s;
    const void* p;
  };
};

// Formats into out. Answers false with a description in error when the format asks for other
// arguments than it is given (number or kind), or is malformed; out is then unspecified.
KY_HOST_API bool kyFormatArgs(const wchar_t* fmt, const KyFmtArg* args, size_t n, std::wstring& out,
                              std::wstring* error);
// As kyFormatArgs, but a mismatch gives "<format error: ...>" and a diagnostic.
KY_HOST_API std::wstring kyFormatChecked(const wchar_t* fmt, const KyFmtArg* args, size_t n);

namespace kyfmt_detail {
template <class T>
KyFmtArg make(const T& v) {
  using D = std::decay_t<T>;
  KyFmtArg a{};
  if constexpr (std::is_same_v<D, const wchar_t*> || std::is_same_v<D, wchar_t*>) {
    a.kind = KyFmtArg::kWStr;
    a.ws = v;
  } else if constexpr (std::is_same_v<D, const char*> || std::is_same_v<D, char*>) {
    a.kind = KyFmtArg::kStr;
    a.s = v;
  } else if constexpr (std::is_convertible_v<const D&, const wchar_t*> &&
                       !std::is_arithmetic_v<D>) {
    a.kind = KyFmtArg::kWStr;
    a.ws = static_cast<const wchar_t*>(v);
  } else if constexpr (std::is_same_v<D, std::wstring>) {
    a.kind = KyFmtArg::kWStr;
    a.ws = v.c_str();
  } else if constexpr (std::is_floating_point_v<D>) {
    a.kind = KyFmtArg::kDouble;
    a.d = static_cast<double>(v);
  } else if constexpr (std::is_enum_v<D>) {
    a.kind = KyFmtArg::kInt;
    a.i = static_cast<long long>(v);
  } else if constexpr (std::is_integral_v<D> && std::is_signed_v<D>) {
    a.kind = KyFmtArg::kInt;
    a.i = static_cast<long long>(v);
  } else if constexpr (std::is_integral_v<D>) {
    a.kind = KyFmtArg::kUInt;
    a.u = static_cast<unsigned long long>(v);
  } else if constexpr (std::is_pointer_v<D>) {
    a.kind = KyFmtArg::kPtr;
    a.p = v;
  } else {
    static_assert(sizeof(D) == 0, "type cannot be formatted");
  }
  return a;
}
}  // namespace kyfmt_detail

template <class... A>
std::wstring kyFormat(const wchar_t* fmt, const A&... args) {
  if constexpr (sizeof...(A) == 0) {
    return kyFormatChecked(fmt, nullptr, 0);
  } else {
    const KyFmtArg a[] = {kyfmt_detail::make(args)...};
    return kyFormatChecked(fmt, a, sizeof...(A));
  }
}
