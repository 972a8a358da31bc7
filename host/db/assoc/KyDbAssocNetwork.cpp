// Associative actions and networks: statuses and their propagation, owned and held actions, an
// owner's network and the top-level network; the helpers the network's classes share, and
// their registration.
#include <algorithm>
#include <unordered_set>

#include "db/KyDbClassTable.h"
#include "db/assoc/KyDbAssocInternal.h"
#include "ky/kydbsymtb.h"
#include "kyhost/kyhost.h"

// Keeps the graph of associative actions: an action carries a status and a list of dependencies,
// and a network is an action that owns further actions and also holds networks owned elsewhere. A
// change enters through setStatus, which walks from the changed action to the readers of its
// results and up to the owning and top-level networks, marking them for a later evaluation.
// Networks are found by key, the top-level one in the named objects dictionary, others in their
// owner's extension dictionary. Erasing a network takes its owned actions along but leaves the
// held ones, which are filed as soft pointers.
KY_RX_DEFINE_MEMBERS(KyDbAssocAction)
KY_RX_DEFINE_MEMBERS(KyDbAssocNetwork)

using namespace kydbassoc;

namespace kydbassoc {

// On a failed read or a value out of range, out keeps what the caller put there, and the filer's
// status carries the error.
void readStatus(KyDbDwgFiler* f, KyDbAssocStatus& out) {
  std::int32_t s = 0;
  f->setFieldName("status");
  f->readInt32(&s);
  if (f->filerStatus() != Zelv::eOk) return;
  if (s < kIsUpToDateAssocStatus || s > kSuppressedAssocStatus) {
    f->setError(Zelv::eBadDwgFile, L"expected an associative status from 0 to 6");
    return;
  }
  out = static_cast<KyDbAssocStatus>(s);
}

// The ids are filed as soft pointers, so what is read here is referred to and not owned. A count
// above max is left to readList to refuse.
void readIds(KyDbDwgFiler* f, std::vector<KyDbObjectId>& ids, const char* countName,
             std::int32_t max) {
  kydbi::readList(f, ids, countName, max, [&](KyDbObjectId& id) { f->readSoftPointerId(&id); });
}

// Walks with an explicit stack instead of recursion. The caller supplies seen, so several calls
// can share it and a network reached twice, or through a cycle, is listed once.
void collectNetworks(KyDbObjectId id, std::vector<KyDbObjectId>& out,
                     std::unordered_set<KyDbObjectId, KyDbObjectIdHash>& seen) {
  std::vector<KyDbObjectId> stack{id};
  while (!stack.empty()) {
    const KyDbObjectId n = stack.back();
    stack.pop_back();
    auto* net = peekLive<KyDbAssocNetwork>(n);
    if (!net || !seen.insert(n).second) continue;
    out.push_back(n);
    // Pushed in reverse so that the first action is popped first. For a network N with networks A
    // and B, where A holds C, out becomes N, A, C, B.
    const std::vector<KyDbObjectId> actions = net->getActions();
    for (auto it = actions.rbegin(); it != actions.rend(); ++it)
      if (peekLive<KyDbAssocNetwork>(*it)) stack.push_back(*it);
  }
}

// A failed action is not evaluated again by itself. It has to be marked changed first, which
// setStatus does when something it reads changes.
bool needsEvaluation(KyDbAssocStatus s) {
  return s == kChangedDirectlyAssocStatus || s == kChangedTransitivelyAssocStatus ||
         s == kChangedNoDifferentAssocStatus;
}

// The pointers come from peeking, not from opening, so a caller that wants to write must still go
// through withWrite. A null network gives an empty list.
std::vector<KyDbAssocVariable*> variablesOf(const KyDbAssocNetwork* net) {
  std::vector<KyDbAssocVariable*> out;
  if (!net) return out;
  for (const KyDbObjectId& id : net->getActions())
    if (auto* v = peekLive<KyDbAssocVariable>(id)) out.push_back(v);
  return out;
}

Zelv::ErrorStatus eraseOwned(const std::vector<KyDbObjectId>& ids, bool erasing) {
  for (const KyDbObjectId& id : ids) {
    // Objects already in the wanted state are passed over, so the call can be repeated and does
    // not fail on a dependency erased earlier.
    if (!id.isValid() || id.isErased() == erasing) continue;
    // The last argument lets an erased object be opened, without which unerasing could not reach
    // it.
    KyDbObjectPointer<KyDbObject> o(id, KyDb::kForWrite, true);
    if (o.openStatus() != Zelv::eOk) return o.openStatus();
    if (Zelv::ErrorStatus es = o->erase(erasing); es != Zelv::eOk) return es;
  }
  return Zelv::eOk;
}

// An erased entry counts as absent and gives eKeyNotFound. The callers that can create a network
// do so on eKeyNotFound alone, so an entry of another kind stops them with eWrongObjectType. The
// id in out is null unless the result is eOk.
Zelv::ErrorStatus networkIn(KyDbObjectId dictId, const wchar_t* key, KyDbObjectId& out) {
  out = KyDbObjectId();
  auto* dict = peekLive<KyDbDictionary>(dictId);
  KyDbObjectId id;
  if (!dict || dict->getAt(key, id) != Zelv::eOk || !live(id)) return Zelv::eKeyNotFound;
  if (!KyDbAssocNetwork::cast(kydbi::peek(id))) return Zelv::eWrongObjectType;
  out = id;
  return Zelv::eOk;
}

}  // namespace kydbassoc

