/*
 * Keeps block elements and the entities that show them in a block as linked pairs: the element
 * names its entity, and the entity names its element. An entity counts as resident only when both
 * links agree; it then reads and writes the element's data, and otherwise its own. Creating,
 * relinking and erasing must therefore change the two sides in a set order, and erasing either one
 * can take the other along. A manager per database answers which entity goes with which element,
 * and a host subsystem registers the classes and owns the managers.
 */
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include "db/KyDbClassTable.h"
#include "db/KyDbInternal.h"
#include "db/dyn/KyDbDynInternal.h"
#include "ky/kydbdyn.h"
#include "kyhost/kydbcensus.h"
#include "kyhost/kydbctl.h"
#include "kyhost/kydbfault.h"
#include "kyhost/kyhost.h"

KY_RX_DEFINE_MEMBERS(KyDbBlockElement)
KY_RX_DEFINE_MEMBERS(KyDbBlockElementEntity)
KY_RX_DEFINE_MEMBERS(KyDbBlockParameter)

// ---- KyDbBlockElement -------------------------------------------------------------------------

Zelv::ErrorStatus KyDbBlockElement::setName(const wchar_t* name) {
  // Refused before the wide string is built, as constructing one from a null pointer is undefined.
  if (!name) return Zelv::eInvalidInput;
  return kydbi::setField(this, name_, std::wstring(name));
}

// Takes over only what every element has, the name. It is asked of the entity through name(), so a
// resident entity gives the name of the element it still shows. KyDbBlockAction adds its record in
// its own version.
bool KyDbBlockElement::takeEntityData(const KyDbBlockElementEntity& ent) {
  assertWriteEnabled();
  name_ = ent.name();
  return true;
}

// Links the entity to this element, or copies from it when it is transient. Both must be open for
// write, and the element must already be in a database, since the link is made of object ids.
Zelv::ErrorStatus KyDbBlockElement::setFromElementEntity(KyDbBlockElementEntity* ent) {
  if (!ent) return Zelv::eNullObjectPointer;
  if (!isWriteEnabled() || !ent->isWriteEnabled()) return Zelv::eInvalidOpenState;
  if (isNewObject()) return Zelv::eInvalidInput;
  if (ent->isNewObject()) {
    // A transient entity's copy: the element keeps what it was given directly.
    if (ent->objectId().isValid()) return Zelv::eInvalidInput;
    return takeEntityData(*ent) ? Zelv::eOk : Zelv::eWrongObjectType;
  }
  if (ent->database() != database()) return Zelv::eInvalidInput;
  KyDbObjectId earlier = ent->elementId();
  // The entity already points here, so only this side of the link may be out of date. Its data is
  // not taken.
  if (earlier == objectId()) {
    assertWriteEnabled();
    entity_ = ent->objectId();
    return Zelv::eOk;
  }
  // A resident entity is a view of its element: its data is read before it changes sides.
  if (!earlier.isNull() && !earlier.isErased() && !takeEntityData(*ent))
    return Zelv::eWrongObjectType;
  if (!earlier.isNull()) {
    KyDbBlockElement* old = nullptr;
    if (kydbOpenObject(old, earlier, KyDb::kForWrite) == Zelv::eOk) {
      // The former element lets go only if it still names this entity. It may have been given
      // another one since, and clearing that would break a good pair. If it cannot be opened, the
      // relinking goes on.
      if (old->entity_ == ent->objectId()) {
        old->assertWriteEnabled();
        old->entity_ = KyDbObjectId::kNull;
      }
      old->close();
    }
  }
  // Both halves are set last. Once they agree, the entity shows this element's data, which is why
  // its data had to be taken while the earlier link still stood.
  assertWriteEnabled();
  entity_ = ent->objectId();
  return ent->setElementId(objectId());
}

void KyDbBlockElement::setAlertFlags(int flags) {
  assertWriteEnabled();
  if (isWriteEnabled()) alertFlags_ = flags;
}

void KyDbBlockElement::refresh() {
  assertReadEnabled();
  ++refreshes_;  // read through kyhost/kydbctl.h; not a change of the drawing
  // The entity draws from the element, so it is the entity that is queued; an element without one
  // is only counted. Read access is enough.
  if (entity_.isValid()) kydbQueueForRegen(&entity_, 1);
}

