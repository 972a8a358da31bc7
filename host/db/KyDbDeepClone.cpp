// Deep clone: copies through the copy filer, an id map per call, references translated through
// the map once everything is copied.
#include <algorithm>
#include <functional>
#include <unordered_map>

#include "db/KyDbInternal.h"
#include "ky/kydbclone.h"
#include "ky/kydbents.h"
#include "ky/kydbsymtb.h"
#include "ky/kyed.h"
#include "kyhost/kydbfault.h"
#include "kyhost/kyedfire.h"
#include "kyhost/kyhost.h"

// ---- Id map ----------------------------------------------------------------------------------

// A map that serves call after call grows geometrically, as it would without being sized.
void KyDbIdMappingAccess::reserve(KyDbIdMapping& map, size_t n) {
  const size_t grown = std::max(n, 2 * map.pairs_.size());
  if (n > map.pairs_.capacity()) map.pairs_.reserve(grown);
  if (static_cast<float>(n) > map.index_.bucket_count() * map.index_.max_load_factor())
    map.index_.reserve(grown);
}

Zelv::ErrorStatus KyDbIdMapping::setDestDb(KyDbDatabase* db) {
  if (!db) return Zelv::eNullObjectPointer;
  dest_ = db;
  return Zelv::eOk;
}

Zelv::ErrorStatus KyDbIdMapping::assign(const KyDbIdPair& pair) {
  if (pair.key().isNull()) return Zelv::eNullObjectId;
  // A key already held makes no node: a composition of two maps assigns each of its keys again.
  auto [it, added] = index_.try_emplace(pair.key(), pairs_.size());
  if (added)
    pairs_.push_back(pair);
  else
    pairs_[it->second] = pair;
  return Zelv::eOk;
}

namespace {

// Where the entry after the one found last stands, per thread: a walk that looks keys up in the
// order they were assigned (composing two maps, translating a clone) finds each without hashing.
// The entry itself confirms the hint, so one left by another map or an older state only misses.
struct LookupHint {
  const KyDbIdMapping* map = nullptr;
  size_t next = 0;
};
thread_local LookupHint gHint;

template <class Index>
const KyDbIdPair* findPair(const KyDbIdMapping* map, const std::vector<KyDbIdPair>& pairs,
                           const Index& index, const KyDbObjectId& key) {
  LookupHint& hint = gHint;
  if (hint.map == map && hint.next < pairs.size() && pairs[hint.next].key() == key)
    return &pairs[hint.next++];
  auto it = index.find(key);
  if (it == index.end()) return nullptr;
  hint = {map, it->second + 1};
  return &pairs[it->second];
}

}  // namespace

bool KyDbIdMapping::compute(KyDbIdPair& pair) const {
  const KyDbIdPair* found = findPair(this, pairs_, index_, pair.key());
  if (!found) return false;
  pair = *found;
  return true;
}

KyDbObjectId KyDbIdMapping::valueOf(KyDbObjectId key) const {
  const KyDbIdPair* found = findPair(this, pairs_, index_, key);
  return found ? found->value() : KyDbObjectId();
}

void KyDbIdMapping::clear() {
  pairs_.clear();
  index_.clear();
}

bool KyDbIdMappingIter::getMap(KyDbIdPair& pair) const {
  if (done()) return false;
  pair = map_->pairs()[pos_];
  return true;
}

// ---- Engine ----------------------------------------------------------------------------------

namespace {

int gFailAt = 0;

// The clones of the deepCloneObjects in progress, also those its listeners make, so that a
// failure erases every one of them.
std::vector<KyDbObjectId>* gMade = nullptr;

bool injectedFailure() {
  return gFailAt > 0 && --gFailAt == 0;
}

using kydbi::HandleXlate;
using kydbi::XlateFiler;

void eraseClones(const std::vector<KyDbObjectId>& made) {
  for (auto it = made.rbegin(); it != made.rend(); ++it) {
    KyDbObject* o = nullptr;
    if (kydbOpenKyDbObject(o, *it, KyDb::kForWrite) != Zelv::eOk) continue;
    o->erase();
    o->close();
  }
}

// Adds the filled clone to the owner's database: appended to a block when it is an entity owned
// by a block, otherwise owned without being entered.
Zelv::ErrorStatus addClone(KyDbObject* owner, KyDbObject* clone, KyDbObjectId& id) {
  auto* btr = KyDbBlockTableRecord::cast(owner);
  auto* ent = KyDbEntity::cast(clone);
  if (btr && ent) return btr->appendKyDbEntity(id, ent);
  return owner->database()->addKyDbObject(id, clone, owner->objectId());
}

// Tables and their records are not copied: a record's copy would share its name, and erasing
// a block's copy would take the original's entities with it before its list was translated.
bool copyable(KyRxClass* cls) {
  return cls && !cls->isDerivedFrom(KyDbSymbolTable::desc()) &&
         !cls->isDerivedFrom(KyDbSymbolTableRecord::desc());
}

}  // namespace

