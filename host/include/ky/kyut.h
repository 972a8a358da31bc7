// Utilities of the host's own: the system's text for an error code.
#pragma once

#include "ky/kytypes.h"
#include "ky/kywin.h"

namespace KyUt {
// The text for an error code of GetLastError, without a final period. When the code is the
// calling thread's last error and the system loader said more, its words follow in parentheses.
KY_HOST_API KyString GetSystemErrorMessage(DWORD code);
}  // namespace KyUt
