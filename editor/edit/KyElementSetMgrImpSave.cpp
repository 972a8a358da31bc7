// Saving the edited content into a block definition, and the commit of the edit before the
// host writes the drawing.
#include <algorithm>

#include "ky/kydbdict.h"
#include "ky/kydbents.h"
#include "ky/kydbevalgraph.h"
#include "ky/kydbsymtb.h"
#include "ky/kydbswap.h"
#include "ky/kydbanno.h"
#include "ky/kydbassoc.h"
#include "ky/kydbblockrep.h"
#include "ky/kydbdyn.h"
#include "ky/kydbdynblk.h"
#include "ky/kydbgroup.h"
#include "ky/kyedsvc.h"
#include "ky/kyed.h"
#include "ky/kymfc.h"

#include "KyAeResIds.h"
#include "editor/state/KyAeDocStateMgr.h"
#include "editor/edit/KyAeEditHelpers.h"
#include "editor/events/KyAeEditReactor.h"
#include "editor/edit/KyAeEditorObj.h"
#include "editor/edit/KyAeModelSpaceReferences.h"
#include "editor/util/KyAeUtilElement.h"
#include "editor/frame/KyAeModule.h"
#include "editor/util/KyAeRegen.h"
#include "editor/frame/KyAeResourceScope.h"
#include "editor/edit/KyAeSaveChecks.h"
#include "editor/util/KyAeSiblingBridges.h"
#include "editor/util/KyAeUtil.h"
#include "editor/util/KyAeUtilView.h"
#include "editor/edit/KyBTRCloneReactor.h"
#include "editor/edit/KyElementSetMgrImp.h"

using namespace KyAeEdit;

namespace {

void showReferencedMessage(const wchar_t* name) {
  CString text;
  text.Format(kyAeLoadString(KyAeRes::kStrBlockReferencedBySelf), name);
  AfxMessageBox(text, MB_ICONWARNING);  // the exclamation icon
}

// A block the edited content refers to cannot receive that content: it would contain itself.
// A check that cannot be made counts as referenced.
bool referencedByEdit(KyDbObjectId blockId) {
  return KyAeUtil::checkBlockReferenced(blockId, modelSpaceId()) != KyAeUtil::kUnreferenced;
}

// A save-as target: an ordinary block, or a valid name not in use; a refused name says why.
bool acceptableTarget(const wchar_t* name) {
  if (!name || !*name || name[0] == L'*') return false;
  CString checked(name), message;
  if (!KyAeUtil::validateBlockName(checked, message)) {
    if (!message.IsEmpty()) kyedPrompt(message);
    return false;
  }
  return checked == CString(name) && KyAeUtil::isEditableBlockName(name);
}

// A block keeps no empty graph, as on leaving; the edit keeps its own. The edit's graph is never
// the one removed.
void dropEmptyGraph(KyDbObjectId blockId, KyDbObjectId editGraphId) {
  KyDbObjectPointer<KyDbBlockTableRecord> rec(blockId, KyDb::kForWrite);
  if (rec.openStatus() != Zelv::eOk) return;
  KyDbEvalGraph* graph = nullptr;
  if (KyDbEvalGraph::getGraph(rec, kGraphKey, graph, KyDb::kForRead) != Zelv::eOk || !graph) return;
  const bool empty = graph->nodeCount() == 0 && graph->objectId() != editGraphId;
  graph->close();
  if (empty) KyDbEvalGraph::removeGraph(rec.object(), kGraphKey);
}

Zelv::ErrorStatus copyOrigin(KyDbObjectId from, KyDbObjectId to) {
  KyGePoint3d origin{0, 0, 0};
  {
    KyDbObjectPointer<KyDbBlockTableRecord> source(from, KyDb::kForRead);
    if (source.openStatus() != Zelv::eOk) return source.openStatus();
    origin = source->origin();
  }
  KyDbObjectPointer<KyDbBlockTableRecord> target(to, KyDb::kForWrite);
  if (target.openStatus() != Zelv::eOk) return target.openStatus();
  return target->setOrigin(origin);
}

bool setRecordErased(KyDbObjectId id, bool erased) {
  KyDbObjectPointer<KyDbBlockTableRecord> rec(id, KyDb::kForWrite, true);
  return rec.openStatus() == Zelv::eOk && rec->erase(erased) == Zelv::eOk;
}

}  // namespace

