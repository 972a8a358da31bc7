// Associative dependencies on objects and their dimensional bodies.
#include <unordered_set>

#include "db/assoc/KyDbAssocInternal.h"
#include "ky/kydbsymtb.h"

// Links an associative action to a drawing object, and ties such a link to a variable and a
// constraint through a dimensional body. An action owns its dependencies and a dependency owns at
// most one body; the way back up goes through ownerId, checked by class. The object is kept as a
// path of ids, of which the searches compare only the leaf. Those searches run from an object
// through networks and actions down to the dependencies, reading objects without opening them. The
// field order in each dwgOutFields must match its dwgInFields.
KY_RX_DEFINE_MEMBERS(KyDbAssocDependency)
KY_RX_DEFINE_MEMBERS(KyDbAssocDimDependencyBodyBase)
KY_RX_DEFINE_MEMBERS(KyDbAssocDimDependencyBody)

using namespace kydbassoc;

// ---- Dependencies -----------------------------------------------------------------------------

KyDbCompoundObjectId KyDbAssocDependency::dependentOnObject() const {
  // Rebuilt from the stored ids on each call; a detached dependency gives an empty compound id.
  // The status of setFullPath is dropped, so callers judge by the leaf id.
  KyDbCompoundObjectId object;
  if (!path_.isEmpty()) (void)object.setFullPath(path_);
  return object;
}

// Stores the full path, not just the leaf. An empty object is refused; detachFromObject is the way
// to clear the path.
Zelv::ErrorStatus KyDbAssocDependency::attachToObject(const KyDbCompoundObjectId& object) {
  if (object.isEmpty()) return Zelv::eNullObjectId;
  KyDbObjectIdArray path;
  object.getFullPath(path);
  return kydbi::setField(this, path_, path);
}

Zelv::ErrorStatus KyDbAssocDependency::detachFromObject() {
  return kydbi::setField(this, path_, KyDbObjectIdArray());
}

// Says only that a path is stored, not that the object at its end still exists.
bool KyDbAssocDependency::isAttached() const {
  return !path_.isEmpty();
}
bool KyDbAssocDependency::isReadDependency() const {
  return read_;
}
bool KyDbAssocDependency::isWriteDependency() const {
  return write_;
}
Zelv::ErrorStatus KyDbAssocDependency::setIsReadDependency(bool yes) {
  return kydbi::setField(this, read_, yes);
}
Zelv::ErrorStatus KyDbAssocDependency::setIsWriteDependency(bool yes) {
  return kydbi::setField(this, write_, yes);
}
bool KyDbAssocDependency::isObjectStateDependent() const {
  return stateDependent_;
}
Zelv::ErrorStatus KyDbAssocDependency::setIsObjectStateDependent(bool yes) {
  return kydbi::setField(this, stateDependent_, yes);
}
// An erased body is reported as none, while body_ keeps its id so that unerasing the dependency
// can restore it.
KyDbObjectId KyDbAssocDependency::dependencyBody() const {
  return body_.isErased() ? KyDbObjectId() : body_;
}

// Replaces the owned body: the old one is erased if live, the new one gets this dependency as
// owner, and only then is the id stored. A null id just drops the old body. The checks come first,
// so a refused id changes nothing.
Zelv::ErrorStatus KyDbAssocDependency::setDependencyBody(KyDbObjectId bodyId) {
  if (!isWriteEnabled()) return Zelv::eInvalidOpenState;
  auto* body = peekLive<KyDbAssocDimDependencyBodyBase>(bodyId);
  if (!bodyId.isNull() && !body) return Zelv::eWrongObjectType;
  if (body && body->database() != database()) return Zelv::eInvalidInput;
  // Must come before the erase below, which would otherwise erase the very body being set.
  if (bodyId == body_) return Zelv::eOk;
  if (live(body_)) {
    Zelv::ErrorStatus es = withWrite<KyDbObject>(body_, [](KyDbObject* o) { return o->erase(); });
    if (es != Zelv::eOk) return es;
  }
  if (body)
    if (Zelv::ErrorStatus es = body->setOwnerId(objectId()); es != Zelv::eOk) return es;
  assertWriteEnabled();
  body_ = bodyId;
  return Zelv::eOk;
}

