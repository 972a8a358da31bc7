/*
 * Works on block elements and the entities that represent them in the drawing: converts ids
 * between the two, creates, shows and classifies the entities, and reads the pick-first set.
 * Objects are opened by id and closed again before a call returns, except the entity that
 * openForWriteOnLockedLayer hands over. The walks over all elements take two parallel arrays from
 * the entity manager, where one index names an element and its entity. Kinds come from two class
 * tables, with 0 for no match.
 */
#include "editor/util/KyAeUtilElement.h"

#include <memory>
#include <optional>
#include <vector>

#include "ky/kydbdyn.h"
#include "ky/kydbdynelem.h"
#include "ky/kyed.h"
#include "ky/kyedinput.h"

#include "KyAeResIds.h"
#include "editor/prompt/KyAeKeywordTables.h"
#include "editor/util/KyAeHostGuards.h"
#include "editor/util/KyAeUtilHost.h"

namespace {

using KyAeUtil::workingDb;

// The kind of the first class of the table that is exactly the entity's class, 0 for none.
struct KindOfClass {
  // Holds the desc function rather than its result, so the class is asked for at each comparison
  // and not while the tables are being initialised.
  KyRxClass* (*cls)();
  int kind;
};

// Compares class pointers for identity, so a class derived from a listed one gives 0 and needs a
// row of its own.
template <size_t N>
int kindByExactClass(const KyRxClass* cls, const KindOfClass (&table)[N]) {
  if (!cls) return 0;
  for (const KindOfClass& row : table)
    if (cls == row.cls()) return row.kind;
  return 0;
}

// An action kind added here also needs its row in compatibleParameterKinds, whose range check ends
// at polar stretch, and its case in wrongParameterMessageId.
const KindOfClass kActionKinds[] = {
    {&KyDbBlockArrayActionEntity::desc, kKyAeActionArray},
    {&KyDbBlockLookupActionEntity::desc, kKyAeActionLookup},
    {&KyDbBlockFlipActionEntity::desc, kKyAeActionFlip},
    {&KyDbBlockMoveActionEntity::desc, kKyAeActionMove},
    {&KyDbBlockRotateActionEntity::desc, kKyAeActionRotate},
    {&KyDbBlockScaleActionEntity::desc, kKyAeActionScale},
    {&KyDbBlockStretchActionEntity::desc, kKyAeActionStretch},
    {&KyDbBlockPolarStretchActionEntity::desc, kKyAeActionPolarStretch},
};

// In the order the classes are tried; the kinds are those of the shared parameter kinds.
const KindOfClass kParameterKinds[] = {
    {&KyDbBlockXYParameterEntity::desc, kKyAeParamXY},
    {&KyDbBlockLinearParameterEntity::desc, kKyAeParamLinear},
    {&KyDbBlockAlignedConstraintParameterEntity::desc, kKyAeConstraintAligned},
    {&KyDbBlockHorizontalConstraintParameterEntity::desc, kKyAeConstraintHorizontal},
    {&KyDbBlockVerticalConstraintParameterEntity::desc, kKyAeConstraintVertical},
    {&KyDbBlockAngularConstraintParameterEntity::desc, kKyAeConstraintAngular},
    {&KyDbBlockRadialConstraintParameterEntity::desc, kKyAeConstraintRadius},
    {&KyDbBlockDiametricConstraintParameterEntity::desc, kKyAeConstraintDiameter},
    {&KyDbBlockPolarParameterEntity::desc, kKyAeParamPolar},
    {&KyDbBlockPointParameterEntity::desc, kKyAeParamPoint},
    {&KyDbBlockRotationParameterEntity::desc, kKyAeParamRotation},
    {&KyDbBlockLookupParameterEntity::desc, kKyAeParamLookup},
    {&KyDbBlockFlipParameterEntity::desc, kKyAeParamFlip},
    {&KyDbBlockAlignmentParameterEntity::desc, kKyAeParamAlignment},
    {&KyDbBlockVisibilityParameterEntity::desc, kKyAeParamVisibility},
    {&KyDbBlockBasepointParameterEntity::desc, kKyAeParamBase},
};

// The authoring entity of the parameter a grip entity belongs to; null when any link of the
// chain (grip, parameter, its entity) cannot be had.
KyDbObjectId gripParameterEntity(const KyDbBlockElementEntity& grip) {
  // Two steps through elements: the grip entity's elementId opens the grip, the grip names its
  // parameter, and the parameter's elementEntityId is the id answered. Both elements are open for
  // read only and close on return.
  KyDbObjectPointer<KyDbBlockGrip> element(grip.elementId(), KyDb::kForRead);
  if (element.openStatus() != Zelv::eOk) return KyDbObjectId::kNull;
  KyDbObjectId parameterId;
  if (element->getAssociatedParameter(parameterId) != Zelv::eOk) return KyDbObjectId::kNull;
  KyDbObjectPointer<KyDbBlockElement> parameter(parameterId, KyDb::kForRead);
  if (parameter.openStatus() != Zelv::eOk) return KyDbObjectId::kNull;
  return parameter->elementEntityId();
}

// The pick-first set as the host hands it out: a result buffer naming a selection set, both
// released at the end of the scope.
struct PickFirst {
  KyAeResBufChain buffer;
  KyAeSelectionSet selection;
  // False when the host cannot answer; an empty pick-first set is read as one without members.
  bool read() {
    KyResBuf* pset = nullptr;
    if (kyedSSGetFirst(nullptr, &pset) != KyRt::kNorm) return false;
    buffer.reset(pset);
    // A null pset is a valid answer: the buffer then holds nothing and selection keeps its initial
    // name.
    if (pset && pset->restype == KyRb::kSelection) {
      selection.name[0] = pset->resval.rlname[0];
      selection.name[1] = pset->resval.rlname[1];
    }
    return true;
  }
};

// The pick-first set as the ids of its members that convert, the set and its buffer released
// again; members counts every member, converted or not. False when it cannot be read.
bool readPickFirst(std::vector<KyDbObjectId>& ids, int* members = nullptr) {
  if (members) *members = 0;
  PickFirst set;
  if (!set.read()) return false;
  const int n = set.selection.length();
  if (members) *members = n;
  for (int i = 0; i < n; ++i) {
    KyEName name;
    KyDbObjectId id;
    // The index runs over members, not over ids: with 3 members of which the second fails to
    // convert, ids gets 2 entries while members is 3.
    if (kyedSSName(set.selection.name, i, name) == KyRt::kNorm &&
        kydbGetObjectId(id, name) == Zelv::eOk)
      ids.push_back(id);
  }
  return true;
}

}  // namespace

