// The host-wide stack of resource handles behind AfxGetResourceHandle, as the document manager
// and the tests drive it.
#pragma once
#ifndef KY_HOST_INTERNAL
#error "kyhost/ headers are not part of the platform seam; the module may include only ky/"
#endif

#include "ky/kywin.h"

KY_HOST_API void kyHostPushResourceHandle(HINSTANCE h);
KY_HOST_API bool kyHostPopResourceHandle();  // false (and a diagnostic) when the stack is empty
KY_HOST_API HINSTANCE kyHostCurrentResourceHandle();
KY_HOST_API int kyHostResourceStackDepth();