void kydbHostFailCloneAt(int n) {
  gFailAt = n > 0 ? n : 0;
}

Zelv::ErrorStatus KyDbObject::deepClone(KyDbObject* owner, KyDbObject*& clone, KyDbIdMapping& idMap,
                                        bool isPrimary) const {
  clone = nullptr;
  if (!owner) return Zelv::eNullObjectPointer;
  if (!stub_ || !owner->database()) return Zelv::eNoDatabase;
  if (!isReadEnabled()) return Zelv::eInvalidOpenState;
  if (!copyable(isA())) return Zelv::eNotApplicable;
  KyDbIdPair known(objectId(), KyDbObjectId(), false);
  if (idMap.compute(known) && known.isCloned() && !known.value().isNull()) return Zelv::eOk;
  if (injectedFailure()) return Zelv::eOutOfMemory;
  KyRxClass* cls = isA();
  KyRxObject* made = cls ? cls->create() : nullptr;
  KyDbObject* copy = KyDbObject::cast(made);
  if (!copy) {
    delete made;
    return Zelv::eNotApplicable;  // a class without a pseudo-constructor cannot be copied
  }

  // Listeners may clone too; a clone made outside deepCloneObjects keeps its own list.
  std::vector<KyDbObjectId> local;
  std::vector<KyDbObjectId>& list = gMade ? *gMade : local;
  auto fail = [&](Zelv::ErrorStatus es) {
    if (!gMade) eraseClones(local);
    return es;
  };

  // Into another database, the records a copy names are given their counterparts as it is
  // read, since joining a database resets what it takes for foreign.
  const bool across = owner->database() != database();
  XlateFiler f(database(), [&](KyDbObjectId id) {
    KyDbObjectId v = across ? idMap.valueOf(id) : KyDbObjectId();
    return v.isNull() ? id : v;
  });
  Zelv::ErrorStatus es = dwgOutFields(&f);
  if (es == Zelv::eOk) es = copy->dwgInFields(&f);
  if (es != Zelv::eOk) {
    delete copy;
    return fail(es);
  }
  KyDbObjectId copyId;
  es = addClone(owner, copy, copyId);
  if (es != Zelv::eOk) {
    delete copy;
    return fail(es);
  }
  list.push_back(copyId);
  idMap.assign(KyDbIdPair(objectId(), copyId, true, isPrimary, true));

  // Owned sub-objects follow their owner; its list then names their copies.
  std::vector<KyDbObjectId> owned;
  getOwnedIds(owned);
  std::unordered_map<KyDbObjectId, KyDbObjectId, KyDbObjectIdHash> ownedCopies;
  for (const KyDbObjectId& subId : owned) {
    if (subId.isEffectivelyErased()) continue;
    KyDbObject* sub = nullptr;
    es = kydbOpenKyDbObject(sub, subId, KyDb::kForRead);
    if (es != Zelv::eOk) break;
    KyDbObject* subCopy = nullptr;
    es = sub->deepClone(copy, subCopy, idMap, false);
    sub->close();
    if (subCopy) subCopy->close();
    if (es != Zelv::eOk) break;
    ownedCopies[subId] = idMap.valueOf(subId);
  }
  if (es == Zelv::eOk && !ownedCopies.empty())
    es = kydbi::refile(copy, [&](KyDbObjectId id) {
      auto it = ownedCopies.find(id);
      return it == ownedCopies.end() ? id : it->second;
    });
  if (es != Zelv::eOk) {
    copy->close();
    return fail(es);
  }
  kydbNotifyCopied(this, copy);
  clone = copy;
  return Zelv::eOk;
}

