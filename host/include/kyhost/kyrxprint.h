// Where the dynamic linker prints: the editor area routes it to the command line.
#pragma once
#ifndef KY_HOST_INTERNAL
#error "kyhost/ headers are not part of the platform seam; the module may include only ky/"
#endif

#include <string>

#include "ky/kyrx.h"

// Where "<name> loaded." and the linker's errors go when printIt is set; nothing by default.
typedef void (*KyRxPrintHook)(const std::wstring& line);
KY_HOST_API KyRxPrintHook kyrxSetPrintHook(KyRxPrintHook hook);  // answers the previous one