KyDbObjectId KyDbAssocDependency::owningAction() const {
  const KyDbObjectId owner = ownerId();
  return KyDbAssocAction::cast(kydbi::peek(owner)) ? owner : KyDbObjectId();
}

void KyDbAssocDependency::getOwnedIds(std::vector<KyDbObjectId>& ids) const {
  KyDbObject::getOwnedIds(ids);
  // Walkers of owned objects see the body only while it is not erased.
  if (!body_.isNull() && !body_.isErased()) ids.push_back(body_);
}

Zelv::ErrorStatus KyDbAssocDependency::subErase(bool erasing) {
  if (Zelv::ErrorStatus es = KyDbObject::subErase(erasing); es != Zelv::eOk) return es;
  // Serves erasing and unerasing alike. It uses body_ directly because dependencyBody() would hide
  // the erased body that has to be brought back.
  return body_.isNull() ? Zelv::eOk : eraseOwned({body_}, erasing);
}

Zelv::ErrorStatus KyDbAssocDependency::dwgOutFields(KyDbDwgFiler* f) const {
  KyDbObject::dwgOutFields(f);
  f->setFieldName("object path");
  f->writeInt32(path_.length());
  for (int i = 0; i < path_.length(); ++i) f->writeSoftPointerId(path_[i]);
  // The undo filer also records an erased body, so that undo gets the id back. For any other filer
  // an erased body is filed as false with no id after it.
  const bool body = !body_.isNull() && (f->filerType() == KyDb::kUndoFiler || !body_.isErased());
  f->setFieldName("has body");
  f->writeBool(body);
  if (body) f->writeHardOwnershipId(body_);
  f->setFieldName("reads");
  f->writeBool(read_);
  f->setFieldName("writes");
  f->writeBool(write_);
  f->setFieldName("object-state dependent");
  f->writeBool(stateDependent_);
  return f->filerStatus();
}

Zelv::ErrorStatus KyDbAssocDependency::dwgInFields(KyDbDwgFiler* f) {
  KyDbObject::dwgInFields(f);
  assertWriteEnabled();
  std::vector<KyDbObjectId> ids;
  // The count is read from the file, so it is bounded by kMaxPathLength.
  readIds(f, ids, "object path", kMaxPathLength);
  // Everything is read into locals and assigned at the end, so a failed read leaves this class's
  // members as they were.
  bool hasBody = false, read = true, write = true, state = true;
  KyDbObjectId body;
  f->setFieldName("has body");
  f->readBool(&hasBody);
  // The id is present only when the flag is true; reading it regardless would shift all the fields
  // after it.
  if (hasBody) kydbi::readOwnedId(f, body, L"a dependency body");
  f->setFieldName("reads");
  f->readBool(&read);
  f->setFieldName("writes");
  f->readBool(&write);
  f->setFieldName("object-state dependent");
  f->readBool(&state);
  if (f->filerStatus() != Zelv::eOk) return f->filerStatus();
  // The path is taken as filed: its ids may not be loaded yet while a file is read.
  KyDbObjectIdArray path;
  for (const KyDbObjectId& id : ids) {
    if (id.isNull()) {
      f->setError(Zelv::eBadDwgFile, L"expected an object path without null handles");
      return f->filerStatus();
    }
    path.append(id);
  }
  // Assigned directly and not through attachToObject, which would need a compound id built from
  // the path.
  path_ = path;
  body_ = body;
  read_ = read;
  write_ = write;
  stateDependent_ = state;
  return Zelv::eOk;
}

// ---- Dimensional dependency bodies ------------------------------------------------------------