Zelv::ErrorStatus KyAeUtil::setElementEntity(KyDbBlockElementEntity* ent, KyDbObjectId elementId) {
  if (!ent || !elementId.isValid()) return Zelv::eInvalidInput;
  KyDbObjectPointer<KyDbBlockElement> element(elementId, KyDb::kForWrite);
  if (element.openStatus() != Zelv::eOk) return element.openStatus();
  return element->setFromElementEntity(ent);
}

// Rewrites the ids in place, so length and order stay. An id that does not open, or that opens as
// another class, keeps its value. The status is that of the last id's open and speaks for that id
// alone; an empty array gives eOk.
Zelv::ErrorStatus KyAeUtil::convertElementIds(KyDbObjectIdArray& ids, bool toElements) {
  Zelv::ErrorStatus last = Zelv::eOk;
  for (int i = 0; i < ids.length(); ++i) {
    if (toElements) {
      KyDbEntity* ent = nullptr;
      last = kydbOpenKyDbEntity(ent, ids[i], KyDb::kForRead);
      if (last != Zelv::eOk) continue;
      if (KyDbBlockElementEntity* ee = KyDbBlockElementEntity::cast(ent)) ids[i] = ee->elementId();
      ent->close();
    } else {
      KyDbObject* obj = nullptr;
      last = kydbOpenKyDbObject(obj, ids[i], KyDb::kForRead);
      if (last != Zelv::eOk) continue;
      if (KyDbBlockElement* el = KyDbBlockElement::cast(obj)) ids[i] = el->elementEntityId();
      obj->close();
    }
  }
  return last;
}

int KyAeUtil::removeErasedIds(KyDbObjectIdArray& ids) {
  int removed = 0;
  // Runs from the back, because removeAt moves the later ids down. With ids A, B, C and B erased,
  // C is tested first, B is removed at index 1, A follows, and the answer is 1. An id that fails
  // to open for another reason stays.
  for (int i = ids.length() - 1; i >= 0; --i) {
    KyDbObject* obj = nullptr;
    Zelv::ErrorStatus es = kydbOpenKyDbObject(obj, ids[i], KyDb::kForRead);
    if (es == Zelv::eOk) {
      obj->close();
    } else if (es == Zelv::eWasErased) {
      ids.removeAt(i);
      ++removed;
    }
  }
  return removed;
}

