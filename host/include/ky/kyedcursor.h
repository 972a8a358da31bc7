// The supplemental cursor bitmap: a small badge shown beside the cursor while a command asks
// for it. The host keeps its own copy of the bitmap, so the caller may delete its bitmap at
// once. The host draws no cursor: each change is a line of the event log ("cursor badge WxH",
// "cursor badge none", "cursor badge offset X,Y"), which is what tests observe.
#pragma once

#include "ky/kymfc.h"

// Shows the bitmap as the badge, or no badge for null; false for a handle that is no live
// bitmap (nothing changes then).
KY_HOST_API bool kyedSetSupplementalCursorBitmap(HBITMAP bitmap);
// Where the badge stands from the cursor's hot spot, in pixels (x right, y up); false while
// no badge is shown.
KY_HOST_API bool kyedSetSupplementalCursorOffset(int x, int y);
