// The dynamic-block clone reactor, round-trip data, the properties table, reference contexts,
// field translation, paper orientation and draw order.
#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "db/KyDbInternal.h"
#include "ky/kydbdynblk.h"
#include "ky/kydbents.h"
#include "kyhost/kydbctl.h"
#include "kyhost/kyhost.h"

namespace {

// Copies a dynamic block's evaluation graph onto its cloned block record, and puts cloned entities
// into the order of their source. The graph copy runs only when the reactor is registered and
// kydbiAddBlockInfo() has recorded a pair whose destination is the record being cloned;
// registering and recording may come in either order. The reactor state and the paper orientation
// extension live from dynCloneInit() to dynCloneTerm(). The other functions answer questions about
// dynamic blocks, add a round-trip record, or check their arguments and log a host event.
struct CloneReactor {
  bool registered = false;
  // There is room for one pair: a later kydbiAddBlockInfo() replaces the earlier one, and a null
  // dst means none is recorded.
  KyDbObjectId src, dst;
};
// Null outside the subsystem's lifetime, so the functions below test it before use.
CloneReactor* gReactor = nullptr;

KyDbPaperOrientationPE* gPaperPE = nullptr;

std::wstring handleText(KyDbObjectId id) {
  // A null id is written as 0 and is not asked for its handle.
  return id.isNull() ? L"0" : id.handle().toString();
}

bool isBlockRecord(KyDbObjectId id) {
  return id.objectClass() && id.objectClass()->isDerivedFrom(KyDbBlockTableRecord::desc());
}

void dynCloneInit() {
  gReactor = new CloneReactor;
  // The class must exist before the hierarchy is built and before its extension object is attached
  // to block records.
  KyDbPaperOrientationPE::gpDesc =
      newKyRxClass(L"KyDbPaperOrientationPE", L"KyRxObject", 0, 0, 0, nullptr, nullptr, nullptr);
  kyrxBuildClassHierarchy();
  gPaperPE = new KyDbPaperOrientationPE;
  KyDbBlockTableRecord::desc()->addX(KyDbPaperOrientationPE::desc(), gPaperPE);
}

void dynCloneTerm() {
  // Teardown runs backwards: detach the extension, delete it, then delete its class, so block
  // records do not keep a pointer to a deleted object.
  if (KyDbPaperOrientationPE::gpDesc && KyDbBlockTableRecord::desc())
    KyDbBlockTableRecord::desc()->delX(KyDbPaperOrientationPE::gpDesc);
  delete gPaperPE;
  gPaperPE = nullptr;
  // Resetting the slot to null lets a later dynCloneInit() start afresh.
  for (KyRxClass** slot : {&KyDbPaperOrientationPE::gpDesc}) {
    if (*slot) deleteKyRxClass(*slot);
    *slot = nullptr;
  }
  delete gReactor;
  gReactor = nullptr;
}

// After the block elements, whose parameter class the properties table derives from.
KyHostSubsystemRegistrar gDynCloneSubsystem({"db-dynclone", 23, &dynCloneInit, nullptr, nullptr,
                                             nullptr, &dynCloneTerm});

}  // namespace

// ---- The clone reactor -----------------------------------------------------------------------

void kydbiRegDynaBlockCloneReactor() {
  // Sets only the flag, so a pair recorded before registration is kept.
  if (gReactor) gReactor->registered = true;
}

void kydbiUnregDynaBlockCloneReactor() {
  // Unregistering forgets the recorded pair as well as the flag.
  if (!gReactor) return;
  *gReactor = CloneReactor();
}

bool kydbHostDynaBlockCloneReactorRegistered() {
  return gReactor && gReactor->registered;
}

// Records the pair for dynBlockCloneStep(), whether or not the reactor is registered. Both ids
// must be live block records of one database and must differ; a refused call leaves the earlier
// pair in place.
Zelv::ErrorStatus kydbiAddBlockInfo(KyDbObjectId src, KyDbObjectId dst) {
  if (src.isNull() || dst.isNull()) return Zelv::eNullObjectId;
  if (!src.isValid() || !dst.isValid()) return Zelv::eInvalidInput;
  if (!isBlockRecord(src) || !isBlockRecord(dst)) return Zelv::eWrongObjectType;
  if (src.database() != dst.database() || src == dst) return Zelv::eInvalidInput;
  if (src.isEffectivelyErased() || dst.isEffectivelyErased()) return Zelv::eWasErased;
  if (!gReactor) return Zelv::eNotApplicable;
  gReactor->src = src;
  gReactor->dst = dst;
  return Zelv::eOk;
}