bool KyAeUtil::blockEntityIds(KyDbObjectId btrId, KyDbObjectIdArray& out) {
  KyDbObjectPointer<KyDbBlockTableRecord> btr(btrId, KyDb::kForRead);
  if (btr.openStatus() != Zelv::eOk) return false;
  KyDbBlockTableRecordIterator* made = nullptr;
  if (btr->newIterator(made) != Zelv::eOk || !made) return false;
  const std::unique_ptr<KyDbBlockTableRecordIterator> it(made);
  for (; !it->done(); it->step()) {
    KyDbObjectId id;
    if (it->getEntityId(id) == Zelv::eOk) out.append(id);
  }
  return true;
}

// The caller owns the iterator, and the space record it came from is closed when this returns.
std::unique_ptr<KyDbBlockTableRecordIterator> KyAeUtil::newModelSpaceIterator() {
  KyDbDatabase* db = workingDb();
  if (!db) return nullptr;
  KyDbObjectPointer<KyDbBlockTableRecord> space(db->modelSpaceId(), KyDb::kForRead);
  if (space.openStatus() != Zelv::eOk) return nullptr;
  KyDbBlockTableRecordIterator* it = nullptr;
  if (space->newIterator(it, true, true) != Zelv::eOk) return nullptr;
  return std::unique_ptr<KyDbBlockTableRecordIterator>(it);
}

bool KyAeUtil::createOrEraseElementEntity(KyDbObjectId id, bool create) {
  KyDbObject* obj = nullptr;
  if (kydbOpenKyDbObject(obj, id, KyDb::kForRead) != Zelv::eOk) return false;
  KyDbBlockElement* element = KyDbBlockElement::cast(obj);
  if (!element) {
    obj->close();
    return true;
  }
  KyDbDatabase* db = workingDb();
  KyDbObjectPointer<KyDbBlockTableRecord> space;
  // Both the space and the element must be open for write before the entity is created or removed.
  // The checks stop at the first failure, so the element is not upgraded when the space cannot be
  // opened.
  if (!db || space.open(db->modelSpaceId(), KyDb::kForWrite) != Zelv::eOk ||
      element->upgradeOpen() != Zelv::eOk) {
    obj->close();
    return false;
  }
  bool done = create ? element->createElementEntity(space) : element->removeElementEntity(space);
  obj->close();
  return done;
}

bool KyAeUtil::isOnLockedLayer(KyDbObjectId entityId) {
  KyDbEntity* ent = nullptr;
  if (kydbOpenKyDbEntity(ent, entityId, KyDb::kForRead) != Zelv::eOk) return false;
  // The layer id is copied out so that the entity is closed before its layer is opened. An entity
  // or layer that cannot be opened counts as not locked.
  KyDbObjectId layerId = ent->layerId();
  ent->close();
  KyDbObjectPointer<KyDbLayerTableRecord> layer(layerId, KyDb::kForRead);
  return layer.openStatus() == Zelv::eOk && layer->isLocked();
}

// On success the caller gets ent open for write and must close it; on failure ent is null and
// everything opened here is closed again.
Zelv::ErrorStatus KyAeUtil::openForWriteOnLockedLayer(KyDbEntity*& ent, KyDbObjectId entityId) {
  ent = nullptr;
  KyDbEntity* e = nullptr;
  Zelv::ErrorStatus es = kydbOpenKyDbEntity(e, entityId, KyDb::kForRead);
  if (es != Zelv::eOk) return es;
  KyDbLayerTableRecord* layer = nullptr;
  es = kydbOpenObject(layer, e->layerId(), KyDb::kForWrite);
  if (es != Zelv::eOk) {
    e->close();
    return es;
  }
  // Only a layer that was locked is locked again: an unlocked one stays as the user left it.
  const bool wasLocked = layer->isLocked();
  if (wasLocked) layer->setIsLocked(false);
  // The upgrade has to fall between unlocking and relocking. The lock is put back whether or not
  // it succeeded, and the entity then stays open for write on a locked layer.
  es = e->upgradeOpen();
  if (wasLocked) layer->setIsLocked(true);
  layer->close();
  if (es != Zelv::eOk) {
    e->close();
    return es;
  }
  ent = e;
  return Zelv::eOk;
}

