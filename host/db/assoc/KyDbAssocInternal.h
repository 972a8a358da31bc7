// What the associative network's translation units share.
#pragma once

#include <vector>

#include "ky/kydbassoc.h"

namespace kydbassoc {
// The global evaluation callbacks in the order they were added (KyDbAssoc.cpp).
std::vector<KyDbAssocEvaluationCallback*> globalCallbacks();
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
