// The COM interface that the block property palette holds while block properties are shown.
// The module releases the interface when it is unloaded, while the component that made it
// still exists; the release at exit then finds nothing left to do.
#pragma once

#include "ky/kyatl.h"

IUnknown*& kyAePropertyPaletteInterface();
void kyAeReleasePropertyPaletteInterface();
