// Test switches of the dynamic-block services: whether the usage recorder is operational.
#pragma once
#ifndef KY_HOST_INTERNAL
#error "kyhost/ headers are not part of the platform seam; the module may include only ky/"
#endif

#include "ky/kytypes.h"

// Off at host start.
KY_HOST_API void kyHostSetUsageRecorderOperational(bool on);
