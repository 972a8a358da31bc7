// The keywords the type prompts of the authoring commands report to the host's usage recorder:
// one list for the module, made on first use and freed when the module is unloaded.
#pragma once

#include "ky/kymfc.h"

CStringArray& kyAeUsageKeywords();
void kyAeFreeUsageKeywords();
