// The subentity cloners kept for callers, the clone notifications and the global evaluation
// callbacks.
#include <algorithm>

#include "db/KyDbInternal.h"
#include "db/assoc/KyDbAssocInternal.h"
#include "ky/kydbassoc.h"
#include "ky/kydbsymtb.h"
#include "kyhost/kydbctl.h"
#include "kyhost/kyhost.h"

namespace {

// Both pointers are null outside the span between assocInit and assocTerm, so the functions below
// test them before use.
KyDbAssocClonerArray* gKept = nullptr;
// The callbacks are not owned: assocTerm deletes the vector but not what it points to.
std::vector<KyDbAssocEvaluationCallback*>* gCallbacks = nullptr;

std::wstring handleText(KyDbObjectId id) {
  return id.isNull() ? L"0" : id.handle().toString();
}

// An empty list gives "-" and a null entry "(null)", so this field of the event text is never
// blank.
std::wstring names(const KyDbAssocClonerArray& cloners) {
  std::wstring s;
  for (const KyDbAssocPersSubentManagerCloner* c : cloners) {
    if (!s.empty()) s += L",";
    s += c ? c->name() : L"(null)";
  }
  return s.empty() ? L"-" : s;
}

void assocInit() {
  gKept = new KyDbAssocClonerArray;
  gCallbacks = new std::vector<KyDbAssocEvaluationCallback*>;
  kyHostAddLeakScanner(L"associative evaluation callbacks",
                       [](const KyRxModule& module, std::vector<std::wstring>& leaks) {
                         // The scanner captures nothing and looks at the global when it runs, so
                         // it finds the current callbacks and stays harmless after assocTerm.
                         if (!gCallbacks) return;
                         for (const KyDbAssocEvaluationCallback* cb : *gCallbacks)
                           if (kyHostObjectInModule(cb, module))
                             leaks.push_back(L"associative evaluation callback");
                       });
}

void assocTerm() {
  // Reported before the vector is deleted, while the number of callbacks left is still known.
  if (gCallbacks && !gCallbacks->empty())
    kyHostDiag(KyDiag::kModuleLeak, L"associative evaluation callbacks left registered: " +
                                        std::to_wstring(gCallbacks->size()));
  delete gCallbacks;
  gCallbacks = nullptr;
  delete gKept;
  gKept = nullptr;
}

KyHostSubsystemRegistrar gAssocSubsystem({"db-assoc", 24, &assocInit, nullptr, nullptr, nullptr,
                                          &assocTerm});

}  // namespace

// ---- Subentity cloners -----------------------------------------------------------------------

void KyDbAssocPersSubentManager::setKeepClonersForFutureUse(bool keep, bool reuse,
                                                            const KyDbAssocClonerArray& cloners) {
  // The event is raised before the check on gKept, so the call is recorded even when nothing can
  // be kept.
  kyHostEvent(std::wstring(L"KyDbAssocPersSubentManager::setKeepClonersForFutureUse ") +
              (keep ? L"1 " : L"0 ") + (reuse ? L"1 " : L"0 ") + names(cloners));
  if (!gKept) return;
  // A new set replaces the earlier one and is not merged with it. When keep is false the earlier
  // set is dropped, whatever cloners contains.
  if (keep)
    *gKept = cloners;
  else
    gKept->clear();
}

void KyDbAssocPersSubentManager::getPreviouslyUsedCloners(KyDbAssocClonerArray& cloners) {
  // Overwrites what the caller's array held. The kept set itself stays, so repeated calls give the
  // same cloners.
  cloners = gKept ? *gKept : KyDbAssocClonerArray();
  kyHostEvent(L"KyDbAssocPersSubentManager::getPreviouslyUsedCloners " +
              std::to_wstring(cloners.size()));
}

// ---- Deep cloning ----------------------------------------------------------------------------

bool KyDbAssocDeepCloning::IsExternalToBTR::operator()(KyDbObjectId id) const {
  if (id.isNull()) return true;
  // Climbs the owner chain starting with the object itself, so the block counts as internal, and
  // so does anything nested below it. For an entity in the block, the first step tests the entity
  // and the second finds the block.
  for (KyDbStub* s = id.stub(); s; s = s->owner)
    if (s == btr_.stub()) return false;
  return true;
}

