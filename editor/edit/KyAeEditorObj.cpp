#include "editor/edit/KyAeEditorObj.h"

#include <string>

#include "ky/kydbfiler.h"

#include "constraints/KyAePendingWatchSet.h"
#include "editor/frame/KyAeClassRegistration.h"
#include "editor/events/KyAeObjectReactor.h"
#include "editor/state/KyAeDocState.h"
#include "editor/state/KyAeDocStateMgr.h"
#include "editor/edit/KyAeEditHelpers.h"
#include "editor/frame/KyAeModule.h"

KY_RX_DEFINE_MEMBERS(KyAeEditorObj)

namespace {

constexpr std::int32_t kMaxIdPairs = 1 << 24;
// The marker's class: its filing version and the proxy flags the host keeps for it.
constexpr int kDwgVersion = 31;
constexpr int kMaintVersion = 8;
constexpr int kProxyFlags = 1024;

const wchar_t* replayName(KyAeEditorObj::Replay r) {
  switch (r) {
    case KyAeEditorObj::Replay::kLeave:
      return L"leave";
    case KyAeEditorObj::Replay::kReenter:
      return L"reenter";
    case KyAeEditorObj::Replay::kResync:
      return L"resync";
    case KyAeEditorObj::Replay::kNothing:
      break;
  }
  return L"nothing";
}

}  // namespace

KyAeEditorObj::KyAeEditorObj() = default;
KyAeEditorObj::~KyAeEditorObj() = default;

void KyAeEditorObj::registerClass() {
  kyAeRegisterClass(gpDesc,
                    {L"KyAeEditorObj", L"KyDbObject", kDwgVersion, kMaintVersion, kProxyFlags,
                     &KyAeEditorObj::pseudoConstructor, L"KYAECUSTOBJ", L"KyAeEditorObj"});
}

void KyAeEditorObj::removeClass() {
  kyAeRemoveClass(gpDesc, L"KyAeEditorObj");
}

void KyAeEditorObj::setEditData(const KyString& blockName, KyDbObjectId stashBlockId,
                                KyDbObjectId graphId) {
  assertWriteEnabled();
  blockName_ = blockName;
  stashBlockId_ = stashBlockId;
  graphId_ = graphId;
}

void KyAeEditorObj::setIdMapping(const KyElementSetMgrImp::IdPairs& pairs,
                                 KyDbDatabase* destination) {
  assertWriteEnabled();
  auto map = std::make_unique<IdMap>();
  map->pairs = pairs;
  map->destination = destination;
  idMap_ = std::move(map);
}

void KyAeEditorObj::setState(std::uint16_t state) {
  assertWriteEnabled();
  state_ = state;
}

void KyAeEditorObj::keepReentry(const KyElementSetMgrImp& edit, const KyAeKeptSysVars& sysVars) {
  if (edit.stashBlockId().isNull()) return;
  kept_[edit.stashBlockId()] = {edit.reentry(), sysVars};
}

const KyElementSetMgrImp::Reentry* KyAeEditorObj::keptReentry(KyDbObjectId stash) const {
  auto it = kept_.find(stash);
  return it == kept_.end() ? nullptr : &it->second.edit;
}

const KyAeKeptSysVars* KyAeEditorObj::keptSysVars(KyDbObjectId stash) const {
  auto it = kept_.find(stash);
  return it == kept_.end() ? nullptr : &it->second.sysVars;
}

Zelv::ErrorStatus KyAeEditorObj::dwgOutFields(KyDbDwgFiler* f) const {
  if (f->filerType() != KyDb::kUndoFiler) return f->filerStatus();
  if (KyDbObject::dwgOutFields(f) != Zelv::eOk) return f->filerStatus();
  f->writeString(blockName_);
  f->writeHardPointerId(stashBlockId_);
  f->writeHardPointerId(graphId_);
  const std::int32_t n = idMap_ ? static_cast<std::int32_t>(idMap_->pairs.size()) : 0;
  f->writeInt32(n);
  for (std::int32_t i = 0; i < n; ++i) {
    const auto& pair = idMap_->pairs[static_cast<size_t>(i)];
    f->writeSoftPointerId(pair.first);
    f->writeSoftPointerId(pair.second);
  }
  f->writeBool(modified_);
  f->writeInt16(static_cast<short>(state_));
  return f->filerStatus();
}

// Everything is read before anything is taken: a reading that fails leaves the marker as it
// was, so that no later replay acts on half a state (an empty block name, say).
Zelv::ErrorStatus KyAeEditorObj::dwgInFields(KyDbDwgFiler* f) {
  if (f->filerType() != KyDb::kUndoFiler) return f->filerStatus();
  // Declared modified with undo recording on, so that the reverse step can be replayed.
  assertWriteEnabled(true, true);
  if (Zelv::ErrorStatus es = KyDbObject::dwgInFields(f); es != Zelv::eOk) return es;
  std::wstring name;
  KyDbObjectId stash, graph;
  std::int32_t n = 0;
  if (f->readString(&name) != Zelv::eOk || f->readHardPointerId(&stash) != Zelv::eOk ||
      f->readHardPointerId(&graph) != Zelv::eOk || f->readCount(&n, kMaxIdPairs) != Zelv::eOk)
    return f->filerStatus();
  auto map = std::make_unique<IdMap>();
  map->destination = kydbHostApplicationServices()->workingDatabase();
  map->pairs.reserve(static_cast<size_t>(n));
  for (std::int32_t i = 0; i < n; ++i) {
    KyDbObjectId key, value;
    if (f->readSoftPointerId(&key) != Zelv::eOk || f->readSoftPointerId(&value) != Zelv::eOk)
      return f->filerStatus();
    map->pairs.emplace_back(key, value);
  }
  bool modified = false;
  short state = 0;
  if (f->readBool(&modified) != Zelv::eOk || f->readInt16(&state) != Zelv::eOk)
    return f->filerStatus();
  blockName_ = name;
  stashBlockId_ = stash;
  graphId_ = graph;
  idMap_ = std::move(map);
  modified_ = modified;
  previousState_ = state_;
  state_ = static_cast<std::uint16_t>(state);
  return Zelv::eOk;
}

