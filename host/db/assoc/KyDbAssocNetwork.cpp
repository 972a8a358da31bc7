// Associative networks, actions, variables, dependencies and their bodies; evaluation.
#include <algorithm>
#include <functional>
#include <queue>
#include <unordered_map>
#include <unordered_set>

#include "db/KyDbInternal.h"
#include "db/assoc/KyDbAssocInternal.h"
#include "ky/kydbassoc.h"
#include "ky/kydbsymtb.h"
#include "kyhost/kyhost.h"

KY_RX_DEFINE_MEMBERS(KyDbAssocAction)
KY_RX_DEFINE_MEMBERS(KyDbAssocNetwork)
KY_RX_DEFINE_MEMBERS(KyDbAssocVariable)
KY_RX_DEFINE_MEMBERS(KyDbAssocDependency)
KY_RX_DEFINE_MEMBERS(KyDbAssocDimDependencyBodyBase)
KY_RX_DEFINE_MEMBERS(KyDbAssocDimDependencyBody)

namespace {

// More members than any network holds; a larger count in a file is refused before allocating.
constexpr std::int32_t kMaxFiledItems = 1 << 22;
constexpr std::int32_t kMaxPathLength = 64;

std::wstring handleText(KyDbObjectId id) {
  return id.isNull() ? L"0" : id.handle().toString();
}

bool live(KyDbObjectId id) {
  return id.isValid() && !id.isEffectivelyErased();
}

template <class T>
T* peekLive(KyDbObjectId id) {
  return live(id) ? kydbi::peekAs<T>(id) : nullptr;
}

// Runs fn on the object open for write: through the caller's open when it holds the object for
// write already, since a second write open would be refused.
template <class T, class Fn>
Zelv::ErrorStatus withWrite(KyDbObjectId id, Fn fn) {
  if (T* o = peekLive<T>(id); o && o->isWriteEnabled()) return fn(o);
  KyDbObjectPointer<T> p(id, KyDb::kForWrite);
  if (p.openStatus() != Zelv::eOk) return p.openStatus();
  return fn(p.object());
}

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

void readIds(KyDbDwgFiler* f, std::vector<KyDbObjectId>& ids, const char* countName,
             std::int32_t max) {
  kydbi::readList(f, ids, countName, max, [&](KyDbObjectId& id) { f->readSoftPointerId(&id); });
}

// The networks of a top-level network, itself first, depth first, each once.
void collectNetworks(KyDbObjectId id, std::vector<KyDbObjectId>& out,
                     std::unordered_set<KyDbObjectId, KyDbObjectIdHash>& seen) {
  std::vector<KyDbObjectId> stack{id};
  while (!stack.empty()) {
    const KyDbObjectId n = stack.back();
    stack.pop_back();
    auto* net = peekLive<KyDbAssocNetwork>(n);
    if (!net || !seen.insert(n).second) continue;
    out.push_back(n);
    const std::vector<KyDbObjectId> actions = net->getActions();
    for (auto it = actions.rbegin(); it != actions.rend(); ++it)
      if (peekLive<KyDbAssocNetwork>(*it)) stack.push_back(*it);
  }
}

bool needsEvaluation(KyDbAssocStatus s) {
  return s == kChangedDirectlyAssocStatus || s == kChangedTransitivelyAssocStatus ||
         s == kChangedNoDifferentAssocStatus;
}

// A reader of a changed action is marked changed unless it is changed already, erased or
// suppressed.
bool takesTransitiveChange(KyDbAssocStatus s) {
  return s == kIsUpToDateAssocStatus || s == kChangedNoDifferentAssocStatus ||
         s == kFailedToEvaluateAssocStatus;
}

// The variables of a network, in order.
std::vector<KyDbAssocVariable*> variablesOf(const KyDbAssocNetwork* net) {
  std::vector<KyDbAssocVariable*> out;
  if (!net) return out;
  for (const KyDbObjectId& id : net->getActions())
    if (auto* v = peekLive<KyDbAssocVariable>(id)) out.push_back(v);
  return out;
}

KyDbExprLookup lookupIn(const KyDbAssocNetwork* net) {
  return [net](const std::wstring& name, KyDbEvalVariant& value) {
    auto* v = peekLive<KyDbAssocVariable>(net ? net->findVariable(name) : KyDbObjectId());
    if (!v) return false;
    value = v->value();
    return true;
  };
}

}  // namespace

// ---- Actions ----------------------------------------------------------------------------------

KyDbAssocStatus KyDbAssocAction::status() const {
  return status_;
}

KyDbObjectId KyDbAssocAction::owningNetwork() const {
  const KyDbObjectId owner = ownerId();
  return KyDbAssocNetwork::cast(kydbi::peek(owner)) ? owner : KyDbObjectId();
}

std::vector<KyDbObjectId> KyDbAssocAction::readersOfResults() const {
  return {};
}

