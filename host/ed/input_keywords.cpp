// Keyword lists, keyword matching and the value grammar of the command line.
#include <charconv>
#include <cmath>
#include <limits>

#include "ky/kyedinput.h"

namespace KyEdInput {
namespace {

// Only a to z change, so matching does not depend on the process locale; an accented letter must
// be typed in the same case as in the list.
wchar_t fold(wchar_t c) {
  return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - L'a' + L'A') : c;
}

bool equalNoCase(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

bool prefixNoCase(const std::wstring& prefix, const std::wstring& word) {
  if (prefix.size() > word.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (fold(prefix[i]) != fold(word[i])) return false;
  return true;
}

// Exact match first, then a unique prefix; answers the index in words.
Match find(const std::vector<std::wstring>& words, const std::wstring& t, size_t& index) {
  // The exact pass must come first: with the words "Close" and "C", a typed "C" answers "C",
  // though as a prefix it fits both.
  for (size_t i = 0; i < words.size(); ++i)
    if (equalNoCase(t, words[i])) {
      index = i;
      return Match::kFound;
    }
  size_t hits = 0;
  // A later word counts as another hit only if it differs from the first one, case aside. So "L"
  // is ambiguous for "Line LType" but found for "Line LINE", with index on the first of the pair.
  for (size_t i = 0; i < words.size(); ++i)
    if (prefixNoCase(t, words[i]) && (hits == 0 || !equalNoCase(words[i], words[index]))) {
      if (hits == 0) index = i;
      ++hits;
    }
  if (hits == 1) return Match::kFound;
  return hits > 1 ? Match::kAmbiguous : Match::kNone;
}

// Only ASCII digits, one optional sign, no blanks: the token must be the number and nothing
// else, whatever the process locale says about digits or separators.
bool toNarrow(const std::wstring& s, std::string& out) {
  out.clear();
  for (wchar_t c : s) {
    // The range check comes before the cast, which would otherwise drop high bits: 0x131 could
    // turn into 0x31, the digit "1".
    if (c <= 0 || c > 0x7e) return false;
    out += static_cast<char>(c);
  }
  return true;
}

}  // namespace

// Both lists index the same keywords: "Oui Non _Yes No" gives local Oui, Non and global Yes, No. A
// null list gives two empty ones.
KeywordList parseKeywordList(const wchar_t* list) {
  KeywordList kl;
  if (!list) return kl;
  std::wstring w;
  bool sawSeparator = false;
  std::vector<std::wstring>* into = &kl.local;
  for (const wchar_t* p = list;; ++p) {
    // The terminator counts as a separator, so the last word is stored before the loop ends.
    if (*p == 0 || *p == L' ' || *p == L'\t' || *p == L'\n') {
      if (!sawSeparator && !w.empty() && w[0] == L'_') {
        // The first global word carries the "_"; a lone "_" word works as well.
        sawSeparator = true;
        into = &kl.global;
        if (w.size() > 1) into->push_back(w.substr(1));
      } else if (!w.empty()) {
        into->push_back(w);
      }
      w.clear();
      if (*p == 0) break;
    } else {
      w += *p;
    }
  }
  if (!sawSeparator) {
    kl.global = kl.local;
  } else if (kl.global.size() != kl.local.size()) {
    // Words pair by position; a local word without a global partner answers as itself, and
    // global words without a local partner are typed with "_" only.
    for (size_t i = kl.global.size(); i < kl.local.size(); ++i) kl.global.push_back(kl.local[i]);
  }
  return kl;
}

// Writes global only on kFound. For "Oui Non _Yes No", a typed "n" finds local index 1 and answers
// "No"; "_y" searches the global words instead and answers "Yes".
Match matchKeyword(const KeywordList& list, const std::wstring& typed, std::wstring& global) {
  std::wstring t = typed;
  while (!t.empty() && (t.front() == L' ' || t.front() == L'\t')) t.erase(t.begin());
  while (!t.empty() && (t.back() == L' ' || t.back() == L'\t')) t.pop_back();
  // An empty text is a prefix of every word, so it must not reach find.
  if (t.empty() || list.empty()) return Match::kNone;
  size_t i = 0;
  if (t.size() > 1 && t[0] == L'_') {
    Match m = find(list.global, t.substr(1), i);
    if (m == Match::kFound) global = list.global[i];
    return m;
  }
  Match m = find(list.local, t, i);
  if (m == Match::kFound) global = list.global[i];
  return m;
}

bool parseInt(const std::wstring& s, int& out) {
  std::string n;
  if (!toNarrow(s, n) || n.empty()) return false;
  const char* b = n.data();
  const char* e = b + n.size();
  const char* digits = (*b == '+' || *b == '-') ? b + 1 : b;
  if (digits == e) return false;
  for (const char* p = digits; p < e; ++p)
    if (*p < '0' || *p > '9') return false;
  // from_chars reads a leading minus but not a plus, so the plus is skipped here.
  if (*b == '+') ++b;
  int v = 0;
  auto r = std::from_chars(b, e, v);
  // A value too large for int fails here, and out keeps its old value.
  if (r.ec != std::errc() || r.ptr != e) return false;
  out = v;
  return true;
}

bool parseReal(const std::wstring& s, double& out) {
  std::string n;
  if (!toNarrow(s, n) || n.empty()) return false;
  const char* b = n.data();
  const char* e = b + n.size();
  if (*b == '+') ++b;
  // With one plus already skipped, this refuses "+", "++5" and "+-5".
  if (b == e || *b == '+' || (*b == '-' && n[0] == '+')) return false;
  // Only plain decimal forms: from_chars would also take "inf", "nan" and hexadecimal digits.
  for (const char* p = b; p < e; ++p)
    if (!((*p >= '0' && *p <= '9') || *p == '.' || *p == '-' || *p == '+' || *p == 'e' ||
          *p == 'E'))
      return false;
  double v = 0;
  auto r = std::from_chars(b, e, v, std::chars_format::general);
  // The character filter lets signs stand anywhere; for "1-2" from_chars stops after the 1, and
  // the end check refuses the token.
  if (r.ec != std::errc() || r.ptr != e || !std::isfinite(v)) return false;
  out = v;
  return true;
}

// Takes two or three numbers and writes out only on success. With a last point of 10,20,5, "@1,2"
// gives 11,22,5, while a plain "1,2" gives 1,2,0.
bool parsePoint(const std::wstring& s, const double* lastPoint, double out[3]) {
  if (s.empty()) return false;
  bool relative = s[0] == L'@';
  std::wstring body = relative ? s.substr(1) : s;
  double v[3] = {0, 0, 0};
  if (relative && body.empty()) {
    if (!lastPoint) return false;
    for (int i = 0; i < 3; ++i) out[i] = lastPoint[i];
    return true;
  }
  size_t start = 0;
  int n = 0;
  for (;;) {
    size_t comma = body.find(L',', start);
    std::wstring part = body.substr(start, comma == std::wstring::npos ? comma : comma - start);
    // The count is tested first, so a fourth number is refused before v[3] is touched. An empty
    // part, as in "1,,2", fails in parseReal.
    if (n == 3 || !parseReal(part, v[n])) return false;
    ++n;
    if (comma == std::wstring::npos) break;
    start = comma + 1;
  }
  if (n < 2) return false;
  if (relative) {
    if (!lastPoint) return false;
    for (int i = 0; i < 3; ++i) out[i] = lastPoint[i] + v[i];
  } else {
    for (int i = 0; i < 3; ++i) out[i] = v[i];
  }
  return true;
}

// "#1A@10,20" gives handle 26 and the point 10,20. "#0" parses too, so callers test for a zero
// handle themselves.
bool parsePick(const std::wstring& s, std::uint64_t& handle, bool& hasPoint, double point[3]) {
  if (s.size() < 2 || s[0] != L'#') return false;
  size_t at = s.find(L'@');
  std::wstring hex = s.substr(1, at == std::wstring::npos ? at : at - 1);
  // Sixteen hexadecimal digits are exactly 64 bits, so the sum below cannot overflow.
  if (hex.empty() || hex.size() > 16) return false;
  std::uint64_t v = 0;
  for (wchar_t c : hex) {
    int d;
    if (c >= L'0' && c <= L'9')
      d = c - L'0';
    else if (fold(c) >= L'A' && fold(c) <= L'F')
      d = fold(c) - L'A' + 10;
    else
      return false;
    v = v * 16 + static_cast<std::uint64_t>(d);
  }
  hasPoint = false;
  if (at != std::wstring::npos) {
    // The pick point is absolute: "@" here only introduces it.
    if (!parsePoint(s.substr(at + 1), nullptr, point)) return false;
    hasPoint = true;
  }
  handle = v;
  return true;
}

}  // namespace KyEdInput