// Lets the free function below read the counter without a public accessor on the element.
struct KyDbBlockElementAccess {
  static int refreshes(const KyDbBlockElement& el) { return el.refreshes_; }
};

int kydbHostElementRefreshCount(const KyDbBlockElement* element) {
  return element ? KyDbBlockElementAccess::refreshes(*element) : 0;
}

KyDbBlockElementEntity* KyDbBlockElement::newElementEntity() const {
  return new KyDbBlockElementEntity();
}

// Makes the entity that shows this element and appends it to `space`, which the caller must have
// open for write, as it must the element. An element has one live entity at a time: a second call
// is refused until the first entity is removed or erased.
bool KyDbBlockElement::createElementEntity(KyDbBlockTableRecord* space) {
  if (!space || !space->isWriteEnabled() || !isWriteEnabled()) return false;
  if (entity_.isValid() && !entity_.isErased()) return false;
  KyDbBlockElementEntity* ent = newElementEntity();
  KyDbObjectId id;
  // A failed append leaves the entity with us to delete. After a successful one the database owns
  // it, so from there on it is closed and never deleted.
  if (space->appendKyDbEntity(id, ent) != Zelv::eOk) {
    delete ent;
    return false;
  }
  assertWriteEnabled();
  entity_ = id;
  Zelv::ErrorStatus es = ent->setElementId(objectId());
  ent->close();
  if (es != Zelv::eOk) return false;
  // Told only after the link is complete on both sides and the entity is closed, so the receiver
  // can open it.
  entityCreated(space);
  return true;
}

// The reverse of createElementEntity(). It refuses unless the live entity lies directly in
// `space`, which is only compared and need not be open for write.
bool KyDbBlockElement::removeElementEntity(KyDbBlockTableRecord* space) {
  if (!space || !isWriteEnabled() || !entity_.isValid() || entity_.isErased()) return false;
  if (entity_.database() != space->database()) return false;
  KyDbObjectId owner = KyDbObjectId(entity_.stub()->owner);
  if (owner != space->objectId()) return false;
  KyDbEntity* ent = nullptr;
  // Opened before the link is touched, so that an entity held open elsewhere makes this fail with
  // nothing changed.
  if (kydbOpenKyDbEntity(ent, entity_, KyDb::kForWrite) != Zelv::eOk) return false;
  // The element lets go first, so that erasing its entity does not erase the element (the
  // cascade). It must not go on naming an erased entity either: a block saved without its
  // authoring entities would otherwise carry the dangling link.
  const KyDbObjectId was = entity_;
  assertWriteEnabled();
  entity_ = KyDbObjectId();
  Zelv::ErrorStatus es = ent->erase();
  ent->close();
  if (es != Zelv::eOk) {
    // The erase was refused and the entity still lives, so the link is put back and the pair is as
    // before.
    entity_ = was;
    return false;
  }
  entityRemoved(space);
  return true;
}

namespace {

// The entities whose erase is erasing their elements: their elements leave them to finish.
std::vector<KyDbObjectId> gErasingEntities;

bool entityErasing(KyDbObjectId id) {
  return std::find(gErasingEntities.begin(), gErasingEntities.end(), id) != gErasingEntities.end();
}

}  // namespace

// Erasing cascades to the authoring entity; the node leaves the graph first (the base).
Zelv::ErrorStatus KyDbBlockElement::subErase(bool erasing) {
  if (Zelv::ErrorStatus es = KyDbEvalConnectable::subErase(erasing); es != Zelv::eOk) return es;
  // Undoing an erase does not bring the entity back from here; the cascade runs in one direction
  // only.
  if (!erasing || !entity_.isValid() || entity_.isErased() || entityErasing(entity_))
    return Zelv::eOk;
  kydbdyn::InternalWrite w;
  // An entity that cannot be opened does not stop the element's erase, which the base has already
  // agreed to.
  if (w.open(entity_, true) == Zelv::eOk) w.get()->erase();
  return Zelv::eOk;
}

