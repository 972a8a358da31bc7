#include "editor/events/KyAeEditorReactor.h"

#include "ky/kyap.h"
#include "ky/kydbdyn.h"
#include "ky/kyedframe.h"

#include "KyAeResIds.h"
#include "editor/frame/KyAeModule.h"
#include "editor/frame/KyAeResourceScope.h"
#include "editor/state/KyAeDocState.h"
#include "editor/state/KyAeDocStateMgr.h"
#include "editor/util/KyAeUtil.h"

namespace {

KyApDocument* documentOf(KyDbDatabase* db) {
  return db ? kyDocManagerPtr()->document(db) : nullptr;
}

void regenElementEntities() {
  KyAeUtil::regenEntitiesOfClass(KyDbBlockElementEntity::desc());
}

}  // namespace

void KyAeEditorReactor::viewChanged() {
  KyAeDocState* state = KyAeDocStateMgr::docState(kyAeCurrentDocument());
  if (!state) return;
  double x = 0.0, y = 0.0;
  kyedGetCurVportPixelToDisplay(x, y);
  const KyGePoint3d now(x, y, 0.0), before(state->pixelSizeX(), state->pixelSizeY(), 0.0);
  if (now.isEqualTo(before, KyGeContext::gTol)) return;
  state->setPixelSize(x, y);
  const std::optional<short> cmdActive = KyAeUtil::readVarAs<short>(L"CMDACTIVE");
  if (!cmdActive) return;
  // Regenerating inside the host's notification would redraw during a drag or a command that
  // is still changing the view; those wait for the end of the command.
  if (!kyedIsDragging() && *cmdActive == 0)
    regenElementEntities();
  else
    state->setRegenPending(true);
}

void KyAeEditorReactor::commandEnded(const wchar_t*) {
  KyAeDocState* state = KyAeDocStateMgr::docState(kyAeCurrentDocument());
  if (!state || !state->regenPending()) return;
  regenElementEntities();
  state->setRegenPending(false);
}

// TILEMODE 0 makes paper space the current space, so what is drawn next would land outside the
// edited block. While a block is edited the change is refused, with the reason, and nothing
// changes: the user gets the layout back by closing the editor. Keeping on drawing into the edit
// would need model space current in a layout, which the host does not offer. The editor's own
// writes pass: entering and leaving write TILEMODE while no edit is open, and the drawing save
// writes the drawing's value for the file while its swap is under way.
void KyAeEditorReactor::sysVarWillChange(const wchar_t* varName) {
  if (!varName || kyutCompareNoCase(varName, L"TILEMODE") != 0) return;
  KyAeDocState* state = KyAeDocStateMgr::docState(kyAeCurrentDocument());
  if (!state || !state->edit() || state->drawingSaveSwap().active()) return;
  if (!veto()) return;
  KyAeResourceScope resources;
  kyutPrintf(L"%s", kyAeLoadString(KyAeRes::kStrTileModeInEditor).GetString());
}

void KyAeEditorReactor::beginSave(KyDbDatabase* db, const wchar_t*) {
  KyAeDocStateMgr* mgr = kyAeDocStateMgr();
  KyApDocument* doc = documentOf(db);
  if (!mgr) return;
  KyAeDocState* state = KyAeDocStateMgr::docState(doc);
  if (!state || !state->edit()) {
    KyAeTestBlockWindow& testBlock = mgr->testBlockWindow();
    if (doc && doc == testBlock.testDoc && kyedOwnerControlDocData(doc)) testBlock.savingDoc = doc;
    return;
  }
  // A save already under way for an edited drawing keeps its own bracket.
  if (!mgr->drawingSaveActive()) state->drawingSaveSwap().begin();
}

void KyAeEditorReactor::saveComplete(KyDbDatabase* db, const wchar_t*) {
  endSave(db, true);
}

void KyAeEditorReactor::endSave(KyDbDatabase* db, bool written) {
  KyAeDocStateMgr* mgr = kyAeDocStateMgr();
  KyApDocument* doc = documentOf(db);
  if (!mgr) return;
  KyAeDocState* state = KyAeDocStateMgr::docState(doc);
  if (state && state->drawingSaveSwap().active()) {
    state->drawingSaveSwap().complete(written);
    return;
  }
  KyAeTestBlockWindow& testBlock = mgr->testBlockWindow();
  if (doc && doc == testBlock.savingDoc) {
    testBlock.savingDoc = nullptr;
    if (!kyedOwnerControlDocData(doc)) testBlock = KyAeTestBlockWindow{};
  }
}

void KyAeEditorReactor::abortSave(KyDbDatabase* db) {
  endSave(db, false);
}