KyDbObjectId KyDbAssocDimDependencyBodyBase::variable() const {
  return variable_;
}
Zelv::ErrorStatus KyDbAssocDimDependencyBodyBase::setVariable(KyDbObjectId variableId) {
  // Null clears the variable; any other id must name a live variable.
  const bool valid = variableId.isNull() || peekLive<KyDbAssocVariable>(variableId);
  if (!valid) return Zelv::eWrongObjectType;
  return kydbi::setField(this, variable_, variableId);
}
KyDbObjectId KyDbAssocDimDependencyBodyBase::constraint() const {
  return constraint_;
}
Zelv::ErrorStatus KyDbAssocDimDependencyBodyBase::setConstraint(KyDbObjectId constraintId) {
  return kydbi::setField(this, constraint_, constraintId);
}
KyDbObjectId KyDbAssocDimDependencyBodyBase::owningDependency() const {
  const KyDbObjectId owner = ownerId();
  return KyDbAssocDependency::cast(kydbi::peek(owner)) ? owner : KyDbObjectId();
}
KyDbAssocStatus KyDbAssocDimDependencyBodyBase::status() const {
  return status_;
}

// Sets the body's own status first, then optionally passes it up through the owning dependency to
// its action. If either link is missing the call still succeeds, with only the body changed.
Zelv::ErrorStatus KyDbAssocDimDependencyBodyBase::setStatus(KyDbAssocStatus s,
                                                            bool notifyOwningAction) {
  // The range test relies on these two being the first and last enumerators.
  if (s < kIsUpToDateAssocStatus || s > kSuppressedAssocStatus) return Zelv::eInvalidInput;
  if (Zelv::ErrorStatus es = kydbi::setField(this, status_, s); es != Zelv::eOk) return es;
  if (!notifyOwningAction) return Zelv::eOk;
  auto* dep = peekLive<KyDbAssocDependency>(owningDependency());
  const KyDbObjectId action = dep ? dep->owningAction() : KyDbObjectId();
  if (action.isNull()) return Zelv::eOk;
  return withWrite<KyDbAssocAction>(action, [&](KyDbAssocAction* a) { return a->setStatus(s); });
}

Zelv::ErrorStatus KyDbAssocDimDependencyBodyBase::setNameAndExpression(
    const std::wstring& name, const std::wstring& expression) {
  // Read access is enough because the change goes to the variable and not to this body.
  if (!isReadEnabled()) return Zelv::eInvalidOpenState;
  if (variable_.isNull()) return Zelv::eNullObjectId;
  KyDbObjectPointer<KyDbAssocVariable> var(variable_, KyDb::kForWrite);
  if (var.openStatus() != Zelv::eOk) return var.openStatus();
  // The expression is checked under the new name before anything is renamed.
  const std::wstring oldName = var->name(), oldExpression = var->expression();
  // Both texts are checked before the first change, so a bad name or a syntax error leaves the
  // variable untouched.
  if (!kydbIsIdentifier(name.c_str())) return Zelv::eNotAnIdentifier;
  if (kydbParseExpression(expression.c_str()) != Zelv::eOk) return Zelv::eInvalidExpression;
  // The rename comes first so that the expression is set under the new name. If d1 becomes width
  // and the expression is then refused, the name goes back to d1 and the error is returned.
  Zelv::ErrorStatus es = var->setName(name, true);
  if (es != Zelv::eOk) return es;
  es = var->setExpression(expression, KyDbAssocVariable::kEvaluatorId, true, true);
  if (es != Zelv::eOk) var->setName(oldName, true);  // back as it was
  return es;
}

