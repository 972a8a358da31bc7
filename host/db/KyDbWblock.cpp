// Writing a block, or some entities, into a new database on the clone engine.
#include <memory>
#include <set>
#include <unordered_set>

#include "db/KyDbInternal.h"
#include "ky/kydb.h"
#include "ky/kydbclone.h"
#include "ky/kydbents.h"
#include "ky/kydbsymtb.h"

namespace {

// The editor's recovery marker names a stash of its own drawing: carried into another drawing
// it would make that drawing's recovery take its content for a stash.
constexpr wchar_t kRecoveryMarkerApp[] = L"KYAUTHENVIRON";

// An id without a class answers false before the derived-from test could run on a null pointer.
// The list form of wblock depends on this when an entity has no owner and a null id is passed.
bool isOfClass(KyDbObjectId id, KyRxClass* cls) {
  return cls && id.objectClass() && id.objectClass()->isDerivedFrom(cls);
}

// One wblock: the records the clones depend on are matched or made in the destination before
// the engine runs, their pairs in the map, so that the engine's translation reaches them.
class Writer {
 public:
  // Both databases are borrowed. The destination stays in the caller's unique_ptr, which must
  // outlive the Writer.
  Writer(KyDbDatabase* src, KyDbDatabase* dst) : src_(src), dst_(dst) {}

  // Handed out by reference because one map serves the whole write: scan fills it before the
  // engine runs, and cloneNested and cloneDictionary go on using it during the engine's call.
  KyDbIdMapping& map() { return map_; }

  // The written block becomes the new model space: references to it (owners) point there.
  void standFor(KyDbObjectId block) {
    // Marked as seen so that a reference leading back to the block is not scanned, which would
    // bring a second copy of it as a nested block.
    seen_.insert(block);
    map_.assign(KyDbIdPair(block, dst_->modelSpaceId(), true, false, true));
  }

  // Walks an object, what it owns and what it refers to, bringing the records it depends on.
  Zelv::ErrorStatus scan(KyDbObjectId id) {
    // The id enters seen_ before the object is read, so cycles end: if A refers to B and B to A,
    // the second visit to A returns at once. Null ids and ids of other databases count as nothing
    // to do.
    if (id.isNull() || id.database() != src_ || !seen_.insert(id).second) return Zelv::eOk;
    // A stale reference is passed over and does not fail the whole write.
    if (id.isEffectivelyErased() || !id.isValid()) return Zelv::eOk;
    // Table records are matched by name or remade field by field, so they leave the general walk
    // here.
    if (isOfClass(id, KyDbSymbolTableRecord::desc())) return bringRecord(id);
    KyDbObjectPointer<KyDbObject> obj(id, KyDb::kForRead);
    if (obj.openStatus() != Zelv::eOk) return obj.openStatus();
    // Names are only gathered here; registerApps must add them to the destination before the
    // engine clones the objects that carry them.
    for (const std::wstring& app : obj->xDataApplications()) apps_.insert(app);
    // Filing the object into memory exposes its references as id values, so the walk needs no
    // knowledge of each class's layout.
    KyDbMemoryFiler f(src_, KyDb::kCopyFiler);
    if (Zelv::ErrorStatus es = obj->dwgOutFields(&f); es != Zelv::eOk) return es;
    std::vector<KyDbObjectId> refs;
    for (const KyDbFiledValue& v : f.values())
      if (const auto* ref = std::get_if<KyDbObjectId>(&v.v)) refs.push_back(*ref);
    // Owned ids join the filed ones. An id present in both lists costs nothing, since seen_ drops
    // the second visit.
    obj->getOwnedIds(refs);
    // Closed before the recursion, so a long chain of references does not keep each object along
    // it open.
    obj.close();
    for (const KyDbObjectId& ref : refs)
      if (Zelv::ErrorStatus es = scan(ref); es != Zelv::eOk) return es;
    return Zelv::eOk;
  }

  // Has to run after the last scan, when apps_ is complete, and before the engine's call. The
  // first failure ends it.
  Zelv::ErrorStatus registerApps() {
    for (const std::wstring& app : apps_)
      if (Zelv::ErrorStatus es = kydbRegAppIn(dst_, app.c_str()); es != Zelv::eOk) return es;
    return Zelv::eOk;
  }