// The block is saved under its own name or, with a different name, under that one (which may
// replace an existing block). The listeners are asked before anything is touched; an existing
// target is not emptied beforehand, since the swap into it and the discard of what it held
// replace its content in one go. A save the listeners refused answers eCannotBeEdited (they
// heard saveAborted); one the user declined in the save check answers eOk, nothing written.
Zelv::ErrorStatus KyElementSetMgrImp::saveBlock(const wchar_t* newName) {
  KyDbDatabase* db = workingDb();
  if (!editing()) return Zelv::eNotInBlockEditor;
  if (!db) return Zelv::eNoDatabase;
  const bool sameName = !newName || !*newName || sameNoCase(newName, blockName_.c_str());
  KyDbObjectId targetId;
  if (sameName) {
    const KyAeSaveAnswer answer = kyAeSaveCheck(kyAeCurrentDocument(), false);
    if (answer == KyAeSaveAnswer::kDiscard || answer == KyAeSaveAnswer::kCancel) return Zelv::eOk;
    if (!editsModelSpace() && referencedByEdit(blockId_)) {
      showReferencedMessage(blockName_.c_str());
      return Zelv::eCyclicDependency;
    }
  } else {
    if (!acceptableTarget(newName)) return Zelv::eInvalidSymbolName;
    KyDbBlockTable* table = nullptr;
    if (const Zelv::ErrorStatus es = db->getSymbolTable(table, KyDb::kForRead); es != Zelv::eOk)
      return es;
    if (table->getAt(newName, targetId) != Zelv::eOk) targetId = KyDbObjectId::kNull;
    table->close();
    if (!targetId.isNull() && referencedByEdit(targetId)) {
      showReferencedMessage(newName);
      return Zelv::eCyclicDependency;
    }
  }
  Zelv::ErrorStatus result = Zelv::eOk;
  bool refused = false;
  {
    KyAeSaveEventGuard guard;
    refused = !guard.mayWrite();
    if (!refused) {
      recordState(KyAeEditorObj::kSaving, blockModified());
      if (!sameName) {
        const KyString oldName = blockName_;
        const KyDbObjectId oldId = blockId_;
        const bool oldCreated = blockCreated_, oldWritten = written_;
        blockName_ = newName;
        blockCreated_ = false;
        written_ = false;
        if (!targetId.isNull()) {
          blockId_ = targetId;
        } else if (result = findOrCreateBlock(); result != Zelv::eOk) {
          blockName_ = oldName;
          blockId_ = oldId;
          blockCreated_ = oldCreated;
          written_ = oldWritten;
        } else {
          // The content is in the edited block's coordinates: a new block placed by another
          // base point would put its references off by the difference.
          result = copyOrigin(oldId, blockId_);
          if (result != Zelv::eOk) {
            eraseRecord(blockId_);
            blockName_ = oldName;
            blockId_ = oldId;
            blockCreated_ = oldCreated;
            written_ = oldWritten;
          }
        }
        // The block made for this edit and never written goes once another name takes over.
        if (result == Zelv::eOk && oldCreated && !oldWritten) {
          forgetSavedBlock(oldId);
          eraseRecord(oldId);
        }
        if (result == Zelv::eOk) graphCreated_ = false;
      }
      if (result == Zelv::eOk) {
        // The steps around the save only prepare and restore the display; the save decides.
        (void)saveElementLayers();
        (void)setAuthoringEntities(false);
        (void)kyAeClearRecoveryMarker();
        (void)kyAeResetEntityDisplay();
        result = save();
        if (result == Zelv::eOk) result = discardModelSpaceContent();
        if (result == Zelv::eOk) {
          if (editsModelSpace()) {
            result = cloneIn(stashId_);
          } else {
            result = cloneInByName(blockName_.c_str());
            if (result == Zelv::eOk) result = getOrCreateGraph();
          }
        }
        // Whatever happened, the stash is named again and the elements show again.
        (void)writeRecoveryMarker();
        if (!graphId_.isValid() && !editsModelSpace()) (void)getOrCreateGraph();
        (void)setAuthoringEntities(true);
        (void)restoreElementLayers();
        (void)evaluateNetwork();
        if (result == Zelv::eOk) {
          recordState(KyAeEditorObj::kSaved, false);
          guard.succeeded();
        }
        kyAeRegenCurrentSpace(true);
      }
    }
  }
  if (!refused && result == Zelv::eOk) clearBlockModified();
  return refused ? Zelv::eCannotBeEdited : result;
}

