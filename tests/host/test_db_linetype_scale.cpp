// An entity's linetype scale: 1 by default, refused unless positive and finite, filed, undone
// and cloned like every field, and shown by digests only when it is not 1.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "drawing.h"
#include "host_session.h"
#include "ky/kydbents.h"
#include "kyhost/kydbcensus.h"
#include "kyhost/kydbundoctl.h"

using namespace kytest;

namespace {

double scaleOf(KyDbObjectId id) {
  KyDbObjectPointer<KyDbEntity> e(id, KyDb::kForRead);
  return e.openStatus() == Zelv::eOk ? e->linetypeScale() : -1;
}

Zelv::ErrorStatus setScale(KyDbObjectId id, double s) {
  KyDbObjectPointer<KyDbEntity> e(id, KyDb::kForWrite);
  return e.openStatus() == Zelv::eOk ? e->setLinetypeScale(s) : e.openStatus();
}

}  // namespace

class LinetypeScale : public HostSession {};

TEST_F(LinetypeScale, TakesOnlyPositiveFiniteScales) {
  KyDbObjectId line = addLine({}, {0, 0, 0}, {1, 0, 0});
  EXPECT_EQ(scaleOf(line), 1.0);
  EXPECT_EQ(hostDigest(line).find(L"ltscale"), std::wstring::npos);
  const double bad[] = {0, -2, std::numeric_limits<double>::infinity(),
                        std::numeric_limits<double>::quiet_NaN()};
  for (double s : bad) {
    EXPECT_EQ(setScale(line, s), Zelv::eInvalidInput) << s;
    EXPECT_EQ(scaleOf(line), 1.0);
  }
  ASSERT_EQ(setScale(line, 0.25), Zelv::eOk);
  EXPECT_EQ(hostDigest(line), L"KyDbLine layer=\"0\" ltscale=0.25 from (0,0,0) to (1,0,0)");
  // Outside a database too, as previews are.
  KyDbCircle preview({0, 0, 0}, 1);
  EXPECT_EQ(preview.setLinetypeScale(3), Zelv::eOk);
  EXPECT_EQ(preview.linetypeScale(), 3.0);
}

TEST_F(LinetypeScale, TravelsThroughTheFileUndoAndClone) {
  KyDbObjectId line = addLine({}, {0, 0, 0}, {1, 0, 0});
  KyDbObjectId plain = addLine({}, {0, 1, 0}, {1, 1, 0});
  ASSERT_EQ(setScale(line, 2.5), Zelv::eOk);

  // The file: written and read back, the same text and the same scales.
  std::unique_ptr<KyDbDatabase> back = readBack(db());
  ASSERT_TRUE(back);
  std::vector<std::wstring> digests = hostDigestsOf(back->modelSpaceId());
  EXPECT_EQ(digests, (std::vector<std::wstring>{
                         L"KyDbLine layer=\"0\" from (0,1,0) to (1,1,0)",
                         L"KyDbLine layer=\"0\" ltscale=2.5 from (0,0,0) to (1,0,0)"}));
  EXPECT_NE(kydbCensusOf(back.get()).find(L"ltscale=2.5"), std::wstring::npos);

  // The clone carries it.
  KyDbObjectIdArray ids;
  ids.append(line);
  KyDbIdMapping map;
  ASSERT_EQ(db()->deepCloneObjects(ids, db()->modelSpaceId(), map), Zelv::eOk);
  ASSERT_FALSE(map.valueOf(line).isNull());
  EXPECT_EQ(scaleOf(map.valueOf(line)), 2.5);
  EXPECT_EQ(scaleOf(plain), 1.0);

  // Undo brings the scale it had back.
  KyDbUndoController* undo = kydbHostUndoController(db());
  undo->beginGroup(L"EDIT");
  ASSERT_EQ(setScale(line, 4), Zelv::eOk);
  undo->endGroup();
  EXPECT_EQ(scaleOf(line), 4.0);
  type(L"U\n");
  EXPECT_EQ(scaleOf(line), 2.5);
}
