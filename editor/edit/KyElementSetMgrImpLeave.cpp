// Leaving the editor: the edit is optionally saved, the drawing's own content comes back from
// the stash, and the references of the blocks saved during the edit are refreshed. Also the
// re-entry of an edit from the undo marker's data.
#include "ky/kydbassoc.h"
#include "ky/kydbblockrep.h"
#include "ky/kydbdynblk.h"
#include "ky/kydbevalgraph.h"
#include "ky/kydbanno.h"
#include "ky/kyedframe.h"
#include "ky/kyedsvc.h"
#include "ky/kydbswap.h"
#include "ky/kydbsymtb.h"
#include "ky/kyed.h"
#include "ky/kymfc.h"

#include "KyAeResIds.h"
#include "editor/edit/KyAeEditHelpers.h"
#include "editor/events/KyAeEditReactor.h"
#include "editor/state/KyAeDocState.h"
#include "editor/state/KyAeDocStateMgr.h"
#include "editor/edit/KyAeEditorObj.h"
#include "editor/frame/KyAeModule.h"
#include "editor/util/KyAeRegen.h"
#include "editor/frame/KyAeResourceScope.h"
#include "editor/util/KyAeUtil.h"
#include "editor/util/KyAeUtilView.h"
#include "editor/edit/KyElementSetMgrImp.h"

using namespace KyAeEdit;

namespace {
// The field translation that follows a block's redefinition into its references.
constexpr int kFieldContextBlockRefresh = 20;
constexpr int kFieldOptionsBlockRefresh = 71;
}  // namespace

// A save that fails when leaving with save keeps the editor open and says so: leaving anyway
// would erase the stash that then holds the only copy of the edit. The marker goes only once
// the drawing's content is back in model space.
Zelv::ErrorStatus KyElementSetMgrImp::endEdit(bool withSave) {
  KyDbDatabase* db = workingDb();
  if (!editing()) return Zelv::eNotInBlockEditor;
  if (!db) return Zelv::eNoDatabase;
  KyAeEditEventGuard event(blockId_, db->currentSpaceId(), KyAeEditEvent::kEndEdit);
  // Staying in the editor after a failure puts back its window and layers, which leaving had
  // already given to the drawing.
  auto abort = [&](Zelv::ErrorStatus es) {
    if (KyAeDocState* record = KyAeDocStateMgr::docState(kyAeCurrentDocument())) {
      (void)record->editingWindow().setUp(blockName_.c_str(), false);
      (void)record->displayState().prepareLayers();
    }
    return es;
  };
  // The edit goes on from what was saved, as after a save in the editor: the save's swap left
  // the target's previous content in model space (the drawing's, for "*Model_Space"), which
  // makes way for copies of the saved content. The stash still holds the drawing's own
  // content, so the marker names it again.
  // Each step goes as far as it can: the edit stays open whatever they manage.
  auto stayAfterFailedUnstash = [&](Zelv::ErrorStatus es) {
    if (withSave && discardModelSpaceContent() == Zelv::eOk) {
      if (editsModelSpace())
        (void)cloneIn(stashId_);
      else
        (void)cloneInByName(blockName_.c_str());
    }
    (void)writeRecoveryMarker();
    if (!graphId_.isValid() && !editsModelSpace()) (void)getOrCreateGraph();
    (void)setAuthoringEntities(true);
    (void)evaluateNetwork();
    kyAeRegenCurrentSpace(true);
    return abort(es);
  };
  recordState(KyAeEditorObj::kLeaving, blockModified());
  (void)setAuthoringEntities(false);
  recordState(KyAeEditorObj::kLeft, blockModified());
  kyedSuppressNewViewRegen();
  // The layers go back even without a window to restore: frozen and off layers of the
  // drawing must not stay thawed because its window went away first.
  if (KyAeDocState* record = KyAeDocStateMgr::docState(kyAeCurrentDocument())) {
    (void)record->editingWindow().restore(false);
    (void)record->displayState().restoreLayers();
  }
  const bool annoChanged = annotativeChanged();
  // Before the save, so that the block is never written with construction geometry hidden,
  // and while model space still holds the edit, so that the drawing's own entities are left
  // alone.
  (void)kyAeResetEntityDisplay();
  if (withSave) {
    // The save's swap carries model space's record data into the target: the marker must
    // not travel with it.
    (void)kyAeClearRecoveryMarker();
    const Zelv::ErrorStatus saved = save();
    if (saved != Zelv::eOk) {
      (void)setAuthoringEntities(true);
      (void)writeRecoveryMarker();
      kyedPrompt(kyAeLoadString(KyAeRes::kStrSaveFailedStaying));
      return abort(saved);
    }
  }
  (void)finishBlockGraph();
  if (const Zelv::ErrorStatus es = unstashModelSpace(); es != Zelv::eOk)
    return stayAfterFailedUnstash(es);
  if (KyEdInternalServices* services = kyedInternalServices()) services->afterModelSpaceSwap();
  (void)kyAeClearRecoveryMarker();
  (void)refreshSavedBlocks(annoChanged);
  (void)evaluateNetwork();
  const bool created = blockCreated_, written = written_;
  const KyDbObjectId block = blockId_;
  clearEdit();
  // A block made for this edit that never received content does not outlive it.
  if (created && !written && !withSave) eraseRecord(block);
  kyAeInvalidateGsModel();
  kyAeRegenCurrentSpace(true);
  event.ended();
  return Zelv::eOk;
}