Zelv::ErrorStatus KyElementSetMgrImp::save() {
  if (!editing()) return Zelv::eNotInBlockEditor;
  if (editsModelSpace()) return saveIntoBlock(stashId_);
  if (const Zelv::ErrorStatus es = recordSavedBlock(); es != Zelv::eOk) return es;
  return saveIntoBlock(blockId_);
}

// What can fail is done before the swap: the target gets its extension dictionary and the
// edit's graph must open. A failure after the swap swaps back, so that the target and model
// space are never left exchanged.
// The record's own data (description, extended data, annotative state) travels with the host's
// swap, so the target receives model space's, that is the block's as edited; the stand-in's
// records hold no units, scaling or explodable flag that could be lost.
// Saving the drawing's own space ("*Model_Space") goes into the stash: the entities edited are
// copies, and the originals are discarded with the block's previous content, so the saved
// content has new handles; the drawing's references to the originals (groups, extended data,
// dictionary entries) are carried over to the copies through the latest clone's map.
Zelv::ErrorStatus KyElementSetMgrImp::saveIntoBlock(KyDbObjectId targetId) {
  if (!editing()) return Zelv::eNotInBlockEditor;
  if (targetId.isNull()) return Zelv::eNullObjectId;
  // Both prepare the content as well as they can; the save goes on with what they left.
  (void)postProcessAnnotative();
  (void)kyAeSyncDynamicReferences(this, targetId);
  KyDbObjectId dictId;
  {
    KyDbObjectPointer<KyDbBlockTableRecord> target(targetId, KyDb::kForWrite);
    if (target.openStatus() != Zelv::eOk) return target.openStatus();
    if (const Zelv::ErrorStatus es = target->createExtensionDictionary(); es != Zelv::eOk)
      return es;
    dictId = target->extensionDictionary();
    if (dictId.isNull()) return Zelv::eNullObjectId;
  }
  {
    KyDbObjectPointer<KyDbEvalGraph> graph(graphId_, KyDb::kForRead);
    if (graph.openStatus() != Zelv::eOk) return graph.openStatus();
  }
  if (const Zelv::ErrorStatus es = swapWithBlock(targetId); es != Zelv::eOk) return es;
  kyAeAuditPropertiesTable(targetId);
  auto swapBack = [&](Zelv::ErrorStatus es) {
    (void)swapWithBlock(targetId);
    return es;
  };
  // The graph leaves model space's dictionary and takes the target's key.
  KyDbObjectId msDictId;
  {
    KyDbObjectPointer<KyDbBlockTableRecord> ms(modelSpaceId(), KyDb::kForRead);
    if (ms.openStatus() != Zelv::eOk) return swapBack(ms.openStatus());
    msDictId = ms->extensionDictionary();
  }
  KyDbObjectPointer<KyDbDictionary> msDict(msDictId, KyDb::kForWrite);
  KyDbObjectPointer<KyDbDictionary> dict(dictId, KyDb::kForWrite);
  if (dict.openStatus() != Zelv::eOk) return swapBack(dict.openStatus());
  std::wstring graphKey;
  if (msDict.openStatus() == Zelv::eOk && msDict->nameAt(graphId_, graphKey) == Zelv::eOk)
    msDict->remove(graphKey.c_str());
  {
    KyDbObjectId old;
    if (dict->getAt(kGraphKey, old) == Zelv::eOk && old != graphId_) {
      KyDbObjectPointer<KyDbObject> previous(old, KyDb::kForWrite);
      if (previous.openStatus() == Zelv::eOk) previous->erase();
      dict->remove(kGraphKey);
    }
  }
  KyDbObjectPointer<KyDbEvalGraph> graph(graphId_, KyDb::kForWrite);
  KyDbObjectId set;
  const Zelv::ErrorStatus moved =
      graph.openStatus() != Zelv::eOk ? graph.openStatus() : dict->setAt(kGraphKey, graph, set);
  if (moved != Zelv::eOk) {
    if (graph.openStatus() == Zelv::eOk && msDict.openStatus() == Zelv::eOk && !graphKey.empty())
      msDict->setAt(graphKey.c_str(), graph, set);
    graph.close();
    dict.close();
    msDict.close();
    return swapBack(moved);
  }
  graph.close();
  dict.close();
  msDict.close();
  written_ = true;
  // The content saved is in place; references that cannot be carried keep naming the old.
  if (editsModelSpace()) (void)kyAeCarryModelSpaceReferences(workingDb(), lastMap_.get());
  Zelv::ErrorStatus last = Zelv::eOk;
  if (!editsModelSpace()) {
    KyDbObjectPointer<KyDbBlockTableRecord> target(targetId, KyDb::kForWrite);
    last = target.openStatus() == Zelv::eOk ? kydbiCreateBriskBlockRoundTripData(target)
                                            : target.openStatus();
  }
  if (KyDbDynBlockReference::isDynamicBlock(targetId))
    last = kydbBlockRepresentationTagBlockEntities(targetId);
  // The associative dependencies follow the clones; a re-entered edit has no last map to give.
  KyDbAssocClonerArray kept;
  if (cloner_) kept.push_back(cloner_);
  {
    KyAeClonerKeepScope keep(false, true, kept);
    if (lastMap_)
      KyDbAssocDeepCloning::remapExternalDependenciesOnSourceObjectsInIdMapToMappedObjects(
          *lastMap_, KyDbAssocDeepCloning::IsExternalToBTR(targetId));
  }
  cloner_ = nullptr;
  return last;
}