namespace {

std::wstring handleText(KyDbObjectId id) {
  return id.isNull() ? L"0" : id.handle().toString();
}

// A reader of a changed action is marked changed unless it is changed already, erased or
// suppressed.
bool takesTransitiveChange(KyDbAssocStatus s) {
  // A failed action is included so that a change in what it reads gives it another chance. One
  // changed directly keeps that stronger mark.
  return s == kIsUpToDateAssocStatus || s == kChangedNoDifferentAssocStatus ||
         s == kFailedToEvaluateAssocStatus;
}

}  // namespace

// ---- Actions ----------------------------------------------------------------------------------

KyDbAssocStatus KyDbAssocAction::status() const {
  return status_;
}

// The owner may also be a dictionary, as for a network stored under a key. The answer is then a
// null id, which the walk in setStatus drops.
KyDbObjectId KyDbAssocAction::owningNetwork() const {
  const KyDbObjectId owner = ownerId();
  return KyDbAssocNetwork::cast(kydbi::peek(owner)) ? owner : KyDbObjectId();
}

// A plain action offers no results to others. Variables override this, and setStatus follows
// whatever the override returns.
std::vector<KyDbObjectId> KyDbAssocAction::readersOfResults() const {
  return {};
}

// Sets this action's status first, then optionally that of the actions below it, then optionally
// tells readers and networks. Only the two statuses for a direct or transitive change travel
// outward. Take a variable a read by b, which c reads, all in network N: marking a changed
// directly leaves b, c and N changed transitively.
Zelv::ErrorStatus KyDbAssocAction::setStatus(KyDbAssocStatus s, bool notifyOwningNetwork,
                                             bool setInOwnedActions) {
  if (s < kIsUpToDateAssocStatus || s > kSuppressedAssocStatus) return Zelv::eInvalidInput;
  if (!isWriteEnabled()) return Zelv::eInvalidOpenState;
  if (status_ != s) {
    assertWriteEnabled();
    status_ = s;
  }
  // The nested calls pass false for notifying, since the outward walk below starts once from this
  // action, and true for going deeper, so networks inside networks are reached. An action that
  // cannot be opened for write keeps its status and the loop goes on.
  if (setInOwnedActions)
    if (auto* net = KyDbAssocNetwork::cast(this))
      for (const KyDbObjectId& id : net->getActions()) {
        if (!live(id) || kydbi::peek(id) == this) continue;
        withWrite<KyDbAssocAction>(
            id, [&](KyDbAssocAction* a) { return a->setStatus(s, false, true); });
      }
  if (!notifyOwningNetwork ||
      (s != kChangedDirectlyAssocStatus && s != kChangedTransitivelyAssocStatus))
    return Zelv::eOk;
  // Readers and networks become changed transitively, each once; a cycle of readers ends.
  // Marking the readers never fails the change.
  std::unordered_set<KyDbObjectId, KyDbObjectIdHash> seen{objectId()};
  std::vector<KyDbObjectId> work = readersOfResults();
  work.push_back(owningNetwork());
  while (!work.empty()) {
    const KyDbObjectId id = work.back();
    work.pop_back();
    auto* a = peekLive<KyDbAssocAction>(id);
    // This test also discards null ids, such as the owning network of an action that has none.
    if (!a || !seen.insert(id).second) continue;
    bool marked = false;
    const Zelv::ErrorStatus es = withWrite<KyDbAssocAction>(id, [&](KyDbAssocAction* w) {
      if (takesTransitiveChange(w->status_)) {
        w->assertWriteEnabled();
        w->status_ = kChangedTransitivelyAssocStatus;
        marked = true;
      }
      return Zelv::eOk;
    });
    // A reader that someone else holds open keeps its status, so that the change already made
    // stands alone rather than half done; what reads it is still told, and an evaluation
    // recomputes every variable of a network that has a change.
    if (es == Zelv::eOk && !marked) continue;
    for (const KyDbObjectId& r : a->readersOfResults()) work.push_back(r);
    work.push_back(a->owningNetwork());
    // A network held by the top-level network tells it too.
    if (KyDbAssocNetwork::cast(a)) {
      KyDbObjectId top;
      // The top-level network does not own the networks it holds, so owningNetwork cannot lead
      // there and its list has to be searched. It is looked up without creating it, since marking
      // a change must not add objects to the drawing.
      if (KyDbAssocNetwork::getTopLevelNetwork(a->database(), false, top) == Zelv::eOk) {
        auto* t = peekLive<KyDbAssocNetwork>(top);
        const auto actions = t ? t->getActions() : std::vector<KyDbObjectId>();
        if (std::find(actions.begin(), actions.end(), id) != actions.end()) work.push_back(top);
      }
    }
  }
  return Zelv::eOk;
}