bool KyAeUtil::setEntityVisibility(KyDbObjectId entityId, bool visible) {
  if (!entityId.isValid() || entityId.isEffectivelyErased()) return false;
  KyDbEntity* ent = nullptr;
  if (kydbOpenKyDbEntity(ent, entityId, KyDb::kForRead) != Zelv::eOk) return false;
  // Read first, so an entity already in the wanted state is neither opened for write nor queued
  // for regeneration.
  if (ent->visibility() == visible) {
    ent->close();
    return true;
  }
  ent->close();
  Zelv::ErrorStatus es = kydbOpenKyDbEntity(ent, entityId, KyDb::kForWrite);
  // The entity was closed above, so this second way in can open it afresh, lift the layer's lock
  // for the upgrade and hand it back in the same ent.
  if (es == Zelv::eOnLockedLayer) es = openForWriteOnLockedLayer(ent, entityId);
  if (es != Zelv::eOk) return false;
  // A refused change is a failure, not a success with nothing done.
  bool changed = ent->setVisibility(visible) == Zelv::eOk;
  if (changed) {
    ent->downgradeOpen();
    KyDbObjectId id = ent->objectId();
    kydbQueueForRegen(&id, 1);
  }
  ent->close();
  return changed;
}

int KyAeUtil::alertFlagsAtPoint(const KyGePoint3d& p) {
  KyDbDatabase* db = workingDb();
  KyDbBlockElementEntityMgr* mgr = kydbGetBlockElementEntityMgr(db);
  if (!mgr) return 0;
  KyDbObjectIdArray elements, entities;
  if (mgr->getAll(elements, entities) != Zelv::eOk) return 0;
  // The arrays are read in step, so the shorter one bounds the loop. The first visible entity
  // whose icon is hit decides, unless its element does not open; then the search goes on.
  for (int i = 0; i < entities.length() && i < elements.length(); ++i) {
    if (!entities[i].isValid()) continue;
    KyDbObjectPointer<KyDbBlockElementEntity> ent(entities[i], KyDb::kForRead);
    if (ent.openStatus() != Zelv::eOk || !ent->visibility() || !ent->alertIconHitTest(p)) continue;
    KyDbObjectPointer<KyDbBlockElement> element(elements[i], KyDb::kForRead);
    if (element.openStatus() == Zelv::eOk) return element->alertFlags();
  }
  return 0;
}

int KyAeUtil::actionKindIn(KyDbObjectId entityId, const KyArray<int>& allowed) {
  KyDbObjectPointer<KyDbBlockElementEntity> ent(entityId, KyDb::kForRead);
  if (ent.openStatus() != Zelv::eOk) return 0;
  const int kind = kindByExactClass(ent->isA(), kActionKinds);
  // Kind 0 comes out as 0 whether or not allowed holds it, so callers can test the result against
  // 0 alone.
  return allowed.contains(kind) ? kind : 0;
}

int KyAeUtil::actionKind(KyDbObjectId entityId) {
  KyArray<int> all;
  for (const KindOfClass& row : kActionKinds) all.append(row.kind);
  return actionKindIn(entityId, all);
}

void KyAeUtil::compatibleParameterKinds(int actionKind, KyArray<int>& out) {
  out.setLogicalLength(0);
  // By action kind; parameter kinds in the order the pick prompts offer them.
  static const std::vector<int> kKinds[] = {
      {},                                                                  // no action
      {kKyAeParamXY, kKyAeParamLinear, kKyAeParamPolar},                   // array
      {kKyAeParamLookup},                                                  // lookup
      {kKyAeParamFlip},                                                    // flip
      {kKyAeParamXY, kKyAeParamPoint, kKyAeParamLinear, kKyAeParamPolar},  // move
      {kKyAeParamRotation},                                                // rotate
      {kKyAeParamXY, kKyAeParamLinear, kKyAeParamPolar},                   // scale
      {kKyAeParamXY, kKyAeParamPoint, kKyAeParamLinear, kKyAeParamPolar},  // stretch
      {kKyAeParamPolar},                                                   // polar stretch
  };
  // The kind is the index into kKinds, so the rows must stay in the numeric order of the action
  // kinds, with the empty row at index 0. A kind outside the range returns with out already
  // emptied.
  if (actionKind < int{kKyAeActionArray} || actionKind > int{kKyAeActionPolarStretch}) return;
  for (int k : kKinds[actionKind]) out.append(k);
}

