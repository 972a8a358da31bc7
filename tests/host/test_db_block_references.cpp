// Which references name a block: direct ones only, wherever they are, live ones only, in
// block-table then insertion order, through every change a reference or its block goes through.
#include <functional>

#include "db_fixture.h"
#include "ky/kydbblockrep.h"
#include "ky/kydbclone.h"
#include "ky/kydbfiler.h"
#include "ky/kydbswap.h"
#include "kyhost/kydbundoctl.h"
#include "table_case.h"

namespace {

using kytest::PrintTo;

using BlockReferences = DbTest;

std::vector<KyDbObjectId> referencesOf(KyDbObjectId block, Zelv::ErrorStatus expected) {
  KyDbObjectPointer<KyDbBlockTableRecord> rec(block, KyDb::kForRead);
  EXPECT_EQ(rec.openStatus(), Zelv::eOk);
  KyDbObjectIdArray ids;
  ids.append(KyDbObjectId());  // an answer replaces what the array held
  EXPECT_EQ(rec->getBlockReferenceIds(ids), expected);
  std::vector<KyDbObjectId> out;
  for (int i = 0; i < ids.length(); ++i) out.push_back(ids[i]);
  return out;
}

TEST_F(BlockReferences, DirectLiveReferencesInEveryBlock) {
  const KyDbObjectId a = addBlock(L"A");
  const KyDbObjectId holder = addBlock(L"Holder");
  const KyDbObjectId inModel = append(new KyDbBlockReference({1, 0, 0}, a));
  const KyDbObjectId inHolder = append(new KyDbBlockReference({2, 0, 0}, a), holder);
  // A reference of the holder is not a reference of A.
  append(new KyDbBlockReference({3, 0, 0}, holder));
  const KyDbObjectId gone = append(new KyDbBlockReference({4, 0, 0}, a));
  kytest::erase(gone);
  const KyDbObjectId later = append(new KyDbBlockReference({5, 0, 0}, a));

  const std::vector<KyDbObjectId> ids = referencesOf(a, Zelv::eOk);
  // Model space comes first in the block table, then the blocks in the order they were made.
  EXPECT_EQ(ids, (std::vector<KyDbObjectId>{inModel, later, inHolder}));
  EXPECT_TRUE(referencesOf(db->modelSpaceId(), Zelv::eOk).empty());
  EXPECT_EQ(referencesOf(holder, Zelv::eOk).size(), 1u);
}

TEST_F(BlockReferences, ARecordOutsideADatabaseHasNone) {
  KyDbBlockTableRecord rec;
  KyDbObjectIdArray ids;
  ids.append(KyDbObjectId());
  EXPECT_EQ(rec.getBlockReferenceIds(ids), Zelv::eNoDatabase);
  EXPECT_TRUE(ids.isEmpty());
}

TEST_F(BlockReferences, TheRepresentationExtensionGivesAPlainBlockNone) {
  const KyDbObjectId a = addBlock(L"A");
  append(new KyDbBlockReference({1, 0, 0}, a));
  auto* pe = KyDbBlockRepresentation::cast(
      KyDbBlockReference::desc()->queryX(KyDbBlockRepresentation::desc()));
  ASSERT_NE(pe, nullptr);
  KyDbObjectIdArray ids;
  ids.append(a);
  EXPECT_EQ(pe->getRepresentations(a, ids), Zelv::eOk);
  EXPECT_TRUE(ids.isEmpty());
}

// Block A with two references in model space (r1 before r2) and one in block Holder (r3);
// the row changes the drawing, and the references of A and of B are then as the row says.
struct Refs {
  KyDbDatabase* db = nullptr;
  KyDbObjectId a, b, holder, r1, r2, r3;
  KyDbUndoController* undo() const { return kydbHostUndoController(db); }
  void group(const std::function<void()>& change) const {
    ASSERT_EQ(undo()->beginGroup(L"CHANGE"), Zelv::eOk);
    change();
    ASSERT_EQ(undo()->endGroup(), Zelv::eOk);
  }
  static void setBlock(KyDbObjectId ref, KyDbObjectId block) {
    KyDbObjectPointer<KyDbBlockReference> r(ref, KyDb::kForWrite);
    ASSERT_EQ(r.openStatus(), Zelv::eOk);
    ASSERT_EQ(r->setBlockTableRecord(block), Zelv::eOk);
  }
};

struct ReferenceCase {
  const char* name;
  // Changes the drawing; answers the references expected of A and of B.
  std::function<std::pair<std::vector<KyDbObjectId>, std::vector<KyDbObjectId>>(Refs&)> change;
};

class BlockReferenceChanges : public DbTest, public ::testing::WithParamInterface<ReferenceCase> {};

TEST_P(BlockReferenceChanges, TheReferencesOfEachBlockFollow) {
  Refs f;
  f.db = db;
  f.a = addBlock(L"A");
  f.b = addBlock(L"B");
  f.holder = addBlock(L"Holder");
  f.r1 = append(new KyDbBlockReference({1, 0, 0}, f.a));
  append(new KyDbLine({0, 0, 0}, {1, 1, 0}));
  f.r2 = append(new KyDbBlockReference({2, 0, 0}, f.a));
  f.r3 = append(new KyDbBlockReference({3, 0, 0}, f.a), f.holder);
  ASSERT_EQ(referencesOf(f.a, Zelv::eOk), (std::vector<KyDbObjectId>{f.r1, f.r2, f.r3}));
  const auto [a, b] = GetParam().change(f);
  EXPECT_EQ(referencesOf(f.a, Zelv::eOk), a);
  EXPECT_EQ(referencesOf(f.b, Zelv::eOk), b);
}

using Ids = std::vector<KyDbObjectId>;
using Both = std::pair<Ids, Ids>;

INSTANTIATE_TEST_SUITE_P(
    Table, BlockReferenceChanges,
    ::testing::Values(
        ReferenceCase{"set_block",
                      [](Refs& f) {
                        Refs::setBlock(f.r2, f.b);
                        return Both{{f.r1, f.r3}, {f.r2}};
                      }},
        ReferenceCase{"set_block_undone_and_redone",
                      [](Refs& f) {
                        f.group([&] { Refs::setBlock(f.r1, f.b); });
                        EXPECT_EQ(referencesOf(f.b, Zelv::eOk), Ids{f.r1});
                        EXPECT_EQ(f.undo()->undoGroups(1), 1);
                        EXPECT_EQ(referencesOf(f.b, Zelv::eOk), Ids{});
                        EXPECT_EQ(referencesOf(f.a, Zelv::eOk), (Ids{f.r1, f.r2, f.r3}));
                        EXPECT_EQ(f.undo()->redoGroups(1), 1);
                        return Both{{f.r2, f.r3}, {f.r1}};
                      }},
        ReferenceCase{"erase_and_unerase",
                      [](Refs& f) {
                        kytest::erase(f.r1);
                        EXPECT_EQ(referencesOf(f.a, Zelv::eOk), (Ids{f.r2, f.r3}));
                        kytest::erase(f.r1, false);
                        kytest::erase(f.r3);
                        return Both{{f.r1, f.r2}, {}};
                      }},
        ReferenceCase{"append_undone_and_redone",
                      [](Refs& f) {
                        KyDbObjectId r4;
                        f.group([&] { r4 = kytest::append(new KyDbBlockReference({}, f.b)); });
                        EXPECT_EQ(referencesOf(f.b, Zelv::eOk), Ids{r4});
                        EXPECT_EQ(f.undo()->undoGroups(1), 1);
                        EXPECT_EQ(referencesOf(f.b, Zelv::eOk), Ids{});
                        EXPECT_EQ(f.undo()->redoGroups(1), 1);
                        return Both{{f.r1, f.r2, f.r3}, {r4}};
                      }},
        ReferenceCase{"an_erase_undone",
                      [](Refs& f) {
                        f.group([&] { kytest::erase(f.r2); });
                        EXPECT_EQ(referencesOf(f.a, Zelv::eOk), (Ids{f.r1, f.r3}));
                        EXPECT_EQ(f.undo()->undoGroups(1), 1);
                        return Both{{f.r1, f.r2, f.r3}, {}};
                      }},
        // The copies name the same block and join the list after the originals of their owner.
        ReferenceCase{"deep_clone",
                      [](Refs& f) {
                        KyDbObjectIdArray ids;
                        ids.append(f.r3);
                        ids.append(f.r1);
                        KyDbIdMapping map;
                        EXPECT_EQ(f.db->deepCloneObjects(ids, f.db->modelSpaceId(), map),
                                  Zelv::eOk);
                        return Both{{f.r1, f.r2, map.valueOf(f.r3), map.valueOf(f.r1), f.r3}, {}};
                      }},
        // Model space now holds what Holder held and the other way round; the block table's
        // order of the owners still decides.
        ReferenceCase{"swap_of_their_owners",
                      [](Refs& f) {
                        f.group([&] {
                          EXPECT_EQ(kydbSwapBlockEntities(f.db->modelSpaceId(), f.holder),
                                    Zelv::eOk);
                        });
                        EXPECT_EQ(referencesOf(f.a, Zelv::eOk), (Ids{f.r3, f.r1, f.r2}));
                        EXPECT_EQ(f.undo()->undoGroups(1), 1);
                        return Both{{f.r1, f.r2, f.r3}, {}};
                      }},
        // An erased owner takes its references with it.
        ReferenceCase{"an_erased_owner",
                      [](Refs& f) {
                        kytest::erase(f.holder);
                        return Both{{f.r1, f.r2}, {}};
                      }},
        // A refiling that leaves the erased line out moves the references up; its undo puts
        // the line back before them.
        ReferenceCase{"a_refiling_of_their_owner_undone",
                      [](Refs& f) {
                        const Ids all = kytest::entitiesOf(f.db->modelSpaceId());
                        kytest::erase(all[1]);
                        f.group([&] {
                          KyDbObjectPointer<KyDbBlockTableRecord> ms(f.db->modelSpaceId(),
                                                                     KyDb::kForWrite);
                          KyDbMemoryFiler filer(f.db);
                          EXPECT_EQ(ms->dwgOutFields(&filer), Zelv::eOk);
                          filer.rewind();
                          EXPECT_EQ(ms->dwgInFields(&filer), Zelv::eOk);
                        });
                        EXPECT_EQ(referencesOf(f.a, Zelv::eOk), (Ids{f.r1, f.r2, f.r3}));
                        EXPECT_EQ(f.undo()->undoGroups(1), 1);
                        EXPECT_EQ(kytest::entitiesOf(f.db->modelSpaceId(), true).size(), 3u);
                        return Both{{f.r1, f.r2, f.r3}, {}};
                      }}),
    kytest::ByName());

// What is open for write elsewhere is passed over: a reference, or the block that holds it.
TEST_F(BlockReferences, WhatIsOpenForWriteElsewhereIsPassedOver) {
  const KyDbObjectId a = addBlock(L"A");
  const KyDbObjectId holder = addBlock(L"Holder");
  const KyDbObjectId written = append(new KyDbBlockReference({1, 0, 0}, a));
  const KyDbObjectId kept = append(new KyDbBlockReference({2, 0, 0}, a));
  append(new KyDbBlockReference({3, 0, 0}, a), holder);
  {
    KyDbObjectPointer<KyDbBlockReference> r(written, KyDb::kForWrite);
    KyDbObjectPointer<KyDbBlockTableRecord> h(holder, KyDb::kForWrite);
    ASSERT_EQ(r.openStatus(), Zelv::eOk);
    ASSERT_EQ(h.openStatus(), Zelv::eOk);
    EXPECT_EQ(referencesOf(a, Zelv::eOk), std::vector<KyDbObjectId>{kept});
  }
  EXPECT_EQ(referencesOf(a, Zelv::eOk).size(), 3u);
}

// A drawing read from its file finds the same references, in the same order.
TEST_F(BlockReferences, ADrawingReadBackFindsTheSameReferences) {
  const KyDbObjectId a = addBlock(L"A");
  const KyDbObjectId holder = addBlock(L"Holder");
  append(new KyDbBlockReference({1, 0, 0}, a), holder);
  append(new KyDbBlockReference({2, 0, 0}, a));
  append(new KyDbBlockReference({3, 0, 0}, holder));
  std::vector<KyDbHandle> want;
  for (const KyDbObjectId& id : referencesOf(a, Zelv::eOk)) want.push_back(id.handle());
  ASSERT_EQ(want.size(), 2u);

  std::unique_ptr<KyDbDatabase> back = kytest::readBack(db);
  ASSERT_NE(back, nullptr);
  KyDbObjectId backA;
  ASSERT_EQ(back->getKyDbObjectId(backA, false, a.handle()), Zelv::eOk);
  std::vector<KyDbHandle> got;
  for (const KyDbObjectId& id : referencesOf(backA, Zelv::eOk)) got.push_back(id.handle());
  EXPECT_EQ(got, want);
}

}  // namespace
