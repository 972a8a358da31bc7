#include "editor/state/KyAeDocStateMgr.h"

#include "ky/kydb.h"
#include "ky/kydbdyn.h"
#include "ky/kyed.h"
#include "ky/kyedframe.h"

#include "editor/edit/KyAeEditorObj.h"
#include "editor/frame/KyAeModule.h"
#include "editor/frame/KyAeResourceScope.h"
#include "editor/util/KyAeUtil.h"
#include "presentation/BEditContext.h"

namespace {

KyEditor* hostEditor() {
  KyRxObject* entry = kyrxSysRegistry()->at(L"KyEditor");
  return entry && entry->isKindOf(KyEditor::desc()) ? static_cast<KyEditor*>(entry) : nullptr;
}
}  // namespace

KyAeDocStateMgr::KyAeDocStateMgr() = default;

KyAeDocStateMgr::~KyAeDocStateMgr() = default;

void KyAeDocStateMgr::clearTransientFields() {
  tileModeHandOver_ = TileModeHandOver{};
  drawingSaveKeep_ = DrawingSaveKeep{};
  actionSetLaunchId_ = KyDbObjectId::kNull;
  actionSetFromBar_ = false;
  testBlock_ = TestBlockWindow{};
}

void KyAeDocStateMgr::init() {
  editContext_ = new BEditContext;
  paletteSetFolded_[0] = paletteSetFolded_[1] = false;

  editorReactor_ = new KyAeEditorReactor;
  if (KyEditor* ed = hostEditor()) ed->addReactor(editorReactor_);
  docReactor_ = new KyAeDocReactor;
  kyDocManagerPtr()->addReactor(docReactor_);
  objectReactor_ = new KyAeObjectReactor;

  clearTransientFields();

  KyAeResourceScope resources;
  editContext_->createImageList();
  KyAeEditorObj::registerClass();
  kyrxBuildClassHierarchy();
}

void KyAeDocStateMgr::term() {
  thumbSave_.reset();
  if (KyEditor* ed = hostEditor()) ed->removeReactor(editorReactor_);
  delete editorReactor_;
  editorReactor_ = nullptr;
  kyDocManagerPtr()->removeReactor(docReactor_);
  delete docReactor_;
  docReactor_ = nullptr;
  // At the end of the host the drawings outlive the module's reactor.
  for (const auto& [db, id] : undoMarkers_) {
    KyDbObject* obj = nullptr;
    if (kydbOpenKyDbObject(obj, id, KyDb::kForRead, true) == Zelv::eOk) {
      obj->removeReactor(objectReactor_);
      obj->close();
    }
  }
  undoMarkers_.clear();
  KyAeEditorObj::removeClass();
  delete objectReactor_;
  objectReactor_ = nullptr;
  removeAllDocuments();
  if (editContext_) editContext_->deleteImageList();
  delete editContext_;
  editContext_ = nullptr;
}

int KyAeDocStateMgr::indexOf(const KyApDocument* doc) const {
  for (int i = 0; i < documents_.length(); ++i)
    if (documents_[i] == doc) return i;
  return -1;
}

KyElementSetMgrImp* KyAeDocStateMgr::elementSetMgr(const KyApDocument* doc) const {
  const int i = indexOf(doc);
  return i < 0 ? nullptr : records_[i]->elementSetMgr();
}

KyAeDocState* KyAeDocStateMgr::docState(const KyApDocument* doc) {
  KyAeDocStateMgr* mgr = kyAeDocStateMgr();
  if (!mgr || !doc) return nullptr;
  const int i = mgr->indexOf(doc);
  return i < 0 ? nullptr : mgr->records_[i];
}

KyAeVisMgr* KyAeDocStateMgr::visMgr(const KyApDocument* doc) {
  KyAeDocState* state = docState(doc);
  return state ? state->visMgr() : nullptr;
}

KyAeConstraintStatusDisplay* KyAeDocStateMgr::constraintStatusDisplay(const KyApDocument* doc) {
  KyAeDocState* state = docState(doc);
  return state ? state->constraintStatusDisplay() : nullptr;
}

KyString KyAeDocStateMgr::savedAnnoScaleName() {
  KyAeDocState* state = docState(kyAeCurrentDocument());
  return state ? state->annoScaleRestorer().savedName() : KyString();
}

void KyAeDocStateMgr::addDocument(KyApDocument* doc) {
  KyAeDocStateMgr* mgr = kyAeDocStateMgr();
  if (!mgr || !doc || mgr->indexOf(doc) >= 0) return;
  mgr->documents_.append(doc);
  mgr->records_.append(new KyAeDocState(doc));
}

void KyAeDocStateMgr::removeDocument(KyApDocument* doc) {
  KyDbDisableAnnoAutoScale noAutoScale;
  const int i = indexOf(doc);
  if (i < 0) return;
  actionSetLaunchId_ = KyDbObjectId::kNull;
  actionSetFromBar_ = false;
  KyAeDocState* state = records_[i];
  if (doc) doc->inputPointManager()->removeSubSelectFilter(state->alertIconFilter());
  // The window must not keep naming a dialog bar that goes with the record.
  tagChildFrmSettings settings;
  if (doc && state->dialogBar() && kyedGetZelvDwgView(doc) &&
      kyedGetChildFrameSettings(&settings, doc) && settings.dialogBar == state->dialogBar()) {
    settings.dialogBar->destroyWindow();
    settings.dialogBar = nullptr;
    kyedSetChildFrameSettings(&settings, doc);
  }
  documents_.removeAt(i);
  records_.removeAt(i);
  delete state;
}