unsigned KyAeUtil::wrongParameterMessageId(int actionKind) {
  switch (actionKind) {
    case kKyAeActionArray:
      return KyAeRes::kStrWrongParameterArray;
    case kKyAeActionLookup:
      return KyAeRes::kStrWrongParameterLookup;
    case kKyAeActionFlip:
      return KyAeRes::kStrWrongParameterFlip;
    case kKyAeActionMove:
      return KyAeRes::kStrWrongParameterMove;
    case kKyAeActionRotate:
      return KyAeRes::kStrWrongParameterRotate;
    case kKyAeActionScale:
      return KyAeRes::kStrWrongParameterScale;
    case kKyAeActionStretch:
      return KyAeRes::kStrWrongParameterStretch;
    case kKyAeActionPolarStretch:
      return KyAeRes::kStrWrongParameterPolarStretch;
    default:
      return KyAeRes::kStrNotAParameter;
  }
}

bool KyAeUtil::isScriptOrLispActive() {
  const std::optional<short> active = readVarAs<short>(L"CMDACTIVE");
  // CMDACTIVE is read as a set of bits, so either of the two is enough even when others are set; a
  // variable that cannot be read counts as inactive.
  return active && (*active & (KyEdCmdActive::kScript | KyEdCmdActive::kExpression)) != 0;
}

bool KyAeUtil::sendCommand(const wchar_t* command, bool echo) {
  KyApDocManager* mgr = kyDocManagerPtr();
  KyDbDatabase* db = workingDb();
  KyApDocument* doc = mgr && db ? mgr->document(db) : nullptr;
  if (!doc || !command) return false;
  // The write lock spans the send only and is released whatever the send's status, so each
  // successful lock has its unlock.
  if (mgr->lockDocument(doc, KyAp::kWrite, nullptr, nullptr, true) != Zelv::eOk) return false;
  Zelv::ErrorStatus es = mgr->sendStringToExecute(doc, command, false, true, echo);
  mgr->unlockDocument(doc);
  return es == Zelv::eOk;
}

int KyAeUtil::parameterKindIn(KyDbObjectId& entityId, const KyArray<int>& allowed) {
  const KyRxClass* cls = nullptr;
  {
    KyDbObjectPointer<KyDbBlockElementEntity> ent(entityId, KyDb::kForRead);
    if (ent.openStatus() != Zelv::eOk) return 0;
    // A grip stands for its parameter: the grip of a rotation parameter changes entityId to the
    // parameter's entity and answers kKyAeParamRotation if that is allowed. The id is replaced
    // before the kind is checked, so it stays replaced when the kind is refused with 0.
    if (!ent->isKindOf(KyDbBlockGripEntity::desc())) {
      cls = ent->isA();
    } else {
      const KyDbObjectId parameterEntity = gripParameterEntity(*ent);
      KyDbObjectPointer<KyDbBlockElementEntity> target(parameterEntity, KyDb::kForRead);
      if (target.openStatus() != Zelv::eOk) return 0;
      entityId = parameterEntity;
      cls = target->isA();
    }
  }
  const int kind = kindByExactClass(cls, kParameterKinds);
  return allowed.contains(kind) ? kind : 0;
}

int KyAeUtil::parameterKind(KyDbObjectId& entityId) {
  KyArray<int> all;
  for (const KindOfClass& row : kParameterKinds) all.append(row.kind);
  return parameterKindIn(entityId, all);
}

void KyAeUtil::refreshActionElements() {
  KyApDocument* doc = kyAeCurrentDocument();
  KyDbBlockElementEntityMgr* mgr = doc ? kydbGetBlockElementEntityMgr(doc->database()) : nullptr;
  const KyRxClass* actionClass = KyDbBlockActionEntity::desc();
  if (!mgr) return;
  KyDbObjectIdArray elements, entities;
  if (mgr->getAll(elements, entities) != Zelv::eOk) return;
  for (int i = 0; i < entities.length() && i < elements.length(); ++i) {
    const KyRxClass* cls = entities[i].objectClass();
    if (!cls || !cls->isDerivedFrom(actionClass)) continue;
    KyDbObjectPointer<KyDbBlockElement> element(elements[i], KyDb::kForRead);
    if (element.openStatus() == Zelv::eOk) element->refresh();
  }
}

