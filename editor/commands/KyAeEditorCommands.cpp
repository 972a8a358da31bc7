// The block editor's own commands: opening the editor on a block, saving the edited block,
// leaving the editor, and what they share.
//
// BEDIT at command version 2 and BSAVEAS's dialog path ask the name with the block-name prompt,
// as on the command line.
#include "ky/kyap.h"
#include "ky/kydbsymtb.h"
#include "ky/kyed.h"
#include "ky/kyedinput.h"
#include "ky/kyedsvc.h"

#include "KyAeResIds.h"
#include "constraints/KyAePendingWatchSet.h"
#include "editor/frame/KyAeCommands.h"
#include "editor/state/KyAeDocState.h"
#include "editor/state/KyAeDocStateMgr.h"
#include "editor/events/KyAeEditReactor.h"
#include "editor/frame/KyAeModule.h"
#include "editor/prompt/KyAePmtBlockName.h"
#include "editor/prompt/KyAePromptState.h"
#include "editor/frame/KyAeResourceScope.h"
#include "editor/edit/KyAeSaveChecks.h"
#include "editor/edit/KyAeTaskDialogs.h"
#include "editor/util/KyAeUtil.h"
#include "editor/util/KyAeUtilView.h"
#include "editor/edit/KyElementSetMgrImp.h"

using namespace KyAeRes;

namespace {

// The longest keyword answer read, and the longest block name the editor opens.
constexpr int kKeywordAnswerSize = 64;
constexpr int kMaxBlockNameLength = 1023;
// The dynamic-input context of the block editor, which entering switches to.
constexpr int kBlockEditorInputContext = 2;

constexpr wchar_t kSaveAndClose[] = L"_qsave\n_close\n";
constexpr wchar_t kDiscardAndClose[] = L"(command \"_close\" \"_y\")\n";

void printString(unsigned id) {
  KyAeResourceScope resources;
  kyutPrintf(L"%s", kyAeLoadString(id).GetString());
}

void printStringWith(unsigned id, const wchar_t* arg) {
  KyAeResourceScope resources;
  const std::wstring text = kyFormat(kyAeLoadString(id).GetString(), arg);
  kyutPrintf(L"%s", text.c_str());
}

// The edit of the current document while it holds a block. A record that another module's
// environment request made holds none: BEDIT treats that document as outside the editor, while
// the other commands take it for an open edit, whose end and save then refuse to act and say so.
KyElementSetMgrImp* editedBlock() {
  KyElementSetMgrImp* edit = kyAeElementSetMgr(kyAeCurrentDocument());
  return edit && edit->editing() ? edit : nullptr;
}

KyElementSetMgrImp* requireEditState(unsigned localNameId) {
  KyElementSetMgrImp* edit = kyAeElementSetMgr(kyAeCurrentDocument());
  if (!edit) kyAeReportNotInBlockEditor(localNameId);
  return edit;
}

bool blockModified() {
  return (kyedGetBlockEditMode() & KyEdBlockEditMode::kModified) != 0;
}

// The save question when the block was modified; discard when it was not.
KyAeSaveAnswer askBeforeLeaving(const KyElementSetMgrImp& edit) {
  if (!blockModified()) return KyAeSaveAnswer::kDiscard;
  return kyAeAskSaveChanges(edit.blockName().c_str());
}

// Ends the edit and leaves the editor's user interface. A failed end keeps the editor, its
// record and the recovery marker, and says so: leaving anyway would strand the drawing's own
// content in the stash.
bool leaveEdit(KyElementSetMgrImp& edit, bool save, bool handOverTileMode) {
  if (edit.endEdit(save) != Zelv::eOk) {
    printString(kStrEditNotLeft);
    return false;
  }
  KyApDocument* doc = kyAeCurrentDocument();
  KyAeDocStateMgr* mgr = kyAeDocStateMgr();
  if (handOverTileMode && mgr)
    if (KyAeDocState* record = KyAeDocStateMgr::docState(doc))
      record->displayState().handOverTileMode(mgr->tileModeHandOver());
  kyAeLeaveEditorUi(doc, false);
  kyAeDeactivateParameterContext();
  return true;
}

// Every exit of BEDIT that began no edit gives the handed-over TILEMODE back.
class TileModeHandBack {
 public:
  ~TileModeHandBack() {
    if (!begun_) kyAeRestoreHandedOverTileMode(kyAeCurrentDocument());
  }
  void editBegun() { begun_ = true; }

