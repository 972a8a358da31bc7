// The host's wildcard language for names (kyut.h).
#include <cwctype>
#include <string>
#include <vector>

#include "ky/kyut.h"

namespace {

// Each kind but kRun takes exactly one character of the name; ch counts for kChar alone.
struct Token {
  enum Kind { kChar, kAny, kRun, kDigit, kAlpha, kOther, kSet } kind = kChar;
  wchar_t ch = 0;
  bool negated = false;                             // kSet
  std::vector<std::pair<wchar_t, wchar_t>> ranges;  // kSet, inclusive
};

wchar_t fold(wchar_t c, bool ignoreCase) {
  return ignoreCase ? static_cast<wchar_t>(std::towupper(c)) : c;
}

// Parses "[...]" starting after the '['; false (nothing consumed) when it never closes.
bool parseSet(const std::wstring& p, size_t& i, Token& t) {
  // Works on a copy of i, so a set that never closes leaves the caller's position where it was.
  size_t j = i;
  t.kind = Token::kSet;
  if (j < p.size() && p[j] == L'~') {
    t.negated = true;
    ++j;
  }
  bool first = true;
  // A ] in first place is a member, not the end: []a] holds ] and a.
  while (j < p.size() && (p[j] != L']' || first)) {
    wchar_t lo = p[j];
    if (lo == L'`' && j + 1 < p.size()) lo = p[++j];
    ++j;
    wchar_t hi = lo;
    if (j + 1 < p.size() && p[j] == L'-' && p[j + 1] != L']') {
      hi = p[j + 1];
      // Steps from the dash onto the backquote, so that the advance by two below lands just after
      // the escaped character.
      if (hi == L'`' && j + 2 < p.size()) hi = p[++j + 1];
      j += 2;
    }
    t.ranges.emplace_back(lo, hi);
    first = false;
  }
  if (j >= p.size()) return false;
  i = j + 1;
  return true;
}

// One alternative, without its negation mark.
std::vector<Token> tokens(const std::wstring& p) {
  std::vector<Token> out;
  for (size_t i = 0; i < p.size();) {
    wchar_t c = p[i++];
    Token t;
    switch (c) {
      case L'*':
        t.kind = Token::kRun;
        break;
      case L'?':
        t.kind = Token::kAny;
        break;
      case L'#':
        t.kind = Token::kDigit;
        break;
      case L'@':
        t.kind = Token::kAlpha;
        break;
      case L'.':
        t.kind = Token::kOther;
        break;
      case L'`':
        t.ch = i < p.size() ? p[i++] : L'`';
        break;
      case L'[':
        if (!parseSet(p, i, t)) {
          // parseSet has already marked t as a set and may have added ranges, so t starts afresh
          // before the [ becomes a plain character.
          t = Token();
          t.ch = L'[';
        }
        break;
      default:
        t.ch = c;
    }
    out.push_back(t);
  }
  return out;
}

bool matchOne(const Token& t, wchar_t c, bool ic) {
  switch (t.kind) {
    case Token::kChar:
      return fold(t.ch, ic) == fold(c, ic);
    case Token::kAny:
      return true;
    case Token::kDigit:
      return std::iswdigit(c);
    case Token::kAlpha:
      return std::iswalpha(c);
    case Token::kOther:
      return !std::iswalnum(c);
    case Token::kSet: {
      bool in = false;
      for (auto [lo, hi] : t.ranges) {
        wchar_t f = fold(c, ic);
        // With case ignored, the range Z-a folds to Z-A, which is empty; the test on the
        // characters as typed still finds _ between them.
        if ((c >= lo && c <= hi) || (f >= fold(lo, ic) && f <= fold(hi, ic))) in = true;
      }
      return in != t.negated;
    }
    case Token::kRun:
      return true;
  }
  return false;
}

// Greedy match with the last run as the backtracking point: linear in practice.
bool matchTokens(const std::vector<Token>& ts, const wchar_t* s, size_t n, bool ic) {
  size_t ti = 0, si = 0, starT = std::wstring::npos, starS = 0;
  while (si < n) {
    if (ti < ts.size() && ts[ti].kind == Token::kRun) {
      starT = ti++;
      starS = si;
    } else if (ti < ts.size() && matchOne(ts[ti], s[si], ic)) {
      ++ti;
      ++si;
    } else if (starT != std::wstring::npos) {
      // Lets the last run take one more character and retries what follows it. For *ab on aab the
      // run first takes nothing and b fails on the second a; then it takes one a, and ab matches
      // the rest.
      ti = starT + 1;
      si = ++starS;
    } else {
      return false;
    }
  }
  while (ti < ts.size() && ts[ti].kind == Token::kRun) ++ti;
  return ti == ts.size();
}

// The alternatives of a pattern: split at commas outside brackets and not escaped.
std::vector<std::wstring> alternatives(const std::wstring& p) {
  std::vector<std::wstring> out(1);
  for (size_t i = 0; i < p.size(); ++i) {
    wchar_t c = p[i];
    if (c == L'`' && i + 1 < p.size()) {
      // The backquote stays in the text, because tokens() needs it to take the next character
      // literally.
      out.back() += c;
      out.back() += p[++i];
    } else if (c == L'[') {
      // The search skips the character right after the [, so a ] there is a member, as in
      // parseSet. Without a closing ] the [ is plain text and later commas split as usual.
      size_t close = p.find(L']', i + 2);
      if (close == std::wstring::npos) {
        out.back() += c;
      } else {
        out.back() += p.substr(i, close - i + 1);
        i = close;
      }
    } else if (c == L',') {
      out.emplace_back();
    } else {
      out.back() += c;
    }
  }
  return out;
}

}  // namespace

// One alternative that succeeds is enough, and a leading ~ inverts its own alternative only. So
// ~A*,AB accepts B1 by the first and AB by the second, but refuses AC. An empty pattern matches
// only an empty name.
bool kyutWcMatchEx(const wchar_t* str, const wchar_t* pattern, bool ignoreCase) {
  if (!str || !pattern) return false;
  std::wstring s = str;
  for (const std::wstring& alt : alternatives(pattern)) {
    bool negated = !alt.empty() && alt[0] == L'~';
    std::vector<Token> ts = tokens(negated ? alt.substr(1) : alt);
    if (matchTokens(ts, s.c_str(), s.size(), ignoreCase) != negated) return true;
  }
  return false;
}
