#include "editor/util/KyAeRegen.h"

#include "ky/kydbsymtb.h"
#include "ky/kyedsvc.h"

#include "editor/util/KyAeUtilHost.h"

// The stand-in's graphics keep no model of their own to invalidate.
void kyAeInvalidateGsModel() {}

// The queue is flushed by the host at the end of the command.
void kyAeRegenCurrentSpace(bool full) {
  if (full) {
    if (KyEdInternalServices* services = kyedInternalServices()) services->regenAll();
    return;
  }
  KyDbDatabase* db = KyAeUtil::workingDb();
  if (!db) return;
  KyDbObjectPointer<KyDbBlockTableRecord> space(db->currentSpaceId(), KyDb::kForRead);
  if (space.openStatus() != Zelv::eOk) return;
  const std::vector<KyDbObjectId> ids = space->entityIds();
  space.close();
  if (!ids.empty()) kydbQueueForRegen(ids.data(), static_cast<int>(ids.size()));
}

void kyAeRegenKeepingFlag() {
  kyAeRegenCurrentSpace(true);
}
