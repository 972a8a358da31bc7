// What other parts of the host ask of the Windows-flavoured services.
#pragma once

#include "ky/kymfc.h"

// Whether the handle is a bitmap that LoadBitmapW made and DeleteObject has not freed.
bool kyWinBitmapIsLive(HBITMAP bitmap);