bool KyAeUtil::pickFirstIds(KyDbObjectIdArray& out) {
  std::vector<KyDbObjectId> ids;
  int members = 0;
  if (!readPickFirst(ids, &members)) return false;
  for (const KyDbObjectId& id : ids) out.append(id);
  // Answers by member count, not by ids: a set of 3 members with 2 that convert appends 2 ids, and
  // a set where none converts still gives true with nothing added.
  return members > 0;
}

bool KyAeUtil::singlePickFirstId(KyDbObjectId& id) {
  std::vector<KyDbObjectId> ids;
  int members = 0;
  // Both counts are needed: 2 members of which 1 converts leave one id but are no single pick, and
  // 1 member that does not convert leaves no id to answer. The caller's id changes only on
  // success.
  if (!readPickFirst(ids, &members) || members != 1 || ids.size() != 1) return false;
  id = ids[0];
  return true;
}

bool KyAeUtil::pickFirstAllElementEntities() {
  std::vector<KyDbObjectId> ids;
  if (!readPickFirst(ids) || ids.empty()) return false;
  // A set none of whose members opens says nothing about element entities.
  bool anyOpened = false;
  for (const KyDbObjectId& id : ids) {
    KyDbEntity* ent = nullptr;
    if (kydbOpenKyDbEntity(ent, id, KyDb::kForRead) != Zelv::eOk) continue;
    bool element = KyDbBlockElementEntity::cast(ent) != nullptr;
    ent->close();
    if (!element) return false;
    anyOpened = true;
  }
  return anyOpened;
}

void KyAeUtil::removeFromPickFirst(KyDbObjectId id) {
  PickFirst set;
  if (!set.read() || !set.selection.held()) return;
  KyEName name;
  // The host's set is replaced only when the member was really taken out. It is cleared before the
  // shortened set is passed back under the same name.
  if (kydbGetAdsName(name, id) == Zelv::eOk && kyedSSDel(name, set.selection.name) == KyRt::kNorm) {
    kyedSSSetFirst(nullptr, nullptr);
    kyedSSSetFirst(nullptr, set.selection.name);
  }
}

bool KyAeUtil::collectActionObjects(KyDbObjectId skipId, const KyRxClass* actionClass,
                                    KyDbObjectIdArray& out) {
  // Emptied first, so a false answer leaves no old ids behind. A null actionClass takes actions of
  // every class, and an object in the selection sets of two actions appears twice, since
  // duplicates are not removed.
  out.setLogicalLength(0);
  KyDbDatabase* db = workingDb();
  KyDbBlockElementEntityMgr* mgr = db ? kydbGetBlockElementEntityMgr(db) : nullptr;
  if (!mgr) return false;
  KyDbObjectIdArray elements, entities;
  if (mgr->getAll(elements, entities) != Zelv::eOk) return false;
  for (int i = 0; i < entities.length(); ++i) {
    if (!entities[i].isValid() || entities[i] == skipId) continue;
    KyDbObjectPointer<KyDbBlockActionEntity> action(entities[i], KyDb::kForRead);
    if (action.openStatus() != Zelv::eOk) continue;
    if (actionClass && !action->isKindOf(actionClass)) continue;
    const KyDbObjectIdArray selection = action->selectionSet();
    for (int j = 0; j < selection.length(); ++j) out.append(selection[j]);
  }
  return true;
}

bool KyAeUtil::isConstruction(KyDbObjectId entityId) {
  KyDbEntity* ent = nullptr;
  // Open for write elsewhere: a notify open nests inside the holder's and reads what it has now.
  if (kydbOpenKyDbEntity(ent, entityId, KyDb::kForRead) == Zelv::eWasOpenForWrite)
    kydbOpenKyDbEntity(ent, entityId, KyDb::kForNotify);
  // Tests the pointer and not a status, since either of the two opens may have set it; an entity
  // neither can open counts as no construction geometry.
  if (!ent) return false;
  const bool construction = ent->isConstruction();
  ent->close();
  return construction;
}