// Having nothing to copy counts as success: no registration, another owner, a source that is gone
// or a source without a graph all return eOk, so ordinary block cloning goes on. The pair stays
// recorded afterwards.
Zelv::ErrorStatus kydbi::dynBlockCloneStep(KyDbObjectId owner, KyDbIdMapping& idMap) {
  if (!gReactor || !gReactor->registered || gReactor->dst.isNull() || gReactor->dst != owner)
    return Zelv::eOk;
  const KyDbObjectId src = gReactor->src;
  // The source may have been erased since the pair was recorded, so it is tested again.
  if (!src.isValid() || src.isEffectivelyErased()) return Zelv::eOk;
  const wchar_t* key = KyDbEvalGraph::kEnhancedBlockKey;
  KyDbEvalGraph* graph = nullptr;
  Zelv::ErrorStatus es = KyDbEvalGraph::getGraph(src, key, graph, KyDb::kForRead);
  if (es == Zelv::eKeyNotFound) return Zelv::eOk;  // a plain block brings nothing
  if (es != Zelv::eOk) return es;

  KyDbObjectPointer<KyDbBlockTableRecord> dst(owner, KyDb::kForWrite);
  if (dst.openStatus() != Zelv::eOk) {
    // The source graph was opened by getGraph() and has no smart pointer around it, so this early
    // return must close it by hand.
    graph->close();
    return dst.openStatus();
  }
  // Remembered so that a failure removes only a dictionary created here, not one the record
  // already had.
  const bool hadDict = !dst->extensionDictionary().isNull();
  es = dst->createExtensionDictionary();
  KyDbObject* clone = nullptr;
  if (es == Zelv::eOk) {
    // This pointer ends with the block, which closes the dictionary before it is opened again for
    // writing further down.
    KyDbObjectPointer<KyDbDictionary> dict(dst->extensionDictionary(), KyDb::kForRead);
    es = dict.openStatus();
    // Owned by the dictionary, not yet in it: the graph it may hold still answers until the
    // copy is complete.
    if (es == Zelv::eOk) es = graph->deepClone(dict, clone, idMap, false);
  }
  graph->close();
  // The engine erases a partial copy; the dictionary made for it goes too.
  auto fail = [&](Zelv::ErrorStatus failed) {
    if (clone) clone->close();
    if (!hadDict) dst->releaseExtensionDictionary();
    return failed;
  };
  if (es != Zelv::eOk) return fail(es);
  // Goes through fail() with a success status because the cleanup is still needed: a dictionary
  // made for a copy that never came is released.
  if (!clone) return fail(Zelv::eOk);  // the map held the graph as cloned already

  // The graph dst held goes with its nodes; setAt alone would leave the nodes behind.
  es = KyDbEvalGraph::removeGraph(dst.object(), key);
  // A missing graph is the normal case for a fresh clone; other errors end the step.
  if (es != Zelv::eOk && es != Zelv::eKeyNotFound) return fail(es);
  KyDbObjectPointer<KyDbDictionary> dict(dst->extensionDictionary(), KyDb::kForWrite);
  if (dict.openStatus() != Zelv::eOk) return fail(dict.openStatus());
  KyDbObjectId id;
  es = dict->setAt(key, clone, id);
  if (es != Zelv::eOk) return fail(es);
  clone->close();
  return Zelv::eOk;
}

// ---- Dynamic blocks and round-trip data ------------------------------------------------------

bool KyDbDynBlockReference::isDynamicBlock(KyDbObjectId blockId) {
  if (!isBlockRecord(blockId) || blockId.isEffectivelyErased()) return false;
  KyDbEvalGraph* graph = nullptr;
  if (KyDbEvalGraph::getGraph(blockId, KyDbEvalGraph::kEnhancedBlockKey, graph, KyDb::kForRead) !=
      Zelv::eOk)
    return false;
  // A graph without nodes does not make the block dynamic.
  const bool any = graph->nodeCount() > 0;
  graph->close();
  return any;
}

