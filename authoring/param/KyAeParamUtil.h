// Small pieces the parameter prompts and parameter creation share.
#pragma once

#include "ky/kyed.h"
#include "ky/kyformat.h"

#include "editor/frame/KyAeResourceScope.h"

// Prints a refusal whose text holds one %s for a default, shown empty: the text is printed as
// text, never read as a format again.
inline void kyAePrintRefusal(unsigned id) {
  KyAeResourceScope resources;
  const CString format = kyAeLoadString(id);
  kyutPrintf(L"%s", kyFormat(format.GetString(), L"").c_str());
}
