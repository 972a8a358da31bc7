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

std::wstring recordName(KyDbObjectId id) {
  KyDbObjectPointer<KyDbBlockTableRecord> rec(id, KyDb::kForRead);
  KyString name;
  if (rec.openStatus() == Zelv::eOk) rec->getName(name);
  return name.c_str();
}

void setBlockModified(bool on) {
  if (on)
    kyedSetBlockEditMode(kyedGetBlockEditMode() | KyEdBlockEditMode::kModified);
  else
    clearBlockModified();
}

using Entries = std::vector<std::pair<std::wstring, KyDbObjectId>>;

KyDbObjectId dictionaryOf(KyDbObjectId record) {
  KyDbObjectPointer<KyDbBlockTableRecord> rec(record, KyDb::kForRead);
  return rec.openStatus() == Zelv::eOk ? rec->extensionDictionary() : KyDbObjectId::kNull;
}

Entries liveEntries(KyDbObjectId record) {
  KyDbObjectPointer<KyDbDictionary> dict(dictionaryOf(record), KyDb::kForRead);
  return dict.openStatus() == Zelv::eOk ? dict->entries() : Entries{};
}

bool listed(const Entries& entries, const std::wstring& key, KyDbObjectId id) {
  return std::any_of(entries.begin(), entries.end(), [&](const auto& e) {
    return e.second == id && KyAeUtil::sameNoCase(e.first.c_str(), key.c_str());
  });
}

bool listedAnywhere(const Entries& a, const Entries& b, KyDbObjectId id) {
  auto has = [id](const Entries& es) {
    return std::any_of(es.begin(), es.end(), [id](const auto& e) { return e.second == id; });
  };
  return has(a) || has(b);
}

// Takes out of the record's dictionary every entry it did not hold; erased unless one of the
// two records held it (an entry that moves back to where it was).
void dropEntriesAdded(KyDbObjectId record, const Entries& own, const Entries& other) {
  KyDbObjectPointer<KyDbDictionary> dict(dictionaryOf(record), KyDb::kForWrite);
  if (dict.openStatus() != Zelv::eOk) return;
  for (const auto& [key, id] : dict->entries()) {
    if (listed(own, key, id)) continue;
    dict->remove(key.c_str());
    if (listedAnywhere(own, other, id)) continue;
    KyDbObjectPointer<KyDbObject> obj(id, KyDb::kForWrite);
    if (obj.openStatus() == Zelv::eOk) obj->erase();
  }
}

// Puts back every entry the record's dictionary held, in its order (kept, and filed), unerased
// where the save erased it.
void putEntriesBack(KyDbObjectId record, const Entries& own) {
  if (own.empty()) return;
  KyDbObjectPointer<KyDbDictionary> dict(dictionaryOf(record), KyDb::kForWrite);
  if (dict.openStatus() != Zelv::eOk || dict->entries() == own) return;
  for (const auto& entry : dict->entries()) dict->remove(entry.first.c_str());
  for (const auto& [key, id] : own) {
    KyDbObjectPointer<KyDbObject> obj(id, KyDb::kForWrite, true);
    if (obj.openStatus() != Zelv::eOk) continue;
    if (obj->isErased()) obj->erase(false);
    KyDbObjectId set;
    dict->setAt(key.c_str(), obj, set);
  }
}

// The constraints travel with the content they constrain: model space's associative network and
// constraint group take the target's keys (the target's previous ones are erased, kept for an
// undo), and the copies that come back into model space bring copies of them. The editor moves
// them here, beside the graph, because the host's swap moves entities only and the exchange of
// dictionaries with the stash is the drawing's, not a block's.
Zelv::ErrorStatus moveConstraintEntries(KyDbObjectId fromRecord, KyDbObjectId toDict) {
  static const wchar_t* const kKeys[] = {L"ZELV_ASSOCNETWORK", L"ZELV_2DCONSTRAINTGROUP"};
  KyDbObjectPointer<KyDbDictionary> from(dictionaryOf(fromRecord), KyDb::kForWrite);
  if (from.openStatus() != Zelv::eOk) return Zelv::eOk;  // nothing to move
  KyDbObjectPointer<KyDbDictionary> to(toDict, KyDb::kForWrite);
  if (to.openStatus() != Zelv::eOk) return to.openStatus();
  for (const wchar_t* key : kKeys) {
    KyDbObjectId id, old;
    if (from->getAt(key, id) != Zelv::eOk) continue;
    if (to->getAt(key, old) == Zelv::eOk) {
      KyDbObjectPointer<KyDbObject> previous(old, KyDb::kForWrite);
      if (previous.openStatus() == Zelv::eOk) previous->erase();
      to->remove(key);
    }
    from->remove(key);
    KyDbObjectPointer<KyDbObject> obj(id, KyDb::kForWrite);
    KyDbObjectId set;
    const Zelv::ErrorStatus es =
        obj.openStatus() != Zelv::eOk ? obj.openStatus() : to->setAt(key, obj, set);
    if (es != Zelv::eOk) return es;
  }
  return Zelv::eOk;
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

// A record set aside by a save goes with its content.
bool discardSetAside(KyDbObjectId id) {
  if (!setRecordErased(id, false)) return false;
  KyDbAssocNetwork::removeInstanceFromObject(id, true, L"");
  return eraseRecord(id);
}

}  // namespace

