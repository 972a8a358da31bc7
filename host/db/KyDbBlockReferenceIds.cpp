// Which block references name a block: a walk over every block of the database, since the
// stand-in keeps no reverse index from a block to its references.
#include "ky/kydbents.h"
#include "ky/kydbsymtb.h"

Zelv::ErrorStatus KyDbBlockTableRecord::getBlockReferenceIds(KyDbObjectIdArray& ids) const {
  ids.setLogicalLength(0);
  KyDbDatabase* db = database();
  if (!db) return Zelv::eNoDatabase;
  KyDbBlockTable* table = nullptr;
  Zelv::ErrorStatus es = db->getSymbolTable(table, KyDb::kForRead);
  if (es != Zelv::eOk) return es;
  const std::vector<KyDbObjectId> blocks = table->recordIds();
  table->close();
  const KyDbObjectId self = objectId();
  for (const KyDbObjectId& blockId : blocks) {
    std::vector<KyDbObjectId> entities;
    if (blockId == self) {
      entities = entityIds();
    } else {
      KyDbObjectPointer<KyDbBlockTableRecord> block(blockId, KyDb::kForRead);
      if (block.openStatus() != Zelv::eOk) continue;
      entities = block->entityIds();
    }
    for (const KyDbObjectId& id : entities) {
      KyRxClass* cls = id.objectClass();
      if (!cls || !cls->isDerivedFrom(KyDbBlockReference::desc())) continue;
      KyDbObjectPointer<KyDbBlockReference> ref(id, KyDb::kForRead);
      if (ref.openStatus() == Zelv::eOk && ref->blockTableRecord() == self) ids.append(id);
    }
  }
  return Zelv::eOk;
}
