#include "editor/edit/KyAeRecovery.h"

#include "ky/kyap.h"
#include "ky/kyedframe.h"
#include "ky/kydbswap.h"
#include "ky/kydbsymtb.h"

#include "editor/edit/KyAeEditHelpers.h"
#include "editor/util/KyAeRegen.h"
#include "editor/util/KyAeUtil.h"
#include "editor/edit/KyElementSetMgrImp.h"

using namespace KyAeEdit;

namespace {

// The only record a marker may name: a live, anonymous, unreferenced "*U" block other than a
// layout, in the same database.
bool isStashCandidate(KyDbObjectId id, KyDbDatabase* db) {
  if (id.isNull() || id.database() != db || !id.isValid() || id.isErased()) return false;
  KyDbObjectPointer<KyDbBlockTableRecord> rec(id, KyDb::kForRead);
  if (rec.openStatus() != Zelv::eOk) return false;
  KyString name;
  if (rec->getName(name) != Zelv::eOk || name.size() < 2) return false;
  if (name[0] != L'*' || (name[1] != L'U' && name[1] != L'u')) return false;
  if (!rec->isAnonymous() || rec->isLayout() || rec->isFromExternalReference()) return false;
  KyDbObjectIdArray refs;
  if (rec->getBlockReferenceIds(refs) != Zelv::eOk) return false;
  return refs.isEmpty();
}

}  // namespace

int kyAeRecoverInterruptedSession() {
  KyDbDatabase* db = workingDb();
  if (!db) return 0;
  // A live edit holds its stash on purpose.
  KyElementSetMgrImp* edit = kyAeElementSetMgr(kyAeCurrentDocument());
  if (edit && edit->editing()) return 0;
  const KyDbHandle handle = markerHandle();
  if (handle.isNull()) return 0;
  KyDbObjectId stash;
  if (db->getKyDbObjectId(stash, false, handle) != Zelv::eOk) return 0;
  if (!isStashCandidate(stash, db)) return 0;
  if (kydbSwapBlockEntities(db->modelSpaceId(), stash) != Zelv::eOk) return 0;
  // The edit's dictionary copies go with the stash; the drawing's own entries come back.
  // Recovery goes as far as it can: what fails from here on stays for the next recovery check.
  (void)exchangeDictionaries(db->modelSpaceId(), stash);
  eraseRecord(stash);
  (void)kyAeClearRecoveryMarker();
  (void)kyAeResetEntityDisplay();
  kyAeRegenKeepingFlag();
  return 1;
}

void kyAeMaximizeViewportForEdit() {
  KyApDocument* doc = kyAeCurrentDocument();
  KyApDocManager* mgr = kyDocManagerPtr();
  if (!doc || !mgr) return;
  const KyEdLayout* layout = kyedGetCurrentLayout(doc);
  if (layout && layout->viewportCount() >= 2)
    mgr->sendStringToExecute(doc, L"_mspace\n", false, true, true);
  mgr->sendStringToExecute(doc, L"_vpmax\n", false, true, true);
}
