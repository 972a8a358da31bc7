// Entering the editor: the drawing's model space moves aside into a stash block, the edited
// block is cloned in, and a recovery marker on model space names the stash.
#include <stdexcept>

#include "ky/kydbassoc.h"
#include "ky/kydbdyn.h"
#include "ky/kydbdynblk.h"
#include "ky/kydbents.h"
#include "ky/kydbevalgraph.h"
#include "ky/kydbsymtb.h"
#include "ky/kyed.h"
#include "ky/kyedsvc.h"

#include "editor/state/KyAeDocState.h"
#include "editor/state/KyAeDocStateMgr.h"
#include "editor/edit/KyAeEditHelpers.h"
#include "editor/events/KyAeEditReactor.h"
#include "editor/edit/KyAeEditorObj.h"
#include "editor/util/KyAeUtilElement.h"
#include "editor/frame/KyAeModule.h"
#include "editor/frame/KyAeModuleGlobals.h"
#include "editor/util/KyAeRegen.h"
#include "editor/util/KyAeSiblingBridges.h"
#include "editor/util/KyAeUtil.h"
#include "editor/util/KyAeUtilView.h"
#include "editor/edit/KyBTRCloneReactor.h"
#include "editor/edit/KyElementSetMgrImp.h"

using namespace KyAeEdit;

// Failures after editBegun (the view, the regeneration, the zoom) do not undo the entry: the
// edit is complete by then and the listeners were told so.
int KyElementSetMgrImp::beginEdit(const wchar_t* name, bool closeDrawingAfterBClose) {
  if (!name || !*name || editing() || !workingDb()) return 0;
  // The drawing's own space under one spelling, whatever was typed.
  blockName_ = sameNoCase(name, KyDb::kModelSpace) ? KyString(KyDb::kModelSpace) : KyString(name);
  if (!findOrCreateBlock()) {
    clearEdit();
    return 0;
  }
  KyAeEditReactorMgr* listeners = kyAeEditReactorMgr();
  KyAeEditEvent event(blockId_, workingDb()->currentSpaceId(), KyAeEditEvent::kBeginEdit);
  if (listeners) listeners->fireWill(event);
  bool viewSetUp = false;
  // The drawing gets back its window and layers too: a failed entry leaves no trace of the
  // editor (BLOCKEDITOR reads 0 again).
  auto rollBack = [&] {
    if (viewSetUp) {
      if (KyAeDocState* record = KyAeDocStateMgr::docState(kyAeCurrentDocument())) {
        (void)record->editingWindow().restore(false);
        (void)record->displayState().restoreLayers();
      }
    }
    rollBackEntry();
  };
  auto fail = [&] {
    rollBack();
    if (listeners) listeners->fireAborted(event);
    return 0;
  };
  KyDbExtents extents;
  bool hasAttdefs = false;
  bool hasExtents = false;
  try {
    hasExtents =
        KyAeUtil::blockExtents(blockName_.c_str(), extents, hasAttdefs) && !extents.isEmpty();
    if (!stashModelSpace() || !getOrCreateGraph()) return fail();
    // The window and the layers are the display state's; what they cannot do leaves the edit
    // itself intact.
    if (KyAeDocState* record = KyAeDocStateMgr::docState(kyAeCurrentDocument())) {
      (void)record->editingWindow().setUp(blockName_.c_str(), false);
      (void)record->displayState().prepareLayers();
      viewSetUp = true;
    }
    recordState(KyAeEditorObj::kBeginContent, false);
    KyDbBlockElementEntityMgr* entityMgr = kydbGetBlockElementEntityMgr(workingDb());
    if (!entityMgr || entityMgr->setBlockTableRecordId(modelSpaceId()) != Zelv::eOk) return fail();
    if (!setAuthoringEntities(true)) return fail();
  } catch (...) {
    rollBack();
    if (listeners) listeners->fireAborted(event);
    throw;
  }
  closeDrawingAfterBClose_ = closeDrawingAfterBClose;
  event.aborted = false;
  if (listeners) listeners->fireEnded(event);
  kyAeInvalidateGsModel();
  kyAeRegenCurrentSpace(false);
  kyAeApplyVisibilityState();
  // Construction geometry left hidden or on other layers in the block is shown on layer "0".
  KyAeUtil::resetConstructionGeometry();
  // Model space shows the block now: its extents are the block's until the drawing's come back.
  if (hasExtents) writeExtents(true, extents.minPoint(), extents.maxPoint());
  KyAeUtil::zoomToExtents(hasExtents, 1.4);
  kyAeRegenCurrentSpace(true);
  if (KyEdInternalServices* services = kyedInternalServices())
    services->clearCurrentViewportField();
  recordState(KyAeEditorObj::kBegun, false);
  clearBlockModified();
  blockAnnotative_ = isAnnotative(blockId_);
  return 1;
}

// Puts the drawing back as it was before beginEdit: its content, dictionary entries and extents
// into model space, the stash erased, the marker gone, a block made for the edit erased.
void KyElementSetMgrImp::rollBackEntry() {
  if (!stashId_.isNull()) {
    if (!unstashModelSpace()) return;  // the marker still names the stash for recovery
  }
  kyAeClearRecoveryMarker();
  if (blockCreated_ && !written_) eraseRecord(blockId_);
  clearEdit();
}

