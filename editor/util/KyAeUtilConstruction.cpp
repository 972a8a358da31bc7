// The construction geometry of the edited space: collected, and put back in view when an edit
// begins or is written.
#include "editor/util/KyAeUtilElement.h"

#include <memory>

#include "ky/kydbsymtb.h"
#include "ky/kyed.h"

#include "editor/util/KyAeUtil.h"

bool KyAeUtil::getConstructionEntities(KyDbObjectIdArray& ids) {
  // The array must come in empty: a filled one is refused untouched. False therefore covers a
  // refused call and a drag as well as a space without construction geometry.
  if (!ids.isEmpty() || kyedIsDragging()) return false;
  KyApDocument* doc = kyAeCurrentDocument();
  KyDbDatabase* db = doc ? doc->database() : nullptr;
  if (!db) return false;
  KyDbObjectPointer<KyDbBlockTableRecord> space(db->modelSpaceId(), KyDb::kForRead);
  if (space.openStatus() != Zelv::eOk) return false;
  KyDbBlockTableRecordIterator* made = nullptr;
  if (space->newIterator(made, true, true) != Zelv::eOk || !made) return false;
  const std::unique_ptr<KyDbBlockTableRecordIterator> it(made);
  for (; !it->done(); it->step()) {
    KyDbObjectId id;
    if (it->getEntityId(id) == Zelv::eOk && isConstruction(id)) ids.append(id);
  }
  return !ids.isEmpty();
}

bool KyAeUtil::resetConstructionGeometry() {
  KyApDocument* doc = kyAeCurrentDocument();
  KyDbDatabase* db = workingDb();
  if (!doc || !db) return false;
  KyDbObjectId layerZero;
  {
    // The inner scope closes the layer table before any entity is changed.
    KyDbObjectPointer<KyDbLayerTable> layers(db->layerTableId(), KyDb::kForRead);
    if (layers.openStatus() != Zelv::eOk || layers->getAt(L"0", layerZero) != Zelv::eOk)
      return false;
  }
  KyDbObjectIdArray ids;
  if (!getConstructionEntities(ids)) return false;
  for (int i = 0; i < ids.length(); ++i) {
    // This opens and closes the entity itself, so it runs before the loop takes its own open.
    setEntityVisibility(ids[i], true);
    KyDbEntity* ent = nullptr;
    if (kydbOpenKyDbEntity(ent, ids[i], KyDb::kForRead) != Zelv::eOk) continue;
    // An entity already on layer 0 stays open for read only; one that refuses the upgrade keeps
    // its layer, and the loop goes on.
    if (ent->layerId() != layerZero && ent->upgradeOpen() == Zelv::eOk) ent->setLayer(layerZero);
    ent->close();
  }
  return true;
}