 private:
  bool begun_ = false;
};

// Saves under the name (or the edit's own) and says when nothing was written: a refusal by a
// listener, or a save that failed. A save the user declined in the save check stays silent.
bool saveAndReport(KyElementSetMgrImp& edit, const wchar_t* name) {
  const Zelv::ErrorStatus result = edit.saveBlock(name);
  if (result == Zelv::eCannotBeEdited)
    printString(kStrSaveRefused);
  else if (result != Zelv::eOk)
    printString(kStrSaveFailed);
  return result == Zelv::eOk;
}

bool blockLocked() {
  return KyAeUtil::readVarAs<short>(L"BLOCKEDITLOCK").value_or(0) != 0;
}

// A name BSAVEAS may write into: never the drawing's own space, a layout, or a block of another
// drawing or of the host's own ("*" names); only a block BEDIT could open.
bool isSaveTarget(const CString& name) {
  if (name.IsEmpty() || name.GetString()[0] == L'*') return false;
  return KyAeUtil::isEditableBlockName(name.GetString());
}

int askRedefine() {
  KyAeResourceScope resources;
  const CString keywords = kyAeLoadString(kKwYesNo);
  const CString prompt = kyAeLoadString(kStrRedefineBlock);
  if (keywords.IsEmpty() || prompt.IsEmpty()) return KyRt::kError;
  wchar_t answer[kKeywordAnswerSize] = {0};
  kyedInitGet(0, keywords.GetString());
  const int status = kyedGetKword(prompt.GetString(), answer, kKeywordAnswerSize);
  return status == KyRt::kNorm && CString(answer) == L"Yes" ? KyRt::kNorm : KyRt::kCancel;
}

}  // namespace

void kyAeReportNotInBlockEditor(unsigned localNameId) {
  KyAeResourceScope resources;
  const CString name = kyAeLoadString(localNameId);
  const CString format = kyAeLoadString(kStrNotInBlockEditor);
  // The formatted text is printed as text, never read as a format again.
  const std::wstring text = kyFormat(format.GetString(), name.GetString());
  kyutPrintf(L"%s", text.c_str());
}

bool kyAeCurrentDocumentInEditor() {
  return kyAeElementSetMgr(kyAeCurrentDocument()) != nullptr;
}

bool kyAeRequireBlockEditor(unsigned localNameId) {
  if (kyAeCurrentDocumentInEditor()) return true;
  kyAeReportNotInBlockEditor(localNameId);
  return false;
}

KyAeSaveAnswer kyAeAskSaveChanges(const wchar_t* blockName) {
  KyAeResourceScope resources;
  KyAeDocStateMgr* mgr = kyAeDocStateMgr();
  if (!mgr) return KyAeSaveAnswer::kCancel;
  // The reference and constraint warnings hold on the command line too; the check itself keeps
  // quiet under scripts and expressions.
  if (const KyAeSaveAnswer checked = kyAeSaveCheck(kyAeCurrentDocument(), true);
      checked != KyAeSaveAnswer::kNotAsked)
    return checked;
  if (kyedGetCommandVersion() >= 2) {
    CString shown(blockName ? blockName : L"");
    if (kyutCompareNoCase(shown.GetString(), KyDb::kModelSpace) == 0)
      shown = kyAeLoadString(kStrDrawingDisplayName);
    int answer = KyAeTaskDialog::kCancel;
    if (!kyAeShowHostTaskDialog(KyAeTaskDialog::kChangesNotSaved, {{L"BlockorDrawingName", shown}},
                                0, answer))
      return KyAeSaveAnswer::kCancel;
    if (answer == KyAeTaskDialog::kFirstButton) return KyAeSaveAnswer::kSave;
    if (answer == KyAeTaskDialog::kSecondButton) return KyAeSaveAnswer::kDiscard;
    return KyAeSaveAnswer::kCancel;
  }
  const CString keywords = kyAeLoadString(kKwAskSaveChangesLocal) + L"_Save Discard";
  const CString prompt = kyAeLoadString(kStrAskSaveChanges);
  if (prompt.IsEmpty()) return KyAeSaveAnswer::kCancel;
  for (;;) {
    wchar_t answer[kKeywordAnswerSize] = {0};
    kyedInitGet(0, keywords.GetString());
    const int status = kyedGetKword(prompt.GetString(), answer, kKeywordAnswerSize);
    if (status == KyRt::kCancel || status == KyRt::kError) return KyAeSaveAnswer::kCancel;
    if (status == KyRt::kNone || (status == KyRt::kNorm && answer[0] == 0))
      return KyAeSaveAnswer::kSave;
    if (status == KyRt::kNorm)
      return CString(answer) == L"Discard" ? KyAeSaveAnswer::kDiscard : KyAeSaveAnswer::kSave;
  }
}

