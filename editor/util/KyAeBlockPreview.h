// The host library that the block preview loads by name for its drawing filters, kept for the
// module's life: the module frees it when it is unloaded.
#pragma once

#include "ky/kymfc.h"

HINSTANCE& kyAePreviewLibrary();
void kyAeFreePreviewLibrary();
