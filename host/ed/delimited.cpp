// The host's splitter of delimited lists (value lists, a palette tool's action list).
#include <cwchar>
#include <string>

#include "ky/kyut.h"

namespace {

// Splits text in a single pass, appending the pieces to the caller's array and returning how many
// were added.
std::wstring trimmed(const std::wstring& s) {
  const size_t from = s.find_first_not_of(L" \t");
  if (from == std::wstring::npos) return L"";
  return s.substr(from, s.find_last_not_of(L" \t") - from + 1);
}

}  // namespace

int KyUt::ParseDelimitedString(const wchar_t* text, const wchar_t* delimiters, CStringArray& pieces,
                               int options) {
  if (!text) return 0;
  const wchar_t* delims = delimiters ? delimiters : L"";
  const bool quotes = (options & kQuotedPieces) != 0;
  int added = 0;
  std::wstring piece;
  bool quoted = false;  // inside a quoted run
  auto finish = [&] {
    // Trimming comes before the empty test, so "a, ,b" split at commas gives two pieces with both
    // options set. Blanks that stood inside quotes are trimmed as well.
    std::wstring p = (options & kTrimBlanks) ? trimmed(piece) : piece;
    piece.clear();
    if (p.empty() && (options & kSkipEmpty)) return;
    pieces.Add(CString(p.c_str()));
    ++added;
  };
  for (const wchar_t* c = text; *c; ++c) {
    if (quotes && *c == L'"') {
      // A doubled quote inside a quoted run stands for one quote character: "a""b" yields a"b.
      if (quoted && c[1] == L'"') {
        piece += L'"';
        ++c;
      } else {
        quoted = !quoted;
      }
      continue;
    }
    if (!quoted && *delims && std::wcschr(delims, *c)) {
      finish();
      continue;
    }
    piece += *c;
  }
  // The last piece has no delimiter after it; empty text therefore gives one empty piece, or none
  // with kSkipEmpty.
  finish();
  return added;
}