Zelv::ErrorStatus KyDbAssocDeepCloning::notifyAboutSourceAndDestinationBTR(KyDbObjectId srcBtr,
                                                                           KyDbObjectId dstBtr,
                                                                           bool flag) {
  kyHostEvent(L"KyDbAssocDeepCloning::notifyAboutSourceAndDestinationBTR " + handleText(srcBtr) +
              L" " + handleText(dstBtr) + (flag ? L" 1" : L" 0"));
  // Null ids are accepted only when flag is false. On this error armClone is not reached, so
  // whatever was armed before stays as it was.
  if (flag && (srcBtr.isNull() || dstBtr.isNull())) return Zelv::eNullObjectId;
  kydbassoc::armClone(srcBtr, dstBtr, flag);
  return Zelv::eOk;
}

Zelv::ErrorStatus
KyDbAssocDeepCloning::remapExternalDependenciesOnSourceObjectsInIdMapToMappedObjects(
    const KyDbIdMapping& idMap, const IsExternalToBTR& isExternal) {
  kyHostEvent(L"KyDbAssocDeepCloning::remapExternalDependencies " + std::to_wstring(idMap.size()) +
              L" " + handleText(isExternal.blockTableRecordId()));
  // remapExternal needs somewhere to put its count, but only its status is passed on.
  int changed = 0;
  return kydbassoc::remapExternal(idMap, isExternal, changed);
}

// ---- Evaluation ------------------------------------------------------------------------------

void KyDbEvalContext::insertAt(const std::wstring& key, KyRxObject* value) {
  // An existing key has its value replaced in place, which keeps keys unique and leaves their
  // order unchanged.
  for (auto& p : pairs_)
    if (p.first == key) {
      p.second = value;
      return;
    }
  pairs_.emplace_back(key, value);
}

bool KyDbEvalContext::hasKey(const std::wstring& key) const {
  return std::any_of(pairs_.begin(), pairs_.end(), [&](const auto& p) { return p.first == key; });
}

// Null can mean a missing key or a stored null pointer; hasKey tells the two apart.
KyRxObject* KyDbEvalContext::getAt(const std::wstring& key) const {
  for (const auto& p : pairs_)
    if (p.first == key) return p.second;
  return nullptr;
}

// Removing an absent key does nothing, and the remaining pairs keep their order.
void KyDbEvalContext::removeAt(const std::wstring& key) {
  pairs_.erase(
      std::remove_if(pairs_.begin(), pairs_.end(), [&](const auto& p) { return p.first == key; }),
      pairs_.end());
}

// Keys come in the order in which they were first inserted.
std::vector<std::wstring> KyDbEvalContext::keys() const {
  std::vector<std::wstring> k;
  for (const auto& p : pairs_) k.push_back(p.first);
  return k;
}

Zelv::ErrorStatus KyDbAssocManager::addGlobalEvaluationCallback(KyDbAssocEvaluationCallback* cb,
                                                                int order) {
  if (!cb) return Zelv::eNullObjectPointer;
  if (!gCallbacks) return Zelv::eNotApplicable;
  // Callbacks are compared by address, so one object can be registered only once and a single
  // removal is enough.
  if (std::find(gCallbacks->begin(), gCallbacks->end(), cb) != gCallbacks->end())
    return Zelv::eDuplicateKey;
  gCallbacks->push_back(cb);
  kyHostEvent(L"KyDbAssocManager::addGlobalEvaluationCallback " + std::to_wstring(order));
  return Zelv::eOk;
}

// A callback that was never added gives eKeyNotFound, while eNotApplicable means that the
// subsystem is not running. The event is raised only after a successful removal.
Zelv::ErrorStatus KyDbAssocManager::removeGlobalEvaluationCallback(
    KyDbAssocEvaluationCallback* cb) {
  if (!cb) return Zelv::eNullObjectPointer;
  if (!gCallbacks) return Zelv::eNotApplicable;
  auto it = std::find(gCallbacks->begin(), gCallbacks->end(), cb);
  if (it == gCallbacks->end()) return Zelv::eKeyNotFound;
  gCallbacks->erase(it);
  kyHostEvent(L"KyDbAssocManager::removeGlobalEvaluationCallback");
  return Zelv::eOk;
}

int kydbHostGlobalEvaluationCallbackCount() {
  return gCallbacks ? static_cast<int>(gCallbacks->size()) : 0;
}

// Returns a copy of the list, so callbacks may be added or removed while a caller walks it. A
// callback removed meanwhile is still in that copy.
std::vector<KyDbAssocEvaluationCallback*> kydbassoc::globalCallbacks() {
  return gCallbacks ? *gCallbacks : std::vector<KyDbAssocEvaluationCallback*>();
}
