// The first step of the block editor's own commands. What each command does inside the editor
// arrives with its feature.
#include "ky/kyed.h"

#include "KyAeResIds.h"
#include "editor/KyAeCommands.h"
#include "editor/KyAeResourceScope.h"
#include "editor/KyAeUtil.h"

using namespace KyAeRes;

void kyAeReportNotInBlockEditor(unsigned localNameId) {
  KyAeResourceScope resources;
  CString name, format;
  name.LoadString(localNameId);
  format.LoadString(kStrNotInBlockEditor);
  kyutPrintf(static_cast<const wchar_t*>(format), static_cast<const wchar_t*>(name));
}

bool kyAeCurrentDocumentInEditor() {
  return kyAeElementSetMgr(kyAeCurrentDocument()) != nullptr;
}

bool kyAeRequireBlockEditor(unsigned localNameId) {
  if (kyAeCurrentDocumentInEditor()) return true;
  kyAeReportNotInBlockEditor(localNameId);
  return false;
}

// Outside the editor BEDIT asks for the block to edit; inside it first leaves the open edit.
// Both arrive with the block-name prompt.
void kyAeCmdBEdit() {}
void kyAeCmdDashBEdit() {}

void kyAeCmdBClose() {
  if (!kyAeRequireBlockEditor(kCmdBClose)) return;
}

void kyAeCmdBSave() {
  if (!kyAeRequireBlockEditor(kCmdBSave)) return;
}

void kyAeCmdBSaveAs() {
  if (!kyAeRequireBlockEditor(kCmdBSaveAs)) return;
}

void kyAeCmdBWBlockAs() {
  if (!kyAeRequireBlockEditor(kCmdBWBlockAs)) return;
}

void kyAeCmdBAttOrder() {
  if (!kyAeRequireBlockEditor(kCmdBAttOrder)) return;
}
