// The module's prompt framework, built into the editor test program, and the part of the
// module frame it stands on.
#include "authoring/prompt/KyAeAuthoringPrompt.cpp"
#include "editor/edit/KyAeTaskDialogs.cpp"
#include "editor/prompt/KyAeCmdPrompt.cpp"
#include "editor/prompt/KyAeKeywordTables.cpp"
#include "editor/prompt/KyAePrompt.cpp"
#include "presentation/KyAeKeyPointHelper.cpp"
#include "editor/prompt/KyAePromptInput.cpp"
#include "editor/prompt/KyAePmtBConstruction.cpp"
#include "editor/prompt/KyAePromptState.cpp"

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
