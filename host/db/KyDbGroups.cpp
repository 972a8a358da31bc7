/*
 * Keeps named groups of entities in a dictionary that hangs off the drawing's named objects
 * dictionary, and adds the open that ignores locked layers and the preview icon of block records.
 * A group holds its members twice, as an ordered list and as an index for quick lookup, and the
 * two must change together. The free functions find groups through the dictionary and look at them
 * without opening them; they open a group for write only to change it. The class must be
 * registered before a drawing with groups is read.
 */
#include "ky/kydbgroup.h"

#include <algorithm>
#include <utility>

#include "db/KyDbInternal.h"
#include "ky/kydbents.h"
#include "ky/kydbsymtb.h"
#include "kyhost/kyhost.h"

KY_RX_DEFINE_MEMBERS(KyDbEntityGroup)

namespace {

// The largest counts that readList accepts for members and icon bytes, 67108864 and 16777216; a
// larger or negative count fails before an item is read.
constexpr std::int32_t kMaxMembers = 1 << 26;
constexpr std::int32_t kMaxIconBytes = 1 << 24;

// Asks the id for its class, so the entity itself need not be opened.
bool isEntityOf(KyDbObjectId id, const KyDbDatabase* db) {
  return id.database() == db && id.isValid() && id.objectClass() &&
         id.objectClass()->isDerivedFrom(KyDbEntity::desc());
}

// Validity of a would-be member, before anything changes.
Zelv::ErrorStatus checkMember(KyDbObjectId id, const KyDbDatabase* db) {
  if (id.isNull()) return Zelv::eNullObjectId;
  return isEntityOf(id, db) ? Zelv::eOk : Zelv::eInvalidInput;
}

// Passes create as false, so a mere query never adds the dictionary to a drawing; without one the
// result is empty. Entries that are not groups are left out, so callers may use the result of
// peekAs on these ids directly.
std::vector<KyDbObjectId> groupIds(KyDbDatabase* db) {
  std::vector<KyDbObjectId> out;
  KyDbObjectId dictId;
  if (kydbGetGroupDictionary(db, dictId, false) != Zelv::eOk) return out;
  auto* dict = kydbi::peekAs<KyDbDictionary>(dictId);
  if (!dict) return out;
  for (const auto& entry : dict->entries(true))  // erased groups too: callers choose
    if (kydbi::peekAs<KyDbEntityGroup>(entry.second)) out.push_back(entry.second);
  return out;
}

}  // namespace

// ---- Groups --------------------------------------------------------------------------------

Zelv::ErrorStatus KyDbEntityGroup::setDescription(const wchar_t* text) {
  // Null text is stored as an empty description.
  return kydbi::setField(this, description_, std::wstring(text ? text : L""));
}

// All refusals come before assertWriteEnabled, so a refused append does not count as a change to
// the group.
Zelv::ErrorStatus KyDbEntityGroup::append(KyDbObjectId id) {
  if (!isWriteEnabled()) return Zelv::eInvalidOpenState;
  if (Zelv::ErrorStatus es = checkMember(id, database()); es != Zelv::eOk) return es;
  if (has(id)) return Zelv::eDuplicateKey;
  // Must precede the change, because the object's earlier state is filed at the first write of a
  // session.
  assertWriteEnabled();
  members_.push_back(id);
  index_.insert(id);
  return Zelv::eOk;
}

Zelv::ErrorStatus KyDbEntityGroup::remove(KyDbObjectId id) {
  if (!isWriteEnabled()) return Zelv::eInvalidOpenState;
  if (!has(id)) return Zelv::eKeyNotFound;
  assertWriteEnabled();
  // The find cannot miss: has answered from the index, which holds the same ids as the list.
  members_.erase(std::find(members_.begin(), members_.end(), id));
  index_.erase(id);
  return Zelv::eOk;
}

Zelv::ErrorStatus KyDbEntityGroup::clear() {
  if (!isWriteEnabled()) return Zelv::eInvalidOpenState;
  // Clearing an empty group succeeds without starting a write.
  if (members_.empty()) return Zelv::eOk;
  assertWriteEnabled();
  members_.clear();
  index_.clear();
  return Zelv::eOk;
}

bool KyDbEntityGroup::has(KyDbObjectId id) const {
  return !id.isNull() && index_.count(id) != 0;
}

// A member listed twice (a hand-edited file) is kept once, where it first stands.
void KyDbEntityGroup::reindex() {
  index_.clear();
  std::vector<KyDbObjectId> unique;
  // The insert reports false for an id already met, so A, B, null, A becomes A, B.
  for (const KyDbObjectId& id : members_)
    if (!id.isNull() && index_.insert(id).second) unique.push_back(id);
  members_ = std::move(unique);
}

std::vector<KyDbObjectId> KyDbEntityGroup::allEntityIds(bool includeErased) const {
  return kydbi::liveIds(members_, includeErased);
}

