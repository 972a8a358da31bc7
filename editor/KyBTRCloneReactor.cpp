/*
 * Holds the source block id and the edit state for a deep clone; both clone callbacks leave the id
 * mapping untouched.
 */
#include "editor/KyBTRCloneReactor.h"

KyBTRCloneReactor::KyBTRCloneReactor(KyDbObjectId sourceBlockId, KyElementSetMgrImp* edit)
    : source_(sourceBlockId), edit_(edit) {}
KyBTRCloneReactor::~KyBTRCloneReactor() = default;
void KyBTRCloneReactor::beginDeepCloneXlation(KyDbIdMapping&, Zelv::ErrorStatus*) {}
void KyBTRCloneReactor::endDeepClone(KyDbIdMapping&) {}
int kyAeCopyExtensionDictionary(KyDbObjectId, KyDbIdMapping&) {
  return 0;
}
