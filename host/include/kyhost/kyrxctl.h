// The runtime as the tests drive and read it: the dynamic linker's own log, the handler that
// may take over from kyrx_abort, and the dynamic-input contexts held.
#pragma once
#ifndef KY_HOST_INTERNAL
#error "kyhost/ headers are not part of the platform seam; the module may include only ky/"
#endif

#include <string>
#include <vector>

#include "ky/kyrx.h"

// Lines of the linker's own log since host start: "load <name>", "message 1 <name> -> 0", ...
KY_HOST_API const std::vector<std::wstring>& kyrxHostLinkerLog();

// Called by kyrx_abort (kyrxAbortText) with its text before the process ends; a handler that
// does not return normally (it throws) keeps the process alive. None by default.
typedef void (*KyRxAbortHandler)(const std::wstring& text);
KY_HOST_API KyRxAbortHandler kyrxSetAbortHandler(KyRxAbortHandler h);  // answers the previous one

// Contexts KyDiContextManager holds now, the callers' and its own.
KY_HOST_API int kydiHostContextCount();