  // Inside the engine's call: the entities of the nested blocks, then the source record's
  // extension dictionary entries into the new model space's.
  Zelv::ErrorStatus cloneNested() {
    // The pairs were recorded by bringBlock during the scan, so each destination record already
    // exists when its entities are cloned, whatever order the blocks refer to each other in.
    for (const auto& [srcBlock, dstBlock] : blocks_) {
      KyDbObjectPointer<KyDbBlockTableRecord> from(srcBlock, KyDb::kForRead);
      if (from.openStatus() != Zelv::eOk) return from.openStatus();
      KyDbObjectPointer<KyDbBlockTableRecord> into(dstBlock, KyDb::kForWrite);
      if (into.openStatus() != Zelv::eOk) return into.openStatus();
      for (const KyDbObjectId& e : from->entityIds()) {
        if (Zelv::ErrorStatus es = cloneInto(e, into); es != Zelv::eOk) return es;
      }
    }
    return Zelv::eOk;
  }

  Zelv::ErrorStatus cloneDictionary(KyDbObjectId srcDictId) {
    // The list form of wblock passes a null id here, and a block may have no dictionary; both are
    // success.
    if (srcDictId.isNull() || srcDictId.isEffectivelyErased()) return Zelv::eOk;
    KyDbObjectPointer<KyDbDictionary> from(srcDictId, KyDb::kForRead);
    if (from.openStatus() != Zelv::eOk) return from.openStatus();
    KyDbObjectPointer<KyDbBlockTableRecord> ms(dst_->modelSpaceId(), KyDb::kForWrite);
    if (ms.openStatus() != Zelv::eOk) return ms.openStatus();
    // Must come before extensionDictionary() is read below, which needs a dictionary to open.
    if (Zelv::ErrorStatus es = ms->createExtensionDictionary(); es != Zelv::eOk) return es;
    KyDbObjectPointer<KyDbDictionary> into(ms->extensionDictionary(), KyDb::kForWrite);
    if (into.openStatus() != Zelv::eOk) return into.openStatus();
    // Paired before the entries are cloned, so that their references to the source dictionary
    // translate to the new one.
    map_.assign(KyDbIdPair(srcDictId, into->objectId(), true, false, true));
    for (const auto& [key, id] : from->entries()) {
      KyDbObjectPointer<KyDbObject> entry(id, KyDb::kForRead);
      if (entry.openStatus() != Zelv::eOk) return entry.openStatus();
      KyDbObject* clone = nullptr;
      Zelv::ErrorStatus es = entry->deepClone(into, clone, map_, false);
      if (es != Zelv::eOk) return es;
      // The engine may succeed without producing a clone; the key is then left out of the new
      // dictionary.
      if (!clone) continue;
      KyDbObjectId cloneId;
      es = into->setAt(key.c_str(), clone, cloneId);
      // Closed before the status is tested, so a failed setAt does not leave the clone open.
      clone->close();
      if (es != Zelv::eOk) return es;
    }
    return Zelv::eOk;
  }

 private:
  Zelv::ErrorStatus cloneInto(KyDbObjectId e, KyDbBlockTableRecord* into) {
    KyDbObjectPointer<KyDbObject> ent(e, KyDb::kForRead);
    if (ent.openStatus() != Zelv::eOk) return ent.openStatus();
    KyDbObject* clone = nullptr;
    Zelv::ErrorStatus es = ent->deepClone(into, clone, map_, false);
    // A clone can exist even when the status is an error, so closing depends on the pointer and
    // not on the status.
    if (clone) clone->close();
    return es;
  }

  // A record of the same name in the destination stands for the source's; otherwise a copy of
  // the record's own fields is added to the matching table.
  Zelv::ErrorStatus bringRecord(KyDbObjectId id) {
    if (isOfClass(id, KyDbLayerTableRecord::desc())) return bringLayer(id);
    if (isOfClass(id, KyDbLinetypeTableRecord::desc())) return bringLinetype(id);
    if (isOfClass(id, KyDbBlockTableRecord::desc())) return bringBlock(id);
    // Only the name is taken from an application record. No pair is made for it; registerApps sees
    // to the name later.
    if (isOfClass(id, KyDbRegAppTableRecord::desc())) {
      KyDbObjectPointer<KyDbRegAppTableRecord> rec(id, KyDb::kForRead);
      if (rec.openStatus() != Zelv::eOk) return rec.openStatus();
      apps_.insert(rec->name());
    }
    return Zelv::eOk;
  }

