// Which references name a block: direct ones only, wherever they are, live ones only.
#include "db_fixture.h"
#include "ky/kydbblockrep.h"

namespace {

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

}  // namespace
