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
Zelv::ErrorStatus KyElementSetMgrImp::beginEdit(const wchar_t* name, bool closeDrawingAfterBClose) {
  if (!name || !*name) return Zelv::eInvalidInput;
  if (editing()) return Zelv::eNotApplicable;
  if (!workingDb()) return Zelv::eNoDatabase;
  // The drawing's own space under one spelling, whatever was typed.
  blockName_ = sameNoCase(name, KyDb::kModelSpace) ? KyString(KyDb::kModelSpace) : KyString(name);
  if (const Zelv::ErrorStatus es = findOrCreateBlock(); es != Zelv::eOk) {
    clearEdit();
    return es;
  }
  KyAeEditEventGuard event(blockId_, workingDb()->currentSpaceId(), KyAeEditEvent::kBeginEdit);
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
  auto fail = [&](Zelv::ErrorStatus es) {
    rollBack();
    return es;
  };
  KyDbExtents extents;
  bool hasAttdefs = false;
  bool hasExtents = false;
  try {
    hasExtents =
        KyAeUtil::blockExtents(blockName_.c_str(), extents, hasAttdefs) && !extents.isEmpty();
    if (const Zelv::ErrorStatus es = stashModelSpace(); es != Zelv::eOk) return fail(es);
    if (const Zelv::ErrorStatus es = getOrCreateGraph(); es != Zelv::eOk) return fail(es);
    // The window and the layers are the display state's; what they cannot do leaves the edit
    // itself intact.
    if (KyAeDocState* record = KyAeDocStateMgr::docState(kyAeCurrentDocument())) {
      (void)record->editingWindow().setUp(blockName_.c_str(), false);
      (void)record->displayState().prepareLayers();
      viewSetUp = true;
    }
    recordState(KyAeEditorObj::kBeginContent, false);
    KyDbBlockElementEntityMgr* entityMgr = kydbGetBlockElementEntityMgr(workingDb());
    if (!entityMgr) return fail(Zelv::eNotApplicable);
    if (const Zelv::ErrorStatus es = entityMgr->setBlockTableRecordId(modelSpaceId());
        es != Zelv::eOk)
      return fail(es);
    if (const Zelv::ErrorStatus es = setAuthoringEntities(true); es != Zelv::eOk) return fail(es);
  } catch (...) {
    rollBack();
    throw;
  }
  closeDrawingAfterBClose_ = closeDrawingAfterBClose;
  event.ended();
  kyAeInvalidateGsModel();
  kyAeRegenCurrentSpace(false);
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
  return Zelv::eOk;
}

// Puts the drawing back as it was before beginEdit: its content, dictionary entries and extents
// into model space, the stash erased, the marker gone, a block made for the edit erased.
void KyElementSetMgrImp::rollBackEntry() {
  if (!stashId_.isNull()) {
    // The marker still names the stash for recovery.
    if (unstashModelSpace() != Zelv::eOk) return;
  }
  (void)kyAeClearRecoveryMarker();
  if (blockCreated_ && !written_) eraseRecord(blockId_);
  clearEdit();
}

Zelv::ErrorStatus KyElementSetMgrImp::findOrCreateBlock() {
  KyDbDatabase* db = workingDb();
  if (!editing()) return Zelv::eNotInBlockEditor;
  if (!db) return Zelv::eNoDatabase;
  KyDbBlockTable* table = nullptr;
  if (const Zelv::ErrorStatus es = db->getSymbolTable(table, KyDb::kForRead); es != Zelv::eOk)
    return es;
  KyDbObjectId id;
  const Zelv::ErrorStatus es = table->getAt(blockName_.c_str(), id);
  table->close();
  if (es == Zelv::eOk) {
    blockId_ = id;
    return Zelv::eOk;
  }
  if (!kyAeMakeBlockTableRecord(blockName_.c_str(), db)) return Zelv::eInvalidSymbolName;
  if (const Zelv::ErrorStatus opened = db->getSymbolTable(table, KyDb::kForRead);
      opened != Zelv::eOk)
    return opened;
  const Zelv::ErrorStatus made = table->getAt(blockName_.c_str(), id);
  table->close();
  if (made != Zelv::eOk) return made;
  blockId_ = id;
  blockCreated_ = true;
  return Zelv::eOk;
}