Zelv::ErrorStatus kydbiCreateBriskBlockRoundTripData(KyDbBlockTableRecord* record) {
  if (!record) return Zelv::eNullObjectPointer;
  // The caller must have the record open for write, since an extension dictionary may be added to
  // it.
  if (!record->isWriteEnabled()) return Zelv::eInvalidOpenState;
  const bool hadDict = !record->extensionDictionary().isNull();
  Zelv::ErrorStatus es = record->createExtensionDictionary();
  if (es != Zelv::eOk) return es;
  KyDbObjectPointer<KyDbDictionary> dict(record->extensionDictionary(), KyDb::kForWrite);
  if (dict.openStatus() != Zelv::eOk) {
    if (!hadDict) record->releaseExtensionDictionary();
    return dict.openStatus();
  }
  // An entry already under the key is left alone, so repeated calls succeed without adding
  // another.
  if (dict->has(kKyDbRoundTripPurgePreventerKey)) return Zelv::eOk;
  auto* x = new KyDbXrecord;
  KyDbObjectId id;
  es = dict->setAt(kKyDbRoundTripPurgePreventerKey, x, id);
  if (es != Zelv::eOk) {
    // The dictionary did not take the record, so it is still owned here and is deleted. The
    // dictionary is then closed before its owner is asked to release it.
    delete x;
    dict.close();
    if (!hadDict) record->releaseExtensionDictionary();
    return es;
  }
  // Once filed, the record belongs to the database and is closed, not deleted.
  x->close();
  return Zelv::eOk;
}

Zelv::ErrorStatus kydbBlockRepresentationTagBlockEntities(KyDbObjectId blockId) {
  if (blockId.isNull()) return Zelv::eNullObjectId;
  kyHostEvent(L"kydbBlockRepresentationTagBlockEntities " + handleText(blockId));
  return Zelv::eOk;
}

// ---- Properties table ------------------------------------------------------------------------

KyDbEvalNodeId KyDbBlockPropertiesTable::bptNodeId(const KyDbEvalGraph* graph) {
  if (!graph) return kKyDbEvalNullNodeId;
  KyDbEvalNodeIdArray ids;
  graph->getAllNodes(ids);
  for (int i = 0; i < ids.length(); ++i) {
    KyDbObjectId node = graph->nodeObjectId(ids[i]);
    if (!node.isEffectivelyErased() && node.objectClass() &&
        node.objectClass()->isDerivedFrom(KyDbBlockPropertiesTable::desc()))
      return ids[i];
  }
  return kKyDbEvalNullNodeId;
}

Zelv::ErrorStatus KyDbBlockPropertiesTable::tableAudit(std::vector<std::wstring>& errors) {
  // Cleared ahead of the open-state test, so even a refused call leaves no messages from an
  // earlier audit.
  errors.clear();
  if (!isWriteEnabled()) return Zelv::eInvalidOpenState;
  kyHostEvent(L"tableAudit " + handleText(objectId()));
  return Zelv::eOk;
}

// ---- Reference contexts ----------------------------------------------------------------------

KyDbBlockRefContext::KyDbBlockRefContext(KyDbObjectId refId) : ref_(refId) {}

bool KyDbBlockRefContext::isEnhancedBlock() const {
  KyDbObjectPointer<KyDbBlockReference> ref(ref_, KyDb::kForRead);
  // A reference that cannot be opened counts as not enhanced, so forceRepresentation() reports
  // eNotAnEnhancedBlock for it too.
  if (ref.openStatus() != Zelv::eOk) return false;
  return KyDbDynBlockReference::isDynamicBlock(ref->blockTableRecord());
}

Zelv::ErrorStatus KyDbBlockRefContext::forceRepresentation() {
  if (!isEnhancedBlock()) return Zelv::eNotAnEnhancedBlock;
  kyHostEvent(L"forceRepresentation " + handleText(ref_));
  return Zelv::eOk;
}

KyDbCachedBlockRefContextHelper::KyDbCachedBlockRefContextHelper(KyDbObjectId refId) {
  const bool isRef = refId.objectClass() &&
                     refId.objectClass()->isDerivedFrom(KyDbBlockReference::desc()) &&
                     refId.isValid() && !refId.isEffectivelyErased();
  // Other ids, such as null, erased or non-reference ones, get no context.
  if (isRef) ctx_ = new KyDbBlockRefContext(refId);
}

KyDbCachedBlockRefContextHelper::~KyDbCachedBlockRefContextHelper() {
  delete ctx_;
}

// ---- Fields ----------------------------------------------------------------------------------

Zelv::ErrorStatus kydbTranslateFields(KyDbObjectId id, const KyFdTranslateFieldContext& context) {
  if (id.isNull()) return Zelv::eNullObjectId;
  // The map is needed because its size goes into the event below.
  if (!context.idMap) return Zelv::eNullObjectPointer;
  kyHostEvent(L"kydbTranslateFields " + handleText(id) + L" " + std::to_wstring(context.kind) +
              L" " + std::to_wstring(context.options) + L" " +
              std::to_wstring(context.idMap->size()));
  return Zelv::eOk;
}