Zelv::ErrorStatus KyElementSetMgrImp::recordSavedBlock() {
  if (!editing()) return Zelv::eNotInBlockEditor;
  if (blockId_.isNull()) return Zelv::eNullObjectId;
  if (!cumulativeMap_) return Zelv::eNotApplicable;
  auto copy = std::make_unique<KyDbIdMapping>(*cumulativeMap_);
  const auto found = std::find_if(savedBlocks_.begin(), savedBlocks_.end(),
                                  [this](const SavedBlock& s) { return s.block == blockId_; });
  if (found != savedBlocks_.end())
    found->map = std::move(copy);
  else
    savedBlocks_.push_back({blockId_, std::move(copy)});
  return Zelv::eOk;
}

void KyElementSetMgrImp::forgetSavedBlock(KyDbObjectId blockId) {
  std::erase_if(savedBlocks_, [blockId](const SavedBlock& s) { return s.block == blockId; });
}

Zelv::ErrorStatus KyElementSetMgrImp::discardModelSpaceContent() {
  if (!editing()) return Zelv::eNotInBlockEditor;
  const KyDbObjectId bin = addAnonymousBlock();
  if (bin.isNull()) return Zelv::eNullObjectId;
  if (const Zelv::ErrorStatus es = swapWithBlock(bin); es != Zelv::eOk) {
    eraseRecord(bin);
    return es;
  }
  KyDbAssocNetwork::removeInstanceFromObject(bin, true, L"");
  return eraseRecord(bin) ? Zelv::eOk : Zelv::eInvalidOpenState;
}

