// The keywords the type prompts of the authoring commands report to the host's usage recorder.
// The prompts fill the list once their features arrive; the module frees it when unloaded.
#pragma once

#include "ky/kymfc.h"

CStringArray& kyAeUsageKeywords();
void kyAeFreeUsageKeywords();
