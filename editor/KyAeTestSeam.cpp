// Entries the tests still reach the edit state through: announce an event with a given outcome
// as an announcing operation does, and read what the edit state holds.
#include <stdexcept>

#include "ky/kydbsymtb.h"

#include "editor/KyAeDocStateMgr.h"
#include "editor/KyAeEditReactor.h"
#include "editor/KyAeModule.h"

namespace {
struct WorkFailed : std::runtime_error {
  WorkFailed() : std::runtime_error("work failed") {}
};
}  // namespace

// Kept because no command leaves a begin, leave or save by an exception, announces an unknown
// kind or announces without an edit open. Outcome 0: the work succeeds; 1: it fails; 2: an
// exception leaves it. For a save the answer has bit 1 when the block would be written and bit 2
// when the edit state's save-refused flag is set afterwards; 0 for other kinds.
KY_EXPORT int kyAeTestAnnounce(int kind, int outcome) {
  KyAeEditReactorMgr* mgr = kyAeEditReactorMgr();
  if (!mgr) return 0;
  auto refusedFlag = [] {
    KyAeDocState* state = KyAeDocStateMgr::docState(kyDocManagerPtr()->curDocument());
    return state && state->elementSetMgr() && state->elementSetMgr()->saveRefused() ? 2 : 0;
  };
  if (kind == KyAeEditEvent::kSave) {
    bool written = false;
    try {
      KyAeSaveEventGuard save;
      if (save.mayWrite()) {
        if (outcome == 2) throw WorkFailed();
        if (outcome == 0) {
          written = true;
          save.succeeded();
        }
      }
    } catch (const WorkFailed&) {
    }
    return (written ? 1 : 0) | refusedFlag();
  }
  KyAeEditEvent event(kind);
  mgr->fireWill(event);
  try {
    if (outcome == 2) throw WorkFailed();
  } catch (const WorkFailed&) {
    event.finish();
    return 0;
  }
  if (outcome == 0) {
    event.aborted = false;
    mgr->fireEnded(event);
  } else {
    mgr->fireAborted(event);
  }
  return 0;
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
                           edit->saveRefused(),
                           edit->drawingSaveSwapped(),
                           edit->savedBlocks().length(),
                           edit->cumulativeIdMap() ? edit->cumulativeIdMap()->size() : 0};
  return true;
}