Zelv::ErrorStatus KyElementSetMgrImp::saveElementLayers() {
  KyDbBlockElementEntityMgr* mgr = kydbGetBlockElementEntityMgr(workingDb());
  if (!editing()) return Zelv::eNotInBlockEditor;
  if (!mgr) return Zelv::eNotApplicable;
  KyDbObjectIdArray elements, entities;
  if (const Zelv::ErrorStatus es = mgr->getAll(elements, entities); es != Zelv::eOk) return es;
  elementLayers_.clear();
  for (int i = 0; i < elements.length() && i < entities.length(); ++i) {
    KyDbObjectPointer<KyDbEntity> ent(entities[i], KyDb::kForRead);
    if (ent.openStatus() == Zelv::eOk) elementLayers_[elements[i]] = ent->layerId();
  }
  return Zelv::eOk;
}

Zelv::ErrorStatus KyElementSetMgrImp::restoreElementLayers() {
  KyDbBlockElementEntityMgr* mgr = kydbGetBlockElementEntityMgr(workingDb());
  if (!editing()) return Zelv::eNotInBlockEditor;
  if (!mgr) return Zelv::eNotApplicable;
  for (const auto& [element, layer] : elementLayers_) {
    const KyDbObjectId entityId = mgr->findEntity(element);
    if (entityId.isNull()) continue;
    KyDbEntity* ent = nullptr;
    Zelv::ErrorStatus es = kydbOpenKyDbEntity(ent, entityId, KyDb::kForWrite);
    if (es == Zelv::eOnLockedLayer) es = KyAeUtil::openForWriteOnLockedLayer(ent, entityId);
    if (es != Zelv::eOk || !ent) continue;
    ent->setLayer(layer);
    ent->close();
  }
  return Zelv::eOk;
}

Zelv::ErrorStatus KyElementSetMgrImp::postProcessAnnotative() {
  if (!editing()) return Zelv::eNotInBlockEditor;
  if (!isAnnotative(modelSpaceId())) return Zelv::eOk;
  CAnnoScalePush scale;
  KyDbObjectPointer<KyDbBlockTableRecord> ms(modelSpaceId(), KyDb::kForWrite);
  if (ms.openStatus() != Zelv::eOk) return ms.openStatus();
  int stripped = 0;
  ms->postProcessAnnotativeBTR(stripped, false, false);
  if (annotativeChanged()) ms->addAnnoScalestoBlkRefs(true);
  return Zelv::eOk;
}