int KyElementSetMgrImp::findOrCreateBlock() {
  KyDbDatabase* db = workingDb();
  if (!editing() || !db) return 0;
  KyDbBlockTable* table = nullptr;
  if (db->getSymbolTable(table, KyDb::kForRead) != Zelv::eOk) return 0;
  KyDbObjectId id;
  const Zelv::ErrorStatus es = table->getAt(blockName_.c_str(), id);
  table->close();
  if (es == Zelv::eOk) {
    blockId_ = id;
    return 1;
  }
  if (!kyAeMakeBlockTableRecord(blockName_.c_str(), db)) return 0;
  if (db->getSymbolTable(table, KyDb::kForRead) != Zelv::eOk) return 0;
  const Zelv::ErrorStatus made = table->getAt(blockName_.c_str(), id);
  table->close();
  if (made != Zelv::eOk) return 0;
  blockId_ = id;
  blockCreated_ = true;
  return 1;
}

int KyElementSetMgrImp::getOrCreateGraph() {
  if (!editing()) return 0;
  KyDbObjectPointer<KyDbBlockTableRecord> ms(modelSpaceId(), KyDb::kForWrite);
  if (ms.openStatus() != Zelv::eOk) return 0;
  KyDbEvalGraph* graph = nullptr;
  Zelv::ErrorStatus es = KyDbEvalGraph::getGraph(ms, kGraphKey, graph, KyDb::kForRead);
  if (es == Zelv::eKeyNotFound) {
    if (KyDbEvalGraph::createGraph(ms.object(), kGraphKey) != Zelv::eOk) return 0;
    graphCreated_ = true;
    es = KyDbEvalGraph::getGraph(ms, kGraphKey, graph, KyDb::kForRead);
  }
  if (es != Zelv::eOk || !graph) return 0;
  graphId_ = graph->objectId();
  graph->close();
  return 1;
}

// The marker is written as soon as the drawing's content sits in the stash, so that from then on
// a cut-short session can always be repaired (for "*Model_Space" the stash holds the drawing's
// own content while model space holds copies of it: nothing is lost without a marker, and none
// is written until the first save).
int KyElementSetMgrImp::stashModelSpace() {
  if (!editing()) return 0;
  drawingExtSet_ = readExtents(drawingExtMin_, drawingExtMax_);
  const KyDbObjectId stash = addAnonymousBlock();
  if (stash.isNull()) return 0;
  stashId_ = stash;
  if (!swapStash(true)) {
    eraseRecord(stash);
    stashId_ = KyDbObjectId::kNull;
    return 0;
  }
  if (editsModelSpace()) {
    if (!cloneIn(stashId_)) return 0;
  } else {
    if (!writeRecoveryMarker()) return 0;
    if (!cloneInByName(blockName_.c_str())) return 0;
    // The block's own extended data came with the clone; the marker must still be model
    // space's.
    if (!writeRecoveryMarker()) return 0;
  }
  evaluateNetwork();
  return 1;
}

int KyElementSetMgrImp::cloneIn(KyDbObjectId source) {
  KyDbDatabase* db = workingDb();
  if (!editing() || !db || source.isNull()) return 0;
  const KyDbObjectId ms = db->modelSpaceId();  // never another space
  KyDbObjectIdArray ids;
  if (!KyAeUtil::blockEntityIds(source, ids)) return 0;
  lastMap_ = std::make_unique<KyDbIdMapping>();
  lastMap_->setDestDb(db);
  cloner_ = nullptr;
  {
    kydbiRegDynaBlockCloneReactor();
    KyBTRCloneReactor reactor(source, this);
    kydbiAddBlockInfo(source, ms);
    KyDbAssocDeepCloning::notifyAboutSourceAndDestinationBTR(source, ms, true);
    KyDbAssocPersSubentManager::setKeepClonersForFutureUse(true, true, {});
    const Zelv::ErrorStatus es = db->deepCloneObjects(ids, ms, *lastMap_, false);
    KyDbAssocClonerArray used;
    KyDbAssocPersSubentManager::getPreviouslyUsedCloners(used);
    if (used.size() == 1) cloner_ = used[0];
    KyDbAssocPersSubentManager::setKeepClonersForFutureUse(false, false, {});
    kydbiUnregDynaBlockCloneReactor();
    if (es != Zelv::eOk || !reactor.copied()) return 0;
  }
  // Composed: the block's own objects to their newest copies.
  if (!cumulativeMap_) {
    cumulativeMap_ = std::make_unique<KyDbIdMapping>(*lastMap_);
  } else {
    std::vector<KyDbIdPair> pairs = cumulativeMap_->pairs();
    for (KyDbIdPair& p : pairs) {
      const KyDbObjectId next = lastMap_->valueOf(p.value());
      if (!next.isNull()) {
        p.setValue(next);
        cumulativeMap_->assign(p);
      }
    }
  }
  std::map<KyDbObjectId, KyDbObjectId> layers;
  for (const auto& [element, layer] : elementLayers_) {
    const KyDbObjectId moved = lastMap_->valueOf(element);
    layers[moved.isNull() ? element : moved] = layer;
  }
  elementLayers_.swap(layers);
  {
    KyDbObjectPointer<KyDbBlockTableRecord> space(ms, KyDb::kForWrite);
    if (space.openStatus() != Zelv::eOk) return 0;
    KyDbObjectPointer<KyDbBlockTableRecord> src(source, KyDb::kForRead);
    if (src.openStatus() != Zelv::eOk) return 0;
    bindSortEntsDict(space, source, *lastMap_);
    if (KyResBuf* xd = src->xData()) {
      space->setXData(xd);
      kyutRelRb(xd);
    }
    space->setComments(src->comments().c_str());
  }
  graphId_ = KyDbObjectId::kNull;
  KyDbEvalGraph* graph = nullptr;
  if (KyDbEvalGraph::getGraph(ms, kGraphKey, graph, KyDb::kForRead) == Zelv::eOk && graph) {
    graphId_ = graph->objectId();
    graph->close();
  }
  return 1;
}

