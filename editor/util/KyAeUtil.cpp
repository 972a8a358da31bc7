/*
 * Queues model-space entities of the current document for regeneration and supplies the block
 * names and name messages shown to the user. The regeneration calls need the document's database,
 * while the block name needs its edit state, which kyAeElementSetMgr finds through the document
 * state and answers as null when there is none. The texts shown are loaded by resource id.
 */
#include "editor/util/KyAeUtil.h"

#include <vector>

#include "ky/kydbsymtb.h"
#include "ky/kyed.h"

#include "editor/state/KyAeDocState.h"
#include "editor/state/KyAeDocStateMgr.h"
#include "editor/util/KyAeUtilElement.h"
#include "editor/frame/KyAeResourceScope.h"
#include "editor/util/KyAeUtilView.h"
#include "KyAeResIds.h"

KyElementSetMgrImp* kyAeElementSetMgr(KyApDocument* doc) {
  KyAeDocState* state = KyAeDocStateMgr::docState(doc);
  return state ? state->elementSetMgr() : nullptr;
}

int KyAeUtil::regenEntitiesOfClass(const KyRxClass* cls) {
  if (!cls || kyedIsDragging()) return 0;
  KyApDocument* doc = kyAeCurrentDocument();
  KyDbDatabase* db = doc ? doc->database() : nullptr;
  if (!db) return 0;
  KyDbBlockTableRecord* space = nullptr;
  if (kydbOpenObject(space, db->modelSpaceId(), KyDb::kForRead) != Zelv::eOk) return 0;
  std::vector<KyDbObjectId> candidates = space->entityIds();
  // The ids are a copy, so the record can be closed before the loop opens the entities one by one.
  space->close();
  KyDbObjectIdArray ids;
  for (const KyDbObjectId& id : candidates) {
    KyDbEntity* ent = nullptr;
    if (kydbOpenKyDbEntity(ent, id, KyDb::kForRead) != Zelv::eOk) continue;
    const bool ofClass = ent->isKindOf(cls);
    ent->close();
    // isConstruction opens the entity again by its id, hence the close just above; an entity that
    // passes both tests is still added once.
    if (ofClass || isConstruction(id)) ids.append(id);
  }
  if (!ids.isEmpty()) kydbQueueForRegen(ids.asArrayPtr(), ids.length());
  return ids.length();
}

int KyAeUtil::regenAllEntities() {
  KyApDocument* doc = kyAeCurrentDocument();
  if (!doc || !doc->database()) return 0;
  // Only a document in the editor has drags of its own to wait out.
  bool dragging = false;
  if (KyAeDocState* state = KyAeDocStateMgr::docState(doc))
    dragging = kyedIsDragging() ||
               (state->inputContextReactor() && state->inputContextReactor()->isDragging());
  return regenAllEntities(doc->database(), dragging);
}

bool KyAeUtil::validateBlockName(CString& name, CString& message) {
  KyAeResourceScope resources;
  unsigned id = 0;
  CString bad;
  if (validateBlockName(name, id, bad)) return true;
  // Only this message is formatted with the offending characters; another id loads its text as it
  // stands, and an id of 0 leaves the caller's message unchanged.
  if (id == KyAeRes::kStrBlockNameBadCharacters)
    message = kyFormat(kyAeLoadString(id).GetString(), bad.GetString()).c_str();
  else if (id != 0)
    message = kyAeLoadString(id);
  return false;
}

int KyAeUtil::compareWithDrawingName(const wchar_t* name) {
  CString drawing = kyAeLoadString(KyAeRes::kStrDrawingDisplayName);
  if (drawing.IsEmpty() || !name) return 1;
  return drawing.CompareNoCase(name) == 0 ? 0 : 1;
}

CString KyAeUtil::getBlockName() {
  KyElementSetMgrImp* edit = kyAeElementSetMgr(kyAeCurrentDocument());
  if (!edit) return CString();
  // Without regard to case, as the name checks accept the drawing's own space.
  if (sameNoCase(edit->blockName().c_str(), KyDb::kModelSpace))
    return kyAeLoadString(KyAeRes::kStrDrawingDisplayName);
  return CString(edit->blockName().c_str());
}

CString KyAeUtil::getBlockNameTooltip() {
  return kyAeLoadString(KyAeRes::kStrBlockNameTooltip);
}
