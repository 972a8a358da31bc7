// The test-control entry: each operation is one call into the module, so that the module's own
// code is what the tests see.
#if KY_TESTS

#include "editor/frame/KyAeTestControl.h"

#include "authoring/wiring/KyAeWiringTestControl.h"

#include "editor/edit/KyAeEditorObj.h"
#include "editor/edit/KyElementSetMgrImp.h"
#include "editor/frame/KyAeModule.h"
#include "editor/prompt/KyAePmtBlockName.h"
#include "editor/prompt/KyAePromptState.h"
#include "editor/state/KyAeDisplayState.h"
#include "editor/state/KyAeDocState.h"
#include "editor/state/KyAeDocStateMgr.h"
#include "editor/state/KyAeEditingWindow.h"

namespace {

// The record is reset before the edit is looked for, so a caller with no edit open reads found as
// false and zeros, not values left from an earlier call.
bool editFacts(KyAeTestEditFacts& out) {
  KyAeDocState* state = KyAeDocStateMgr::docState(kyDocManagerPtr()->curDocument());
  KyElementSetMgrImp* edit = state ? state->elementSetMgr() : nullptr;
  out = KyAeTestEditFacts{};
  if (!edit) return true;
  // The values meet the fields by position, so this list must keep the order of KyAeTestEditFacts;
  // two swapped flags would still compile. An edit without an id map counts as 0 pairs.
  out = KyAeTestEditFacts{true,
                          edit->blockId(),
                          edit->stashBlockId(),
                          edit->graphId(),
                          edit->editing(),
                          edit->blockCreatedByEdit(),
                          edit->graphCreatedByEdit(),
                          edit->written(),
                          edit->closeDrawingAfterEdit(),
                          edit->drawingSaveSwapped(),
                          edit->savedBlockCount(),
                          edit->cumulativeIdMap() ? edit->cumulativeIdMap()->size() : 0};
  return true;
}

// Answers share one int: -1 means no registry or an unknown operation. The document's record may
// be null, and the layer and view cases then answer 0 because && stops before the call.
int displayOp(int op, const wchar_t* blockName) {
  KyAeDocStateMgr* mgr = kyAeDocStateMgr();
  if (!mgr) return -1;
  KyApDocument* doc = kyDocManagerPtr()->curDocument();
  KyAeDocState* record = KyAeDocStateMgr::docState(doc);
  switch (op) {
    case kKyAeTestEnterUi:
      return kyAeEnterEditorUi(doc, blockName) == Zelv::eOk;
    case kKyAeTestLeaveUi:
    case kKyAeTestLeaveUiAfterUndo:
      kyAeLeaveEditorUi(doc, op == kKyAeTestLeaveUiAfterUndo);
      return 1;
    case kKyAeTestPrepareLayers:
      return record && record->displayState().prepareLayers() == Zelv::eOk;
    case kKyAeTestRestoreLayers:
      return record && record->displayState().restoreLayers() == Zelv::eOk;
    // The answer is read from the registry's hand-over and not from the record, so without a
    // record it tells what was there before.
    case kKyAeTestHandOverTileMode:
      if (record) record->displayState().handOverTileMode(mgr->tileModeHandOver());
      return mgr->tileModeHandOver().handedOver;
    case kKyAeTestRestoreHandedOverTileMode:
      kyAeRestoreHandedOverTileMode(doc);
      return !mgr->tileModeHandOver().handedOver;
    case kKyAeTestSetUpView:
    case kKyAeTestSetUpViewAfterUndo:
      return record && record->editingWindow().setUp(
                           blockName, op == kKyAeTestSetUpViewAfterUndo) == Zelv::eOk;
    case kKyAeTestRestoreView:
    case kKyAeTestRestoreViewAfterUndo:
      return record &&
             record->editingWindow().restore(op == kKyAeTestRestoreViewAfterUndo) == Zelv::eOk;
    case kKyAeTestSuppressPalette:
    case kKyAeTestSuppressToolbar: {
      // The flags live in the record, so one is added first and looked up again; the pointer
      // fetched at the top may be null from before it existed.
      if (KyAeDocStateMgr::addDocument(doc) != Zelv::eOk) return 0;
      KyAeDocState* state = KyAeDocStateMgr::docState(doc);
      if (!state) return 0;
      if (op == kKyAeTestSuppressPalette)
        state->setSuppressAuthoringPalette(true);
      else
        state->setSuppressToolbar(true);
      return 1;
    }
    case kKyAeTestRefreshParameterManager:
      kyAeRefreshParameterManager();
      return kyAeBlockParameterContextUses();
    default:
      return -1;
  }
}

// A null initial name is run as an empty one. The prompt's own outcome goes into io.status, while
// the returned 1 only says that it ran.
int runBlockNamePrompt(KyAeTestBlockNamePrompt& io) {
  KyAePmtBlockName prompt{CString(io.initialName ? io.initialName : L"")};
  KyAePromptState state;
  io.status = prompt.run(state);
  io.chosen = prompt.chosenName().GetString();
  return 1;
}

}  // namespace

// The code alone decides what inout is cast to, so a code paired with another operation's record
// is undefined behaviour. For removal inout is the document itself; for the resource module it
// points to a handle.
KY_EXPORT int kyAeTestControl(int op, void* inout) {
  if (!inout) return 0;
  switch (op) {
    case kKyAeTestEditFacts:
      return editFacts(*static_cast<KyAeTestEditFacts*>(inout));
    case kKyAeTestRemoveRecord:
      if (KyAeDocStateMgr* mgr = kyAeDocStateMgr())
        (void)mgr->removeDocument(static_cast<KyApDocument*>(inout));
      return 1;
    case kKyAeTestDisplay: {
      auto& io = *static_cast<KyAeTestDisplay*>(inout);
      // An unknown display operation, say 99, leaves -1 in io.result and still returns 1, while an
      // unknown op of this switch returns 0.
      io.result = displayOp(io.op, io.blockName);
      return 1;
    }
    case kKyAeTestRunBlockNamePrompt:
      return runBlockNamePrompt(*static_cast<KyAeTestBlockNamePrompt*>(inout));
    case kKyAeTestRecordEditorState: {
      auto& io = *static_cast<KyAeTestEditorState*>(inout);
      io.result = kyAeRecordEditorState(io.doc, io.modified, io.state);
      return 1;
    }
    case kKyAeTestUseResourceModule:
      kyAeSetResourceInstance(*static_cast<HINSTANCE*>(inout));
      return 1;
    case kKyAeTestWiring:
      return kyAeWiringTestControl(*static_cast<KyAeTestWiring*>(inout));
    default:
      return 0;
  }
}

#endif
