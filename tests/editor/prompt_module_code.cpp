// The module's prompt framework, built into the editor test program, and the part of the
// module frame it stands on.
#include "../../editor/KyAeKeywordTables.cpp"
#include "../../editor/KyAePrompt.cpp"
#include "../../editor/KyAePromptInput.cpp"
#include "../../editor/KyAePromptConstruction.cpp"
#include "../../editor/KyAePromptState.cpp"

#include "prompt_test_support.h"

HINSTANCE gPromptResources = nullptr;

HINSTANCE kyAeResourceInstance() {
  return gPromptResources;
}

CString kyAeLoadString(unsigned id) {
  KyAeResourceScope resources;
  CString text;
  text.LoadString(id);
  return text;
}

CString& kyAeConstructionKeyword() {
  static CString keyword;
  return keyword;
}