// Before the host writes the drawing. The edit is committed into the block whatever the
// listeners answer (a drawing save is the user's decision, not the editor's); then model space
// takes the drawing's own content for the write, also after a failed step, so that the file
// never holds the edit as the drawing. The marker is written before that last swap, so that it
// travels into the stash with the edit's record data and the file's model space carries none.
Zelv::ErrorStatus KyElementSetMgrImp::commitForDrawingSave(KyAeDrawingSaveCommit& commit) {
  KyDbDatabase* db = workingDb();
  if (!editing()) return Zelv::eNotInBlockEditor;
  if (!db) return Zelv::eNoDatabase;
  if (drawingSaveSwapped_) return Zelv::eNotApplicable;
  commit = KyAeDrawingSaveCommit{};
  commit.blockId = blockId_;
  commit.spaceId = db->currentSpaceId();
  if (KyAeEditReactorMgr* listeners = kyAeEditReactorMgr())
    listeners->askSaveWillStart(commit.blockId, commit.spaceId);
  recordState(KyAeEditorObj::kSaving, blockModified());
  (void)saveElementLayers();
  (void)setAuthoringEntities(false);
  const bool annoChanged = annotativeChanged();
  (void)kyAeClearRecoveryMarker();
  commit.wasWritten = written_;
  commit.wasSaved = std::any_of(savedBlocks_.begin(), savedBlocks_.end(),
                                [this](const SavedBlock& s) { return s.block == blockId_; });
  const Zelv::ErrorStatus saved = save();
  Zelv::ErrorStatus result = saved;
  // A named block's previous content is kept for a write that fails; the drawing's own space
  // is written from the stash, whose record data the edit owns, and is discarded as before.
  if (result == Zelv::eOk && !editsModelSpace()) {
    result = keepModelSpaceContent(commit.previous);
  } else if (result == Zelv::eOk) {
    result = discardModelSpaceContent();
  }
  if (result == Zelv::eOk) {
    if (editsModelSpace()) {
      (void)finishBlockGraph();
      result = cloneIn(stashId_);
    } else {
      result = cloneInByName(blockName_.c_str());
    }
  }
  // The block committed is written as leaving would leave it; the edit's copy stays as it is.
  if (saved == Zelv::eOk && !editsModelSpace()) dropEmptyGraph(blockId_, graphId_);
  (void)writeRecoveryMarker();
  if (const Zelv::ErrorStatus es = swapStash(true); es != Zelv::eOk) return es;
  drawingSaveSwapped_ = true;
  commit.committed = result == Zelv::eOk;
  if (result == Zelv::eOk) {
    if (KyEdInternalServices* services = kyedInternalServices()) services->afterModelSpaceSwap();
    (void)refreshSavedBlocks(annoChanged);
    (void)evaluateNetwork();
    kyAeRegenCurrentSpace(true);
  }
  return result;
}

Zelv::ErrorStatus KyElementSetMgrImp::keepModelSpaceContent(KyDbObjectId& kept) {
  kept = addAnonymousBlock();
  if (kept.isNull()) return Zelv::eNullObjectId;
  if (const Zelv::ErrorStatus es = swapWithBlock(kept); es != Zelv::eOk) {
    eraseRecord(kept);
    kept = KyDbObjectId::kNull;
    return es;
  }
  return setRecordErased(kept, true) ? Zelv::eOk : Zelv::eInvalidOpenState;
}

Zelv::ErrorStatus KyElementSetMgrImp::endDrawingSaveCommit(KyAeDrawingSaveCommit& commit,
                                                           bool written) {
  const KyDbObjectId kept = commit.previous;
  commit.previous = KyDbObjectId::kNull;
  if (kept.isNull()) return Zelv::eOk;
  if (!setRecordErased(kept, false)) return Zelv::eInvalidOpenState;
  Zelv::ErrorStatus result = Zelv::eOk;
  if (!written) {
    result = kydbSwapBlockEntities(kept, commit.blockId);
    if (result == Zelv::eOk) {
      written_ = commit.wasWritten;
      if (!commit.wasSaved) forgetSavedBlock(commit.blockId);
      commit.committed = false;
    }
  }
  KyDbAssocNetwork::removeInstanceFromObject(kept, true, L"");
  if (!eraseRecord(kept) && result == Zelv::eOk) result = Zelv::eInvalidOpenState;
  return result;
}

void KyAeDrawingSaveEventGuard::finish() {
  if (done) return;
  done = true;
  KyAeEditReactorMgr* listeners = kyAeEditReactorMgr();
  if (!listeners) return;
  if (aborted)
    listeners->fireSaveAborted(commit.blockId, commit.spaceId);
  else
    listeners->fireSaveEnded(commit.blockId, commit.spaceId);
}