// The link is filed as a soft pointer, which does not own the entity. The order of the fields must
// stay the same as in dwgInFields().
Zelv::ErrorStatus KyDbBlockElement::dwgOutFields(KyDbDwgFiler* f) const {
  KyDbEvalConnectable::dwgOutFields(f);
  f->setFieldName("element entity");
  f->writeSoftPointerId(entity_);
  f->setFieldName("name");
  f->writeString(name_);
  f->setFieldName("alert flags");
  f->writeInt32(alertFlags_);
  return f->filerStatus();
}

Zelv::ErrorStatus KyDbBlockElement::dwgInFields(KyDbDwgFiler* f) {
  KyDbEvalConnectable::dwgInFields(f);
  assertWriteEnabled();
  f->setFieldName("element entity");
  f->readSoftPointerId(&entity_);
  f->setFieldName("name");
  f->readString(&name_);
  std::int32_t flags = 0;
  f->setFieldName("alert flags");
  f->readInt32(&flags);
  alertFlags_ = flags;
  return f->filerStatus();
}

// ---- KyDbBlockElementEntity -------------------------------------------------------------------

Zelv::ErrorStatus KyDbBlockElementEntity::setElementId(KyDbObjectId element) {
  // Sets the entity's half of the link only. Callers set the element's half as well, or
  // viewedElement() does not accept the pair.
  assertWriteEnabled();
  if (!isWriteEnabled()) return Zelv::eInvalidOpenState;
  element_ = element;
  return Zelv::eOk;
}

Zelv::ErrorStatus KyDbBlockElementEntity::setPosition(const KyGePoint3d& p) {
  assertWriteEnabled();
  if (!isWriteEnabled()) return Zelv::eInvalidOpenState;
  position_ = p;
  return Zelv::eOk;
}

// The test for residency used by the accessors here. The element must be live and must name this
// entity in return. If a copy B of entity A still points at the element, the element names A, so B
// gets null here and falls back on its own data.
KyDbBlockElement* KyDbBlockElementEntity::viewedElement() const {
  if (isNewObject() || !element_.isValid() || element_.isErased()) return nullptr;
  auto* el = kydbi::peekAs<KyDbBlockElement>(element_);
  return el && el->elementEntityId() == objectId() ? el : nullptr;
}

bool KyDbBlockElementEntity::isResident() const {
  return viewedElement() != nullptr;
}

std::wstring KyDbBlockElementEntity::name() const {
  const KyDbBlockElement* el = viewedElement();
  return el ? el->name() : name_;
}

Zelv::ErrorStatus KyDbBlockElementEntity::setName(const wchar_t* name) {
  if (!name) return Zelv::eInvalidInput;
  if (!isWriteEnabled()) return Zelv::eInvalidOpenState;
  // The name of a resident entity lives in the element, so the element is opened and changed;
  // name_ of the entity stays as it was and would show again if the link were broken.
  if (KyDbBlockElement* el = viewedElement()) {
    kydbdyn::InternalWrite w;
    if (Zelv::ErrorStatus es = w.open(el->objectId(), true); es != Zelv::eOk) return es;
    return el->setName(name);
  }
  return kydbi::setField(this, name_, std::wstring(name));
}

// Erasing a resident entity erases its element when that is a node of a graph: the entity
// stands for the element in the edited block (an ERASE of it takes the element out). An
// element in no graph belongs to no block's structure and is left to its owner.
Zelv::ErrorStatus KyDbBlockElementEntity::subErase(bool erasing) {
  if (Zelv::ErrorStatus es = KyDbEntity::subErase(erasing); es != Zelv::eOk) return es;
  KyDbBlockElement* el = erasing ? viewedElement() : nullptr;
  if (!el || el->nodeId() == kKyDbEvalNullNodeId) return Zelv::eOk;
  kydbdyn::InternalWrite w;
  // If the element cannot be opened it is left as it is, and the entity's erase still succeeds.
  if (w.open(el->objectId(), true) != Zelv::eOk) return Zelv::eOk;
  // Entered just before the element is erased and removed right after, which is what
  // entityErasing() relies on. It is a list because one erase may set off another before it ends.
  gErasingEntities.push_back(objectId());
  el->erase();
  gErasingEntities.pop_back();
  return Zelv::eOk;
}