  // Matches by name first: if the destination already holds a layer of the same name, the source
  // layer is paired with it and fill never runs, so the existing colour and linetype stay.
  // Otherwise a new record gets the name, then whatever fill copies, then its place in the table.
  // On success the map holds a pair for id, which bringLayer and bringBlock rely on.
  template <class Table, class Record, class Fill>
  Zelv::ErrorStatus bring(KyDbObjectId id, Fill fill) {
    KyDbObjectPointer<Record> rec(id, KyDb::kForRead);
    if (rec.openStatus() != Zelv::eOk) return rec.openStatus();
    Table* table = nullptr;
    Zelv::ErrorStatus es = dst_->getSymbolTable(table, KyDb::kForRead);
    if (es != Zelv::eOk) return es;
    KyDbObjectId existing;
    es = table->getAt(rec->name().c_str(), existing);
    // Closed on both outcomes, because the table is opened again for write further down.
    table->close();
    if (es == Zelv::eOk) {
      map_.assign(KyDbIdPair(id, existing, true, false, true));
      return Zelv::eOk;
    }
    // Held by the unique_ptr until the table has accepted it, so a failure in setName, fill or add
    // deletes the record.
    auto made = std::make_unique<Record>();
    if (es = made->setName(rec->name().c_str()); es != Zelv::eOk) return es;
    if (es = fill(rec.object(), made.get()); es != Zelv::eOk) return es;
    if (es = dst_->getSymbolTable(table, KyDb::kForWrite); es != Zelv::eOk) return es;
    KyDbObjectId madeId;
    es = table->add(madeId, made.get());
    table->close();
    if (es != Zelv::eOk) return es;
    // The database owns the record once add has succeeded, so it is released and closed, not
    // deleted.
    made.release()->close();
    map_.assign(KyDbIdPair(id, madeId, true, false, true));
    return Zelv::eOk;
  }

  Zelv::ErrorStatus bringLinetype(KyDbObjectId id) {
    return bring<KyDbLinetypeTable, KyDbLinetypeTableRecord>(
        id, [](KyDbLinetypeTableRecord* from, KyDbLinetypeTableRecord* to) {
          to->setComments(from->comments().c_str());
          to->setPatternLength(from->patternLength());
          // The count goes first because the dash lengths are set by index: with three dashes the
          // loop fills 0, 1 and 2, and stops at the first error.
          Zelv::ErrorStatus es = to->setNumDashes(from->numDashes());
          for (int i = 0; es == Zelv::eOk && i < from->numDashes(); ++i)
            es = to->setDashLengthAt(i, from->dashLengthAt(i));
          return es;
        });
  }

  Zelv::ErrorStatus bringLayer(KyDbObjectId id) {
    KyDbObjectId linetype;
    {
      // The inner scope closes the layer before its linetype is scanned and before bring opens the
      // layer again.
      KyDbObjectPointer<KyDbLayerTableRecord> rec(id, KyDb::kForRead);
      if (rec.openStatus() != Zelv::eOk) return rec.openStatus();
      linetype = rec->linetypeObjectId();
    }
    // The linetype needs its pair before the layer is filled, since the fill looks it up in the
    // map. If another layer brought it already, this returns at once and the pair is there.
    if (Zelv::ErrorStatus es = scan(linetype); es != Zelv::eOk) return es;
    return bring<KyDbLayerTable, KyDbLayerTableRecord>(
        id, [&](KyDbLayerTableRecord* from, KyDbLayerTableRecord* to) {
          to->setIsOff(from->isOff());
          to->setIsLocked(from->isLocked());
          to->setColorIndex(from->colorIndex());
          to->setLinetypeObjectId(map_.valueOf(linetype));
          return to->setIsFrozen(from->isFrozen());
        });
  }

