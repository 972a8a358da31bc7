/*
 * Gathers the annotation scales used by a block definition and by the definitions it references,
 * then names the smallest one below 1. The walk is recursive and depth first, with one visited set
 * and one output array shared by all its levels. The lookup by name turns the block name into an
 * id, runs the walk and deletes each scale it gets back.
 */
#include "editor/edit/KyAeAnnoScales.h"

#include <memory>
#include <set>

#include "ky/kydbanno.h"
#include "ky/kydbents.h"
#include "ky/kydbsymtb.h"

#include "editor/util/KyAeUtilView.h"

namespace {
// Nested references are followed once per definition: a definition that refers to itself, or
// one reached twice, adds nothing more and cannot recurse without end.
Zelv::ErrorStatus collect(KyDbObjectId blockId, KyArray<KyDbAnnotationScale*>& scales,
                          std::set<KyDbObjectId>& visited) {
  if (!visited.insert(blockId).second) return Zelv::eOk;
  KyDbBlockTableRecord* block = nullptr;
  const Zelv::ErrorStatus es = kydbOpenObject(block, blockId, KyDb::kForRead);
  if (es != Zelv::eOk) return es;
  std::vector<KyDbObjectId> ids;
  if (!KyAeUtil::isAnnotative(block)) {
    KyDbBlockTableRecordIterator* it = nullptr;
    if (block->newIterator(it) == Zelv::eOk && it) {
      const std::unique_ptr<KyDbBlockTableRecordIterator> owned(it);
      for (; !it->done(); it->step()) {
        KyDbObjectId id;
        if (it->getEntityId(id) == Zelv::eOk) ids.push_back(id);
      }
    }
  }
  // Only ids are carried past this point, so the iterator and the record are done with before
  // entities are opened and other definitions are entered.
  block->close();
  for (const KyDbObjectId& id : ids) {
    KyDbEntity* ent = nullptr;
    if (kydbOpenObject(ent, id, KyDb::kForRead) != Zelv::eOk) continue;
    KyDbObjectId nested;
    if (ent->isKindOf(KyDbBlockReference::desc()))
      nested = static_cast<KyDbBlockReference*>(ent)->blockTableRecord();
    // The reference is closed while its definition is walked and reopened for its own scales. A
    // nested failure is dropped, so the caller sees an error only when the outermost block does
    // not open.
    if (nested.isValid()) {
      ent->close();
      collect(nested, scales, visited);
      if (kydbOpenObject(ent, id, KyDb::kForRead) != Zelv::eOk) continue;
    }
    if (KyAeUtil::isAnnotative(ent)) {
      KyDbObjectContextDataIterNoLock iter(ent);
      for (iter.start(); !iter.done(); iter.next()) {
        KyDbObjectContext* ctx = iter.getContext();
        if (ctx && ctx->isKindOf(KyDbAnnotationScale::desc()))
          scales.append(static_cast<KyDbAnnotationScale*>(ctx));
        else
          delete ctx;
      }
    }
    ent->close();
  }
  return Zelv::eOk;
}
}  // namespace

Zelv::ErrorStatus kyAeCollectAnnotationScales(KyDbObjectId blockId,
                                              KyArray<KyDbAnnotationScale*>& scales) {
  std::set<KyDbObjectId> visited;
  return collect(blockId, scales, visited);
}

void kyAeSmallestAnnotationScale(const wchar_t* blockName, KyString& scaleName) {
  scaleName = L"1:1";
  KyDbDatabase* db = kydbHostApplicationServices()->workingDatabase();
  if (!db) return;
  if (const std::unique_ptr<KyDbAnnotationScale> unit(kydbGetUnitScaleContext(db)); unit)
    scaleName = unit->name();
  KyDbBlockTable* table = nullptr;
  if (!blockName || kydbOpenObject(table, db->blockTableId(), KyDb::kForRead) != Zelv::eOk) return;
  KyDbObjectId blockId;
  const bool found = table->getAt(blockName, blockId) == Zelv::eOk;
  table->close();
  if (!found) return;
  KyArray<KyDbAnnotationScale*> scales;
  kyAeCollectAnnotationScales(blockId, scales);
  // Starting at 1.0 lets only reductions win: 0.5, 0.02 and 2.0 give 0.02, while 2.0 alone keeps
  // the name set at the start.
  double smallest = 1.0;
  for (int i = 0; i < scales.length(); ++i) {
    const double value = scales[i]->scale();
    if (value > 0.0 && value < smallest) {
      smallest = value;
      scaleName = scales[i]->name();
    }
    delete scales[i];
  }
}