std::vector<KyDbObjectId> KyDbAssocAction::getDependencies() const {
  return kydbi::liveIds(dependencies_, false);
}

// All checks come before the first modification, and the owner is set before the id is listed, so
// a refused owner leaves the list as it was. With setOwner false the dependency is listed but its
// owner stays unchanged.
Zelv::ErrorStatus KyDbAssocAction::addDependency(KyDbObjectId depId, bool setOwner) {
  if (!isWriteEnabled()) return Zelv::eInvalidOpenState;
  auto* dep = peekLive<KyDbAssocDependency>(depId);
  if (!dep) return depId.isNull() ? Zelv::eNullObjectId : Zelv::eWrongObjectType;
  if (std::find(dependencies_.begin(), dependencies_.end(), depId) != dependencies_.end())
    return Zelv::eDuplicateKey;
  const KyDbObjectId owner = dep->ownerId();
  // A dependency may belong to one action at a time. No owner, this action, or an owner that is
  // not an action is accepted.
  if (!owner.isNull() && owner != objectId() && KyDbAssocAction::cast(kydbi::peek(owner)))
    return Zelv::eInvalidInput;
  if (setOwner) {
    if (Zelv::ErrorStatus es = dep->setOwnerId(objectId()); es != Zelv::eOk) return es;
  }
  assertWriteEnabled();
  dependencies_.push_back(depId);
  return Zelv::eOk;
}

Zelv::ErrorStatus KyDbAssocAction::removeDependency(KyDbObjectId depId, bool alsoEraseIt) {
  if (!isWriteEnabled()) return Zelv::eInvalidOpenState;
  auto it = std::find(dependencies_.begin(), dependencies_.end(), depId);
  if (it == dependencies_.end()) return Zelv::eKeyNotFound;
  // Erasing comes before unlinking: if the dependency cannot be opened or erased, it stays in the
  // list and the action still refers to it. One that is erased already is just unlinked.
  if (alsoEraseIt && live(depId)) {
    Zelv::ErrorStatus es = withWrite<KyDbObject>(depId, [](KyDbObject* o) { return o->erase(); });
    if (es != Zelv::eOk) return es;
  }
  assertWriteEnabled();
  dependencies_.erase(it);
  return Zelv::eOk;
}