  // A nested block: the record now, its entities inside the engine's call.
  Zelv::ErrorStatus bringBlock(KyDbObjectId id) {
    // The source's own spaces are not nested blocks. Walking one because something refers to it
    // would pull in the dependencies of all its entities.
    if (id == src_->modelSpaceId() || id == src_->paperSpaceId()) return Zelv::eOk;
    Zelv::ErrorStatus es = bring<KyDbBlockTable, KyDbBlockTableRecord>(
        id, [](KyDbBlockTableRecord* from, KyDbBlockTableRecord* to) {
          Zelv::ErrorStatus es = to->setOrigin(from->origin());
          if (es == Zelv::eOk) es = to->setComments(from->comments().c_str());
          // The path is copied only for an external reference; an ordinary block has none to carry
          // over.
          if (es == Zelv::eOk && from->isFromExternalReference())
            es = to->setPathName(from->pathName().c_str());
          return es;
        });
    if (es != Zelv::eOk) return es;
    // bring has just made the pair, so valueOf finds it. Recording the block before the walk below
    // puts it ahead of blocks met inside it: if A holds a reference to B, the list reads A, B.
    blocks_.emplace_back(id, map_.valueOf(id));
    KyDbObjectPointer<KyDbBlockTableRecord> rec(id, KyDb::kForRead);
    if (rec.openStatus() != Zelv::eOk) return rec.openStatus();
    std::vector<KyDbObjectId> ents = rec->entityIds();
    rec.close();
    // The entities are scanned only for what they depend on; no clone is made here. A block that
    // reaches itself through its entities ends at seen_.
    for (const KyDbObjectId& e : ents)
      if (es = scan(e); es != Zelv::eOk) return es;
    return Zelv::eOk;
  }

  KyDbDatabase* src_;
  KyDbDatabase* dst_;
  KyDbIdMapping map_;
  // Source ids already visited; it both ends cycles and saves repeated work.
  std::unordered_set<KyDbObjectId, KyDbObjectIdHash> seen_;
  // Compared by exact text, so names that differ only in case are separate entries.
  std::set<std::wstring> apps_;
  // Source block and its destination record, filled by bringBlock and read by cloneNested.
  std::vector<std::pair<KyDbObjectId, KyDbObjectId>> blocks_;
};

// The record's own data onto the new model space: description and extended data, the marker
// left behind.
Zelv::ErrorStatus copyRecordData(KyDbObjectId srcBlock, KyDbDatabase* dst) {
  KyDbObjectPointer<KyDbBlockTableRecord> from(srcBlock, KyDb::kForRead);
  if (from.openStatus() != Zelv::eOk) return from.openStatus();
  KyDbObjectPointer<KyDbBlockTableRecord> ms(dst->modelSpaceId(), KyDb::kForWrite);
  if (ms.openStatus() != Zelv::eOk) return ms.openStatus();
  Zelv::ErrorStatus es = ms->setComments(from->comments().c_str());
  for (const std::wstring& app : from->xDataApplications()) {
    if (es != Zelv::eOk) break;
    // Compared without regard to case, so the marker is left behind however it is spelt.
    if (kydbi::sameNoCase(app, kRecoveryMarkerApp)) continue;
    KyResBuf* chain = from->xData(app.c_str());
    if (chain) es = ms->setXData(chain);
    // The chain is released here whether or not setXData succeeded; an error is caught by the test
    // at the top of the next round.
    kyutRelRb(chain);
  }
  return es;
}

// Shared by both forms of wblock; a null block means the list form, which has no record data or
// dictionary to carry over. On failure out is not touched, and the half-built database goes with
// its unique_ptr.
Zelv::ErrorStatus write(KyDbDatabase* src, KyDbDatabase*& out, const KyDbObjectIdArray& ids,
                        KyDbObjectId block, const KyGePoint3d& base) {
  auto dst = std::make_unique<KyDbDatabase>(true);
  Writer w(src, dst.get());
  Zelv::ErrorStatus es = Zelv::eOk;
  KyDbObjectId dict;
  // Has to precede the scans, or a reference to the block met there would bring it in by name.
  if (!block.isNull()) w.standFor(block);
  for (int i = 0; es == Zelv::eOk && i < ids.length(); ++i) es = w.scan(ids[i]);
  if (!block.isNull()) {
    KyDbObjectPointer<KyDbObject> rec(block, KyDb::kForRead);
    // An error from the scans takes precedence over the status of this open.
    es = es == Zelv::eOk ? rec.openStatus() : es;
    if (es == Zelv::eOk) {
      dict = rec->extensionDictionary();
      // scan never visits the block itself, since standFor marked it as seen, so its applications
      // are registered here, before copyRecordData sets data under them.
      for (const std::wstring& app : rec->xDataApplications())
        if (!kydbi::sameNoCase(app, kRecoveryMarkerApp)) es = kydbRegAppIn(dst.get(), app.c_str());
    }
    // Closed first because copyRecordData opens the same record again.
    rec.close();
    if (es == Zelv::eOk) es = w.scan(dict);
    if (es == Zelv::eOk) es = copyRecordData(block, dst.get());
  }
  if (es == Zelv::eOk) es = w.registerApps();
  if (es == Zelv::eOk)
    es = kydbi::runDeepClone(src, ids, dst->modelSpaceId(), w.map(), [&] {
      Zelv::ErrorStatus inner = w.cloneNested();
      if (inner == Zelv::eOk) inner = w.cloneDictionary(dict);
      return inner;
    });
  if (es != Zelv::eOk) return es;
  // The block's origin, or the point given by the caller, becomes the insertion base of the new
  // drawing.
  dst->setHeaderVar(L"INSBASE", KyHostValue(base));
  // Ownership passes to the caller only after every step has succeeded.
  out = dst.release();
  return Zelv::eOk;
}

// What both forms refuse: a bad id or one of another database.
Zelv::ErrorStatus checkId(const KyDbDatabase* db, KyDbObjectId id) {
  // Null is tested first to get its own status: a null id gives eNullObjectId, an id of another
  // drawing eInvalidInput.
  if (id.isNull()) return Zelv::eNullObjectId;
  if (id.database() != db || !id.isValid()) return Zelv::eInvalidInput;
  if (id.isEffectivelyErased()) return Zelv::eWasErased;
  return Zelv::eOk;
}

}  // namespace

