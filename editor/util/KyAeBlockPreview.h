// The host library that the block preview loads by name for its drawing filters; the preview
// itself arrives with the block browser. The module frees the library when it is unloaded.
#pragma once

#include "ky/kymfc.h"

HINSTANCE& kyAePreviewLibrary();
void kyAeFreePreviewLibrary();