// A plain action has nothing to compute, so evaluating it only clears the changed mark. Readers
// are not notified, because being up to date is not a change.
Zelv::ErrorStatus KyDbAssocAction::evaluate(KyDbAssocEvaluationCallback*) {
  return setStatus(kIsUpToDateAssocStatus, false);
}

void KyDbAssocAction::getOwnedIds(std::vector<KyDbObjectId>& ids) const {
  KyDbObject::getOwnedIds(ids);
  for (const KyDbObjectId& id : dependencies_)
    if (!id.isErased()) ids.push_back(id);
}

// The base class decides first whether the erase may happen; the dependencies follow only when it
// agrees.
Zelv::ErrorStatus KyDbAssocAction::subErase(bool erasing) {
  if (Zelv::ErrorStatus es = KyDbObject::subErase(erasing); es != Zelv::eOk) return es;
  return eraseOwned(dependencies_, erasing);
}

Zelv::ErrorStatus KyDbAssocAction::dwgOutFields(KyDbDwgFiler* f) const {
  KyDbObject::dwgOutFields(f);
  f->setFieldName("status");
  f->writeInt32(status_);
  return kydbi::writeOwnedIds(f, dependencies_, "dependencies");
}

// The status and the dependencies are read into locals and stored once the filer reports no error,
// so a damaged record does not leave half of them replaced. The order must match dwgOutFields.
Zelv::ErrorStatus KyDbAssocAction::dwgInFields(KyDbDwgFiler* f) {
  KyDbObject::dwgInFields(f);
  assertWriteEnabled();
  // Seeded with the current status because readStatus leaves its argument alone on failure.
  KyDbAssocStatus s = status_;
  readStatus(f, s);
  std::vector<KyDbObjectId> deps;
  kydbi::readOwnedIds(f, deps, "dependencies", kMaxFiledItems, "dependency", L"a dependency");
  if (f->filerStatus() != Zelv::eOk) return f->filerStatus();
  status_ = s;
  dependencies_ = std::move(deps);
  return Zelv::eOk;
}

// ---- Networks ---------------------------------------------------------------------------------

namespace {

// Makes a network under the key of a dictionary open for write.
Zelv::ErrorStatus makeNetwork(KyDbDictionary* dict, const wchar_t* key, KyDbObjectId& out) {
  if (dict->has(key)) return Zelv::eDuplicateKey;  // an entry of another kind is not replaced
  auto* net = new KyDbAssocNetwork();
  Zelv::ErrorStatus es = dict->setAt(key, net, out);
  // Until setAt succeeds the new network belongs to this function and must be deleted here.
  // Afterwards it belongs to the database and is only closed.
  if (es != Zelv::eOk) {
    delete net;
    return es;
  }
  net->close();
  return Zelv::eOk;
}

// A null or empty key stands for the default network key, so callers can leave it out.
const wchar_t* keyOr(const wchar_t* key) {
  return key && *key ? key : KyDbAssocNetwork::kNetworkKey;
}

}  // namespace

// Without create, a missing network is reported as eKeyNotFound and nothing is written. The
// dictionary is opened for write only when a network really has to be made.
Zelv::ErrorStatus KyDbAssocNetwork::getTopLevelNetwork(KyDbDatabase* db, bool create,
                                                       KyDbObjectId& networkId) {
  networkId = KyDbObjectId();
  if (!db) return Zelv::eNoDatabase;
  const KyDbObjectId nod = db->namedObjectsDictionaryId();
  Zelv::ErrorStatus es = networkIn(nod, kNetworkKey, networkId);
  if (es != Zelv::eKeyNotFound || !create) return es;
  KyDbObjectPointer<KyDbDictionary> dict(nod, KyDb::kForWrite);
  if (dict.openStatus() != Zelv::eOk) return dict.openStatus();
  return makeNetwork(dict, kNetworkKey, networkId);
}