void kyAeBEdit() {
  KyAeResourceScope resources;
  KyApDocument* doc = kyAeCurrentDocument();
  KyAeDocStateMgr* mgr = kyAeDocStateMgr();
  if (!doc || !mgr) return;

  KyAePmtBlockName prompt{CString()};
  kyAePickFirstBlockName(prompt);
  kyedSSSetFirst(nullptr, nullptr);
  KyAePromptState state;

  TileModeHandBack handBack;
  int status = KyRt::kCancel;
  if (KyElementSetMgrImp* edit = editedBlock()) {
    const KyAeSaveAnswer answer = askBeforeLeaving(*edit);
    if (answer == KyAeSaveAnswer::kCancel) return;
    // Asked before leaving, so that a cancel or a listing keeps the open edit as it is.
    status = prompt.run(state);
    if (status != KyRt::kNorm) return;
    if (!leaveEdit(*edit, answer == KyAeSaveAnswer::kSave, true)) return;
  } else {
    if (blockLocked()) {
      printString(kStrBlockEditLocked);
      return;
    }
    status = prompt.run(state);
    if (status != KyRt::kNorm) return;
  }

  const CString name = prompt.chosenName().Left(kMaxBlockNameLength);
  if (name.IsEmpty()) return;
  const bool closeAfterEdit = (kyedGetBlockEditMode() & KyEdBlockEditMode::kCloseAfterEdit) != 0;
  if (!KyAeUtil::isEditableBlockName(name.GetString())) {
    printString(kStrBlockNotEditable);
    return;
  }
  if (kyAeEnterEditorUi(doc, name.GetString()) != Zelv::eOk) return;
  KyElementSetMgrImp* edit = kyAeElementSetMgr(doc);
  if (!edit || edit->beginEdit(name.GetString(), closeAfterEdit) != Zelv::eOk) {
    // The begin put the drawing back as it was; only the user interface is left to undo.
    kyAeLeaveEditorUi(doc, false);
    printStringWith(kStrEditNotBegun, name.GetString());
    return;
  }
  handBack.editBegun();
  kyAeRefreshParameterManager();
  if (CKyDynInput* dynInput = kyedGetCurDynInputManager())
    dynInput->contextSwitched(kBlockEditorInputContext);
}

void kyAeCmdBEdit() {
  kyAeBEdit();
}

void kyAeCmdDashBEdit() {
  kyAeBEdit();
}

void kyAeCmdBClose() {
  // Dynamic input follows the viewport the drawing shows again, whatever the command finds.
  if (kyedDatabaseGlobals()->currentViewport())
    if (CKyDynInput* dynInput = kyedGetCurDynInputManager())
      dynInput->contextSwitched(kyedDatabaseGlobals()->currentViewportContext());
  KyElementSetMgrImp* edit = requireEditState(kCmdBClose);
  if (!edit) return;
  const KyAeSaveAnswer answer = askBeforeLeaving(*edit);
  if (answer == KyAeSaveAnswer::kCancel) return;
  const bool closeDrawing = edit->closeDrawingAfterEdit();
  KyApDocument* doc = kyAeCurrentDocument();
  if (!leaveEdit(*edit, answer == KyAeSaveAnswer::kSave, false)) return;
  if (closeDrawing && doc)
    kyDocManagerPtr()->sendStringToExecute(
        doc, answer == KyAeSaveAnswer::kSave ? kSaveAndClose : kDiscardAndClose, false, false,
        true);
}

void kyAeCmdBSave() {
  KyElementSetMgrImp* edit = requireEditState(kCmdBSave);
  if (!edit) return;
  saveAndReport(*edit, nullptr);
}

void kyAeCmdBSaveAs() {
  KyElementSetMgrImp* edit = requireEditState(kCmdBSaveAs);
  if (!edit) return;
  KyAeResourceScope resources;
  CString name;
  for (;;) {
    KyAePmtBlockName prompt{CString()};
    KyAePromptState state;
    if (prompt.run(state) != KyRt::kNorm) return;
    name = prompt.chosenName();
    CString message;
    if (!KyAeUtil::validateBlockName(name, message)) {
      kyedPrompt(message.GetString());
      continue;
    }
    if (!isSaveTarget(name)) {
      printStringWith(kStrNotASaveTarget, name.GetString());
      continue;
    }
    break;
  }
  if (KyAeUtil::blockExists(name.GetString()) && askRedefine() != KyRt::kNorm) return;
  saveAndReport(*edit, name.GetString());
}

void kyAeCmdBWBlockAs() {
  if (!requireEditState(kCmdBWBlockAs)) return;
}

// Outside the editor the command says so; inside it does nothing.
void kyAeCmdBAttOrder() {
  if (!requireEditState(kCmdBAttOrder)) return;
}