CAnnoScalePush::CAnnoScalePush() {
  KyDbDatabase* db = workingDb();
  if (!db) return;
  std::unique_ptr<KyDbAnnotationScale> current(db->cannoscale());
  if (current) current->getName(previous_);
  KyDbAnnotationScale wanted;
  if (kydbFindAnnotationScale(db, KyAeDocStateMgr::savedAnnoScaleName().c_str(), &wanted))
    pushed_ = db->setCannoscale(&wanted) == Zelv::eOk;
}

CAnnoScalePush::~CAnnoScalePush() {
  KyDbDatabase* db = workingDb();
  KyDbAnnotationScale previous;
  if (pushed_ && db && kydbFindAnnotationScale(db, previous_.c_str(), &previous))
    db->setCannoscale(&previous);
}

// The references of a dynamic target share one representation: the first whose context can
// be forced gives it to the others.
Zelv::ErrorStatus kyAeSyncDynamicReferences(KyElementSetMgrImp* edit, KyDbObjectId targetId) {
  if (!edit) return Zelv::eNullObjectPointer;
  if (targetId.isNull()) return Zelv::eNullObjectId;
  if (targetId == modelSpaceId() || !KyDbDynBlockReference::isDynamicBlock(targetId))
    return Zelv::eOk;
  KyDbObjectIdArray refs;
  {
    KyDbObjectPointer<KyDbBlockTableRecord> rec(targetId, KyDb::kForRead);
    if (rec.openStatus() != Zelv::eOk) return rec.openStatus();
    if (const Zelv::ErrorStatus es = rec->getBlockReferenceIds(refs); es != Zelv::eOk) return es;
  }
  if (refs.isEmpty()) return Zelv::eOk;
  KyDbObjectId forced;
  while (!refs.isEmpty() && forced.isNull()) {
    const KyDbObjectId ref = refs[0];
    refs.removeAt(0);
    KyDbCachedBlockRefContextHelper helper(ref);
    if (!helper.context()) return Zelv::eNullObjectPointer;
    Zelv::ErrorStatus es = helper.context()->isEnhancedBlock()
                               ? helper.context()->forceRepresentation()
                               : Zelv::eNotAnEnhancedBlock;
    if (es == Zelv::eOk) forced = ref;
  }
  if (forced.isNull()) return Zelv::eNotAnEnhancedBlock;
  if (refs.isEmpty()) return Zelv::eOk;
  auto* pe = KyDbBlockRepresentation::cast(
      KyDbBlockReference::desc()->queryX(KyDbBlockRepresentation::desc()));
  if (!pe) return Zelv::eNotApplicable;
  for (int i = 0; i < refs.length(); ++i)
    if (const Zelv::ErrorStatus es = pe->copyRepresentation(forced, refs[i]); es != Zelv::eOk)
      return es;
  return Zelv::eOk;
}

void kyAeAuditPropertiesTable(KyDbObjectId blockId) {
  KyDbEvalGraph* graph = nullptr;
  if (KyDbEvalGraph::getGraph(blockId, kGraphKey, graph, KyDb::kForRead) != Zelv::eOk || !graph)
    return;
  const KyDbEvalNodeId node = KyDbBlockPropertiesTable::bptNodeId(graph);
  KyDbEvalExpr* expr = nullptr;
  if (node != kKyDbEvalNullNodeId && graph->getNode(node, expr, KyDb::kForWrite) == Zelv::eOk) {
    if (auto* table = KyDbBlockPropertiesTable::cast(expr)) {
      std::vector<std::wstring> errors;
      table->tableAudit(errors);
    }
    expr->close();
  }
  graph->close();
}

// Construction geometry hidden during the edit is shown again, so that no block is written, and
// no drawing given back, with geometry the user can no longer see or pick.
Zelv::ErrorStatus kyAeResetEntityDisplay() {
  KyDbObjectIdArray construction;
  if (!KyAeUtil::getConstructionEntities(construction)) return Zelv::eNotApplicable;
  for (int i = 0; i < construction.length(); ++i)
    KyAeUtil::setEntityVisibility(construction[i], true);
  return Zelv::eOk;
}