int KyElementSetMgrImp::cloneInByName(const wchar_t* name) {
  if (!editing()) return 0;
  KyDbBlockTableRecord* rec = nullptr;
  if (!kyAeOpenBlockByName(rec, name, KyDb::kForRead)) return 0;
  const KyDbObjectId id = rec->objectId();
  rec->close();
  return cloneIn(id);
}

int KyElementSetMgrImp::writeRecoveryMarker() {
  if (!editing() || stashId_.isNull()) return 0;
  kyAeClearRecoveryMarker();
  if (kydbRegApp(kMarkerApp) != Zelv::eOk) return 0;
  KyDbHandle handle;
  {
    KyDbObjectPointer<KyDbBlockTableRecord> stash(stashId_, KyDb::kForRead);
    if (stash.openStatus() != Zelv::eOk) return 0;
    handle = stash->getDbHandle();
  }
  KyDbObjectPointer<KyDbBlockTableRecord> ms(modelSpaceId(), KyDb::kForWrite);
  if (ms.openStatus() != Zelv::eOk) return 0;
  KyResBuf* app = kyutNewRb(1001);
  app->resval.rstring = kyutNewString(kMarkerApp);
  app->rbnext = kyutNewRb(1005);
  app->rbnext->resval.rstring = kyutNewString(handle.toString().c_str());
  const Zelv::ErrorStatus es = ms->setXData(app);
  kyutRelRb(app);
  return es == Zelv::eOk ? 1 : 0;
}

int kyAeClearRecoveryMarker() {
  KyDbObjectPointer<KyDbBlockTableRecord> ms(modelSpaceId(), KyDb::kForWrite);
  if (ms.openStatus() != Zelv::eOk) return 0;
  KyResBuf* xd = ms->xData(kMarkerApp);
  if (!xd) return 1;
  kyutRelRb(xd);
  KyResBuf* bare = kyutNewRb(1001);
  bare->resval.rstring = kyutNewString(kMarkerApp);
  ms->setXData(bare);
  kyutRelRb(bare);
  return 1;
}

int KyElementSetMgrImp::setAuthoringEntities(bool create) {
  if (!editing()) return 0;
  KyDbObjectPointer<KyDbEvalGraph> graph(graphId_, KyDb::kForRead);
  if (graph.openStatus() != Zelv::eOk) return 0;
  KyDbEvalNodeIdArray nodes;
  graph->getAllNodes(nodes);
  std::vector<KyDbObjectId> objects;
  for (int i = 0; i < nodes.length(); ++i) objects.push_back(graph->nodeObjectId(nodes[i]));
  graph.close();
  for (const KyDbObjectId& id : objects) KyAeUtil::createOrEraseElementEntity(id, create);
  return 1;
}

int KyElementSetMgrImp::evaluateNetwork() {
  KyDbDatabase* db = workingDb();
  if (!editing() || !db) return 0;
  CBSaveEvalCallback& callback = kyAeSaveEvalCallback();
  KyDbAssocManager::addGlobalEvaluationCallback(&callback, 0);
  struct Remove {
    CBSaveEvalCallback* cb;
    ~Remove() { KyDbAssocManager::removeGlobalEvaluationCallback(cb); }
  } remove{&callback};
  return KyDbAssocManager::evaluateTopLevelNetwork(db, nullptr, 0) ? 1 : 0;
}

CBSaveEvalCallback::CBSaveEvalCallback() {
  context_.insertAt(L"NoTmpFixedGeoms", nullptr);
}

int KyElementSetMgrImp::refreshGraphId() {
  if (!editing()) return 0;
  KyDbObjectPointer<KyDbBlockTableRecord> ms(modelSpaceId(), KyDb::kForRead);
  if (ms.openStatus() != Zelv::eOk) return 0;
  KyDbEvalGraph* graph = nullptr;
  if (KyDbEvalGraph::getGraph(ms, kGraphKey, graph, KyDb::kForRead) == Zelv::eOk && graph) {
    graphId_ = graph->objectId();
    graph->close();
  }
  return 1;
}
