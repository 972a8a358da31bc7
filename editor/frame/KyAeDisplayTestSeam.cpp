// Entries through which tests drive the editor's display state and editing window as the
// editor's commands will: entering and leaving the user interface, the layers and the TILEMODE
// hand-over.
#include "editor/state/KyAeDocState.h"
#include "editor/state/KyAeDocStateMgr.h"
#include "editor/frame/KyAeModule.h"

enum KyAeTestDisplayOp {
  kTestEnterUi = 1,
  kTestLeaveUi = 2,
  kTestLeaveUiAfterUndo = 3,
  kTestPrepareLayers = 4,
  kTestRestoreLayers = 5,
  kTestHandOverTileMode = 6,
  kTestRestoreHandedOverTileMode = 7,
  kTestSetUpView = 8,
  kTestSetUpViewAfterUndo = 9,
  kTestRestoreView = 10,
  kTestRestoreViewAfterUndo = 11,
  kTestSuppressPalette = 12,
  kTestSuppressToolbar = 13,
  kTestRefreshParameterManager = 14,
};

// Runs one operation on the current document; the operation's boolean answer, or -1 without the
// registry or for an unknown operation. Kept for what no command, undo, save or document switch
// reaches: entering twice or setting up twice in one edit; layers prepared or put back and a
// window given back without a record or a set-up; a leave that hands TILEMODE over with no BEDIT
// to take or give it back; a leave that keeps the editing window (the module going away
// mid-edit); the record's palette and toolbar suppress flags; leaving after an undo that left
// values differing from both sides; and the parameters manager refreshed on its own.
KY_EXPORT int kyAeTestDisplayOp(int op, const wchar_t* blockName) {
  KyAeDocStateMgr* mgr = kyAeDocStateMgr();
  if (!mgr) return -1;
  KyApDocument* doc = kyDocManagerPtr()->curDocument();
  KyAeDocState* record = KyAeDocStateMgr::docState(doc);
  switch (op) {
    case kTestEnterUi:
      return kyAeEnterEditorUi(doc, blockName) == Zelv::eOk;
    case kTestLeaveUi:
    case kTestLeaveUiAfterUndo:
      kyAeLeaveEditorUi(doc, op == kTestLeaveUiAfterUndo);
      return 1;
    case kTestPrepareLayers:
      return record && record->displayState().prepareLayers() == Zelv::eOk;
    case kTestRestoreLayers:
      return record && record->displayState().restoreLayers() == Zelv::eOk;
    case kTestHandOverTileMode:
      if (record) record->displayState().handOverTileMode(mgr->tileModeHandOver());
      return mgr->tileModeHandOver().handedOver;
    case kTestRestoreHandedOverTileMode:
      kyAeRestoreHandedOverTileMode(doc);
      return !mgr->tileModeHandOver().handedOver;
    case kTestSetUpView:
    case kTestSetUpViewAfterUndo:
      return record &&
             record->editingWindow().setUp(blockName, op == kTestSetUpViewAfterUndo) == Zelv::eOk;
    case kTestRestoreView:
    case kTestRestoreViewAfterUndo:
      return record &&
             record->editingWindow().restore(op == kTestRestoreViewAfterUndo) == Zelv::eOk;
    case kTestSuppressPalette:
    case kTestSuppressToolbar: {
      if (KyAeDocStateMgr::addDocument(doc) != Zelv::eOk) return 0;
      KyAeDocState* state = KyAeDocStateMgr::docState(doc);
      if (!state) return 0;
      if (op == kTestSuppressPalette)
        state->setSuppressAuthoringPalette(true);
      else
        state->setSuppressToolbar(true);
      return 1;
    }
    case kTestRefreshParameterManager:
      kyAeRefreshParameterManager();
      return kyAeBlockParameterContextUses();
    default:
      return -1;
  }
}

// Removes the document's record whatever document is current. Kept because closing and quitting
// give up the record's restoring first, so no host path shows that a restorer never writes into
// the drawing that is current instead of its own.
KY_EXPORT void kyAeTestRemoveRecord(KyApDocument* doc) {
  if (KyAeDocStateMgr* mgr = kyAeDocStateMgr()) (void)mgr->removeDocument(doc);
}