bool KyDbBlockElementEntity::reportsAlert() const {
  const KyDbBlockElement* el = viewedElement();
  return el && el->alertFlags() != 0;
}

// A square around the position, edges included. Only x and y count, so a point at any height hits.
bool KyDbBlockElementEntity::alertIconHitTest(const KyGePoint3d& p) const {
  return std::fabs(p.x - position_.x) <= kAlertIconHalfSize &&
         std::fabs(p.y - position_.y) <= kAlertIconHalfSize;
}

// Moves the position alone. The points in an element's record are not transformed with it.
Zelv::ErrorStatus KyDbBlockElementEntity::transformBy(const KyGeMatrix3d& m) {
  assertWriteEnabled();
  if (!isWriteEnabled()) return Zelv::eInvalidOpenState;
  position_ = m * position_;
  return Zelv::eOk;
}

Zelv::ErrorStatus KyDbBlockElementEntity::getGeomExtents(KyDbExtents& ext) const {
  // The box has no size: both corners are the position, and the alert icon is not counted.
  ext = KyDbExtents(position_, position_);
  return Zelv::eOk;
}

Zelv::ErrorStatus KyDbBlockElementEntity::dwgOutFields(KyDbDwgFiler* f) const {
  KyDbEntity::dwgOutFields(f);
  f->setFieldName("element");
  f->writeSoftPointerId(element_);
  f->setFieldName("position");
  f->writePoint3d(position_);
  return f->filerStatus();
}

Zelv::ErrorStatus KyDbBlockElementEntity::dwgInFields(KyDbDwgFiler* f) {
  KyDbEntity::dwgInFields(f);
  assertWriteEnabled();
  f->setFieldName("element");
  f->readSoftPointerId(&element_);
  f->setFieldName("position");
  f->readPoint3d(&position_);
  return f->filerStatus();
}

std::wstring KyDbBlockElementEntity::describeGeometry() const {
  return L"at " + kydbRoundedText(position_.x) + L"," + kydbRoundedText(position_.y) + L"," +
         kydbRoundedText(position_.z);
}

// ---- The manager ------------------------------------------------------------------------------

KyDbBlockElementEntityMgr::KyDbBlockElementEntityMgr(KyDbDatabase* db) : db_(db) {}

// Falls back on model space when no block was set or the one set has been erased, so the id is
// looked up at each call rather than kept.
KyDbObjectId KyDbBlockElementEntityMgr::blockTableRecordId() const {
  if (btr_.isValid() && !btr_.isErased()) return btr_;
  return db_->modelSpaceId();
}

Zelv::ErrorStatus KyDbBlockElementEntityMgr::setBlockTableRecordId(KyDbObjectId btr) {
  // The class is checked from the id, without opening the object. A null id is refused too, so a
  // block once set can be replaced but not cleared.
  if (!btr.isValid() || btr.database() != db_ || !btr.objectClass() ||
      !btr.objectClass()->isDerivedFrom(KyDbBlockTableRecord::desc()))
    return Zelv::eInvalidInput;
  btr_ = btr;
  return Zelv::eOk;
}

// Fills two parallel arrays: elementIds[i] goes with entityIds[i]. They are emptied first, and
// both are appended to in the same step, after every test, so they keep equal lengths. The
// entity's own link decides here, not residency, so a copied entity is listed as well, and one
// element may appear twice.
Zelv::ErrorStatus KyDbBlockElementEntityMgr::getAll(KyDbObjectIdArray& elementIds,
                                                    KyDbObjectIdArray& entityIds) const {
  elementIds.setLogicalLength(0);
  entityIds.setLogicalLength(0);
  const KyDbBlockTableRecord* space = kydbi::peekAs<KyDbBlockTableRecord>(blockTableRecordId());
  if (!space) return Zelv::eNullObjectId;
  for (const KyDbObjectId& id : space->entityIds()) {
    const KyDbBlockElementEntity* ent = kydbi::peekAs<KyDbBlockElementEntity>(id);
    if (!ent || id.isEffectivelyErased()) continue;
    KyDbObjectId element = ent->elementId();
    if (!element.isValid() || element.isErased()) continue;
    elementIds.append(element);
    entityIds.append(id);
  }
  return Zelv::eOk;
}