Zelv::ErrorStatus KyDbAssocAction::setStatus(KyDbAssocStatus s, bool notifyOwningNetwork,
                                             bool setInOwnedActions) {
  if (s < kIsUpToDateAssocStatus || s > kSuppressedAssocStatus) return Zelv::eInvalidInput;
  if (!isWriteEnabled()) return Zelv::eInvalidOpenState;
  if (status_ != s) {
    assertWriteEnabled();
    status_ = s;
  }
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
  std::unordered_set<KyDbObjectId, KyDbObjectIdHash> seen{objectId()};
  std::vector<KyDbObjectId> work = readersOfResults();
  work.push_back(owningNetwork());
  while (!work.empty()) {
    const KyDbObjectId id = work.back();
    work.pop_back();
    auto* a = peekLive<KyDbAssocAction>(id);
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
    if (es != Zelv::eOk) return es;
    if (!marked) continue;
    for (const KyDbObjectId& r : a->readersOfResults()) work.push_back(r);
    work.push_back(a->owningNetwork());
    // A network held by the top-level network tells it too.
    if (KyDbAssocNetwork::cast(a)) {
      KyDbObjectId top;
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

Zelv::ErrorStatus KyDbAssocAction::addDependency(KyDbObjectId depId, bool setOwner) {
  if (!isWriteEnabled()) return Zelv::eInvalidOpenState;
  auto* dep = peekLive<KyDbAssocDependency>(depId);
  if (!dep) return depId.isNull() ? Zelv::eNullObjectId : Zelv::eWrongObjectType;
  if (std::find(dependencies_.begin(), dependencies_.end(), depId) != dependencies_.end())
    return Zelv::eDuplicateKey;
  const KyDbObjectId owner = dep->ownerId();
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
  if (alsoEraseIt && live(depId)) {
    Zelv::ErrorStatus es = withWrite<KyDbObject>(depId, [](KyDbObject* o) { return o->erase(); });
    if (es != Zelv::eOk) return es;
  }
  assertWriteEnabled();
  dependencies_.erase(it);
  return Zelv::eOk;
}

Zelv::ErrorStatus KyDbAssocAction::evaluate(KyDbAssocEvaluationCallback*) {
  return setStatus(kIsUpToDateAssocStatus, false);
}

void KyDbAssocAction::getOwnedIds(std::vector<KyDbObjectId>& ids) const {
  KyDbObject::getOwnedIds(ids);
  for (const KyDbObjectId& id : dependencies_)
    if (!id.isErased()) ids.push_back(id);
}

namespace {
// Erasing an owner erases what it owns, and unerasing brings it back.
Zelv::ErrorStatus eraseOwned(const std::vector<KyDbObjectId>& ids, bool erasing) {
  for (const KyDbObjectId& id : ids) {
    if (!id.isValid() || id.isErased() == erasing) continue;
    KyDbObjectPointer<KyDbObject> o(id, KyDb::kForWrite, true);
    if (o.openStatus() != Zelv::eOk) return o.openStatus();
    if (Zelv::ErrorStatus es = o->erase(erasing); es != Zelv::eOk) return es;
  }
  return Zelv::eOk;
}
}  // namespace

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

Zelv::ErrorStatus KyDbAssocAction::dwgInFields(KyDbDwgFiler* f) {
  KyDbObject::dwgInFields(f);
  assertWriteEnabled();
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

Zelv::ErrorStatus networkIn(KyDbObjectId dictId, const wchar_t* key, KyDbObjectId& out) {
  out = KyDbObjectId();
  auto* dict = peekLive<KyDbDictionary>(dictId);
  KyDbObjectId id;
  if (!dict || dict->getAt(key, id) != Zelv::eOk || !live(id)) return Zelv::eKeyNotFound;
  if (!KyDbAssocNetwork::cast(kydbi::peek(id))) return Zelv::eWrongObjectType;
  out = id;
  return Zelv::eOk;
}

// Makes a network under the key of a dictionary open for write.
Zelv::ErrorStatus makeNetwork(KyDbDictionary* dict, const wchar_t* key, KyDbObjectId& out) {
  if (dict->has(key)) return Zelv::eDuplicateKey;  // an entry of another kind is not replaced
  auto* net = new KyDbAssocNetwork();
  Zelv::ErrorStatus es = dict->setAt(key, net, out);
  if (es != Zelv::eOk) {
    delete net;
    return es;
  }
  net->close();
  return Zelv::eOk;
}

const wchar_t* keyOr(const wchar_t* key) {
  return key && *key ? key : KyDbAssocNetwork::kNetworkKey;
}

}  // namespace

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
    const bool hadDictionary = !o->extensionDictionary().isNull();
    es = o->createExtensionDictionary();
    if (es != Zelv::eOk) return es;
    {
      KyDbObjectPointer<KyDbDictionary> dict(o->extensionDictionary(), KyDb::kForWrite);
      es = dict.openStatus() == Zelv::eOk ? makeNetwork(dict, k, networkId) : dict.openStatus();
    }
    if (es != Zelv::eOk && !hadDictionary) o->releaseExtensionDictionary();
  }
  if (es != Zelv::eOk) return es;
  if (!addToTopLevel) return Zelv::eOk;
  KyDbObjectId top;
  es = getTopLevelNetwork(owner.database(), true, top);
  if (es != Zelv::eOk || top == networkId) return es;
  auto* t = peekLive<KyDbAssocNetwork>(top);
  const auto actions = t ? t->getActions() : std::vector<KyDbObjectId>();
  if (std::find(actions.begin(), actions.end(), networkId) != actions.end()) return Zelv::eOk;
  return withWrite<KyDbAssocNetwork>(
      top, [&](KyDbAssocNetwork* n) { return n->addAction(networkId, false); });
}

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

std::vector<KyDbObjectId> KyDbAssocNetwork::getActions() const {
  std::vector<KyDbObjectId> all = kydbi::liveIds(actions_, false);
  for (const KyDbObjectId& id : held_)
    if (live(id)) all.push_back(id);
  return all;
}

Zelv::ErrorStatus KyDbAssocNetwork::addAction(KyDbObjectId actionId, bool setOwner) {
  if (!isWriteEnabled()) return Zelv::eInvalidOpenState;
  if (actionId.isNull()) return Zelv::eNullObjectId;
  auto* action = peekLive<KyDbAssocAction>(actionId);
  if (!action || action == this) return action ? Zelv::eInvalidInput : Zelv::eWrongObjectType;
  if (action->database() != database()) return Zelv::eInvalidInput;
  if (!setOwner && !KyDbAssocNetwork::cast(action)) return Zelv::eWrongObjectType;
  for (const auto* list : {&actions_, &held_})
    if (std::find(list->begin(), list->end(), actionId) != list->end()) return Zelv::eDuplicateKey;
  if (setOwner) {
    const KyDbObjectId owner = action->ownerId();
    if (!owner.isNull() && owner != objectId()) return Zelv::eInvalidInput;
    if (Zelv::ErrorStatus es = action->setOwnerId(objectId()); es != Zelv::eOk) return es;
  }
  assertWriteEnabled();
  (setOwner ? actions_ : held_).push_back(actionId);
  return Zelv::eOk;
}

Zelv::ErrorStatus KyDbAssocNetwork::removeAction(KyDbObjectId actionId, bool alsoEraseIt) {
  if (!isWriteEnabled()) return Zelv::eInvalidOpenState;
  if (auto it = std::find(held_.begin(), held_.end(), actionId); it != held_.end()) {
    assertWriteEnabled();
    held_.erase(it);
    return Zelv::eOk;
  }
  auto it = std::find(actions_.begin(), actions_.end(), actionId);
  if (it == actions_.end()) return Zelv::eKeyNotFound;
  if (alsoEraseIt && live(actionId)) {
    Zelv::ErrorStatus es =
        withWrite<KyDbObject>(actionId, [](KyDbObject* o) { return o->erase(); });
    if (es != Zelv::eOk) return es;
  }
  assertWriteEnabled();
  actions_.erase(it);
  return Zelv::eOk;
}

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

Zelv::ErrorStatus KyDbAssocNetwork::subErase(bool erasing) {
  if (Zelv::ErrorStatus es = KyDbAssocAction::subErase(erasing); es != Zelv::eOk) return es;
  return eraseOwned(actions_, erasing);
}

Zelv::ErrorStatus KyDbAssocNetwork::dwgOutFields(KyDbDwgFiler* f) const {
  KyDbAssocAction::dwgOutFields(f);
  kydbi::writeOwnedIds(f, actions_, "actions");
  std::vector<KyDbObjectId> held;
  for (const KyDbObjectId& id : held_)
    if (f->filerType() == KyDb::kUndoFiler || live(id)) held.push_back(id);
  f->setFieldName("held networks");
  f->writeInt32(static_cast<std::int32_t>(held.size()));
  for (const KyDbObjectId& id : held) f->writeSoftPointerId(id);
  return f->filerStatus();
}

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

// ---- Variables --------------------------------------------------------------------------------

const std::wstring& KyDbAssocVariable::name() const {
  return name_;
}
const std::wstring& KyDbAssocVariable::expression() const {
  return expression_;
}
const std::wstring& KyDbAssocVariable::evaluatorId() const {
  return evaluator_;
}
const KyDbEvalVariant& KyDbAssocVariable::value() const {
  return value_;
}
const std::wstring& KyDbAssocVariable::description() const {
  return description_;
}

std::vector<KyDbObjectId> KyDbAssocVariable::readersOfResults() const {
  std::vector<KyDbObjectId> out;
  auto* net = peekLive<KyDbAssocNetwork>(owningNetwork());
  if (!net || name_.empty()) return out;
  for (const KyDbObjectId& id : net->getActions()) {
    auto* a = peekLive<KyDbAssocAction>(id);
    if (!a || a == this) continue;
    if (auto* v = KyDbAssocVariable::cast(a)) {
      std::vector<std::wstring> used;
      if (kydbParseExpression(v->expression_.c_str(), &used) != Zelv::eOk) continue;
      if (std::any_of(used.begin(), used.end(),
                      [&](const std::wstring& u) { return kydbi::sameNoCase(u, name_); }))
        out.push_back(id);
      continue;
    }
    for (const KyDbObjectId& d : a->getDependencies()) {
      auto* dep = peekLive<KyDbAssocDependency>(d);
      auto* body = dep ? peekLive<KyDbAssocDimDependencyBodyBase>(dep->dependencyBody()) : nullptr;
      if (body && body->variable() == objectId()) {
        out.push_back(id);
        break;
      }
    }
  }
  return out;
}

Zelv::ErrorStatus KyDbAssocVariable::setName(const std::wstring& name, bool updateReferences) {
  if (!kydbIsIdentifier(name.c_str())) return Zelv::eNotAnIdentifier;
  if (!isWriteEnabled()) return Zelv::eInvalidOpenState;
  auto* net = peekLive<KyDbAssocNetwork>(owningNetwork());
  const KyDbObjectId other = net ? net->findVariable(name) : KyDbObjectId();
  if (!other.isNull() && other != objectId()) return Zelv::eDuplicateKey;
  if (name == name_) return Zelv::eOk;
  // The rewrites are computed first, so that a failure changes nothing.
  std::vector<std::pair<KyDbAssocVariable*, std::wstring>> rewrites;
  if (updateReferences && net && !name_.empty())
    for (KyDbAssocVariable* v : variablesOf(net)) {
      if (v == this || v->expression_.empty()) continue;
      std::wstring text;
      if (kydbRenameInExpression(v->expression_.c_str(), name_.c_str(), name.c_str(), text) !=
          Zelv::eOk)
        continue;  // a text that does not parse names nothing
      if (text != v->expression_) rewrites.emplace_back(v, std::move(text));
    }
  for (auto& [v, text] : rewrites) {
    Zelv::ErrorStatus es = withWrite<KyDbAssocVariable>(v->objectId(), [&](KyDbAssocVariable* w) {
      w->assertWriteEnabled();
      w->expression_ = text;
      return Zelv::eOk;
    });
    if (es != Zelv::eOk) return es;
  }
  assertWriteEnabled();
  name_ = name;
  return Zelv::eOk;
}

Zelv::ErrorStatus KyDbAssocVariable::setExpression(const std::wstring& expression,
                                                   const std::string& evaluatorId, bool checkCycles,
                                                   bool updateDependents, std::wstring* errorText,
                                                   bool /*silent*/) {
  // The host prints nothing, silent or not: the text goes to the caller.
  auto fail = [&](Zelv::ErrorStatus es, const wchar_t* text) {
    if (errorText) *errorText = text;
    return es;
  };
  if (!evaluatorId.empty() && evaluatorId != kEvaluatorId)
    return fail(Zelv::eInvalidInput, L"unknown evaluator");
  if (!isWriteEnabled()) return Zelv::eInvalidOpenState;
  if (!expression.empty() && kydbParseExpression(expression.c_str()) != Zelv::eOk)
    return fail(Zelv::eInvalidExpression, L"syntax error in expression");
  if (checkCycles && !expression.empty()) {
    std::vector<KyDbNamedExpression> set;
    bool self = false;
    for (KyDbAssocVariable* v : variablesOf(peekLive<KyDbAssocNetwork>(owningNetwork()))) {
      self = self || v == this;
      set.push_back({v->name_, v == this ? expression : v->expression_});
    }
    if (!self) set.push_back({name_, expression});
    std::vector<std::wstring> cycle;
    if (kydbCheckExpressionCycles(set, &cycle) == Zelv::eCyclicExpression &&
        std::any_of(cycle.begin(), cycle.end(),
                    [&](const std::wstring& n) { return kydbi::sameNoCase(n, name_); }))
      return fail(Zelv::eCyclicExpression, L"cyclic dependency in expression");
  }
  assertWriteEnabled();
  expression_ = expression;
  evaluator_ = std::wstring(evaluatorId.begin(), evaluatorId.end());
  if (evaluator_.empty()) evaluator_ = L"KyDbCalc:1.0";
  if (errorText) errorText->clear();
  return updateDependents ? setStatus(kChangedDirectlyAssocStatus) : Zelv::eOk;
}

Zelv::ErrorStatus KyDbAssocVariable::setValue(const KyDbEvalVariant& value) {
  if (value.type() == KyDbEvalVariant::kNone && value_.type() == KyDbEvalVariant::kNone)
    return isWriteEnabled() ? Zelv::eOk : Zelv::eInvalidOpenState;
  return kydbi::setField(this, value_, value);
}

Zelv::ErrorStatus KyDbAssocVariable::setDescription(const std::wstring& description) {
  return kydbi::setField(this, description_, description);
}

Zelv::ErrorStatus KyDbAssocVariable::evaluateExpression(KyDbEvalVariant& value) const {
  std::vector<KyDbObjectId> ids;
  std::vector<KyDbEvalVariant> values;
  return evaluateExpression(ids, values, value);
}

Zelv::ErrorStatus KyDbAssocVariable::evaluateExpression(std::vector<KyDbObjectId>& usedIds,
                                                        std::vector<KyDbEvalVariant>& usedValues,
                                                        KyDbEvalVariant& value) const {
  usedIds.clear();
  usedValues.clear();
  if (expression_.empty()) {
    value = value_;
    return Zelv::eOk;
  }
  auto* net = peekLive<KyDbAssocNetwork>(owningNetwork());
  std::vector<std::wstring> used;
  if (Zelv::ErrorStatus es = kydbParseExpression(expression_.c_str(), &used); es != Zelv::eOk)
    return es;
  for (const std::wstring& n : used) {
    const KyDbObjectId id = net ? net->findVariable(n) : KyDbObjectId();
    if (auto* v = peekLive<KyDbAssocVariable>(id)) {
      usedIds.push_back(id);
      usedValues.push_back(v->value_);
    }
  }
  return kydbEvaluateExpression(expression_.c_str(), lookupIn(net), value);
}

Zelv::ErrorStatus KyDbAssocVariable::evaluate(KyDbAssocEvaluationCallback* cb) {
  KyDbEvalVariant v;
  const Zelv::ErrorStatus es = evaluateExpression(v);
  if (es != Zelv::eOk) {
    if (cb) cb->setActionEvaluationErrorStatus(this, es, objectId());
    setStatus(kFailedToEvaluateAssocStatus, false);
    return es;
  }
  if (v != value_) setValue(v);
  return setStatus(kIsUpToDateAssocStatus, false);
}

namespace {

void writeVariant(KyDbDwgFiler* f, const KyDbEvalVariant& v) {
  f->setFieldName("value type");
  f->writeInt16(static_cast<short>(v.type()));
  f->setFieldName("value");
  switch (v.type()) {
    case KyDbEvalVariant::kNone:
      break;
    case KyDbEvalVariant::kInt32:
      f->writeInt32(v.intValue());
      break;
    case KyDbEvalVariant::kReal:
      f->writeDouble(v.realValue());
      break;
    case KyDbEvalVariant::kString:
      f->writeString(v.stringValue());
      break;
    case KyDbEvalVariant::kPoint3d:
      f->writePoint3d(v.pointValue());
      break;
  }
}

void readVariant(KyDbDwgFiler* f, KyDbEvalVariant& out) {
  short type = 0;
  f->setFieldName("value type");
  f->readInt16(&type);
  f->setFieldName("value");
  if (f->filerStatus() != Zelv::eOk) return;
  switch (type) {
    case KyDbEvalVariant::kNone:
      out = KyDbEvalVariant();
      return;
    case KyDbEvalVariant::kInt32: {
      std::int32_t i = 0;
      f->readInt32(&i);
      out = KyDbEvalVariant(i);
      return;
    }
    case KyDbEvalVariant::kReal: {
      double d = 0;
      f->readDouble(&d);
      out = KyDbEvalVariant(d);
      return;
    }
    case KyDbEvalVariant::kString: {
      std::wstring s;
      f->readString(&s);
      out = KyDbEvalVariant(s.c_str());
      return;
    }
    case KyDbEvalVariant::kPoint3d: {
      KyGePoint3d p;
      f->readPoint3d(&p);
      out = KyDbEvalVariant(p);
      return;
    }
    default:
      f->setError(Zelv::eBadDwgFile, L"expected a value type from 0 to 4");
  }
}

}  // namespace

Zelv::ErrorStatus KyDbAssocVariable::dwgOutFields(KyDbDwgFiler* f) const {
  KyDbAssocAction::dwgOutFields(f);
  f->setFieldName("name");
  f->writeString(name_);
  f->setFieldName("expression");
  f->writeString(expression_);
  f->setFieldName("evaluator");
  f->writeString(evaluator_);
  writeVariant(f, value_);
  f->setFieldName("description");
  f->writeString(description_);
  return f->filerStatus();
}

Zelv::ErrorStatus KyDbAssocVariable::dwgInFields(KyDbDwgFiler* f) {
  if (KyDbAssocAction::dwgInFields(f) != Zelv::eOk) return f->filerStatus();
  std::wstring name, expression, evaluator, description;
  KyDbEvalVariant value;
  f->setFieldName("name");
  f->readString(&name);
  f->setFieldName("expression");
  f->readString(&expression);
  f->setFieldName("evaluator");
  f->readString(&evaluator);
  readVariant(f, value);
  f->setFieldName("description");
  f->readString(&description);
  if (f->filerStatus() != Zelv::eOk) return f->filerStatus();
  if (!name.empty() && !kydbIsIdentifier(name.c_str()))
    f->setError(Zelv::eBadDwgFile, L"expected a variable name that is an identifier");
  else if (!evaluator.empty() && evaluator != L"KyDbCalc:1.0")
    f->setError(Zelv::eBadDwgFile, L"expected the evaluator \"KyDbCalc:1.0\"");
  if (f->filerStatus() != Zelv::eOk) return f->filerStatus();
  // A text that does not parse is kept: its evaluation fails and reports it.
  name_ = std::move(name);
  expression_ = std::move(expression);
  evaluator_ = std::move(evaluator);
  value_ = value;
  description_ = std::move(description);
  return Zelv::eOk;
}

// ---- Dependencies -----------------------------------------------------------------------------

KyDbCompoundObjectId KyDbAssocDependency::dependentOnObject() const {
  KyDbCompoundObjectId object;
  if (!path_.isEmpty()) (void)object.setFullPath(path_);
  return object;
}

Zelv::ErrorStatus KyDbAssocDependency::attachToObject(const KyDbCompoundObjectId& object) {
  if (object.isEmpty()) return Zelv::eNullObjectId;
  KyDbObjectIdArray path;
  object.getFullPath(path);
  return kydbi::setField(this, path_, path);
}

Zelv::ErrorStatus KyDbAssocDependency::detachFromObject() {
  return kydbi::setField(this, path_, KyDbObjectIdArray());
}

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
KyDbObjectId KyDbAssocDependency::dependencyBody() const {
  return body_.isErased() ? KyDbObjectId() : body_;
}

Zelv::ErrorStatus KyDbAssocDependency::setDependencyBody(KyDbObjectId bodyId) {
  if (!isWriteEnabled()) return Zelv::eInvalidOpenState;
  auto* body = peekLive<KyDbAssocDimDependencyBodyBase>(bodyId);
  if (!bodyId.isNull() && !body) return Zelv::eWrongObjectType;
  if (body && body->database() != database()) return Zelv::eInvalidInput;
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
  if (!body_.isNull() && !body_.isErased()) ids.push_back(body_);
}

Zelv::ErrorStatus KyDbAssocDependency::subErase(bool erasing) {
  if (Zelv::ErrorStatus es = KyDbObject::subErase(erasing); es != Zelv::eOk) return es;
  return body_.isNull() ? Zelv::eOk : eraseOwned({body_}, erasing);
}

Zelv::ErrorStatus KyDbAssocDependency::dwgOutFields(KyDbDwgFiler* f) const {
  KyDbObject::dwgOutFields(f);
  f->setFieldName("object path");
  f->writeInt32(path_.length());
  for (int i = 0; i < path_.length(); ++i) f->writeSoftPointerId(path_[i]);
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
  readIds(f, ids, "object path", kMaxPathLength);
  bool hasBody = false, read = true, write = true, state = true;
  KyDbObjectId body;
  f->setFieldName("has body");
  f->readBool(&hasBody);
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

Zelv::ErrorStatus KyDbAssocDimDependencyBodyBase::setStatus(KyDbAssocStatus s,
                                                            bool notifyOwningAction) {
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
  if (!isReadEnabled()) return Zelv::eInvalidOpenState;
  if (variable_.isNull()) return Zelv::eNullObjectId;
  KyDbObjectPointer<KyDbAssocVariable> var(variable_, KyDb::kForWrite);
  if (var.openStatus() != Zelv::eOk) return var.openStatus();
  // The expression is checked under the new name before anything is renamed.
  const std::wstring oldName = var->name(), oldExpression = var->expression();
  if (!kydbIsIdentifier(name.c_str())) return Zelv::eNotAnIdentifier;
  if (kydbParseExpression(expression.c_str()) != Zelv::eOk) return Zelv::eInvalidExpression;
  Zelv::ErrorStatus es = var->setName(name, true);
  if (es != Zelv::eOk) return es;
  es = var->setExpression(expression, KyDbAssocVariable::kEvaluatorId, true, true);
  if (es != Zelv::eOk) var->setName(oldName, true);  // back as it was
  return es;
}

Zelv::ErrorStatus KyDbAssocDimDependencyBodyBase::getFromEntity(KyDbObjectId entityId,
                                                                KyDbObjectId& bodyId) {
  bodyId = KyDbObjectId();
  if (entityId.isNull()) return Zelv::eNullObjectId;
  if (!entityId.isValid()) return Zelv::eInvalidInput;
  KyDbStub* s = entityId.stub()->owner;
  while (s && !KyDbBlockTableRecord::cast(s->obj)) s = s->owner;
  if (!s) return Zelv::eOk;
  auto* space = KyDbBlockTableRecord::cast(s->obj);
  KyDbObjectId netId;
  if (networkIn(space->extensionDictionary(), KyDbAssocNetwork::kNetworkKey, netId) != Zelv::eOk)
    return Zelv::eOk;
  for (const KyDbObjectId& a : kydbi::peekAs<KyDbAssocNetwork>(netId)->getActions()) {
    auto* action = peekLive<KyDbAssocAction>(a);
    if (!action || KyDbAssocNetwork::cast(action)) continue;
    for (const KyDbObjectId& d : action->getDependencies()) {
      auto* dep = peekLive<KyDbAssocDependency>(d);
      if (!dep || dep->dependentOnObject().leafId() != entityId) continue;
      if (peekLive<KyDbAssocDimDependencyBodyBase>(dep->dependencyBody())) {
        bodyId = dep->dependencyBody();
        return Zelv::eOk;
      }
    }
  }
  return Zelv::eOk;
}

Zelv::ErrorStatus KyDbAssocDimDependencyBodyBase::dwgOutFields(KyDbDwgFiler* f) const {
  KyDbObject::dwgOutFields(f);
  f->setFieldName("variable");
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
  if (f->filerStatus() != Zelv::eOk) return f->filerStatus();
  variable_ = variable;
  constraint_ = constraint;
  status_ = s;
  return Zelv::eOk;
}

// ---- Evaluation -------------------------------------------------------------------------------

namespace {

// Kahn's order of a set by the names its texts use, ties in set order; members of a cycle
// follow in set order.
std::vector<size_t> dependencyOrder(const std::vector<KyDbNamedExpression>& set) {
  std::unordered_map<std::wstring, size_t> index;
  for (size_t i = 0; i < set.size(); ++i) index.emplace(kyutUpper(set[i].name), i);
  std::vector<std::vector<size_t>> users(set.size());
  std::vector<size_t> pending(set.size(), 0);
  for (size_t i = 0; i < set.size(); ++i) {
    std::vector<std::wstring> used;
    if (kydbParseExpression(set[i].expression.c_str(), &used) != Zelv::eOk) continue;
    for (const std::wstring& n : used)
      if (auto it = index.find(kyutUpper(n)); it != index.end() && it->second != i) {
        users[it->second].push_back(i);
        ++pending[i];
      }
  }
  std::priority_queue<size_t, std::vector<size_t>, std::greater<>> ready;
  for (size_t i = 0; i < set.size(); ++i)
    if (pending[i] == 0) ready.push(i);
  std::vector<size_t> order;
  std::vector<bool> placed(set.size(), false);
  while (!ready.empty()) {
    const size_t i = ready.top();
    ready.pop();
    order.push_back(i);
    placed[i] = true;
    for (size_t u : users[i])
      if (--pending[u] == 0) ready.push(u);
  }
  for (size_t i = 0; i < set.size(); ++i)
    if (!placed[i]) order.push_back(i);
  return order;
}

struct Evaluation {
  std::vector<KyDbAssocEvaluationCallback*> callbacks;
  bool failed = false;

  void begin(KyDbAssocAction* a) {
    for (auto* cb : callbacks) cb->beginActionEvaluation(a);
  }
  void end(KyDbAssocAction* a) {
    for (auto* cb : callbacks) cb->endActionEvaluation(a);
  }
  void error(KyDbAssocAction* a, Zelv::ErrorStatus es) {
    failed = true;
    for (auto* cb : callbacks) cb->setActionEvaluationErrorStatus(a, es, a->objectId());
  }

  // The network's variables in the order of their names, when some of them changed.
  void variables(KyDbAssocNetwork* net) {
    std::vector<KyDbAssocVariable*> vars = variablesOf(net);
    if (std::none_of(vars.begin(), vars.end(),
                     [](const KyDbAssocVariable* v) { return needsEvaluation(v->status()); }))
      return;
    // Variables without an expression stand for their values.
    std::vector<KyDbNamedExpression> set;
    std::vector<KyDbAssocVariable*> computed;
    for (KyDbAssocVariable* v : vars)
      if (!v->expression().empty()) {
        set.push_back({v->name(), v->expression()});
        computed.push_back(v);
      }
    auto outer = [&](const std::wstring& name, KyDbEvalVariant& value) {
      for (KyDbAssocVariable* v : vars)
        if (v->expression().empty() && kydbi::sameNoCase(v->name(), name)) {
          value = v->value();
          return true;
        }
      return false;
    };
    std::vector<KyDbEvalVariant> values;
    std::vector<Zelv::ErrorStatus> statuses;
    kydbEvaluateExpressions(set, outer, values, statuses);
    for (size_t i : dependencyOrder(set)) {
      KyDbAssocVariable* v = computed[i];
      const bool ok = statuses[i] == Zelv::eOk;
      const KyDbAssocStatus next = ok ? kIsUpToDateAssocStatus : kFailedToEvaluateAssocStatus;
      if (ok && values[i] == v->value() && v->status() == next) continue;
      begin(v);
      withWrite<KyDbAssocVariable>(v->objectId(), [&](KyDbAssocVariable* w) {
        if (ok && values[i] != w->value()) w->setValue(values[i]);
        return w->setStatus(next, false);
      });
      if (!ok) error(v, statuses[i]);
      end(v);
    }
    for (KyDbAssocVariable* v : vars)
      if (v->expression().empty() && v->status() != kIsUpToDateAssocStatus &&
          needsEvaluation(v->status()))
        withWrite<KyDbAssocVariable>(v->objectId(), [](KyDbAssocVariable* w) {
          return w->setStatus(kIsUpToDateAssocStatus, false);
        });
  }

  // Other actions after the variables they read.
  void others(KyDbAssocNetwork* net, KyDbAssocEvaluationCallback* cb) {
    for (const KyDbObjectId& id : net->getActions()) {
      auto* a = peekLive<KyDbAssocAction>(id);
      if (!a || KyDbAssocNetwork::cast(a) || KyDbAssocVariable::cast(a)) continue;
      if (!needsEvaluation(a->status())) continue;
      begin(a);
      Zelv::ErrorStatus es =
          withWrite<KyDbAssocAction>(id, [&](KyDbAssocAction* w) { return w->evaluate(cb); });
      if (es != Zelv::eOk) error(a, es);
      end(a);
    }
  }
};

}  // namespace

bool KyDbAssocManager::evaluateTopLevelNetwork(KyDbDatabase* db, KyDbAssocEvaluationCallback* cb,
                                               int flags) {
  if (!db) return false;
  Evaluation run;
  run.callbacks = kydbassoc::globalCallbacks();
  if (cb) run.callbacks.push_back(cb);
  std::wstring keys;
  for (const KyDbAssocEvaluationCallback* c : run.callbacks)
    if (const KyDbEvalContext* ctx = c->getAdditionalData())
      for (const std::wstring& k : ctx->keys()) keys += L" " + k;
  kyHostEvent(L"KyDbAssocManager::evaluateTopLevelNetwork " +
              std::to_wstring(run.callbacks.size()) + L" " + std::to_wstring(flags) + keys);
  KyDbObjectId top;
  if (KyDbAssocNetwork::getTopLevelNetwork(db, false, top) != Zelv::eOk) return true;
  std::vector<KyDbObjectId> networks;
  std::unordered_set<KyDbObjectId, KyDbObjectIdHash> seen;
  collectNetworks(top, networks, seen);
  for (const KyDbObjectId& id : networks) {
    auto* net = peekLive<KyDbAssocNetwork>(id);
    run.variables(net);
    run.others(net, cb);
  }
  for (const KyDbObjectId& id : networks)
    if (auto* net = peekLive<KyDbAssocNetwork>(id); net && needsEvaluation(net->status()))
      withWrite<KyDbAssocNetwork>(
          id, [](KyDbAssocNetwork* w) { return w->setStatus(kIsUpToDateAssocStatus, false); });
  return !run.failed;
}

// ---- Associative deep clone -----------------------------------------------------------------

namespace {

struct ArmedClone {
  KyDbObjectId src, dst;
};
ArmedClone gArmed;

// Every dependency of the action names an object the clone copied.
bool targetsCloned(const KyDbAssocAction* a, const KyDbIdMapping& idMap) {
  for (const KyDbObjectId& d : a->getDependencies()) {
    auto* dep = peekLive<KyDbAssocDependency>(d);
    if (!dep) continue;
    const KyDbObjectId leaf = dep->dependentOnObject().leafId();
    if (!leaf.isNull() && idMap.valueOf(leaf).isNull()) return false;
  }
  return true;
}

}  // namespace

void kydbassoc::armClone(KyDbObjectId src, KyDbObjectId dst, bool arm) {
  gArmed = arm ? ArmedClone{src, dst} : ArmedClone{};
}

// Once armed, the next clone takes the arming, whatever its owner: an arming never waits for a
// later clone that nobody meant. The source's variables are copied, and the other actions whose
// dependencies all name copied objects; the engine then translates their references. A
// variable whose name the destination's network holds already stands for the copy.
Zelv::ErrorStatus kydbi::assocCloneStep(KyDbObjectId owner, KyDbIdMapping& idMap) {
  const ArmedClone armed = gArmed;
  gArmed = {};
  if (armed.dst.isNull() || armed.dst != owner || !live(armed.src)) return Zelv::eOk;
  KyDbObjectId srcNet, dstNet;
  if (KyDbAssocNetwork::getInstanceFromObject(armed.src, false, false, L"", srcNet) != Zelv::eOk)
    return Zelv::eOk;  // nothing to copy
  Zelv::ErrorStatus es = KyDbAssocNetwork::getInstanceFromObject(owner, true, true, L"", dstNet);
  if (es != Zelv::eOk) return es;
  auto* src = kydbi::peekAs<KyDbAssocNetwork>(srcNet);
  std::vector<KyDbObjectId> owned;
  src->getOwnedIds(owned);
  KyDbObjectPointer<KyDbAssocNetwork> dst(dstNet, KyDb::kForWrite);
  if (dst.openStatus() != Zelv::eOk) return dst.openStatus();
  for (const KyDbObjectId& id : owned) {
    auto* a = peekLive<KyDbAssocAction>(id);
    if (!a) continue;
    if (auto* v = KyDbAssocVariable::cast(a)) {
      const KyDbObjectId same = dst->findVariable(v->name());
      if (!same.isNull()) {
        idMap.assign(KyDbIdPair(id, same, true));
        continue;
      }
    } else if (!targetsCloned(a, idMap)) {
      continue;  // left to the remapping of external dependencies
    }
    KyDbObjectPointer<KyDbAssocAction> action(id, KyDb::kForRead);
    if (action.openStatus() != Zelv::eOk) return action.openStatus();
    KyDbObject* copy = nullptr;
    es = action->deepClone(dst.object(), copy, idMap, false);
    if (copy) {
      const KyDbObjectId copyId = copy->objectId();
      copy->close();
      if (es == Zelv::eOk) es = dst->addAction(copyId, true);
    }
    if (es != Zelv::eOk) return es;
  }
  return Zelv::eOk;
}

Zelv::ErrorStatus kydbassoc::remapExternal(const KyDbIdMapping& idMap,
                                           const KyDbAssocDeepCloning::IsExternalToBTR& isExternal,
                                           int& changed) {
  changed = 0;
  // A map filled by hand names no databases: its keys do.
  KyDbDatabase* db = idMap.destDb() ? idMap.destDb() : idMap.origDb();
  if (!db && !idMap.pairs().empty()) db = idMap.pairs().front().key().database();
  KyDbObjectId top;
  if (!db || KyDbAssocNetwork::getTopLevelNetwork(db, false, top) != Zelv::eOk) return Zelv::eOk;
  std::vector<KyDbObjectId> networks;
  std::unordered_set<KyDbObjectId, KyDbObjectIdHash> seen;
  collectNetworks(top, networks, seen);
  for (const KyDbObjectId& netId : networks) {
    if (!isExternal(netId)) continue;
    for (const KyDbObjectId& a : kydbi::peekAs<KyDbAssocNetwork>(netId)->getActions()) {
      auto* action = peekLive<KyDbAssocAction>(a);
      if (!action || KyDbAssocNetwork::cast(action)) continue;
      for (const KyDbObjectId& d : action->getDependencies()) {
        auto* dep = peekLive<KyDbAssocDependency>(d);
        if (!dep) continue;
        KyDbObjectIdArray path;
        dep->dependentOnObject().getFullPath(path);
        bool moved = false;
        for (int i = 0; i < path.length(); ++i) {
          const KyDbObjectId to = idMap.valueOf(path[i]);
          if (!to.isNull() && to != path[i] && to.database() == path[i].database()) {
            path[i] = to;
            moved = true;
          }
        }
        if (!moved) continue;
        KyDbCompoundObjectId object;
        if (object.setFullPath(path) != Zelv::eOk) continue;  // a path that no longer holds
        Zelv::ErrorStatus es = withWrite<KyDbAssocDependency>(
            d, [&](KyDbAssocDependency* w) { return w->attachToObject(object); });
        if (es != Zelv::eOk) return es;
        ++changed;
      }
    }
  }
  return Zelv::eOk;
}

// ---- Registration -----------------------------------------------------------------------------

namespace {

template <class T>
KyRxObject* make() {
  return new T();
}

struct AssocClass {
  const wchar_t* name;
  const wchar_t* parent;
  KyRxPseudoConstructor ctor;
  KyRxClass** slot;
};

// Parents before their children.
const AssocClass kClasses[] = {
    {L"KyDbAssocAction", L"KyDbObject", &make<KyDbAssocAction>, &KyDbAssocAction::gpDesc},
    {L"KyDbAssocNetwork", L"KyDbAssocAction", &make<KyDbAssocNetwork>, &KyDbAssocNetwork::gpDesc},
    {L"KyDbAssocVariable", L"KyDbAssocAction", &make<KyDbAssocVariable>,
     &KyDbAssocVariable::gpDesc},
    {L"KyDbAssocDependency", L"KyDbObject", &make<KyDbAssocDependency>,
     &KyDbAssocDependency::gpDesc},
    {L"KyDbAssocDimDependencyBodyBase", L"KyDbObject", &make<KyDbAssocDimDependencyBodyBase>,
     &KyDbAssocDimDependencyBodyBase::gpDesc},
    {L"KyDbAssocDimDependencyBody", L"KyDbAssocDimDependencyBodyBase",
     &make<KyDbAssocDimDependencyBody>, &KyDbAssocDimDependencyBody::gpDesc},
};

void assocClassesInit() {
  gArmed = {};
  for (const AssocClass& c : kClasses)
    *c.slot = newKyRxClass(c.name, c.parent, 0, 0, 0, c.ctor, nullptr, nullptr);
  kyrxBuildClassHierarchy();
}

void assocClassesTerm() {
  gArmed = {};
  for (auto it = std::rbegin(kClasses); it != std::rend(kClasses); ++it) {
    if (*it->slot) deleteKyRxClass(*it->slot);
    *it->slot = nullptr;
  }
}

KyHostSubsystemRegistrar gAssocClasses({"db-assoc-classes", 24, &assocClassesInit, nullptr, nullptr,
                                        nullptr, &assocClassesTerm});

}  // namespace