Zelv::ErrorStatus KyDbEntityGroup::dwgOutFields(KyDbDwgFiler* f) const {
  KyDbObject::dwgOutFields(f);
  f->setFieldName("description");
  f->writeString(description_);
  // A drawing file holds no erased objects, so it cannot name erased members either.
  const bool all = f->filerType() != KyDb::kFileFiler;
  // The ids are gathered first so that the count matches what follows: with three members and one
  // erased, a drawing file gets 2 and two ids, other filers 3 and three ids. An entity whose owner
  // is erased counts as erased too.
  std::vector<KyDbObjectId> kept;
  for (const KyDbObjectId& id : members_)
    if (all || !id.isEffectivelyErased()) kept.push_back(id);
  f->setFieldName("members");
  f->writeInt32(static_cast<std::int32_t>(kept.size()));
  // Soft pointers, since a group refers to its members without owning them.
  for (const KyDbObjectId& id : kept) f->writeSoftPointerId(id);
  return f->filerStatus();
}

Zelv::ErrorStatus KyDbEntityGroup::dwgInFields(KyDbDwgFiler* f) {
  KyDbObject::dwgInFields(f);
  assertWriteEnabled();
  f->setFieldName("description");
  f->readString(&description_);
  Zelv::ErrorStatus es = kydbi::readList(f, members_, "members", kMaxMembers,
                                         [&](KyDbObjectId& id) { f->readSoftPointerId(&id); });
  // Also runs after a failed read: readList then left the old members in place, and the index is
  // rebuilt from them.
  reindex();
  return es;
}

// Yields the id of the group dictionary, or null with an error. With create false, a drawing
// without one gives eKeyNotFound and stays unchanged.
Zelv::ErrorStatus kydbGetGroupDictionary(KyDbDatabase* db, KyDbObjectId& dictId, bool create) {
  dictId = KyDbObjectId::kNull;
  if (!db) return Zelv::eNoDatabase;
  KyDbObjectPointer<KyDbDictionary> nod(db->namedObjectsDictionaryId(), KyDb::kForRead);
  if (nod.openStatus() != Zelv::eOk) return nod.openStatus();
  if (nod->getAt(kydbGroupDictionaryName, dictId) == Zelv::eOk) return Zelv::eOk;
  if (!create) return Zelv::eKeyNotFound;
  // Opened for read at first and upgraded only here, so that a plain lookup needs no write access.
  if (Zelv::ErrorStatus es = nod->upgradeOpen(); es != Zelv::eOk) return es;
  auto* dict = new KyDbDictionary();
  Zelv::ErrorStatus es = nod->setAt(kydbGroupDictionaryName, dict, dictId);
  if (es != Zelv::eOk) {
    // Until setAt succeeds the new dictionary belongs to this function; afterwards it belongs to
    // the database and is only closed.
    delete dict;
    dictId = KyDbObjectId::kNull;
    return es;
  }
  dict->close();
  return Zelv::eOk;
}

Zelv::ErrorStatus kydbAddGroup(KyDbDatabase* db, const wchar_t* name,
                               const KyDbObjectIdArray& members, KyDbObjectId* groupId) {
  if (groupId) *groupId = KyDbObjectId::kNull;
  if (!db) return Zelv::eNoDatabase;
  if (!name || !*name) return Zelv::eInvalidInput;
  // Members are checked before anything is created, so a null, foreign or repeated one leaves the
  // drawing as it was. The list then supplies the members in the caller's order.
  std::vector<KyDbObjectId> seen;
  for (int i = 0; i < members.length(); ++i) {
    if (Zelv::ErrorStatus es = checkMember(members[i], db); es != Zelv::eOk) return es;
    if (std::find(seen.begin(), seen.end(), members[i]) != seen.end()) return Zelv::eDuplicateKey;
    seen.push_back(members[i]);
  }
  KyDbObjectId dictId;
  bool hadDict = kydbGetGroupDictionary(db, dictId, false) == Zelv::eOk;
  if (hadDict) {
    // This read open ends with the block, ahead of the write open of the same dictionary below.
    KyDbObjectPointer<KyDbDictionary> d(dictId, KyDb::kForRead);
    if (d.openStatus() != Zelv::eOk) return d.openStatus();
    if (d->has(name)) return Zelv::eDuplicateKey;
  } else if (Zelv::ErrorStatus es = kydbGetGroupDictionary(db, dictId, true); es != Zelv::eOk) {
    return es;
  }
  KyDbObjectPointer<KyDbDictionary> dict(dictId, KyDb::kForWrite);
  if (dict.openStatus() != Zelv::eOk) return dict.openStatus();
  auto* group = new KyDbEntityGroup();
  KyDbObjectId id;
  Zelv::ErrorStatus es = dict->setAt(name, group, id);
  if (es != Zelv::eOk) {
    delete group;
    return es;
  }
  for (const KyDbObjectId& m : seen) group->append(m);  // checked above
  group->close();
  if (groupId) *groupId = id;
  return Zelv::eOk;
}

