// Utilities of the host's own: the system's text for an error code.
#pragma once

#include "ky/kymfc.h"
#include "ky/kytypes.h"
#include "ky/kywin.h"

namespace KyUt {
// Options of ParseDelimitedString (11 is the usual set: all three).
enum DelimitedOptions : int {
  kTrimBlanks = 1,    // spaces and tabs around each piece go
  kSkipEmpty = 2,     // pieces left empty are not appended
  kQuotedPieces = 8,  // a piece in double quotes keeps its delimiters; "" in it is one quote
};
// Splits the text at any of the delimiter characters and appends the pieces to `pieces` in
// order; answers how many were appended. A null text appends nothing; null or empty delimiters
// make the whole text one piece. Other option bits are ignored. An unclosed quote runs to the
// end of the text.
KY_HOST_API int ParseDelimitedString(const wchar_t* text, const wchar_t* delimiters,
                                     CStringArray& pieces, int options);
// The text for an error code of GetLastError, without a final period. When the code is the
// calling thread's last error and the system loader said more, its words follow in parentheses.
KY_HOST_API KyString GetSystemErrorMessage(DWORD code);
}  // namespace KyUt

// Matches a string against the host's wildcard pattern: '*' any run, '?' any one character,
// '#' a digit, '@' a letter, '.' a character that is neither letter nor digit, '~' at the start
// of a pattern negates it, "[...]" one of the characters (ranges "a-z"; "[~...]" none of them),
// '`' takes the next character literally, ',' separates alternatives. Null strings never match.
KY_HOST_API bool kyutWcMatchEx(const wchar_t* str, const wchar_t* pattern, bool ignoreCase);