Zelv::ErrorStatus KyDbDatabase::wblock(KyDbDatabase*& out, KyDbObjectId blockId) {
  out = nullptr;
  if (Zelv::ErrorStatus es = checkId(this, blockId); es != Zelv::eOk) return es;
  if (!isOfClass(blockId, KyDbBlockTableRecord::desc())) return Zelv::eWrongObjectType;
  KyDbObjectPointer<KyDbBlockTableRecord> rec(blockId, KyDb::kForRead);
  if (rec.openStatus() != Zelv::eOk) return rec.openStatus();
  if (rec->isFromExternalReference()) return Zelv::eInvalidInput;
  KyDbObjectIdArray ids;
  // The ids are copied out so that the record can be closed before write opens it again.
  for (const KyDbObjectId& e : rec->entityIds()) ids.append(e);
  const KyGePoint3d base = rec->origin();
  rec.close();
  return write(this, out, ids, blockId, base);
}

Zelv::ErrorStatus KyDbDatabase::wblock(KyDbDatabase*& out, const KyDbObjectIdArray& ids,
                                       const KyGePoint3d& basePoint) {
  out = nullptr;
  // The whole list is checked before a database is made, so one bad id refuses the call with
  // nothing to undo.
  for (int i = 0; i < ids.length(); ++i) {
    if (Zelv::ErrorStatus es = checkId(this, ids[i]); es != Zelv::eOk) return es;
    if (!isOfClass(ids[i], KyDbEntity::desc())) return Zelv::eWrongObjectType;
    if (!isOfClass(ids[i].stub()->owner ? KyDbObjectId(ids[i].stub()->owner) : KyDbObjectId(),
                   KyDbBlockTableRecord::desc()))
      return Zelv::eInvalidInput;  // an attribute goes with its reference
  }
  return write(this, out, ids, KyDbObjectId(), basePoint);
}
