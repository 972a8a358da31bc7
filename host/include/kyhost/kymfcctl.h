// The class-library shims as the tests read them: the host's chain of extension libraries.
#pragma once
#ifndef KY_HOST_INTERNAL
#error "kyhost/ headers are not part of the platform seam; the module may include only ky/"
#endif

#include <vector>

#include "ky/kymfc.h"

// Every CDynLinkLibrary alive now, in the order made.
KY_HOST_API const std::vector<CDynLinkLibrary*>& kyHostDynLinkLibraries();
