/*
 * Stores the editor's per-document records and attaches the module's reactors to the host. init()
 * builds the shared objects and term() takes them down, detaching reactors before freeing them. In
 * between, addDocument() creates a record, docState() finds it by document pointer, and
 * removeDocument() unhooks it from the window and input handling before destroying it. The static
 * functions go through the module's one manager and cope with its absence.
 */
#include "editor/state/KyAeDocStateMgr.h"

#include <algorithm>

#include "ky/kydb.h"
#include "ky/kyed.h"
#include "ky/kyedframe.h"

#include "editor/edit/KyAeEditorObj.h"
#include "editor/events/KyAeDocReactor.h"
#include "editor/events/KyAeEditorReactor.h"
#include "editor/events/KyAeObjectReactor.h"
#include "editor/frame/KyAeModule.h"
#include "editor/frame/KyAeResourceScope.h"
#include "editor/state/KyAeDocState.h"
#include "editor/util/KyAeUtil.h"
#include "presentation/BEditContext.h"

namespace {

// The entry is cast only after its class is checked; without a match the result is null and both
// callers skip their reactor call.
KyEditor* hostEditor() {
  KyRxObject* entry = kyrxSysRegistry()->at(L"KyEditor");
  return entry && entry->isKindOf(KyEditor::desc()) ? static_cast<KyEditor*>(entry) : nullptr;
}

void removeMarkerReactor(KyDbObjectId marker, KyAeObjectReactor* reactor) {
  KyDbObject* obj = nullptr;
  if (kydbOpenKyDbObject(obj, marker, KyDb::kForRead, true) == Zelv::eOk) {
    obj->removeReactor(reactor);
    obj->close();
  }
}

}  // namespace

KyAeDocStateMgr::KyAeDocStateMgr() = default;

KyAeDocStateMgr::~KyAeDocStateMgr() = default;

void KyAeDocStateMgr::init() {
  editContext_ = std::make_unique<BEditContext>();
  paletteSets_ = KyAePaletteSets{};

  editorReactor_ = std::make_unique<KyAeEditorReactor>();
  if (KyEditor* ed = hostEditor()) ed->addReactor(editorReactor_.get());
  docReactor_ = std::make_unique<KyAeDocReactor>();
  kyDocManagerPtr()->addReactor(docReactor_.get());
  objectReactor_ = std::make_unique<KyAeObjectReactor>();

  tileModeHandOver_ = KyAeTileModeHandOver{};
  testBlock_ = KyAeTestBlockWindow{};

  KyAeResourceScope resources;
  editContext_->createImageList();
  KyAeEditorObj::registerClass();
  kyrxBuildClassHierarchy();
}

void KyAeDocStateMgr::term() {
  if (KyEditor* ed = hostEditor()) ed->removeReactor(editorReactor_.get());
  editorReactor_.reset();
  kyDocManagerPtr()->removeReactor(docReactor_.get());
  docReactor_.reset();
  // At the end of the host the drawings outlive the module's reactor.
  for (const auto& [db, id] : undoMarkers_) removeMarkerReactor(id, objectReactor_.get());
  undoMarkers_.clear();
  KyAeEditorObj::removeClass();
  // Freed only after the loop above has taken it off the remembered markers, which would otherwise
  // keep a dangling pointer.
  objectReactor_.reset();
  removeAllDocuments();
  if (editContext_) editContext_->deleteImageList();
  editContext_.reset();
}

KyAeDocState* KyAeDocStateMgr::docState(const KyApDocument* doc) {
  KyAeDocStateMgr* mgr = kyAeDocStateMgr();
  if (!mgr || !doc) return nullptr;
  for (const auto& record : mgr->records_)
    if (record->document() == doc) return record.get();
  return nullptr;
}

KyString KyAeDocStateMgr::savedAnnoScaleName() {
  KyAeDocState* state = docState(kyAeCurrentDocument());
  return state ? state->annoScaleRestorer().savedName() : KyString();
}

Zelv::ErrorStatus KyAeDocStateMgr::addDocument(KyApDocument* doc) {
  KyAeDocStateMgr* mgr = kyAeDocStateMgr();
  if (!mgr) return Zelv::eNoEditorState;
  if (!doc) return Zelv::eNullObjectPointer;
  // A second call for the same document keeps its record and still returns eOk, so records_ holds
  // at most one record per document and the first match in a search is the only one.
  if (!docState(doc)) mgr->records_.push_back(std::make_unique<KyAeDocState>(doc));
  return Zelv::eOk;
}

Zelv::ErrorStatus KyAeDocStateMgr::removeDocument(KyApDocument* doc) {
  // Lives until the function returns, so it also covers the record's destruction, when the
  // annotation-scale restorer may write back.
  KyDbDisableAnnoAutoScale noAutoScale;
  const auto found = std::find_if(records_.begin(), records_.end(),
                                  [doc](const auto& record) { return record->document() == doc; });
  if (!doc || found == records_.end()) return Zelv::eKeyNotFound;
  KyAeDocState* state = found->get();
  doc->inputPointManager()->removeSubSelectFilter(state->alertIconFilter());
  // The window must not keep naming a dialog bar that goes with the record.
  CKyAeDlgBar* bar = state->editingWindow().dialogBar();
  tagChildFrmSettings settings;
  // The frame settings are changed only if they still name this record's bar; any other bar stays.
  if (bar && kyedGetZelvDwgView(doc) && kyedGetChildFrameSettings(&settings, doc) &&
      settings.dialogBar == bar) {
    settings.dialogBar->destroyWindow();
    settings.dialogBar = nullptr;
    kyedSetChildFrameSettings(&settings, doc);
  }
  // Out of the registry before it goes, so that nothing its destruction sets off finds it.
  std::unique_ptr<KyAeDocState> record = std::move(*found);
  records_.erase(found);
  record.reset();
  return Zelv::eOk;
}

// The loop ends because each pass shortens records_: addDocument() admits no null document, the
// one case removeDocument() would refuse here, leaving the record in place.
void KyAeDocStateMgr::removeAllDocuments() {
  while (!records_.empty()) {
    // A record being deleted at termination no longer belongs to an edit that will put the
    // drawing's variables back; only the edit's own leaving does that, in its own drawing.
    records_.back()->setKeepSystemVariables(true);
    (void)removeDocument(records_.back()->document());
  }
}

bool KyAeDocStateMgr::drawingSaveActive() const {
  return std::any_of(records_.begin(), records_.end(),
                     [](const auto& record) { return record->drawingSaveSwap().active(); });
}

void KyAeDocStateMgr::forgetUndoMarkersOf(KyDbDatabase* db) {
  // Drops the entries only and detaches no reactor: with (A,1), (B,2), (A,3), forgetting A leaves
  // (B,2) for term() to visit.
  std::erase_if(undoMarkers_, [db](const auto& m) { return m.first == db; });
}