// The array is emptied first, even when the id is refused. An entity in no group gives eOk and an
// empty array.
Zelv::ErrorStatus kydbGroupsOf(KyDbObjectId entity, KyDbObjectIdArray& groups) {
  groups.setLogicalLength(0);
  if (entity.isNull()) return Zelv::eNullObjectId;
  for (const KyDbObjectId& g : groupIds(entity.database())) {
    if (g.isEffectivelyErased()) continue;
    if (kydbi::peekAs<KyDbEntityGroup>(g)->has(entity)) groups.append(g);
  }
  return Zelv::eOk;
}

Zelv::ErrorStatus cleanItOfAllGroups(const KyDbEntity* entity) {
  if (!entity) return Zelv::eNullObjectPointer;
  if (entity->isNewObject()) return Zelv::eNoDatabase;
  const KyDbObjectId id = entity->objectId();
  // Erased groups too: unerasing one must not bring the entity back into it.
  for (const KyDbObjectId& g : groupIds(entity->database())) {
    // Tested without opening, so groups that do not hold the entity are never opened for write.
    if (!kydbi::peekAs<KyDbEntityGroup>(g)->has(id)) continue;
    KyDbObjectPointer<KyDbEntityGroup> group(g, KyDb::kForWrite, true);
    // Stops at the first group that does not open; removals from earlier groups stay.
    if (group.openStatus() != Zelv::eOk) return group.openStatus();
    group->remove(id);
  }
  return Zelv::eOk;
}

// ---- Locked layers -------------------------------------------------------------------------

Zelv::ErrorStatus kydbForceOpenObjectOnLockedLayer(KyDbEntity*& ent, KyDbObjectId id,
                                                   KyDb::OpenMode mode, bool openErased) {
  ent = nullptr;
  if (!id.isNull() && id.objectClass() && !id.objectClass()->isDerivedFrom(KyDbEntity::desc()))
    return Zelv::eWrongObjectType;
  // The plain open does not look at layers; only the entity open refuses locked ones.
  KyDbObject* o = nullptr;
  Zelv::ErrorStatus es = kydbOpenKyDbObject(o, id, mode, openErased);
  if (es != Zelv::eOk) return es;
  ent = KyDbEntity::cast(o);
  // Reached when the id had no class to test above. The object is open by now, so it must be
  // closed before the refusal.
  if (!ent) {
    o->close();
    return Zelv::eWrongObjectType;
  }
  return Zelv::eOk;
}

// ---- Block records: the preview icon ---------------------------------------------------------

void kydbi::writePreviewIcon(KyDbDwgFiler* f, const std::vector<unsigned char>& icon) {
  f->setFieldName("preview");
  f->writeInt32(static_cast<std::int32_t>(icon.size()));
  // Each byte travels as a 16-bit value, so an icon of three bytes files the count 3 and three
  // values.
  for (unsigned char b : icon) f->writeInt16(b);
}

void kydbi::readPreviewIcon(KyDbDwgFiler* f, std::vector<unsigned char>& icon) {
  kydbi::readList(f, icon, "preview", kMaxIconBytes, [&](unsigned char& b) {
    short v = 0;
    f->readInt16(&v);
    // Keeps the low eight bits, so bytes 0 to 255 come back as they were written.
    b = static_cast<unsigned char>(v);
  });
}

Zelv::ErrorStatus KyDbBlockTableRecord::getPreviewIcon(std::vector<unsigned char>& icon) const {
  icon = previewIcon_;
  return Zelv::eOk;
}

Zelv::ErrorStatus KyDbBlockTableRecord::setPreviewIcon(const std::vector<unsigned char>& icon) {
  if (!isWriteEnabled()) return Zelv::eInvalidOpenState;
  // Setting the same icon again is not counted as a change.
  if (icon == previewIcon_) return Zelv::eOk;
  assertWriteEnabled();
  previewIcon_ = icon;
  return Zelv::eOk;
}

namespace {

KyRxObject* makeGroup() {
  return new KyDbEntityGroup();
}

void groupsInit() {
  KyDbEntityGroup::gpDesc =
      newKyRxClass(L"KyDbEntityGroup", L"KyDbObject", 0, 0, 0, &makeGroup, nullptr, nullptr);
  // Links the new class to its parent by name, which the isDerivedFrom and cast tests depend on.
  kyrxBuildClassHierarchy();
}

void groupsTerm() {
  // Nothing is deleted when the class was never registered, and the null set below makes a second
  // call harmless.
  if (KyDbEntityGroup::gpDesc) deleteKyRxClass(KyDbEntityGroup::gpDesc);
  KyDbEntityGroup::gpDesc = nullptr;
}

// After the database's classes; groups are read from drawing files by class name.
KyHostSubsystemRegistrar gGroupSubsystem({"db-groups", 24, &groupsInit, nullptr, nullptr, nullptr,
                                          &groupsTerm});

}  // namespace