// Follows the link from the entity's side, while findEntity() follows it from the element's. For a
// copied entity the two need not agree: the copy leads to the element, but the element leads back
// to the original.
KyDbObjectId KyDbBlockElementEntityMgr::findElement(KyDbObjectId entityId) const {
  if (entityId.database() != db_) return KyDbObjectId::kNull;
  const KyDbBlockElementEntity* ent = kydbi::peekAs<KyDbBlockElementEntity>(entityId);
  if (!ent || entityId.isErased()) return KyDbObjectId::kNull;
  KyDbObjectId element = ent->elementId();
  return element.isValid() && !element.isErased() ? element : KyDbObjectId::kNull;
}

KyDbObjectId KyDbBlockElementEntityMgr::findEntity(KyDbObjectId elementId) const {
  if (elementId.database() != db_) return KyDbObjectId::kNull;
  const KyDbBlockElement* el = kydbi::peekAs<KyDbBlockElement>(elementId);
  if (!el || elementId.isErased()) return KyDbObjectId::kNull;
  KyDbObjectId ent = el->elementEntityId();
  return ent.isValid() && !ent.isErased() ? ent : KyDbObjectId::kNull;
}

namespace {

// One manager per live database; each goes with its database's goodbye.
class MgrRegistry : public KyDbDatabaseReactor {
 public:
  // Makes the manager at the first request and returns the same one afterwards. The map holds it
  // by pointer, so the address stays good while other databases come and go. The registry joins
  // the database's reactors to learn when the manager must go.
  KyDbBlockElementEntityMgr* get(KyDbDatabase* db) {
    auto it = mgrs_.find(db);
    if (it != mgrs_.end()) return it->second.get();
    auto mgr = std::make_unique<KyDbBlockElementEntityMgr>(db);
    KyDbBlockElementEntityMgr* p = mgr.get();
    mgrs_.emplace(db, std::move(mgr));
    db->addReactor(this);
    return p;
  }
  // Pointers handed out for this database end here. The cast is for the key type only; the
  // database is not changed.
  void goodbye(const KyDbDatabase* db) override { mgrs_.erase(const_cast<KyDbDatabase*>(db)); }
  // Leaves the databases that are still alive before the registry is deleted, as they would
  // otherwise call a reactor that no longer exists.
  void clear() {
    for (auto& [db, mgr] : mgrs_) db->removeReactor(this);
    mgrs_.clear();
  }

 private:
  std::map<KyDbDatabase*, std::unique_ptr<KyDbBlockElementEntityMgr>> mgrs_;
};

MgrRegistry* gRegistry = nullptr;

// KyDbBlockElement stands ahead of KyDbBlockParameter, which names it as its parent.
const KyDbClassDef kClasses[] = {
    kydbClassWithMaker<KyDbBlockElement>(L"KyDbBlockElement", L"KyDbEvalConnectable"),
    kydbClassWithMaker<KyDbBlockParameter>(L"KyDbBlockParameter", L"KyDbBlockElement"),
    kydbClassWithMaker<KyDbBlockElementEntity>(L"KyDbBlockElementEntity", L"KyDbEntity"),
};

void dynInit() {
  kydbRegisterClasses(kClasses);
  gRegistry = new MgrRegistry;
}

void dynTerm() {
  // The registry goes before the classes are unregistered, and the pointer is nulled so that a
  // late request for a manager gets null.
  if (gRegistry) gRegistry->clear();
  delete gRegistry;
  gRegistry = nullptr;
  kydbUnregisterClasses(kClasses);
}

// After the database's classes, before the editor's documents.
KyHostSubsystemRegistrar gDynSubsystem({"db-dyn", 22, &dynInit, nullptr, nullptr, nullptr,
                                        &dynTerm});

}  // namespace

// The manager belongs to the registry and must not be deleted by the caller. Null comes back for a
// null database, outside the time between dynInit() and dynTerm(), and when the host has armed a
// fault for this step, which is asked about first.
KyDbBlockElementEntityMgr* kydbGetBlockElementEntityMgr(KyDbDatabase* db) {
  if (kydbHostFaultFires(KyDbHostStep::kElementEntityMgr)) return nullptr;
  if (!db || !gRegistry) return nullptr;
  return gRegistry->get(db);
}
