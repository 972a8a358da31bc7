// "KyBlock.kcx", the block dialogs: makes block table records, tells whether a block is
// referenced from a set of entities, and makes a drawing's preview.
#include <map>
#include <set>

#include "KySiblingsImpl.h"
#include "ky/kydbsymtb.h"
#include "kyhost/kyhost.h"
#include "kyhost/kysiblingsctl.h"

namespace {

// The handle is written in upper-case hex, so 31 becomes 1F.
std::wstring handleOf(KyDbObjectId id) {
  return id.isNull() ? std::wstring(L"0") : kyFormat(L"%X", id.handle().value());
}

// Returns true only when a new record entered the table. A name already present leaves the table
// unchanged and gives false, and every outcome is noted.
bool makeBlockTableRecord(const wchar_t* name, KyDbDatabase* db, bool addToTable) {
  bool made = false;
  if (name && db && addToTable && KyDbSymbolTableRecord::isValidName(name, false)) {
    KyDbBlockTable* table = nullptr;
    if (db->getSymbolTable(table, KyDb::kForWrite) == Zelv::eOk) {
      if (!table->has(name)) {
        auto* block = new KyDbBlockTableRecord;
        KyDbObjectId id;
        // Ownership turns on add: once it succeeds the record belongs to the table and is only
        // closed, while a failure before that leaves it to be deleted here.
        if (block->setName(name) == Zelv::eOk && table->add(id, block) == Zelv::eOk) {
          block->close();
          made = true;
        } else {
          delete block;
        }
      }
      table->close();
    }
  }
  kysib::note(L"kyedMakeBlockTableRecord " + kysib::text(name) + L" -> " +
              (made ? L"true" : L"false"));
  return made;
}

// The blocks that a block's references reach, nested ones included. The visited set keeps a
// drawing that already holds a cycle from looping.
bool reaches(KyDbObjectId from, KyDbObjectId target, std::set<KyDbObjectId>& visited) {
  if (from == target) return true;
  // A block already in the set has been searched or is being searched further up the recursion, so
  // it can add no new answer.
  if (!visited.insert(from).second) return false;
  KyDbObjectPointer<KyDbBlockTableRecord> block(from, KyDb::kForRead);
  if (block.openStatus() != Zelv::eOk) return false;
  KyDbBlockTableRecordIterator* it = nullptr;
  if (block->newIterator(it) != Zelv::eOk) return false;
  // References are gathered first so that the iterator is freed and the block closed before
  // recursion; nested levels do not keep their parents open.
  std::vector<KyDbObjectId> inner;
  for (; !it->done(); it->step()) {
    KyDbObjectId id;
    if (it->getEntityId(id) != Zelv::eOk) continue;
    KyDbObjectPointer<KyDbBlockReference> ref(id, KyDb::kForRead);
    if (ref.openStatus() == Zelv::eOk) inner.push_back(ref->blockTableRecord());
  }
  delete it;
  block.close();
  for (KyDbObjectId b : inner)
    if (reaches(b, target, visited)) return true;
  return false;
}

bool isBlockReferenced(KyDbObjectId blockId, const KyDbObjectIdArray& ids) {
  bool found = false;
  // Sharing the set across all ids is sound because the loop stops at the first hit: blocks left
  // in it led nowhere. If A and B both contain C, C is searched once.
  std::set<KyDbObjectId> visited;
  for (int i = 0; !found && !blockId.isNull() && i < ids.length(); ++i) {
    KyDbObjectPointer<KyDbBlockReference> ref(ids[i], KyDb::kForRead);
    if (ref.openStatus() != Zelv::eOk) continue;
    KyDbObjectId target = ref->blockTableRecord();
    ref.close();
    found = reaches(target, blockId, visited);
  }
  kysib::note(L"kyedIsBlockReferenced " + handleOf(blockId) + L" " + std::to_wstring(ids.length()) +
              L" -> " + (found ? L"true" : L"false"));
  return found;
}

// Previews per database; a database's goodbye drops its own.
class PreviewStore : public KyDbDatabaseReactor {
 public:
  // Keys are addresses, so without this a later database allocated at the same address would be
  // given the old preview.
  void goodbye(const KyDbDatabase* db) override { previews.erase(db); }
  std::map<const KyDbDatabase*, KySiblings::DrawingPreview> previews;
};
PreviewStore* gPreviews = nullptr;

Zelv::ErrorStatus makeDrawingPreview(KyDbDatabase* db, int flags) {
  Zelv::ErrorStatus es = Zelv::eInvalidInput;
  if (db) {
    KySiblings::DrawingPreview p;
    KyDbObjectPointer<KyDbBlockTableRecord> ms(db->modelSpaceId(), KyDb::kForRead);
    es = ms.openStatus();
    KyDbBlockTableRecordIterator* it = nullptr;
    if (es == Zelv::eOk) es = ms->newIterator(it);
    if (es == Zelv::eOk) {
      for (; !it->done(); it->step()) {
        KyDbEntity* ent = nullptr;
        if (it->getEntity(ent, KyDb::kForRead) != Zelv::eOk) continue;
        KyDbExtents e;
        if (ent->getGeomExtents(e) == Zelv::eOk && !e.isEmpty()) p.extents.addExt(e);
        // Counts each entity that opens, even one that adds nothing to the box: three entities,
        // one without extents, give a count of 3 and a box around two.
        ++p.entities;
        ent->close();
      }
      delete it;
      // The map entry doubles as the record that the reactor is attached. The test must come
      // before the assignment below, which creates the entry; a repeated preview then replaces the
      // data without a second attachment.
      if (!gPreviews->previews.count(db)) db->addReactor(gPreviews);
      gPreviews->previews[db] = p;
    }
  }
  kysib::note(L"kydbMakeDrawingPreview " + std::to_wstring(flags) + L" -> " +
              std::to_wstring(static_cast<int>(es)));
  return es;
}

int entry(int msg, void* appId) {
  return kysib::serviceEntry(msg, appId,
                             {KySibling::kBlockDialogsService, KySibling::kBlockDialogsKcxService});
}

void init() {
  // Created before the functions are declared, since makeDrawingPreview uses the store without a
  // null check.
  gPreviews = new PreviewStore;
  kysib::declare({KySibling::kBlockDialogsModule,
                  entry,
                  {{"kyedMakeBlockTableRecord", reinterpret_cast<void*>(&makeBlockTableRecord)},
                   {"kyedIsBlockReferenced", reinterpret_cast<void*>(&isBlockReferenced)},
                   {"kydbMakeDrawingPreview", reinterpret_cast<void*>(&makeDrawingPreview)}}});
}

void term() {
  // Databases still in the map are those that hold the reactor, so it is detached from each before
  // deletion; otherwise they would notify a freed object.
  for (auto& [db, p] : gPreviews->previews) const_cast<KyDbDatabase*>(db)->removeReactor(gPreviews);
  delete gPreviews;
  gPreviews = nullptr;
}

KyHostSubsystemRegistrar reg({"siblings.blockdialogs", 50, init, nullptr, nullptr, nullptr, term});

}  // namespace

namespace KySiblings {

// Leaves out untouched when it returns false, which is also the answer before init and after term,
// when the store is null.
bool drawingPreview(const KyDbDatabase* db, DrawingPreview& out) {
  if (!gPreviews) return false;
  auto it = gPreviews->previews.find(db);
  if (it == gPreviews->previews.end()) return false;
  out = it->second;
  return true;
}

}  // namespace KySiblings