// The drawing's half comes back whole: its content and record data, its dictionary entries (the
// edit's copies and graph go with the stash, except for "*Model_Space", whose graph was saved
// into the stash and so comes back with it) and its extents.
Zelv::ErrorStatus KyElementSetMgrImp::unstashModelSpace() {
  if (!editing()) return Zelv::eNotInBlockEditor;
  if (stashId_.isNull()) return Zelv::eNullObjectId;
  if (const Zelv::ErrorStatus es = kydbSwapBlockEntities(modelSpaceId(), stashId_); es != Zelv::eOk)
    return es;
  if (const Zelv::ErrorStatus es = exchangeDictionaries(modelSpaceId(), stashId_);
      es != Zelv::eOk) {
    kydbSwapBlockEntities(modelSpaceId(), stashId_);
    return es;
  }
  KyGePoint3d editMin, editMax;
  const bool editExtSet = readExtents(editMin, editMax);
  writeExtents(drawingExtSet_, drawingExtMin_, drawingExtMax_);
  KyDbAssocNetwork::removeInstanceFromObject(stashId_, true, L"");
  if (!eraseRecord(stashId_)) {
    // A failure answers with the edit as it stood, the drawing's content still in the stash:
    // the caller then carries on editing, and must not take model space for the edit's.
    (void)exchangeDictionaries(modelSpaceId(), stashId_);
    kydbSwapBlockEntities(modelSpaceId(), stashId_);
    writeExtents(editExtSet, editMin, editMax);
    return Zelv::eInvalidOpenState;
  }
  return Zelv::eOk;
}

Zelv::ErrorStatus KyElementSetMgrImp::finishBlockGraph() {
  if (!editing()) return Zelv::eNotInBlockEditor;
  const KyDbObjectId target = editsModelSpace() ? stashId_ : blockId_;
  KyDbObjectPointer<KyDbBlockTableRecord> rec(target, KyDb::kForWrite);
  if (rec.openStatus() != Zelv::eOk) return rec.openStatus();
  KyDbEvalGraph* graph = nullptr;
  if (KyDbEvalGraph::getGraph(rec, kGraphKey, graph, KyDb::kForRead) == Zelv::eOk && graph) {
    const int nodes = graph->nodeCount();
    graph->close();
    if (nodes == 0) {
      KyDbEvalGraph::removeGraph(rec.object(), kGraphKey);
    } else if (auto* pe = KyDbPaperOrientationPE::cast(
                   KyDbBlockTableRecord::desc()->queryX(KyDbPaperOrientationPE::desc()))) {
      pe->applyPE(rec.object(), KyDbObjectId::kNull);
    }
  }
  return Zelv::eOk;
}

Zelv::ErrorStatus KyElementSetMgrImp::refreshSavedBlocks(bool annotativeChanged) {
  if (!editing()) return Zelv::eNotInBlockEditor;
  auto* pe = KyDbBlockRepresentation::cast(
      KyDbBlockReference::desc()->queryX(KyDbBlockRepresentation::desc()));
  if (!pe) return Zelv::eNotApplicable;
  for (const SavedBlock& saved : savedBlocks_) {
    pe->refreshAllRepresentations(saved.block);
    // A block whose references cannot all be refreshed does not hold up the others.
    if (saved.map)
      (void)kyAeRefreshBlockReferences(saved.block, saved.map.get(), annotativeChanged);
  }
  savedBlocks_.clear();
  return Zelv::eOk;
}

