// Utilities of the host's own: the system's text for an error code.
#pragma once

#include "ky/kytypes.h"
#include "ky/kywin.h"

namespace KyUt {
// The text for an error code of GetLastError, without a final period. When the code is the
// calling thread's last error and the system loader said more, its words follow in parentheses.
KY_HOST_API KyString GetSystemErrorMessage(DWORD code);
}  // namespace KyUt

// Matches a string against the host's wildcard pattern: '*' any run, '?' any one character,
// '#' a digit, '@' a letter, '.' a character that is neither letter nor digit, '~' at the start
// of a pattern negates it, "[...]" one of the characters (ranges "a-z"; "[~...]" none of them),
// '`' takes the next character literally, ',' separates alternatives. Null strings never match.
KY_HOST_API bool kyutWcMatchEx(const wchar_t* str, const wchar_t* pattern, bool ignoreCase);
