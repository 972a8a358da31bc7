// The handlers of the module's command table and what they share.
#pragma once

#include "editor/edit/KyAeSaveChecks.h"

// Prints kStrNotInBlockEditor formatted with the command's local name (a string of the resource
// module), under the module's resource handle.
void kyAeReportNotInBlockEditor(unsigned localNameId);

// The first step of every handler: true when the current document has editor state with an
// edit state; otherwise the not-in-editor message with the command's local name is printed.
bool kyAeRequireBlockEditor(unsigned localNameId);

// True when the current document has editor state with an edit state.
bool kyAeCurrentDocumentInEditor();

// The question whether to save the changes of the edited block before leaving it: save, discard
// or cancel, never kNotAsked. The save check runs first; when it asked nothing, a task dialog at
// command version 2 or more, a keyword question on the command line.
KyAeSaveAnswer kyAeAskSaveChanges(const wchar_t* blockName);

// BEDIT and -BEDIT: leaves an open edit (asking about its changes), asks for the block and
// enters the editor on it.
void kyAeBEdit();

// Block editor core.
void kyAeCmdBEdit();
void kyAeCmdDashBEdit();
void kyAeCmdBClose();
void kyAeCmdBSave();
void kyAeCmdBSaveAs();
void kyAeCmdBWBlockAs();
void kyAeCmdBAttOrder();

// Authoring.
void kyAeCmdBParameter();
void kyAeCmdBCParameter();
void kyAeCmdDashBCParameter();
void kyAeCmdBTable();
void kyAeCmdBActionTool();
void kyAeCmdBAction();
void kyAeCmdBAssociate();
void kyAeCmdBActionSet();
void kyAeCmdBGripSet();
void kyAeCmdBVState();
void kyAeCmdDashBVState();
void kyAeCmdBVHide();
void kyAeCmdDashBVHide();
void kyAeCmdBVShow();
void kyAeCmdDashBVShow();
void kyAeCmdBCycleOrder();
void kyAeCmdBTestBlock();
void kyAeCmdBActionBar();
void kyAeCmdBConstruction();

// One row of the command table; the table ends with a row without a handler.
struct KyAeCommandRow {
  const wchar_t* globalName;
  unsigned localNameId;
  int flags;
  void (*handler)();
};
extern const KyAeCommandRow kKyAeCommandTable[];
constexpr wchar_t kKyAeCommandGroup[] = L"ZELV_KYAE";
