// Which block references name a block: the database keeps, per block record, the references
// that name it, as each reference is added, changes its record, is erased, unerased, read or
// undone; a query costs the record's references, not the drawing.
#include <algorithm>

#include "db/KyDbInternal.h"
#include "ky/kydbents.h"
#include "ky/kydbsymtb.h"

void kydbi::indexReference(const KyDbBlockReference* ref, KyDbObjectId was) {
  KyDbStub* s = ref->stub();
  if (!s || !s->db) return;
  auto& index = s->db->impl()->references;
  if (KyDbStub* w = was.stub())
    if (auto it = index.find(w); it != index.end()) {
      it->second.erase(s);
      if (it->second.empty()) index.erase(it);
    }
  if (KyDbStub* now = ref->blockTableRecord().stub(); now && !s->erased) index[now].insert(s);
}

namespace {

// The references listed in a block, in the block's order; those it does not list are left out.
// Each entity's last place in a list is a hint: only a stale one costs a walk of the list.
std::vector<KyDbStub*> inListOrder(std::vector<KyDbStub*> refs,
                                   std::span<const KyDbObjectId> list) {
  std::vector<std::pair<size_t, KyDbStub*>> placed;
  bool stale = false;
  for (KyDbStub* r : refs) {
    if (r->listPos < list.size() && list[r->listPos].stub() == r)
      placed.emplace_back(r->listPos, r);
    else
      stale = true;
  }
  if (stale) {
    placed.clear();
    std::sort(refs.begin(), refs.end());
    for (size_t i = 0; i < list.size(); ++i)
      if (std::binary_search(refs.begin(), refs.end(), list[i].stub()))
        placed.emplace_back(i, list[i].stub());
  }
  std::sort(placed.begin(), placed.end());
  std::vector<KyDbStub*> out;
  for (const auto& p : placed) out.push_back(p.second);
  return out;
}

}  // namespace

Zelv::ErrorStatus KyDbBlockTableRecord::getBlockReferenceIds(KyDbObjectIdArray& ids) const {
  ids.setLogicalLength(0);
  KyDbDatabase* db = database();
  if (!db) return Zelv::eNoDatabase;
  KyDbBlockTable* table = nullptr;
  Zelv::ErrorStatus es = db->getSymbolTable(table, KyDb::kForRead);
  if (es != Zelv::eOk) return es;
  const std::vector<KyDbObjectId> blocks = table->recordIds();
  table->close();
  const auto& index = db->impl()->references;
  const auto found = index.find(stub());
  if (found == index.end()) return Zelv::eOk;
  std::unordered_map<KyDbStub*, std::vector<KyDbStub*>> byOwner;
  for (KyDbStub* r : found->second) byOwner[r->owner].push_back(r);

  const KyDbObjectId self = objectId();
  for (const KyDbObjectId& blockId : blocks) {
    auto group = byOwner.find(blockId.stub());
    if (group == byOwner.end()) continue;
    KyDbObjectPointer<KyDbBlockTableRecord> block;
    const KyDbBlockTableRecord* holder = this;
    if (blockId != self) {
      if (block.open(blockId, KyDb::kForRead) != Zelv::eOk) continue;
      holder = block;
    }
    for (KyDbStub* r :
         inListOrder(std::move(group->second), KyDbBlockRecordAccess::entities(holder))) {
      const KyDbObjectId id(r);
      KyRxClass* cls = id.objectClass();
      if (id.isEffectivelyErased() || !cls || !cls->isDerivedFrom(KyDbBlockReference::desc()))
        continue;
      KyDbObjectPointer<KyDbBlockReference> ref(id, KyDb::kForRead);
      if (ref.openStatus() == Zelv::eOk && ref->blockTableRecord() == self) ids.append(id);
    }
  }
  return Zelv::eOk;
}