// Finding nothing is not an error: the status is eOk and bodyId stays null, so callers must test
// the id. The first match wins.
Zelv::ErrorStatus KyDbAssocDimDependencyBodyBase::getFromEntity(KyDbObjectId entityId,
                                                                KyDbObjectId& bodyId) {
  bodyId = KyDbObjectId();
  if (entityId.isNull()) return Zelv::eNullObjectId;
  if (!entityId.isValid()) return Zelv::eInvalidInput;
  // Climbs the owners to the nearest block record, so an attribute reaches its space by way of its
  // block reference.
  KyDbStub* s = entityId.stub()->owner;
  while (s && !KyDbBlockTableRecord::cast(s->obj)) s = s->owner;
  if (!s) return Zelv::eOk;
  auto* space = KyDbBlockTableRecord::cast(s->obj);
  KyDbObjectId netId;
  if (networkIn(space->extensionDictionary(), KyDbAssocNetwork::kNetworkKey, netId) != Zelv::eOk)
    return Zelv::eOk;
  for (const KyDbObjectId& a : kydbi::peekAs<KyDbAssocNetwork>(netId)->getActions()) {
    auto* action = peekLive<KyDbAssocAction>(a);
    // Only actions held directly by this space's network are searched; a network among them is not
    // entered.
    if (!action || KyDbAssocNetwork::cast(action)) continue;
    for (const KyDbObjectId& d : action->getDependencies()) {
      auto* dep = peekLive<KyDbAssocDependency>(d);
      if (!dep || dep->dependentOnObject().leafId() != entityId) continue;
      // A dependency on the entity without a live dimensional body does not end the search, as a
      // later one may have it.
      if (peekLive<KyDbAssocDimDependencyBodyBase>(dep->dependencyBody())) {
        bodyId = dep->dependencyBody();
        return Zelv::eOk;
      }
    }
  }
  return Zelv::eOk;
}

// A scan of the networks of the top-level network: the host keeps no reverse links, so the
// cost grows with the dependencies of the drawing's networks.
Zelv::ErrorStatus KyDbAssocDependency::getDependenciesOnObject(const KyDbObject* object,
                                                               bool readDeps, bool writeDeps,
                                                               std::vector<KyDbObjectId>& out) {
  // Cleared before the checks, so the caller never sees old results, even on an error.
  out.clear();
  if (!object) return Zelv::eNullObjectId;
  KyDbObjectId top;
  if (KyDbAssocNetwork::getTopLevelNetwork(object->database(), false, top) != Zelv::eOk)
    return Zelv::eOk;
  std::vector<KyDbObjectId> networks;
  std::unordered_set<KyDbObjectId, KyDbObjectIdHash> seen;
  collectNetworks(top, networks, seen);
  std::unordered_set<KyDbObjectId, KyDbObjectIdHash> found;
  for (const KyDbObjectId& netId : networks)
    for (const KyDbObjectId& a : peekLive<KyDbAssocNetwork>(netId)->getActions()) {
      auto* action = peekLive<KyDbAssocAction>(a);
      if (!action || KyDbAssocNetwork::cast(action)) continue;
      for (const KyDbObjectId& d : action->getDependencies()) {
        auto* dep = peekLive<KyDbAssocDependency>(d);
        if (!dep || dep->dependentOnObject().leafId() != object->objectId()) continue;
        // A dependency counts if it matches either requested kind: one that both reads and writes
        // is found with readDeps alone. The found set keeps it from being listed twice, while out
        // keeps the order of discovery.
        if (((readDeps && dep->isReadDependency()) || (writeDeps && dep->isWriteDependency())) &&
            found.insert(d).second)
          out.push_back(d);
      }
    }
  return Zelv::eOk;
}

Zelv::ErrorStatus KyDbAssocDimDependencyBodyBase::dwgOutFields(KyDbDwgFiler* f) const {
  KyDbObject::dwgOutFields(f);
  f->setFieldName("variable");
  // Soft pointers: the body refers to its variable and constraint without owning them.
  f->writeSoftPointerId(variable_);
  f->setFieldName("constraint");
  f->writeSoftPointerId(constraint_);
  f->setFieldName("status");
  f->writeInt32(status_);
  return f->filerStatus();
}

Zelv::ErrorStatus KyDbAssocDimDependencyBodyBase::dwgInFields(KyDbDwgFiler* f) {
  KyDbObject::dwgInFields(f);
  assertWriteEnabled();
  KyDbObjectId variable, constraint;
  KyDbAssocStatus s = kIsUpToDateAssocStatus;
  f->setFieldName("variable");
  f->readSoftPointerId(&variable);
  f->setFieldName("constraint");
  f->readSoftPointerId(&constraint);
  readStatus(f, s);
  // Tested once for all the reads above; on an error the three members keep their values.
  if (f->filerStatus() != Zelv::eOk) return f->filerStatus();
  variable_ = variable;
  constraint_ = constraint;
  status_ = s;
  return Zelv::eOk;
}