Zelv::ErrorStatus KyElementSetMgrImp::getOrCreateGraph() {
  if (!editing()) return Zelv::eNotInBlockEditor;
  KyDbObjectPointer<KyDbBlockTableRecord> ms(modelSpaceId(), KyDb::kForWrite);
  if (ms.openStatus() != Zelv::eOk) return ms.openStatus();
  KyDbEvalGraph* graph = nullptr;
  Zelv::ErrorStatus es = KyDbEvalGraph::getGraph(ms, kGraphKey, graph, KyDb::kForRead);
  if (es == Zelv::eKeyNotFound) {
    if (const Zelv::ErrorStatus made = KyDbEvalGraph::createGraph(ms.object(), kGraphKey);
        made != Zelv::eOk)
      return made;
    graphCreated_ = true;
    es = KyDbEvalGraph::getGraph(ms, kGraphKey, graph, KyDb::kForRead);
  }
  if (es != Zelv::eOk) return es;
  if (!graph) return Zelv::eNullObjectPointer;
  graphId_ = graph->objectId();
  graph->close();
  return Zelv::eOk;
}

// The marker is written as soon as the drawing's content sits in the stash, so that from then on
// a cut-short session can always be repaired; for "*Model_Space" too, whose stash holds the
// drawing's own content while model space holds copies of it (a drawing written meanwhile would
// otherwise open with the copies as its content and its own hidden in an anonymous block).
Zelv::ErrorStatus KyElementSetMgrImp::stashModelSpace() {
  if (!editing()) return Zelv::eNotInBlockEditor;
  drawingExtSet_ = readExtents(drawingExtMin_, drawingExtMax_);
  const KyDbObjectId stash = addAnonymousBlock();
  if (stash.isNull()) return Zelv::eNullObjectId;
  stashId_ = stash;
  if (const Zelv::ErrorStatus es = swapStash(true); es != Zelv::eOk) {
    eraseRecord(stash);
    stashId_ = KyDbObjectId::kNull;
    return es;
  }
  if (editsModelSpace()) {
    if (const Zelv::ErrorStatus es = cloneIn(stashId_); es != Zelv::eOk) return es;
    // After the clone, which gives model space the stash's record data.
    if (const Zelv::ErrorStatus es = writeRecoveryMarker(); es != Zelv::eOk) return es;
  } else {
    if (const Zelv::ErrorStatus es = writeRecoveryMarker(); es != Zelv::eOk) return es;
    if (const Zelv::ErrorStatus es = cloneInByName(blockName_.c_str()); es != Zelv::eOk) return es;
    // The block's own extended data came with the clone; the marker must still be model
    // space's.
    if (const Zelv::ErrorStatus es = writeRecoveryMarker(); es != Zelv::eOk) return es;
  }
  // An evaluation that fails leaves the content as it was cloned.
  (void)evaluateNetwork();
  return Zelv::eOk;
}

Zelv::ErrorStatus KyElementSetMgrImp::cloneIn(KyDbObjectId source) {
  KyDbDatabase* db = workingDb();
  if (!editing()) return Zelv::eNotInBlockEditor;
  if (!db) return Zelv::eNoDatabase;
  if (source.isNull()) return Zelv::eNullObjectId;
  const KyDbObjectId ms = db->modelSpaceId();  // never another space
  KyDbObjectIdArray ids;
  if (!KyAeUtil::blockEntityIds(source, ids)) return Zelv::eInvalidInput;
  lastMap_ = std::make_unique<KyDbIdMapping>();
  lastMap_->setDestDb(db);
  cloner_ = nullptr;
  {
    KyAeDynaBlockCloneScope dynamicBlocks;
    KyBTRCloneReactor reactor(source, this);
    kydbiAddBlockInfo(source, ms);
    KyDbAssocDeepCloning::notifyAboutSourceAndDestinationBTR(source, ms, true);
    Zelv::ErrorStatus es = Zelv::eOk;
    {
      KyAeClonerKeepScope keep(true, false, {});
      es = db->deepCloneObjects(ids, ms, *lastMap_, false);
      KyDbAssocClonerArray used;
      KyDbAssocPersSubentManager::getPreviouslyUsedCloners(used);
      if (used.size() == 1) cloner_ = used[0];
    }
    if (es != Zelv::eOk) return es;
    if (!reactor.copied()) return Zelv::eInvalidInput;
  }
  // Composed: the block's own objects to their newest copies. The drawing's own space is the
  // exception: its content is renewed by every save, and the drawing's references follow it
  // there, so its map is the latest clone's (the replaced content to the edit's copies), which
  // the undo marker then files and a re-entered edit saves by.
  if (!cumulativeMap_ || editsModelSpace()) {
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
    if (space.openStatus() != Zelv::eOk) return space.openStatus();
    KyDbObjectPointer<KyDbBlockTableRecord> src(source, KyDb::kForRead);
    if (src.openStatus() != Zelv::eOk) return src.openStatus();
    bindSortEntsDict(space, source, *lastMap_);
    if (const KyAeResBufChain xd(src->xData()); xd) space->setXData(xd.get());
    space->setComments(src->comments().c_str());
  }
  graphId_ = KyDbObjectId::kNull;
  KyDbEvalGraph* graph = nullptr;
  if (KyDbEvalGraph::getGraph(ms, kGraphKey, graph, KyDb::kForRead) == Zelv::eOk && graph) {
    graphId_ = graph->objectId();
    graph->close();
  }
  return Zelv::eOk;
}