// Looks the network up first and opens the owner for write only if one must be created. When the
// network exists but adding it to the top-level network fails, the error is returned with
// networkId already set.
Zelv::ErrorStatus KyDbAssocNetwork::getInstanceFromObject(KyDbObjectId owner, bool create,
                                                          bool addToTopLevel, const wchar_t* key,
                                                          KyDbObjectId& networkId) {
  networkId = KyDbObjectId();
  if (owner.isNull()) return Zelv::eNullObjectId;
  if (!owner.isValid()) return Zelv::eInvalidInput;
  if (owner.isEffectivelyErased()) return Zelv::eWasErased;
  const wchar_t* k = keyOr(key);
  KyDbObject* obj = kydbi::peek(owner);
  if (!obj) return Zelv::eInvalidInput;
  Zelv::ErrorStatus es = networkIn(obj->extensionDictionary(), k, networkId);
  if (es == Zelv::eKeyNotFound && create) {
    KyDbObjectPointer<KyDbObject> o(owner, KyDb::kForWrite);
    if (o.openStatus() != Zelv::eOk) return o.openStatus();
    // Remembered so that a failure below removes only an extension dictionary made by this call,
    // never one that was there before.
    const bool hadDictionary = !o->extensionDictionary().isNull();
    es = o->createExtensionDictionary();
    if (es != Zelv::eOk) return es;
    {
      // The inner block closes the dictionary before it may be released on the owner.
      KyDbObjectPointer<KyDbDictionary> dict(o->extensionDictionary(), KyDb::kForWrite);
      es = dict.openStatus() == Zelv::eOk ? makeNetwork(dict, k, networkId) : dict.openStatus();
    }
    if (es != Zelv::eOk && !hadDictionary) o->releaseExtensionDictionary();
  }
  if (es != Zelv::eOk) return es;
  if (!addToTopLevel) return Zelv::eOk;
  KyDbObjectId top;
  es = getTopLevelNetwork(owner.database(), true, top);
  // The top-level network must not be added to itself; in that case es is eOk and the call has
  // succeeded.
  if (es != Zelv::eOk || top == networkId) return es;
  auto* t = peekLive<KyDbAssocNetwork>(top);
  const auto actions = t ? t->getActions() : std::vector<KyDbObjectId>();
  // Already listed is success here, whereas addAction would answer eDuplicateKey.
  if (std::find(actions.begin(), actions.end(), networkId) != actions.end()) return Zelv::eOk;
  // Added with setOwner false: the network stays owned by the extension dictionary and the
  // top-level network merely holds it.
  return withWrite<KyDbAssocNetwork>(
      top, [&](KyDbAssocNetwork* n) { return n->addAction(networkId, false); });
}

// Having nothing to remove is success: an owner without an extension dictionary, or without an
// entry under the key, gives eOk. With alsoEraseIt false the network object itself is left as it
// is and only loses its entry.
Zelv::ErrorStatus KyDbAssocNetwork::removeInstanceFromObject(KyDbObjectId owner, bool alsoEraseIt,
                                                             const wchar_t* key) {
  if (owner.isNull()) return Zelv::eNullObjectId;
  const wchar_t* k = keyOr(key);
  KyDbObjectPointer<KyDbObject> obj(owner, KyDb::kForRead);
  if (obj.openStatus() != Zelv::eOk) return obj.openStatus();
  KyDbObjectId dictId = obj->extensionDictionary();
  obj.close();
  if (dictId.isNull() || dictId.isEffectivelyErased()) return Zelv::eOk;
  KyDbObjectPointer<KyDbDictionary> dict(dictId, KyDb::kForWrite);
  if (dict.openStatus() != Zelv::eOk) return dict.openStatus();
  KyDbObjectId netId;
  if (dict->getAt(k, netId) != Zelv::eOk) return Zelv::eOk;
  // Opened before the entry goes, so that a network held elsewhere stays in the dictionary.
  KyDbObjectPointer<KyDbObject> net;
  if (alsoEraseIt && net.open(netId, KyDb::kForWrite) != Zelv::eOk) return net.openStatus();
  Zelv::ErrorStatus es = dict->remove(k);
  if (es == Zelv::eOk && alsoEraseIt) es = net->erase();
  KyDbObjectId top;
  // A network still live at this point is also taken off the top-level network's list. Membership
  // is tested first because removeAction gives eKeyNotFound for an id it does not list.
  if (es == Zelv::eOk && getTopLevelNetwork(owner.database(), false, top) == Zelv::eOk &&
      top != netId) {
    auto* t = peekLive<KyDbAssocNetwork>(top);
    const auto actions = t ? t->getActions() : std::vector<KyDbObjectId>();
    if (std::find(actions.begin(), actions.end(), netId) != actions.end())
      es = withWrite<KyDbAssocNetwork>(
          top, [&](KyDbAssocNetwork* n) { return n->removeAction(netId, false); });
  }
  kyHostEvent(L"KyDbAssocNetwork::removeInstanceFromObject " + handleText(owner) + L" " + k);
  return es;
}