Zelv::ErrorStatus kyAeRefreshBlockReferences(KyDbObjectId blockId, const KyDbIdMapping* idMap,
                                             bool annotativeChanged) {
  if (!idMap) return Zelv::eNullObjectPointer;
  if (blockId.isNull()) return Zelv::eNullObjectId;
  if (KyEdInternalServices* services = kyedInternalServices()) services->takeIdMap(*idMap);
  auto* pe = KyDbBlockRepresentation::cast(
      KyDbBlockReference::desc()->queryX(KyDbBlockRepresentation::desc()));
  if (!pe) return Zelv::eNotApplicable;
  KyDbObjectIdArray blocks;
  if (const Zelv::ErrorStatus es = pe->getRepresentations(blockId, blocks); es != Zelv::eOk)
    return es;
  blocks.append(blockId);
  const bool annotative = isAnnotative(blockId);
  KyDbObjectIdArray refs;
  for (int i = 0; i < blocks.length(); ++i) {
    KyDbObjectPointer<KyDbBlockTableRecord> rec(blocks[i], KyDb::kForRead);
    if (rec.openStatus() != Zelv::eOk) continue;
    KyDbObjectIdArray direct;
    if (rec->getBlockReferenceIds(direct) == Zelv::eOk)
      for (int j = 0; j < direct.length(); ++j) refs.append(direct[j]);
    if (annotative && annotativeChanged && rec->upgradeOpen() == Zelv::eOk) {
      CAnnoScalePush scale;
      rec->addAnnoScalestoBlkRefs(true);
    }
  }
  KyFdTranslateFieldContext context;
  context.kind = kFieldContextBlockRefresh;
  context.options = kFieldOptionsBlockRefresh;
  context.idMap = idMap;
  for (int i = 0; i < refs.length(); ++i) {
    kydbTranslateFields(refs[i], context);
    if (annotative || !annotativeChanged) continue;
    KyDbObjectPointer<KyDbObject> ref(refs[i], KyDb::kForWrite);
    if (ref.openStatus() != Zelv::eOk) continue;
    if (KyDbObjectContextPE* pe = KyDbObjectContextPE::of(ref))
      pe->removeAllContexts(ref, kydbAnnotationScaleCollectionName);
  }
  return Zelv::eOk;
}

KyElementSetMgrImp::Reentry KyElementSetMgrImp::reentry() const {
  Reentry r;
  r.drawingExtSet = drawingExtSet_;
  r.drawingExtMin = drawingExtMin_;
  r.drawingExtMax = drawingExtMax_;
  r.written = written_;
  r.blockCreated = blockCreated_;
  r.closeDrawingAfterBClose = closeDrawingAfterBClose_;
  r.blockAnnotative = blockAnnotative_;
  for (const SavedBlock& saved : savedBlocks_) r.savedBlocks.push_back(saved.block);
  return r;
}

// Without `kept`, what the undo marker does not file (saved blocks, created, the drawing's
// extents) stays as the record holds it. The last map restarts as a copy of the cumulative one,
// as after the entry's own clone: a save's remap never meets a null map. A saved block gets the
// cumulative map for its reference refresh, as a save records it.
Zelv::ErrorStatus KyElementSetMgrImp::reenter(const wchar_t* name, KyDbObjectId stashId,
                                              KyDbObjectId graphId, bool modified,
                                              const IdPairs& idMap, KyDbDatabase* destination,
                                              const Reentry* kept) {
  KyDbDatabase* db = workingDb();
  if (!name || !*name || stashId.isNull()) return Zelv::eInvalidInput;
  if (!db) return Zelv::eNoDatabase;
  blockName_ = sameNoCase(name, KyDb::kModelSpace) ? KyString(KyDb::kModelSpace) : KyString(name);
  stashId_ = stashId;
  graphId_ = graphId;
  cumulativeMap_ = std::make_unique<KyDbIdMapping>();
  cumulativeMap_->setDestDb(destination ? destination : db);
  for (const auto& [key, value] : idMap) cumulativeMap_->assign(KyDbIdPair(key, value, true));
  lastMap_ = std::make_unique<KyDbIdMapping>(*cumulativeMap_);
  if (kept) {
    drawingExtSet_ = kept->drawingExtSet;
    drawingExtMin_ = kept->drawingExtMin;
    drawingExtMax_ = kept->drawingExtMax;
    written_ = kept->written;
    blockCreated_ = kept->blockCreated;
    closeDrawingAfterBClose_ = kept->closeDrawingAfterBClose;
    blockAnnotative_ = kept->blockAnnotative;
    savedBlocks_.clear();
    for (const KyDbObjectId& block : kept->savedBlocks)
      savedBlocks_.push_back({block, std::make_unique<KyDbIdMapping>(*cumulativeMap_)});
  }
  KyDbBlockTableRecord* rec = nullptr;
  if (kyAeOpenBlockByName(rec, blockName_.c_str(), KyDb::kForRead)) {
    blockId_ = rec->objectId();
    rec->close();
  }
  kyAeRegenCurrentSpace(false);
  KyDbExtents ext;
  bool attdefs = false;
  const bool has = KyAeUtil::blockExtents(KyDb::kModelSpace, ext, attdefs) && !ext.isEmpty();
  KyAeUtil::zoomToExtents(has, 1.4);
  kyAeRegenCurrentSpace(false);
  if (!modified) clearBlockModified();
  return Zelv::eOk;
}