Zelv::ErrorStatus KyElementSetMgrImp::cloneInByName(const wchar_t* name) {
  if (!editing()) return Zelv::eNotInBlockEditor;
  KyDbBlockTableRecord* rec = nullptr;
  if (!kyAeOpenBlockByName(rec, name, KyDb::kForRead)) return Zelv::eKeyNotFound;
  const KyDbObjectId id = rec->objectId();
  rec->close();
  return cloneIn(id);
}

Zelv::ErrorStatus KyElementSetMgrImp::writeRecoveryMarker() {
  if (!editing()) return Zelv::eNotInBlockEditor;
  if (stashId_.isNull()) return Zelv::eNullObjectId;
  // Whatever the old marker was, the new one replaces it below.
  (void)kyAeClearRecoveryMarker();
  if (const Zelv::ErrorStatus es = kydbRegApp(kMarkerApp); es != Zelv::eOk) return es;
  KyDbHandle handle;
  {
    KyDbObjectPointer<KyDbBlockTableRecord> stash(stashId_, KyDb::kForRead);
    if (stash.openStatus() != Zelv::eOk) return stash.openStatus();
    handle = stash->getDbHandle();
  }
  KyDbObjectPointer<KyDbBlockTableRecord> ms(modelSpaceId(), KyDb::kForWrite);
  if (ms.openStatus() != Zelv::eOk) return ms.openStatus();
  KyAeResBufChain app(kyutNewRb(kXDataAppName));
  app->resval.rstring = kyutNewString(kMarkerApp);
  app->rbnext = kyutNewRb(kXDataHandle);
  app->rbnext->resval.rstring = kyutNewString(handle.toString().c_str());
  return ms->setXData(app.get());
}

Zelv::ErrorStatus kyAeClearRecoveryMarker() {
  KyDbObjectPointer<KyDbBlockTableRecord> ms(modelSpaceId(), KyDb::kForWrite);
  if (ms.openStatus() != Zelv::eOk) return ms.openStatus();
  if (!KyAeResBufChain(ms->xData(kMarkerApp))) return Zelv::eOk;
  KyAeResBufChain bare(kyutNewRb(kXDataAppName));
  bare->resval.rstring = kyutNewString(kMarkerApp);
  return ms->setXData(bare.get());
}

Zelv::ErrorStatus KyElementSetMgrImp::setAuthoringEntities(bool create) {
  if (!editing()) return Zelv::eNotInBlockEditor;
  KyDbObjectPointer<KyDbEvalGraph> graph(graphId_, KyDb::kForRead);
  if (graph.openStatus() != Zelv::eOk) return graph.openStatus();
  KyDbEvalNodeIdArray nodes;
  graph->getAllNodes(nodes);
  std::vector<KyDbObjectId> objects;
  for (int i = 0; i < nodes.length(); ++i) objects.push_back(graph->nodeObjectId(nodes[i]));
  graph.close();
  for (const KyDbObjectId& id : objects) KyAeUtil::createOrEraseElementEntity(id, create);
  return Zelv::eOk;
}

Zelv::ErrorStatus KyElementSetMgrImp::evaluateNetwork() {
  KyDbDatabase* db = workingDb();
  if (!editing()) return Zelv::eNotInBlockEditor;
  if (!db) return Zelv::eNoDatabase;
  CBSaveEvalCallback& callback = kyAeSaveEvalCallback();
  KyDbAssocManager::addGlobalEvaluationCallback(&callback, 0);
  struct Remove {
    CBSaveEvalCallback* cb;
    ~Remove() { KyDbAssocManager::removeGlobalEvaluationCallback(cb); }
  } remove{&callback};
  return KyDbAssocManager::evaluateTopLevelNetwork(db, nullptr, 0) ? Zelv::eOk
                                                                   : Zelv::eNotApplicable;
}

CBSaveEvalCallback::CBSaveEvalCallback() {
  context_.insertAt(L"NoTmpFixedGeoms", nullptr);
}

Zelv::ErrorStatus KyElementSetMgrImp::refreshGraphId() {
  if (!editing()) return Zelv::eNotInBlockEditor;
  KyDbObjectPointer<KyDbBlockTableRecord> ms(modelSpaceId(), KyDb::kForRead);
  if (ms.openStatus() != Zelv::eOk) return ms.openStatus();
  KyDbEvalGraph* graph = nullptr;
  if (KyDbEvalGraph::getGraph(ms, kGraphKey, graph, KyDb::kForRead) == Zelv::eOk && graph) {
    graphId_ = graph->objectId();
    graph->close();
  }
  return Zelv::eOk;
}