void KyAeDocStateMgr::removeAllDocuments() {
  for (int i = documents_.length() - 1; i >= 0; --i) {
    // A record being deleted at termination no longer belongs to an edit that will put the
    // drawing's variables back; only the edit's own leaving does that, in its own drawing.
    records_[i]->setKeepSystemVariables(true);
    removeDocument(documents_[i]);
  }
}

void KyAeDocStateMgr::viewChanged(KyApDocument* doc) {
  KyAeDocState* state = doc ? docState(doc) : nullptr;
  if (!state) return;
  double x = 0.0, y = 0.0;
  kyedGetCurVportPixelToDisplay(x, y);
  const KyGePoint3d now(x, y, 0.0), before(state->pixelSizeX(), state->pixelSizeY(), 0.0);
  if (now.isEqualTo(before, KyGeContext::gTol)) return;
  state->setPixelSize(x, y);
  short cmdActive = 0;
  if (!kyAeGetShortVar(L"CMDACTIVE", cmdActive)) return;
  // Regenerating inside the host's notification would redraw during a drag or a command that
  // is still changing the view; those wait for the end of the command.
  if (!kyedIsDragging() && cmdActive == 0)
    KyAeUtil::regenEntitiesOfClass(KyDbBlockElementEntity::desc());
  else
    state->setRegenPending(true);
}

void KyAeDocStateMgr::regenAfterCommand(KyApDocument* doc) {
  KyAeDocState* state = doc ? docState(doc) : nullptr;
  if (!state || !state->regenPending()) return;
  KyAeUtil::regenEntitiesOfClass(KyDbBlockElementEntity::desc());
  state->setRegenPending(false);
}

void KyAeDocStateMgr::documentToBeDestroyed(KyApDocument* doc) {
  if (doc && doc == testBlock_.testDoc) {
    if (testBlock_.notifyDoc && kyedOwnerControlDocData(testBlock_.testDoc))
      kyedSendCommandToExecute(testBlock_.notifyDoc, L"._BTESTBLOCK\n");
    testBlock_.notifyDoc = nullptr;
    testBlock_.testDoc = nullptr;
  } else if (doc && doc == testBlock_.opener && testBlock_.testDoc) {
    KyApDocument* testDoc = testBlock_.testDoc;
    testBlock_.notifyDoc = nullptr;
    testBlock_.opener = nullptr;
    kyDocManagerPtr()->closeDocument(testDoc);
    testBlock_.testDoc = nullptr;
  }

  if (KyDbDatabase* db = doc ? doc->database() : nullptr)
    std::erase_if(undoMarkers_, [db](const auto& m) { return m.first == db; });
  if (tileModeHandOver_.doc == doc) tileModeHandOver_ = TileModeHandOver{};
  if (drawingSaveKeep_.doc == doc) {
    drawingSaveKeep_ = DrawingSaveKeep{};
    thumbSave_.reset();
  }
  KyAeDocState* state = docState(doc);
  if (!state) return;
  restoreDrawingView(false, doc);
  const KyDbObjectId marker = state->undoMarkerId();
  if (marker.isValid()) {
    KyDbObject* obj = nullptr;
    if (kydbOpenKyDbObject(obj, marker, KyDb::kForRead, true) == Zelv::eOk) {
      obj->removeReactor(objectReactor_);
      obj->close();
    }
  }
  state->setUndoMarkerId(KyDbObjectId::kNull);
  state->setKeepSystemVariables(true);
  removeDocument(doc);
}

void KyAeDocStateMgr::documentActivated(KyApDocument* doc) {
  // The palette sets, the annotation-scale status item and the host's drag reactor follow the
  // activated document.
  KyAeDocState* state = docState(kyAeCurrentDocument());
  const bool editingWindow = state && state->editingWindowSetUp();
  if (editingWindow != paletteSetsDisabled_) enablePaletteSets(!editingWindow);
  if (state) {
    kydbEnableConstraintParameterDragReactor(true);
    if (editingWindow) updateAnnoScaleStatusItem(false);
  } else {
    kyedEnableStatusBarItem(0, true);
    kydbEnableConstraintParameterDragReactor(false);
  }
}

void KyAeEditorReactor::viewChanged() {
  if (KyAeDocStateMgr* mgr = kyAeDocStateMgr()) mgr->viewChanged(kyAeCurrentDocument());
}

void KyAeEditorReactor::commandEnded(const wchar_t*) {
  if (KyAeDocStateMgr* mgr = kyAeDocStateMgr()) mgr->regenAfterCommand(kyAeCurrentDocument());
}

namespace {
KyApDocument* documentOf(KyDbDatabase* db) {
  return db ? kyDocManagerPtr()->document(db) : nullptr;
}
}  // namespace

void KyAeEditorReactor::beginSave(KyDbDatabase* db, const wchar_t*) {
  if (KyAeDocStateMgr* mgr = kyAeDocStateMgr()) mgr->beginSave(documentOf(db));
}

void KyAeEditorReactor::saveComplete(KyDbDatabase* db, const wchar_t*) {
  if (KyAeDocStateMgr* mgr = kyAeDocStateMgr()) mgr->saveComplete(documentOf(db));
}

void KyAeEditorReactor::abortSave(KyDbDatabase* db) {
  if (KyAeDocStateMgr* mgr = kyAeDocStateMgr()) mgr->saveComplete(documentOf(db));
}

void KyAeDocReactor::documentToBeDestroyed(KyApDocument* doc) {
  if (KyAeDocStateMgr* mgr = kyAeDocStateMgr()) mgr->documentToBeDestroyed(doc);
}

void KyAeDocReactor::documentActivated(KyApDocument* doc) {
  if (KyAeDocStateMgr* mgr = kyAeDocStateMgr()) mgr->documentActivated(doc);
}