// The block is saved under its own name or, with a different name, under that one (which may
// replace an existing block). A new name is taken up (the block made) before the listeners are
// asked, so that they hear of the block that is saved; a refused or failed save gives the edit
// its old name back and removes the block it made. An existing target is not emptied
// beforehand, since the swap into it and the discard of what it held replace its content in
// one go. Any failure leaves the target, the edit and the modified flag as they were before the
// save. A save the listeners refused answers eCannotBeEdited (they heard saveAborted); one the
// user declined in the save check answers eOk, nothing written.
Zelv::ErrorStatus KyElementSetMgrImp::saveBlock(const wchar_t* newName) {
  KyDbDatabase* db = workingDb();
  if (!editing()) return Zelv::eNotInBlockEditor;
  if (!db) return Zelv::eNoDatabase;
  const bool sameName = !newName || !*newName || sameNoCase(newName, blockName_.c_str());
  KyDbObjectId targetId;
  if (sameName) {
    const KyAeSaveAnswer answer = kyAeSaveCheck(kyAeCurrentDocument(), false);
    if (answer == KyAeSaveAnswer::kDiscard || answer == KyAeSaveAnswer::kCancel) return Zelv::eOk;
    if (!editsModelSpace() && refusesSelfReference(blockId_)) return Zelv::eCyclicDependency;
  } else {
    if (!acceptableTarget(newName)) return Zelv::eInvalidSymbolName;
    KyDbBlockTable* table = nullptr;
    if (const Zelv::ErrorStatus es = db->getSymbolTable(table, KyDb::kForRead); es != Zelv::eOk)
      return es;
    if (table->getAt(newName, targetId) != Zelv::eOk) targetId = KyDbObjectId::kNull;
    table->close();
    if (!targetId.isNull() && refusesSelfReference(targetId, newName))
      return Zelv::eCyclicDependency;
  }
  const bool modifiedBefore = blockModified();
  const KyString oldName = blockName_;
  const KyDbObjectId oldId = blockId_;
  const bool oldCreated = blockCreated_, oldWritten = written_, oldGraphCreated = graphCreated_;
  bool madeTarget = false;
  auto takeOldNameBack = [&] {
    if (sameName) return;
    if (madeTarget) eraseRecord(blockId_);
    blockName_ = oldName;
    blockId_ = oldId;
    blockCreated_ = oldCreated;
    written_ = oldWritten;
    graphCreated_ = oldGraphCreated;
  };
  Zelv::ErrorStatus result = Zelv::eOk;
  if (!sameName) {
    blockName_ = newName;
    blockCreated_ = false;
    written_ = false;
    if (!targetId.isNull()) {
      blockId_ = targetId;
    } else if (result = findOrCreateBlock(); result == Zelv::eOk) {
      madeTarget = true;
      // The content is in the edited block's coordinates: a new block placed by another base
      // point would put its references off by the difference.
      result = copyOrigin(oldId, blockId_);
    }
    if (result != Zelv::eOk) {
      takeOldNameBack();
      return result;
    }
  }
  bool refused = false;
  {
    KyAeSaveEventGuard guard;
    refused = !guard.mayWrite();
    if (!refused) {
      recordState(KyAeEditorObj::kSaving, blockModified());
      // The steps around the save only prepare and restore the display; the save decides.
      (void)saveElementLayers();
      (void)setAuthoringEntities(false);
      (void)kyAeClearRecoveryMarker();
      (void)kyAeResetEntityDisplay();
      result = save();
      if (result == Zelv::eOk) result = setPreviousContentAside();
      if (result == Zelv::eOk) {
        if (editsModelSpace()) {
          result = cloneIn(stashId_);
        } else {
          result = cloneInByName(blockName_.c_str());
          if (result == Zelv::eOk) result = getOrCreateGraph();
        }
      }
      // A save that failed after its swap gives the block and the edit back what they held,
      // so that the editor goes on with its own content, never the block's old one.
      if (result != Zelv::eOk)
        (void)undoSave();
      else
        keepSave();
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
  if (refused || result != Zelv::eOk) {
    takeOldNameBack();
    setBlockModified(modifiedBefore);
    return refused ? Zelv::eCannotBeEdited : result;
  }
  if (!sameName) {
    // A block the edit wrote into keeps no empty graph once the edit moves on, as on leaving.
    if (oldWritten) dropEmptyGraph(oldId, graphId_);
    // The block made for this edit and never written goes once another name takes over.
    if (oldCreated && !oldWritten) {
      forgetSavedBlock(oldId);
      eraseRecord(oldId);
    }
    graphCreated_ = false;
  }
  clearBlockModified();
  return Zelv::eOk;
}

// The block is recorded for the refresh of its references once it holds the save, so that a
// save that wrote nothing leaves the saved blocks as they were.
Zelv::ErrorStatus KyElementSetMgrImp::save() {
  if (!editing()) return Zelv::eNotInBlockEditor;
  if (editsModelSpace()) return saveIntoBlock(stashId_);
  if (blockId_.isNull()) return Zelv::eNullObjectId;
  if (!cumulativeMap_) return Zelv::eNotApplicable;
  if (const Zelv::ErrorStatus es = saveIntoBlock(blockId_); es != Zelv::eOk) return es;
  return recordSavedBlock();
}

bool KyElementSetMgrImp::refusesSelfReference(KyDbObjectId blockId, const wchar_t* name) const {
  // A check that cannot be made counts as referenced.
  if (KyAeUtil::checkBlockReferenced(blockId, modelSpaceId()) == KyAeUtil::kUnreferenced)
    return false;
  CString text;
  const std::wstring named = name && *name ? std::wstring(name) : recordName(blockId);
  text.Format(kyAeLoadString(KyAeRes::kStrBlockReferencedBySelf), named.c_str());
  AfxMessageBox(text, MB_ICONWARNING);  // the exclamation icon
  return true;
}

void KyElementSetMgrImp::rememberBeforeSave(KyDbObjectId targetId, bool hadDictionary) {
  keepSave();
  undo_.active = true;
  undo_.target = targetId;
  undo_.targetHadDictionary = hadDictionary;
  undo_.targetEntries = liveEntries(targetId);
  undo_.modelSpaceEntries = liveEntries(modelSpaceId());
  undo_.written = written_;
  undo_.graphId = graphId_;
  undo_.cumulative = cumulativeMap_ ? std::make_unique<KyDbIdMapping>(*cumulativeMap_) : nullptr;
  undo_.last = lastMap_ ? std::make_unique<KyDbIdMapping>(*lastMap_) : nullptr;
  undo_.elementLayers = elementLayers_;
  undo_.savedBlocks.clear();
  for (const SavedBlock& b : savedBlocks_)
    undo_.savedBlocks.push_back(
        {b.block, b.map ? std::make_unique<KyDbIdMapping>(*b.map) : nullptr});
}

Zelv::ErrorStatus KyElementSetMgrImp::setPreviousContentAside() {
  if (!undo_.active || !undo_.previous.isNull()) return Zelv::eNotApplicable;
  const KyDbObjectId aside = addAnonymousBlock();
  if (aside.isNull()) return Zelv::eNullObjectId;
  if (const Zelv::ErrorStatus es = swapWithBlock(aside); es != Zelv::eOk) {
    eraseRecord(aside);
    return es;
  }
  undo_.previous = aside;
  // Erased, it stays out of a drawing file written meanwhile.
  return setRecordErased(aside, true) ? Zelv::eOk : Zelv::eInvalidOpenState;
}

// Model space first gets the target's previous content back (what a clone-in made goes with
// the record it was set aside in), then the swap is reversed and both dictionaries hold their
// own entries again.
Zelv::ErrorStatus KyElementSetMgrImp::undoSave() {
  if (!undo_.active) return Zelv::eOk;
  undo_.active = false;
  Zelv::ErrorStatus result = Zelv::eOk;
  if (!undo_.previous.isNull()) {
    const KyDbObjectId aside = undo_.previous;
    undo_.previous = KyDbObjectId::kNull;
    if (!setRecordErased(aside, false)) return Zelv::eInvalidOpenState;
    if (const Zelv::ErrorStatus es = swapWithBlock(aside); es != Zelv::eOk) return es;
    if (!discardSetAside(aside)) result = Zelv::eInvalidOpenState;
  }
  if (undo_.carried) (void)kyAeCarryModelSpaceReferencesBack(workingDb(), *undo_.carried);
  if (const Zelv::ErrorStatus es = swapWithBlock(undo_.target); es != Zelv::eOk) return es;
  const KyDbObjectId ms = modelSpaceId();
  dropEntriesAdded(undo_.target, undo_.targetEntries, undo_.modelSpaceEntries);
  dropEntriesAdded(ms, undo_.modelSpaceEntries, undo_.targetEntries);
  putEntriesBack(undo_.target, undo_.targetEntries);
  putEntriesBack(ms, undo_.modelSpaceEntries);
  if (!undo_.targetHadDictionary) {
    KyDbObjectPointer<KyDbBlockTableRecord> target(undo_.target, KyDb::kForWrite);
    if (target.openStatus() == Zelv::eOk) target->releaseExtensionDictionary();
  }
  written_ = undo_.written;
  graphId_ = undo_.graphId;
  cumulativeMap_ = std::move(undo_.cumulative);
  lastMap_ = std::move(undo_.last);
  elementLayers_ = std::move(undo_.elementLayers);
  savedBlocks_ = std::move(undo_.savedBlocks);
  undo_ = SaveUndo{};
  return result;
}

void KyElementSetMgrImp::keepSave() {
  if (!undo_.previous.isNull()) (void)discardSetAside(undo_.previous);
  undo_ = SaveUndo{};
}

// What can fail is done before the swap: the target gets its extension dictionary and the
// edit's graph must open. A failure after the swap undoes the save, so that the target and
// model space are never left exchanged and a save never answers failure with the block
// written.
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
  // Every path that writes the edit into a block passes here: the one check they share.
  if (targetId != stashId_ && refusesSelfReference(targetId)) return Zelv::eCyclicDependency;
  // Both prepare the content as well as they can; the save goes on with what they left.
  (void)postProcessAnnotative();
  (void)kyAeSyncDynamicReferences(this, targetId);
  KyDbObjectId dictId;
  bool hadDictionary = true;
  {
    KyDbObjectPointer<KyDbBlockTableRecord> target(targetId, KyDb::kForWrite);
    if (target.openStatus() != Zelv::eOk) return target.openStatus();
    hadDictionary = target->extensionDictionary().isValid();
    if (const Zelv::ErrorStatus es = target->createExtensionDictionary(); es != Zelv::eOk)
      return es;
    dictId = target->extensionDictionary();
    if (dictId.isNull()) return Zelv::eNullObjectId;
  }
  {
    KyDbObjectPointer<KyDbEvalGraph> graph(graphId_, KyDb::kForRead);
    if (graph.openStatus() != Zelv::eOk) return graph.openStatus();
  }
  rememberBeforeSave(targetId, hadDictionary);
  if (const Zelv::ErrorStatus es = swapWithBlock(targetId); es != Zelv::eOk) {
    undo_ = SaveUndo{};
    return es;
  }
  auto undo = [&](Zelv::ErrorStatus es) {
    (void)undoSave();
    return es;
  };
  kyAeAuditPropertiesTable(targetId);
  // The graph leaves model space's dictionary and takes the target's key; the target's
  // previous graph is erased, kept for an undo.
  {
    KyDbObjectPointer<KyDbDictionary> msDict(dictionaryOf(modelSpaceId()), KyDb::kForWrite);
    KyDbObjectPointer<KyDbDictionary> dict(dictId, KyDb::kForWrite);
    if (dict.openStatus() != Zelv::eOk) return undo(dict.openStatus());
    std::wstring graphKey;
    if (msDict.openStatus() == Zelv::eOk && msDict->nameAt(graphId_, graphKey) == Zelv::eOk)
      msDict->remove(graphKey.c_str());
    KyDbObjectId old;
    if (dict->getAt(kGraphKey, old) == Zelv::eOk && old != graphId_) {
      KyDbObjectPointer<KyDbObject> previous(old, KyDb::kForWrite);
      if (previous.openStatus() == Zelv::eOk) previous->erase();
      dict->remove(kGraphKey);
    }
    KyDbObjectPointer<KyDbEvalGraph> graph(graphId_, KyDb::kForWrite);
    KyDbObjectId set;
    const Zelv::ErrorStatus moved =
        graph.openStatus() != Zelv::eOk ? graph.openStatus() : dict->setAt(kGraphKey, graph, set);
    if (moved != Zelv::eOk) {
      graph.close();
      dict.close();
      msDict.close();
      return undo(moved);
    }
  }
  if (const Zelv::ErrorStatus es = moveConstraintEntries(modelSpaceId(), dictId); es != Zelv::eOk)
    return undo(es);
  written_ = true;
  if (!editsModelSpace()) {
    KyDbObjectPointer<KyDbBlockTableRecord> target(targetId, KyDb::kForWrite);
    const Zelv::ErrorStatus es = target.openStatus() == Zelv::eOk
                                     ? kydbiCreateBriskBlockRoundTripData(target)
                                     : target.openStatus();
    if (es != Zelv::eOk) {
      target.close();
      return undo(es);
    }
  }
  if (KyDbDynBlockReference::isDynamicBlock(targetId))
    if (const Zelv::ErrorStatus es = kydbBlockRepresentationTagBlockEntities(targetId);
        es != Zelv::eOk)
      return undo(es);
  // The content saved is in place; references that cannot be carried keep naming the old. An
  // undo of the save carries them back.
  if (editsModelSpace()) {
    undo_.carried = std::make_unique<KyDbIdMapping>();
    (void)kyAeCarryModelSpaceReferences(workingDb(), lastMap_.get(), undo_.carried.get());
  }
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
  return Zelv::eOk;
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
  // Read before model space is open for write: the check opens it for read.
  const bool changed = annotativeChanged();
  CAnnoScalePush scale;
  KyDbObjectPointer<KyDbBlockTableRecord> ms(modelSpaceId(), KyDb::kForWrite);
  if (ms.openStatus() != Zelv::eOk) return ms.openStatus();
  int stripped = 0;
  ms->postProcessAnnotativeBTR(stripped, false, false);
  if (changed) ms->addAnnoScalestoBlkRefs(true);
  return Zelv::eOk;
}

// Before the host writes the drawing. The edit is committed into the block whatever the
// listeners answer (a drawing save is the user's decision, not the editor's); a commit that is
// refused (the block would contain itself) or fails is undone, so the file gets the block as
// last committed. Then model space takes the drawing's own content for the write, also after a
// failed step, so that the file never holds the edit as the drawing. The marker is written
// before that last swap, so that it travels into the stash with the edit's record data and the
// file's model space carries none. The block's previous content is kept (erased) until the end
// of the save, which undoes the commit when the write fails. The commit is not the user's save:
// a block the edit made and the user never saved still goes when the edit is left unsaved.
Zelv::ErrorStatus KyElementSetMgrImp::commitForDrawingSave(KyAeDrawingSaveCommit& commit) {
  KyDbDatabase* db = workingDb();
  if (!editing()) return Zelv::eNotInBlockEditor;
  if (!db) return Zelv::eNoDatabase;
  if (drawingSaveSwapped_) return Zelv::eNotApplicable;
  KyApDocument* doc = commit.doc ? commit.doc : kyAeCurrentDocument();
  commit = KyAeDrawingSaveCommit{};
  commit.doc = doc;
  commit.blockId = blockId_;
  commit.spaceId = db->currentSpaceId();
  if (KyAeEditReactorMgr* listeners = kyAeEditReactorMgr())
    listeners->askSaveWillStart(commit.blockId, commit.spaceId);
  const bool modified = doc && (doc->blockEditMode() & KyEdBlockEditMode::kModified) != 0;
  if (doc) kyAeRecordEditorState(doc, modified, KyAeEditorObj::kSaving);
  (void)saveElementLayers();
  (void)setAuthoringEntities(false);
  const bool annoChanged = annotativeChanged();
  (void)kyAeClearRecoveryMarker();
  const bool wasWritten = written_;
  Zelv::ErrorStatus result = save();
  if (result == Zelv::eOk) result = setPreviousContentAside();
  if (result == Zelv::eOk) {
    if (editsModelSpace()) {
      (void)finishBlockGraph();
      result = cloneIn(stashId_);
    } else {
      result = cloneInByName(blockName_.c_str());
    }
  }
  if (result == Zelv::eOk) {
    // The block committed is written as leaving would leave it; the edit's copy stays as it is.
    if (!editsModelSpace()) dropEmptyGraph(blockId_, graphId_);
    written_ = wasWritten;
  } else {
    (void)undoSave();
  }
  (void)writeRecoveryMarker();
  if (const Zelv::ErrorStatus es = swapStash(true); es != Zelv::eOk) {
    // The drawing's content could not come back for the write: nothing stays committed.
    (void)undoSave();
    return es;
  }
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

Zelv::ErrorStatus KyElementSetMgrImp::endDrawingSaveCommit(KyAeDrawingSaveCommit& commit,
                                                           bool written) {
  if (!commit.committed) return Zelv::eOk;
  if (written) {
    keepSave();
    return Zelv::eOk;
  }
  const Zelv::ErrorStatus es = undoSave();
  if (es == Zelv::eOk) commit.committed = false;
  return es;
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