// The order is owned actions, held networks, then the constraint group. The group is found through
// the dictionary on each call and is not in actions_, so code that works on actions_ directly,
// such as findVariable and subErase, does not meet it.
std::vector<KyDbObjectId> KyDbAssocNetwork::getActions() const {
  std::vector<KyDbObjectId> all = kydbi::liveIds(actions_, false);
  for (const KyDbObjectId& id : held_)
    if (live(id)) all.push_back(id);
  // A space's constraint group lives beside the space's network, in the same dictionary, and
  // the network holds it by being there: whatever moves or copies the dictionary's entries
  // (clones, the editor's swaps) keeps the two together without a link to translate.
  KyDbObjectId group;
  if (auto* dict = peekLive<KyDbDictionary>(ownerId());
      dict && dict->getAt(KyDbAssoc2dConstraintGroup::kGroupKey, group) == Zelv::eOk &&
      peekLive<KyDbAssoc2dConstraintGroup>(group))
    all.push_back(group);
  return all;
}

Zelv::ErrorStatus KyDbAssocNetwork::addAction(KyDbObjectId actionId, bool setOwner) {
  if (!isWriteEnabled()) return Zelv::eInvalidOpenState;
  if (actionId.isNull()) return Zelv::eNullObjectId;
  auto* action = peekLive<KyDbAssocAction>(actionId);
  if (!action || action == this) return action ? Zelv::eInvalidInput : Zelv::eWrongObjectType;
  if (action->database() != database()) return Zelv::eInvalidInput;
  // Only networks may be held without being owned. Any other action must take this network as its
  // owner.
  if (!setOwner && !KyDbAssocNetwork::cast(action)) return Zelv::eWrongObjectType;
  // Both lists are searched, so an action cannot be owned and held by the same network.
  for (const auto* list : {&actions_, &held_})
    if (std::find(list->begin(), list->end(), actionId) != list->end()) return Zelv::eDuplicateKey;
  if (setOwner) {
    const KyDbObjectId owner = action->ownerId();
    // An action owned by something else is refused rather than moved, which would leave its id
    // behind in the former owner.
    if (!owner.isNull() && owner != objectId()) return Zelv::eInvalidInput;
    if (Zelv::ErrorStatus es = action->setOwnerId(objectId()); es != Zelv::eOk) return es;
  }
  assertWriteEnabled();
  (setOwner ? actions_ : held_).push_back(actionId);
  return Zelv::eOk;
}

Zelv::ErrorStatus KyDbAssocNetwork::removeAction(KyDbObjectId actionId, bool alsoEraseIt) {
  if (!isWriteEnabled()) return Zelv::eInvalidOpenState;
  // A held network belongs to another object, so it is only let go and alsoEraseIt has no effect
  // on it.
  if (auto it = std::find(held_.begin(), held_.end(), actionId); it != held_.end()) {
    assertWriteEnabled();
    held_.erase(it);
    return Zelv::eOk;
  }
  auto it = std::find(actions_.begin(), actions_.end(), actionId);
  if (it == actions_.end()) return Zelv::eKeyNotFound;
  // As with dependencies, the erase goes first so that a failure keeps the action listed.
  if (alsoEraseIt && live(actionId)) {
    Zelv::ErrorStatus es =
        withWrite<KyDbObject>(actionId, [](KyDbObject* o) { return o->erase(); });
    if (es != Zelv::eOk) return es;
  }
  assertWriteEnabled();
  actions_.erase(it);
  return Zelv::eOk;
}

// Searches owned variables only and ignores case, so "width" finds "Width". setName relies on this
// to keep names unique within a network. The result is a null id when nothing matches.
KyDbObjectId KyDbAssocNetwork::findVariable(const std::wstring& name) const {
  for (const KyDbObjectId& id : actions_)
    if (auto* v = peekLive<KyDbAssocVariable>(id); v && kydbi::sameNoCase(v->name(), name))
      return id;
  return KyDbObjectId();
}

