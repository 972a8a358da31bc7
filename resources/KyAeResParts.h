// Strings of the resource module are kept in parts, one per area of the module, so that each
// area lists its own texts beside its own numbers. A part registers itself while the resource
// module loads; the exported table merges the parts once, sorted by id.
#pragma once

#include <cstddef>

#include "ky/kyres.h"

// Registers a part's strings; answers true so that a namespace-scope constant can hold it.
bool kyAeRegisterResStrings(const KyResString* strings, std::size_t count);

#define KY_AE_RES_CAT2(a, b) a##b
#define KY_AE_RES_CAT(a, b) KY_AE_RES_CAT2(a, b)
// Registers the array `strings` (of any order) as one part of the module's strings.
#define KY_AE_RES_STRINGS(strings)                                          \
  [[maybe_unused]] static const bool KY_AE_RES_CAT(kyAeResPart, __LINE__) = \
      kyAeRegisterResStrings(strings, sizeof(strings) / sizeof((strings)[0]))
