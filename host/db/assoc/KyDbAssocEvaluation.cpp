// Evaluation of the top-level network, the associative deep clone and the remapping of external
// dependencies.
#include <algorithm>
#include <functional>
#include <queue>
#include <unordered_map>
#include <unordered_set>

#include "db/assoc/KyDbAssocInternal.h"
#include "kyhost/kyhost.h"

using namespace kydbassoc;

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

namespace {

// A network in the extension dictionary of an anonymous block is left alone: the editor's stash
// of the drawing's own model space is one, and a dependency must never drive the drawing's own
// geometry from there while a block is edited.
bool inAnonymousSpace(const KyDbAssocNetwork* net) {
  auto* dict = peekLive<KyDbDictionary>(net->ownerId());
  auto* space = dict ? peekLive<KyDbBlockTableRecord>(dict->ownerId()) : nullptr;
  return space && space->isAnonymous();
}

bool holdsGroup(const KyDbAssocNetwork* net) {
  for (const KyDbObjectId& a : net->getActions())
    if (peekLive<KyDbAssoc2dConstraintGroup>(a)) return true;
  return false;
}

// The networks of the top-level network that an evaluation visits; with groupsOnly those that
// hold a constraint group.
std::vector<KyDbObjectId> evaluatedNetworks(KyDbDatabase* db, bool groupsOnly = false) {
  std::vector<KyDbObjectId> networks;
  KyDbObjectId top;
  if (KyDbAssocNetwork::getTopLevelNetwork(db, false, top) != Zelv::eOk) return networks;
  std::unordered_set<KyDbObjectId, KyDbObjectIdHash> seen;
  collectNetworks(top, networks, seen);
  std::erase_if(networks, [groupsOnly](const KyDbObjectId& id) {
    auto* net = peekLive<KyDbAssocNetwork>(id);
    return !net || inAnonymousSpace(net) || (groupsOnly && !holdsGroup(net));
  });
  return networks;
}

void runEvaluation(KyDbDatabase* db, Evaluation& run, KyDbAssocEvaluationCallback* cb,
                   bool groupsOnly = false) {
  const std::vector<KyDbObjectId> networks = evaluatedNetworks(db, groupsOnly);
  for (const KyDbObjectId& id : networks) {
    auto* net = peekLive<KyDbAssocNetwork>(id);
    run.variables(net);
    run.others(net, cb);
  }
  for (const KyDbObjectId& id : networks)
    if (auto* net = peekLive<KyDbAssocNetwork>(id); net && needsEvaluation(net->status()))
      withWrite<KyDbAssocNetwork>(
          id, [](KyDbAssocNetwork* w) { return w->setStatus(kIsUpToDateAssocStatus, false); });
}

// Keeps the first error of an evaluation.
class FirstError : public KyDbAssocEvaluationCallback {
 public:
  void setActionEvaluationErrorStatus(KyDbAssocAction*, Zelv::ErrorStatus es,
                                      KyDbObjectId) override {
    if (first == Zelv::eOk) first = es;
  }
  Zelv::ErrorStatus first = Zelv::eOk;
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
  runEvaluation(db, run, cb);
  return !run.failed;
}

Zelv::ErrorStatus kydbassoc::evaluateChanges(KyDbDatabase* db) {
  if (!db) return Zelv::eNoDatabase;
  // Geometry that something else moved or erased is the groups' change to follow.
  for (const KyDbObjectId& id : evaluatedNetworks(db, true))
    for (const KyDbObjectId& a : peekLive<KyDbAssocNetwork>(id)->getActions())
      if (auto* g = peekLive<KyDbAssoc2dConstraintGroup>(a);
          g && !needsEvaluation(g->status()) && g->status() != kFailedToEvaluateAssocStatus &&
          g->geometryChangedOutside())
        withWrite<KyDbAssoc2dConstraintGroup>(a, [](KyDbAssoc2dConstraintGroup* w) {
          return w->setStatus(kChangedDirectlyAssocStatus);
        });
  FirstError errors;
  Evaluation run;
  run.callbacks = {&errors};
  runEvaluation(db, run, &errors, true);
  return errors.first;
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