void KyDbAssocNetwork::getOwnedIds(std::vector<KyDbObjectId>& ids) const {
  KyDbAssocAction::getOwnedIds(ids);
  for (const KyDbObjectId& id : actions_)
    if (!id.isErased()) ids.push_back(id);
}

// The held networks are left out on purpose of ownership: erasing this network erases its own
// actions and leaves those alive.
Zelv::ErrorStatus KyDbAssocNetwork::subErase(bool erasing) {
  if (Zelv::ErrorStatus es = KyDbAssocAction::subErase(erasing); es != Zelv::eOk) return es;
  return eraseOwned(actions_, erasing);
}

Zelv::ErrorStatus KyDbAssocNetwork::dwgOutFields(KyDbDwgFiler* f) const {
  KyDbAssocAction::dwgOutFields(f);
  kydbi::writeOwnedIds(f, actions_, "actions");
  // The list is filtered before its count is written, since the reader expects exactly that many
  // ids. Undo gets the erased ones too, because undoing may bring such a network back and its
  // place in the list must still be there.
  std::vector<KyDbObjectId> held;
  for (const KyDbObjectId& id : held_)
    if (f->filerType() == KyDb::kUndoFiler || live(id)) held.push_back(id);
  f->setFieldName("held networks");
  f->writeInt32(static_cast<std::int32_t>(held.size()));
  for (const KyDbObjectId& id : held) f->writeSoftPointerId(id);
  return f->filerStatus();
}

// The base part comes first, as it was written. Both lists are replaced together once everything
// has been read.
Zelv::ErrorStatus KyDbAssocNetwork::dwgInFields(KyDbDwgFiler* f) {
  if (KyDbAssocAction::dwgInFields(f) != Zelv::eOk) return f->filerStatus();
  std::vector<KyDbObjectId> actions, held;
  kydbi::readOwnedIds(f, actions, "actions", kMaxFiledItems, "action", L"an action");
  readIds(f, held, "held networks", kMaxFiledItems);
  if (f->filerStatus() != Zelv::eOk) return f->filerStatus();
  actions_ = std::move(actions);
  held_ = std::move(held);
  return Zelv::eOk;
}

// ---- Registration -----------------------------------------------------------------------------

namespace {

// Parents before their children.
const KyDbClassDef kClasses[] = {
    kydbClassWithMaker<KyDbAssocAction>(L"KyDbAssocAction", L"KyDbObject"),
    kydbClassWithMaker<KyDbAssocNetwork>(L"KyDbAssocNetwork", L"KyDbAssocAction"),
    kydbClassWithMaker<KyDbAssocVariable>(L"KyDbAssocVariable", L"KyDbAssocAction"),
    kydbClassWithMaker<KyDbAssoc2dConstraintGroup>(L"KyDbAssoc2dConstraintGroup",
                                                   L"KyDbAssocAction"),
    kydbClassWithMaker<KyDbAssocDependency>(L"KyDbAssocDependency", L"KyDbObject"),
    kydbClassWithMaker<KyDbAssocDimDependencyBodyBase>(L"KyDbAssocDimDependencyBodyBase",
                                                       L"KyDbObject"),
    kydbClassWithMaker<KyDbAssocDimDependencyBody>(L"KyDbAssocDimDependencyBody",
                                                   L"KyDbAssocDimDependencyBodyBase"),
};

// Disarms any clone before the classes come into use, so that none is carried over from before.
void assocClassesInit() {
  kydbassoc::armClone(KyDbObjectId(), KyDbObjectId(), false);
  kydbRegisterClasses(kClasses);
}

// Disarms first, so that no armed clone outlives the classes it works with.
void assocClassesTerm() {
  kydbassoc::armClone(KyDbObjectId(), KyDbObjectId(), false);
  kydbUnregisterClasses(kClasses);
}

KyHostSubsystemRegistrar gAssocClasses({"db-assoc-classes", 24, &assocClassesInit, nullptr, nullptr,
                                        nullptr, &assocClassesTerm});

}  // namespace
