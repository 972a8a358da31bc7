// Entries the tests still reach the edit state through: announce an event with a given outcome
// as an announcing operation does, and read what the edit state holds.
#include <stdexcept>

#include "ky/kydbsymtb.h"

#include "editor/state/KyAeDocState.h"
#include "editor/state/KyAeDocStateMgr.h"
#include "editor/events/KyAeEditReactor.h"
#include "editor/frame/KyAeModule.h"

namespace {
struct WorkFailed : std::runtime_error {
  WorkFailed() : std::runtime_error("work failed") {}
};
}  // namespace

// Kept for what no command reaches: work that leaves a begin, leave or save by an exception, an
// unknown kind, an event without an edit open or in a document without one, and a begin
// announced while an edit is open. Outcome 0: the work succeeds; 1: it fails; 2: an exception
// leaves it. A save is written nowhere: the commands show what a save writes.
KY_EXPORT void kyAeTestAnnounce(int kind, int outcome) {
  KyAeEditReactorMgr* mgr = kyAeEditReactorMgr();
  if (!mgr) return;
  if (kind == KyAeEditEvent::kSave) {
    try {
      KyAeSaveEventGuard save;
      if (save.mayWrite()) {
        if (outcome == 2) throw WorkFailed();
        if (outcome == 0) save.succeeded();
      }
    } catch (const WorkFailed&) {
    }
    return;
  }
  KyAeEditEvent event(kind);
  mgr->fireWill(event);
  try {
    if (outcome == 2) throw WorkFailed();
  } catch (const WorkFailed&) {
    event.finish();
    return;
  }
  if (outcome == 0) {
    event.aborted = false;
    mgr->fireEnded(event);
  } else {
    mgr->fireAborted(event);
  }
}

namespace {

KyElementSetMgrImp* currentEdit() {
  KyAeDocState* state = KyAeDocStateMgr::docState(kyDocManagerPtr()->curDocument());
  return state ? state->elementSetMgr() : nullptr;
}

}  // namespace

// What the current document's edit state holds; false without one. Kept because the stash and
// graph ids, the created flags and the id-map size have no command, variable or notification
// that shows them.
struct KyAeTestEditFacts {
  KyDbObjectId block, stash, graph;
  bool editing, blockCreated, graphCreated, written, closeAfter, saveRefused, swapped;
  int savedBlocks, cumulativePairs;
};
KY_EXPORT bool kyAeTestEditFacts(KyAeTestEditFacts* out) {
  KyElementSetMgrImp* edit = currentEdit();
  if (!edit || !out) return false;
  *out = KyAeTestEditFacts{edit->blockId(),
                           edit->stashBlockId(),
                           edit->graphId(),
                           edit->editing(),
                           edit->blockCreatedByEdit(),
                           edit->graphCreatedByEdit(),
                           edit->written(),
                           edit->closeDrawingAfterEdit(),
                           false,  // no longer kept
                           edit->drawingSaveSwapped(),
                           edit->savedBlockCount(),
                           edit->cumulativeIdMap() ? edit->cumulativeIdMap()->size() : 0};
  return true;
}
