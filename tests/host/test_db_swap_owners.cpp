// Owners across many swaps: whatever mix of swaps, appends, undo, redo and files a drawing has
// been through, every entity names as its owner the block whose list holds it.
#include <string>
#include <vector>

#include "db_fixture.h"
#include "ky/kydbswap.h"
#include "ky/kydbundo.h"
#include "kyhost/kydbcensus.h"
#include "kyhost/kydbundoctl.h"

namespace {

// Every entity of every block names that block, erased ones included.
void expectOwnersAreListers(KyDbDatabase* d, const std::string& when) {
  KyDbBlockTable* t = nullptr;
  ASSERT_EQ(d->getSymbolTable(t, KyDb::kForRead), Zelv::eOk);
  KyDbSymbolTableIterator* it = nullptr;
  ASSERT_EQ(t->newIterator(it), Zelv::eOk);
  for (; !it->done(); it->step()) {
    KyDbObjectId rec;
    ASSERT_EQ(it->getRecordId(rec), Zelv::eOk);
    KyDbObjectPointer<KyDbBlockTableRecord> r(rec, KyDb::kForRead);
    ASSERT_EQ(r.openStatus(), Zelv::eOk);
    // Passing true lists the erased entities as well, and the matching true in the open below lets
    // an erased one open instead of failing the status check.
    for (KyDbObjectId e : r->entityIds(true)) {
      KyDbObjectPointer<KyDbEntity> ent(e, KyDb::kForRead, true);
      ASSERT_EQ(ent.openStatus(), Zelv::eOk);
      EXPECT_EQ(ent->ownerId(), rec) << when << ": " << kytest::narrow(r->name()) << " lists "
                                     << kytest::narrow(e.handle().toString());
    }
  }
  delete it;
  t->close();
}

// Three blocks to swap among: model space stands at index 0 as A, with B and C after it. Every
// step of a run is its own undo group, so the test can go back one step at a time.
class SwapOwners : public DbTest {
 protected:
  enum class Op { kSwapAB, kSwapBC, kSwapAC, kAppendA, kAppendC };

  void SetUp() override {
    DbTest::SetUp();
    blocks_ = {db->modelSpaceId(), addBlock(L"B"), addBlock(L"C")};
    // The coordinates tell where a line began: block i gets lines at x = 10i and y = 0, 1, 2, so
    // the second line of C runs from (20,1) to (21,1).
    for (size_t i = 0; i < blocks_.size(); ++i)
      for (double k = 0; k < 3; ++k)
        append(new KyDbLine({10.0 * i, k, 0}, {10.0 * i + 1, k, 0}), blocks_[i]);
  }

  void run(Op op) {
    KyDbUndoController* undo = kydbHostUndoController(db);
    ASSERT_EQ(undo->beginGroup(L"STEP"), Zelv::eOk);
    // The counter grows on swaps too, so no two steps share a position: the append in the second
    // step stands at x = 102.
    const double at = 100.0 + ++appended_;
    switch (op) {
      case Op::kSwapAB:
        ASSERT_EQ(kydbSwapBlockEntities(blocks_[0], blocks_[1]), Zelv::eOk);
        break;
      case Op::kSwapBC:
        ASSERT_EQ(kydbSwapBlockEntities(blocks_[1], blocks_[2]), Zelv::eOk);
        break;
      case Op::kSwapAC:
        ASSERT_EQ(kydbSwapBlockEntities(blocks_[0], blocks_[2]), Zelv::eOk);
        break;
      case Op::kAppendA:
        append(new KyDbLine({at, 0, 0}, {at, 1, 0}), blocks_[0]);
        break;
      case Op::kAppendC:
        append(new KyDbCircle({at, 0, 0}, 1), blocks_[2]);
        break;
    }
    ASSERT_EQ(undo->endGroup(), Zelv::eOk);
  }

  std::vector<KyDbObjectId> blocks_;
  int appended_ = 0;
};

TEST_F(SwapOwners, EntitiesNameTheirListerThroughSwapsAppendsUndoRedoAndAFile) {
  const std::vector<Op> steps = {Op::kSwapAB,  Op::kAppendA, Op::kSwapBC,  Op::kSwapAB,
                                 Op::kAppendC, Op::kSwapAC,  Op::kAppendA, Op::kSwapAB};
  KyDbUndoController* undo = kydbHostUndoController(db);
  // census[i] is the drawing before step i and census[i + 1] the drawing after it, so eight steps
  // give nine entries.
  std::vector<std::wstring> census = {kydbCensusOf(db)};
  for (size_t i = 0; i < steps.size(); ++i) {
    run(steps[i]);
    expectOwnersAreListers(db, "after step " + std::to_string(i));
    census.push_back(kydbCensusOf(db));
  }
  // The condition decrements before the body runs, so i goes from 7 down to 0 and the unsigned
  // index does not wrap inside the loop.
  for (size_t i = steps.size(); i-- > 0;) {
    ASSERT_EQ(undo->undoGroups(1), 1);
    expectOwnersAreListers(db, "undone to step " + std::to_string(i));
    EXPECT_EQ(kydbCensusOf(db), census[i]) << "undone to step " << i;
  }
  for (size_t i = 1; i <= steps.size(); ++i) {
    ASSERT_EQ(undo->redoGroups(1), 1);
    expectOwnersAreListers(db, "redone step " + std::to_string(i - 1));
    EXPECT_EQ(kydbCensusOf(db), census[i]) << "redone step " << i - 1;
  }

  // New swaps after an undo of swaps, then the same mix once more on top.
  ASSERT_EQ(undo->undoGroups(3), 3);
  // Five of the eight steps still stand here, so the new swaps start from blocks that have already
  // traded their lists.
  for (Op op : {Op::kSwapBC, Op::kAppendA, Op::kSwapAB, Op::kSwapAB, Op::kSwapAC}) {
    run(op);
    expectOwnersAreListers(db, "after an undo");
  }

  // A drawing read from the file swaps as the one it was written from.
  std::string text;
  std::wstring err;
  ASSERT_EQ(db->writeDwgBuffer(text, &err), Zelv::eOk) << narrow(err);
  KyDbDatabase back(false);
  ASSERT_EQ(back.readDwgBuffer(text.data(), text.size(), &err), Zelv::eOk) << narrow(err);
  expectOwnersAreListers(&back, "read back");
  KyDbObjectId b, c;
  // Ids belong to one database, so B and C are looked up in the one read back by the handles of
  // the original blocks.
  ASSERT_EQ(back.getKyDbObjectId(b, false, blocks_[1].handle()), Zelv::eOk);
  ASSERT_EQ(back.getKyDbObjectId(c, false, blocks_[2].handle()), Zelv::eOk);
  for (int k = 0; k < 3; ++k) {
    // For k = 0, 1, 2 model space swaps with B, then C, then B again.
    ASSERT_EQ(kydbSwapBlockEntities(back.modelSpaceId(), k == 1 ? c : b), Zelv::eOk);
    expectOwnersAreListers(&back, "read back and swapped " + std::to_string(k));
  }
}

}  // namespace