Zelv::ErrorStatus KyDbDatabase::deepCloneObjects(const KyDbObjectIdArray& ids, KyDbObjectId owner,
                                                 KyDbIdMapping& idMap, bool deferXlation) {
  if (kydbHostFaultFires(KyDbHostStep::kDeepCloneObjects)) return Zelv::eOutOfMemory;
  if (deferXlation) return Zelv::eNotApplicable;
  if (gMade) return Zelv::eInvalidOpenState;  // a listener may not start a clone of its own
  if (owner.isNull()) return Zelv::eNullObjectId;
  if (owner.database() != this || !owner.isValid()) return Zelv::eInvalidInput;
  if (owner.isEffectivelyErased()) return Zelv::eWasErased;
  if (idMap.destDb() && idMap.destDb() != this) return Zelv::eInvalidInput;
  const bool ownerIsBlock =
      owner.objectClass() && owner.objectClass()->isDerivedFrom(KyDbBlockTableRecord::desc());
  KyDbErasedTest erased;
  for (int i = 0; i < ids.length(); ++i) {
    const KyDbObjectId& id = ids[i];
    if (id.isNull()) return Zelv::eNullObjectId;
    if (id.database() != this || !id.isValid()) return Zelv::eInvalidInput;
    if (erased(id)) return Zelv::eWasErased;
    KyRxClass* cls = id.objectClass();
    if (!copyable(cls)) return Zelv::eNotApplicable;
    if (cls && cls->isDerivedFrom(KyDbEntity::desc()) && !ownerIsBlock)
      return Zelv::eWrongObjectType;
    // An object cannot be copied into itself or into what it owns.
    for (KyDbStub* s = owner.stub(); s; s = s->owner)
      if (s == id.stub()) return Zelv::eInvalidInput;
  }
  return kydbi::runDeepClone(this, ids, owner, idMap, [&] {
    const Zelv::ErrorStatus es = kydbi::dynBlockCloneStep(owner, idMap);
    return es == Zelv::eOk ? kydbi::assocCloneStep(owner, idMap) : es;
  });
}

Zelv::ErrorStatus kydbi::runDeepClone(KyDbDatabase* src, const KyDbObjectIdArray& ids,
                                      KyDbObjectId owner, KyDbIdMapping& idMap,
                                      const std::function<Zelv::ErrorStatus()>& beforeXlation) {
  if (gMade) return Zelv::eInvalidOpenState;
  KyDbDatabase* dest = owner.database();
  idMap.setDestDb(dest);
  idMap.setOrigDb(src);
  // Sized once for the primary objects, so that the map does not rehash as it fills.
  KyDbIdMappingAccess::reserve(idMap, static_cast<size_t>(idMap.size() + ids.length()));

  KyEditor* ed = kyedEditor();
  std::vector<KyDbObjectId> made;
  gMade = &made;
  // A listener's exception must not leave the engine believing a call is still running.
  struct CallGuard {
    ~CallGuard() { gMade = nullptr; }
  } guard;
  Zelv::ErrorStatus es = Zelv::eOk;
  if (ed) KyEdFire::beginDeepClone(*ed, dest, idMap);

  KyDbObject* ownerObj = nullptr;
  es = kydbOpenKyDbObject(ownerObj, owner, KyDb::kForWrite);
  for (int i = 0; es == Zelv::eOk && i < ids.length(); ++i) {
    KyDbObject* src = nullptr;
    es = kydbOpenKyDbObject(src, ids[i], KyDb::kForRead);
    if (es != Zelv::eOk) break;
    KyDbObject* clone = nullptr;
    es = src->deepClone(ownerObj, clone, idMap, true);
    src->close();
    if (clone) clone->close();
  }
  if (ownerObj) ownerObj->close();
  if (es == Zelv::eOk && beforeXlation) es = beforeXlation();

  if (es == Zelv::eOk && ed) KyEdFire::beginDeepCloneXlation(*ed, idMap, &es);

  if (es == Zelv::eOk) {
    HandleXlate byHandle;
    byHandle.reserve(idMap.pairs().size());
    const bool across = dest != src;
    for (const KyDbIdPair& p : idMap.pairs())
      if (p.isCloned() && !p.value().isNull()) byHandle[p.key().handle().value()] = p.value();
    // A reference into the source that the map does not translate cannot cross into another
    // database: it is dropped.
    auto xlate = [&](KyDbObjectId id) {
      KyDbIdPair p(id, KyDbObjectId(), false);
      if (idMap.compute(p) && p.isCloned() && !p.value().isNull()) return p.value();
      return id.isNull() || id.database() == dest ? id : KyDbObjectId();
    };
    for (const KyDbObjectId& cloneId : made) {
      if (cloneId.isErased()) continue;
      KyDbObject* c = nullptr;
      es = kydbOpenKyDbObject(c, cloneId, KyDb::kForWrite);
      if (es != Zelv::eOk) break;
      es = kydbi::translateObject(c, xlate, byHandle, across);
      c->close();
      if (es != Zelv::eOk) break;
    }
  }

  gMade = nullptr;
  if (es != Zelv::eOk) {
    eraseClones(made);
    if (ed) KyEdFire::abortDeepClone(*ed, idMap);
    return es;
  }
  if (ed) KyEdFire::endDeepClone(*ed, idMap);
  return Zelv::eOk;
}

namespace {
void cloneReset() {
  gFailAt = 0;
  gMade = nullptr;
}
KyHostSubsystemRegistrar gCloneSubsystem({"clone", 21, &cloneReset, nullptr, nullptr, nullptr,
                                          &cloneReset});
}  // namespace
