// Erased through an owner: a member of an erased container is left out of every live list and
// of the file, whatever mix of owners a list walks, and comes back when the container does.
#include "db_fixture.h"
#include "ky/kydbclone.h"

namespace {

using ErasedState = DbTest;

std::vector<KyDbObjectId> live(KyDbObjectId block) {
  return kytest::entitiesOf(block);
}

bool hasEntities(KyDbObjectId block) {
  KyDbObjectPointer<KyDbBlockTableRecord> rec(block, KyDb::kForRead, true);
  return rec.openStatus() == Zelv::eOk && rec->hasEntities();
}

TEST_F(ErasedState, MembersOfAnErasedContainerAreNotLive) {
  const KyDbObjectId a = addBlock(L"A");
  const KyDbObjectId line = append(new KyDbLine({0, 0, 0}, {1, 0, 0}), a);
  const KyDbObjectId ref = kytest::addReference(db->modelSpaceId(), a, {}, {{L"T", L"v"}});
  const KyDbObjectId circle = append(new KyDbCircle({0, 0, 0}, 1), a);
  const std::vector<KyDbObjectId> attributes = kytest::attributesOf(ref);
  ASSERT_EQ(attributes.size(), 1u);

  kytest::erase(a);
  EXPECT_TRUE(line.isEffectivelyErased());
  EXPECT_FALSE(line.isErased());
  EXPECT_TRUE(live(a).empty());
  EXPECT_FALSE(hasEntities(a));
  // The file holds neither the block nor what it owns.
  const std::string file = kytest::fileText(db);
  EXPECT_EQ(file.find("\"" + kytest::narrow(line.handle().toString()) + "\""), std::string::npos);

  // A reference's attributes go with the reference; the reference's block is another matter.
  EXPECT_FALSE(attributes[0].isEffectivelyErased());
  kytest::erase(ref);
  EXPECT_TRUE(attributes[0].isEffectivelyErased());

  kytest::erase(a, false);
  kytest::erase(ref, false);
  EXPECT_EQ(live(a), (std::vector<KyDbObjectId>{line, circle}));
  EXPECT_TRUE(hasEntities(a));
  EXPECT_EQ(kytest::attributesOf(ref), attributes);
}

// A list whose members have different owners: each member is judged by its own owner.
TEST_F(ErasedState, ACloneRefusesAnyMemberErasedThroughItsOwner) {
  const KyDbObjectId a = addBlock(L"A");
  const KyDbObjectId b = addBlock(L"B");
  const KyDbObjectId inA = append(new KyDbLine({0, 0, 0}, {1, 0, 0}), a);
  const KyDbObjectId inB = append(new KyDbLine({0, 0, 0}, {2, 0, 0}), b);
  const KyDbObjectId inA2 = append(new KyDbLine({0, 0, 0}, {3, 0, 0}), a);
  kytest::erase(b);
  for (const std::vector<KyDbObjectId>& order :
       {std::vector<KyDbObjectId>{inA, inB, inA2}, std::vector<KyDbObjectId>{inA, inA2, inB}}) {
    KyDbObjectIdArray ids;
    for (const KyDbObjectId& id : order) ids.append(id);
    KyDbIdMapping map;
    EXPECT_EQ(db->deepCloneObjects(ids, db->modelSpaceId(), map), Zelv::eWasErased);
    EXPECT_TRUE(live(db->modelSpaceId()).empty());
  }
  KyDbObjectIdArray ids;
  ids.append(inA);
  ids.append(inA2);
  KyDbIdMapping map;
  EXPECT_EQ(db->deepCloneObjects(ids, db->modelSpaceId(), map), Zelv::eOk);
  EXPECT_EQ(live(db->modelSpaceId()).size(), 2u);
}

}  // namespace
