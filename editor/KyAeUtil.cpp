/*
 * Reads host variables, looks up the current document and its edit state, and queues model-space
 * entities of one class for regeneration. The two lookups answer null where a link is missing.
 */
#include "editor/KyAeUtil.h"

#include "ky/kydbsymtb.h"
#include "ky/kyed.h"

#include "editor/KyAeDocState.h"
#include "editor/KyAeDocStateMgr.h"

bool kyAeGetShortVar(const wchar_t* name, short& value) {
  KyResBuf rb;
  if (kyedGetVar(name, &rb) != KyRt::kNorm) return false;
  if (rb.restype != KyRb::kShort) {
    // The string in the result buffer belongs to this function, so a variable of string type must
    // have it freed before the refusal.
    if (rb.restype == KyRb::kString && rb.resval.rstring) delete[] rb.resval.rstring;
    return false;
  }
  value = rb.resval.rint;
  return true;
}

KyApDocument* kyAeCurrentDocument() {
  KyApDocManager* mgr = kyDocManagerPtr();
  return mgr ? mgr->curDocument() : nullptr;
}

KyElementSetMgrImp* kyAeElementSetMgr(KyApDocument* doc) {
  KyAeDocState* state = KyAeDocStateMgr::docState(doc);
  return state ? state->elementSetMgr() : nullptr;
}

int KyAeUtil::regenEntitiesOfClass(KyDbDatabase* db, const wchar_t* className) {
  if (!db) return 0;
  KyRxObject* entry = kyrxClassDictionary()->at(className);
  // The dictionary hands out a plain KyRxObject, so its kind is checked before the downcast; an
  // unknown name gives null and ends the call with 0.
  const KyRxClass* cls =
      entry && entry->isKindOf(KyRxClass::desc()) ? static_cast<const KyRxClass*>(entry) : nullptr;
  if (!cls) return 0;
  KyDbBlockTableRecord* space = nullptr;
  if (kydbOpenObject(space, db->modelSpaceId(), KyDb::kForRead) != Zelv::eOk) return 0;
  KyDbObjectIdArray ids;
  KyDbBlockTableRecordIterator* it = nullptr;
  if (space->newIterator(it) == Zelv::eOk && it) {
    for (; !it->done(); it->step()) {
      KyDbObjectId id;
      if (it->getEntityId(id) != Zelv::eOk) continue;
      const KyRxClass* entCls = id.objectClass();
      if (entCls && entCls->isDerivedFrom(cls)) ids.append(id);
    }
    delete it;
  }
  // Ids are gathered first, so the record is closed again before the regeneration request goes
  // out.
  space->close();
  if (!ids.isEmpty()) kydbQueueForRegen(ids.asArrayPtr(), ids.length());
  return ids.length();
}