// The undo has put the database back already: only the editor's own state follows it.
void KyAeEditorObj::leaveEditor() {
  KyApDocument* doc = kyDocManagerPtr() ? kyDocManagerPtr()->curDocument() : nullptr;
  KyAeDocState* record = KyAeDocStateMgr::docState(doc);
  KyElementSetMgrImp* edit = record ? record->edit() : nullptr;
  if (!edit) return;
  // The drawing's header is not part of the undo history: its extents, which the entry
  // replaced by the edit's, come back from the edit before its record goes.
  KyAeEdit::writeExtents(edit->reentry().drawingExtSet, edit->drawingExtMin(),
                         edit->drawingExtMax());
  // A window that is not there to give back leaves the rest of the leaving as it is.
  (void)record->editingWindow().restore(true);
  kyAeLeaveEditorUi(doc, true);
  kyAeDeactivateParameterContext();
}

void KyAeEditorObj::reenterEditor() {
  KyApDocument* doc = kyDocManagerPtr() ? kyDocManagerPtr()->curDocument() : nullptr;
  if (!doc || !kyAeDocStateMgr() || blockName_.isEmpty()) return;
  if (KyAeDocState* record = KyAeDocStateMgr::docState(doc))
    if (record->edit()) return;
  if (kyAeEnterEditorUi(doc, blockName_.c_str(), keptSysVars(stashBlockId_)) != Zelv::eOk) return;
  KyAeDocState* record = KyAeDocStateMgr::docState(doc);
  record->setUndoMarkerId(objectId());
  // The edit is taken up again without its window when the window cannot be set up.
  (void)record->editingWindow().setUp(blockName_.c_str(), true);
  const KyElementSetMgrImp::IdPairs none;
  // A replay that cannot take the edit up leaves the record as the undo found it; one that can
  // refreshes the parameters manager, as BEDIT does once its edit is there.
  if (record->elementSetMgr()->reenter(
          blockName_.c_str(), stashBlockId_, graphId_, modified_, idMap_ ? idMap_->pairs : none,
          idMap_ ? idMap_->destination : nullptr, keptReentry(stashBlockId_)) == Zelv::eOk)
    kyAeRefreshParameterManager();
}

void KyAeEditorObj::resyncEditor() {
  KyApDocument* doc = kyDocManagerPtr() ? kyDocManagerPtr()->curDocument() : nullptr;
  KyAeDocState* record = KyAeDocStateMgr::docState(doc);
  if (!record || !record->elementSetMgr() || blockName_.isEmpty()) return;
  const KyElementSetMgrImp::IdPairs none;
  (void)record->elementSetMgr()->reenter(blockName_.c_str(), stashBlockId_, graphId_, modified_,
                                         idMap_ ? idMap_->pairs : none,
                                         idMap_ ? idMap_->destination : nullptr);
}

// One line per read-back, so that the replay order can be followed in the host's event log.
KyDbObject::UndoReplay KyAeEditorObj::undoReplay() const {
  return {L"marker", std::to_wstring(previousState_) + L"->" + std::to_wstring(state_) + L" " +
                         replayName(replayFor(previousState_, state_))};
}

void KyAeEditorObj::applyStateChange() {
  switch (replayFor(previousState_, state_)) {
    case Replay::kLeave:
      leaveEditor();
      break;
    case Replay::kReenter:
      reenterEditor();
      break;
    case Replay::kResync:
      resyncEditor();
      break;
    case Replay::kNothing:
      break;
  }
  previousState_ = state_;
}

void KyAeObjectReactor::modifyUndone(const KyDbObject* obj) {
  if (KyAeEditorObj* marker = KyAeEditorObj::cast(obj)) marker->applyStateChange();
}

int kyAeRecordEditorState(KyApDocument* doc, bool modified, std::uint16_t state) {
  KyAeDocState* record = KyAeDocStateMgr::docState(doc);
  KyAeDocStateMgr* mgr = kyAeDocStateMgr();
  if (!record || !mgr) return 0;
  KyDbDatabase* db = doc->database();
  if (!record->undoMarkerId().isValid()) {
    auto* marker = new KyAeEditorObj;
    KyDbObjectId id;
    if (!db || db->addKyDbObject(id, marker) != Zelv::eOk) {
      delete marker;
      return 0;
    }
    record->setUndoMarkerId(id);
    mgr->rememberUndoMarker(db, id);
    // Erased for its whole life: it takes part in undo and never reaches a drawing file.
    marker->erase();
    marker->addReactor(mgr->objectReactor());
    marker->close();
  }
  KyDbObjectPointer<KyAeEditorObj> marker(record->undoMarkerId(), KyDb::kForWrite, true);
  if (marker.openStatus() != Zelv::eOk) return 0;
  // The host files the image now: the new flag with the previous name, ids, map and state.
  marker->setModifiedFlag(modified);
  marker->assertWriteEnabled(true, true);
  if (KyElementSetMgrImp* edit = record->elementSetMgr()) {
    marker->setEditData(edit->blockName(), edit->stashBlockId(), edit->graphId());
    if (!edit->cloneMap().empty()) marker->setIdMapping(edit->cloneMap(), db);
    marker->keepReentry(*edit, record->displayState().keptSysVars());
  }
  marker->setState(state);
  return 1;
}
