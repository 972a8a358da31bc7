/*
 * Takes down what the editor holds for a document that is about to go, and fits the palettes and
 * status items to the document that becomes active. Both paths start from the state manager and do
 * nothing without it. On destruction the shared records that point to the document are cleared
 * first, since they can name a document that has no state of its own; its own state follows.
 */
#include "editor/events/KyAeDocReactor.h"

#include "ky/kydb.h"
#include "ky/kyed.h"
#include "ky/kyedframe.h"

#include "editor/events/KyAeObjectReactor.h"
#include "editor/frame/KyAeModule.h"
#include "editor/state/KyAeDocState.h"
#include "editor/state/KyAeDocStateMgr.h"
#include "editor/util/KyAeUtil.h"

void KyAeDocReactor::documentToBeDestroyed(KyApDocument* doc) {
  KyAeDocStateMgr* mgr = kyAeDocStateMgr();
  if (!mgr) return;
  KyAeTestBlockWindow& testBlock = mgr->testBlockWindow();
  if (doc && doc == testBlock.testDoc) {
    if (testBlock.notifyDoc && kyedOwnerControlDocData(testBlock.testDoc))
      kyedSendCommandToExecute(testBlock.notifyDoc, L"._BTESTBLOCK\n");
    testBlock.notifyDoc = nullptr;
    testBlock.testDoc = nullptr;
  } else if (doc && doc == testBlock.opener && testBlock.testDoc) {
    KyApDocument* testDoc = testBlock.testDoc;
    // Cleared before the close: if closing the test document calls back into this method, the
    // first branch finds no document to send the command to.
    testBlock.notifyDoc = nullptr;
    testBlock.opener = nullptr;
    kyDocManagerPtr()->closeDocument(testDoc);
    testBlock.testDoc = nullptr;
  }

  if (KyDbDatabase* db = doc ? doc->database() : nullptr) mgr->forgetUndoMarkersOf(db);
  if (mgr->tileModeHandOver().doc == doc) mgr->tileModeHandOver() = KyAeTileModeHandOver{};
  KyAeDocState* state = KyAeDocStateMgr::docState(doc);
  if (!state) return;
  (void)state->editingWindow().restore(false);
  const KyDbObjectId marker = state->undoMarkerId();
  if (marker.isValid()) {
    KyDbObject* obj = nullptr;
    if (kydbOpenKyDbObject(obj, marker, KyDb::kForRead, true) == Zelv::eOk) {
      // The reactor is detached while the marker id is still known; the id is reset just after.
      obj->removeReactor(mgr->objectReactor());
      obj->close();
    }
  }
  state->setUndoMarkerId(KyDbObjectId::kNull);
  state->setKeepSystemVariables(true);
  (void)mgr->removeDocument(doc);
}

void KyAeDocReactor::documentActivated(KyApDocument*) {
  KyAeDocStateMgr* mgr = kyAeDocStateMgr();
  if (!mgr) return;
  KyAeDocState* state = KyAeDocStateMgr::docState(kyAeCurrentDocument());
  const bool editingWindow = state && state->editingWindow().isSetUp();
  // The palette sets are switched only when their state disagrees with the document's.
  if (editingWindow != mgr->paletteSets().disabled()) mgr->paletteSets().enable(!editingWindow);
  if (state) {
    kydbEnableConstraintParameterDragReactor(true);
    if (editingWindow) kyAeEnableAnnoScaleStatusItem(false);
  } else {
    kyedEnableStatusBarItem(0, true);
    kydbEnableConstraintParameterDragReactor(false);
  }
}