// ---- Object contexts and paper orientation ---------------------------------------------------

KY_RX_DEFINE_MEMBERS(KyDbPaperOrientationPE)

Zelv::ErrorStatus KyDbPaperOrientationPE::applyPE(KyDbObject* obj, KyDbObjectId viewportId) {
  if (!obj) return Zelv::eNullObjectPointer;
  kyHostEvent(L"KyDbPaperOrientationPE.applyPE " + handleText(obj->objectId()) + L" " +
              handleText(viewportId));
  return Zelv::eOk;
}

// ---- Draw order ------------------------------------------------------------------------------

namespace {

// Reads the filed ids back with the clones in their new order.
class OrderFiler : public KyDbMemoryFiler {
 public:
  // The clone set is held by reference and must outlive the filer, while the order is taken over
  // by value.
  OrderFiler(KyDbDatabase* db, const std::unordered_set<KyDbObjectId, KyDbObjectIdHash>& clones,
             std::vector<KyDbObjectId> order)
      : KyDbMemoryFiler(db, KyDb::kCopyFiler), clones_(clones), order_(std::move(order)) {}
  Zelv::ErrorStatus readId(KyDbObjectId* id) override {
    Zelv::ErrorStatus es = KyDbMemoryFiler::readId(id);
    // Each clone id read is replaced by the next one in the wanted order, and other ids pass
    // through. With clones A, B, C wanted as C, A, B, a filed list A, B, X, C reads back as C, A,
    // X, B.
    if (es == Zelv::eOk && id && clones_.count(*id) && next_ < order_.size()) *id = order_[next_++];
    return es;
  }

 private:
  const std::unordered_set<KyDbObjectId, KyDbObjectIdHash>& clones_;
  std::vector<KyDbObjectId> order_;
  // Counts across the whole life of the filer and is not reset by the rewind below, so one filer
  // serves one read pass.
  size_t next_ = 0;
};

}  // namespace

// Gives the clones in the space the relative order of their originals, while entities that are not
// clones keep their places. The map leads from source entity to clone.
Zelv::ErrorStatus bindSortEntsDict(KyDbBlockTableRecord* space, KyDbObjectId sourceId,
                                   const KyDbIdMapping& idMap) {
  if (!space) return Zelv::eNullObjectPointer;
  if (!space->isWriteEnabled()) return Zelv::eInvalidOpenState;
  if (sourceId.isNull()) return Zelv::eNullObjectId;
  if (!isBlockRecord(sourceId)) return Zelv::eWrongObjectType;
  auto* src = kydbi::peekAs<KyDbBlockTableRecord>(sourceId);
  if (!src) return Zelv::eInvalidInput;

  // The clones in the source's order, and where the space holds them now.
  const std::vector<KyDbObjectId> held = space->entityIds(true);
  std::unordered_set<KyDbObjectId, KyDbObjectIdHash> inSpace(held.begin(), held.end());
  std::vector<KyDbObjectId> wanted;
  std::unordered_set<KyDbObjectId, KyDbObjectIdHash> clones;
  for (const KyDbObjectId& e : src->entityIds(true)) {
    KyDbObjectId c = idMap.valueOf(e);
    // Skips entities that were not cloned, clones living outside this space, and a clone already
    // listed, so wanted names each clone once.
    if (c.isNull() || !inSpace.count(c) || !clones.insert(c).second) continue;
    wanted.push_back(c);
  }
  std::vector<KyDbObjectId> now;
  // The same clones in their present order. If the space holds X, b, a and the source order is a,
  // b, then now is b, a and wanted is a, b, so the record is refiled as X, a, b.
  for (const KyDbObjectId& e : held)
    if (clones.count(e)) now.push_back(e);
  // An order that already matches leaves the record untouched.
  if (now == wanted) return Zelv::eOk;

  // Filed out and read back with the clones' places taken in the wanted order: the record's
  // own filing decides where its list lives.
  OrderFiler f(space->database(), clones, wanted);
  Zelv::ErrorStatus es = space->dwgOutFields(&f);
  // A failed write ends here, before the space has been changed.
  if (es != Zelv::eOk) return es;
  // Writing left the filer at the end of its data; reading has to start from the beginning.
  f.rewind();
  space->assertWriteEnabled();
  return space->dwgInFields(&f);
}
