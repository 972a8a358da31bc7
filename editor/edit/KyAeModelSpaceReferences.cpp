#include "editor/edit/KyAeModelSpaceReferences.h"

#include "ky/kydbents.h"

namespace {

constexpr int kMaxOwnerDepth = 16;

// Whether the object is an entity of model space or belongs to one. The clone's other pairs
// (copies of the stash's own dictionary entries) stay out: those entries are not saved and go on
// being the drawing's.
bool inReplacedContent(KyDbObjectId id, KyDbObjectId modelSpace) {
  for (int depth = 0; depth < kMaxOwnerDepth && !id.isNull(); ++depth) {
    KyDbObjectPointer<KyDbObject> obj(id, KyDb::kForRead, true);
    if (obj.openStatus() != Zelv::eOk) return false;
    const KyDbObjectId owner = obj->ownerId();
    if (owner == modelSpace) return KyDbEntity::cast(obj.object()) != nullptr;
    id = owner;
  }
  return false;
}

}  // namespace

// The save swaps the copies in and the replaced content goes with the discard; nothing else
// points the drawing at the copies. The translation runs inside the save's command, so that
// undoing the save undoes it too, and it runs at every save into the stash, the drawing save's
// commit included, so that the file's references name what the file's model space holds.
Zelv::ErrorStatus kyAeCarryModelSpaceReferences(KyDbDatabase* db, const KyDbIdMapping* savedMap,
                                                KyDbIdMapping* carried) {
  if (!db) return Zelv::eNoDatabase;
  if (!savedMap) return Zelv::eOk;
  KyDbIdMapping pairs;
  pairs.setDestDb(db);
  const KyDbObjectId modelSpace = db->modelSpaceId();
  for (const KyDbIdPair& pair : savedMap->pairs())
    if (inReplacedContent(pair.key(), modelSpace)) pairs.assign(pair);
  const Zelv::ErrorStatus es = kydbTranslateReferences(db, pairs);
  if (carried && es == Zelv::eOk) *carried = pairs;
  return es;
}

// The host leaves the clone's own objects alone whichever way the pairs point, so the pairs
// turned round carry the same references back.
Zelv::ErrorStatus kyAeCarryModelSpaceReferencesBack(KyDbDatabase* db,
                                                    const KyDbIdMapping& carried) {
  if (!db) return Zelv::eNoDatabase;
  KyDbIdMapping back;
  back.setDestDb(db);
  for (const KyDbIdPair& pair : carried.pairs())
    back.assign(KyDbIdPair(pair.value(), pair.key(), pair.isCloned(), pair.isPrimary(),
                           pair.isOwnerXlated()));
  return kydbTranslateReferences(db, back);
}
