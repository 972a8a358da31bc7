// Control bars as the tests find and add them.
#pragma once
#ifndef KY_HOST_INTERNAL
#error "kyhost/ headers are not part of the platform seam; the module may include only ky/"
#endif

#include <string>
#include "ky/kyui.h"

// The bars with the GUID (one palette set of the host's, or any the test added); null when none.
KY_HOST_API CPuUiControlBar* kyuiHostControlBar(const std::wstring& guid);
// Adds a bar of another kind than a palette set (or a palette set, when paletteSet), owned by
// the host until it quits.
KY_HOST_API CPuUiControlBar* kyuiHostAddControlBar(const std::wstring& guid, bool floating,
                                                   bool paletteSet);
