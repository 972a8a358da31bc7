// What the associative network's translation units share.
#pragma once

#include <unordered_set>
#include <vector>

#include "db/KyDbInternal.h"
#include "ky/kydbassoc.h"

namespace kydbassoc {
// The global evaluation callbacks in the order they were added (KyDbAssoc.cpp).
std::vector<KyDbAssocEvaluationCallback*> globalCallbacks();
}  // namespace kydbassoc

namespace kydbassoc {
// Evaluates what changed in the networks that hold a constraint group (variables, and groups
// whose geometry others moved), without the global callbacks and without a log line: what the host
// runs at the end of each command but those that replay undo, and what the constraint commands
// run to learn whether a change holds. The first failure, or eOk.
Zelv::ErrorStatus evaluateChanges(KyDbDatabase* db);
}  // namespace kydbassoc

namespace kydbassoc {
// Arms (or with arm false disarms) the copy of src's network into dst's by the next deep clone.
void armClone(KyDbObjectId src, KyDbObjectId dst, bool arm);
}  // namespace kydbassoc

namespace kydbassoc {
// Points the dependencies of the networks the top-level network holds, where the network lies
// outside the record, from the map's keys to their copies; the count of those changed.
Zelv::ErrorStatus remapExternal(const KyDbIdMapping& idMap,
                                const KyDbAssocDeepCloning::IsExternalToBTR& isExternal,
                                int& changed);
}  // namespace kydbassoc

// Helpers of the network's classes (KyDbAssocNetwork.cpp).
namespace kydbassoc {
// More members than any network holds; a larger count in a file is refused before allocating.
constexpr std::int32_t kMaxFiledItems = 1 << 22;
constexpr std::int32_t kMaxPathLength = 64;

inline bool live(KyDbObjectId id) {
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

void readStatus(KyDbDwgFiler* f, KyDbAssocStatus& out);
void readIds(KyDbDwgFiler* f, std::vector<KyDbObjectId>& ids, const char* countName,
             std::int32_t max);
// The networks of a top-level network, itself first, depth first, each once.
void collectNetworks(KyDbObjectId id, std::vector<KyDbObjectId>& out,
                     std::unordered_set<KyDbObjectId, KyDbObjectIdHash>& seen);
bool needsEvaluation(KyDbAssocStatus s);
// The variables of a network, in order.
std::vector<KyDbAssocVariable*> variablesOf(const KyDbAssocNetwork* net);
// Erasing an owner erases what it owns, and unerasing brings it back.
Zelv::ErrorStatus eraseOwned(const std::vector<KyDbObjectId>& ids, bool erasing);
// The network under the key of a dictionary: eKeyNotFound, or eWrongObjectType for an entry of
// another kind.
Zelv::ErrorStatus networkIn(KyDbObjectId dictId, const wchar_t* key, KyDbObjectId& out);
}  // namespace kydbassoc
