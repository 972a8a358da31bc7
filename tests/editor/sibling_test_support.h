// What the bridge tests of the loaded module and of the core share: how often the host's dynamic
// linker was asked for a sibling module.
#pragma once

#include <string>

#include "ky/kyrx.h"
#include "kyhost/kyrxctl.h"

// Load attempts of the module since host start, refused ones included.
inline int loadAttempts(const wchar_t* module) {
  const std::wstring failed = L"Unable to load " + std::wstring(module);
  const std::wstring loaded = L"load " + std::wstring(module);
  int n = 0;
  for (const std::wstring& line : kyrxHostLinkerLog())
    if (line.rfind(failed, 0) == 0 || line.rfind(loaded, 0) == 0) ++n;
  return n;
}
