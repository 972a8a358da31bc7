// Dimension entities: measurements, moves, extents, the constraint query, the jig's records and
// a round trip through a drawing file.
#include <cmath>

#include "db_fixture.h"
#include "ky/kydbdim.h"
#include "kyhost/kydbcensus.h"
#include "kyhost/kydbdimctl.h"

namespace {

// Puts dimensions of six classes into model space and checks what follows from their points:
// measurements, moved geometry, extents, constraint answers and the records a drawing file keeps.
// The tests share addOneOfEach, which returns the ids in creation order, so a test picks a class
// by its index: 1 is the rotated one, 4 the radial, 5 the diametric. Objects are reached through
// pointers opened for read or write, and the write access sits in small scopes so that it ends
// before the next step. The data object of the jig is tested without the fixture, as it needs no
// drawing.
class Dimensions : public DbTest {
 protected:
  // The query is cleared before the base class takes its session down. It is set through a free
  // function that names no database, so left in place it would still answer in a later test.
  void TearDown() override {
    kydbHostSetDimConstraintQuery(nullptr);
    DbTest::TearDown();
  }
  // One of each class, in model space.
  std::vector<KyDbObjectId> addOneOfEach() {
    std::vector<KyDbObjectId> ids;
    ids.push_back(append(new KyDbAlignedDimension({0, 0, 0}, {3, 4, 0}, {-1, 5, 0})));
    ids.push_back(append(new KyDbRotatedDimension(0, {0, 0, 0}, {3, 4, 0}, {1, -2, 0})));
    auto* two = new KyDb2LineAngularDimension;
    EXPECT_EQ(two->setXLine1Start({0, 0, 0}), Zelv::eOk);
    EXPECT_EQ(two->setXLine1End({10, 0, 0}), Zelv::eOk);
    EXPECT_EQ(two->setXLine2Start({0, 0, 0}), Zelv::eOk);
    EXPECT_EQ(two->setXLine2End({0, 7, 0}), Zelv::eOk);
    EXPECT_EQ(two->setArcPoint({3, 3, 0}), Zelv::eOk);
    ids.push_back(append(two));
    // The arc point lies outside the quarter between the two extension lines, so this angle is the
    // reflex one, 3π/2.
    auto* three = new KyDb3PointAngularDimension({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-1, -1, 0});
    EXPECT_EQ(three->setDynamicDimension(true), Zelv::eOk);
    EXPECT_EQ(three->setDimensionText(L"<> deg"), Zelv::eOk);
    ids.push_back(append(three));
    ids.push_back(append(new KyDbRadialDimension({5, 5, 0}, {8, 5, 0}, 2)));
    auto* dia = new KyDbDiametricDimension({8, 5, 0}, {2, 5, 0}, 1);
    EXPECT_EQ(dia->setConstraintDynamic(true), Zelv::eOk);
    EXPECT_EQ(dia->setTextPosition({9, 6, 0}), Zelv::eOk);
    ids.push_back(append(dia));
    return ids;
  }
};

TEST_F(Dimensions, MeasureWhatTheirPointsSay) {
  const std::vector<KyDbObjectId> ids = addOneOfEach();
  // In the order of addOneOfEach: (3,4) is 5 long, its x part is 3, the two axes meet at π/2, the
  // reflex side is 3π/2, the radius is 8 - 5 = 3 and the diameter 8 - 2 = 6.
  const double expected[] = {5, 3, M_PI / 2, 3 * M_PI / 2, 3, 6};
  for (size_t i = 0; i < ids.size(); ++i) {
    KyDbObjectPointer<KyDbDimension> d(ids[i], KyDb::kForRead);
    ASSERT_EQ(d.openStatus(), Zelv::eOk);
    EXPECT_NEAR(d->measurement(), expected[i], 1e-12) << i;
  }
  // The arc point decides the sector of a three-point angle.
  KyDb3PointAngularDimension inside({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0});
  EXPECT_NEAR(inside.measurement(), M_PI / 2, 1e-12);
  // Turned by π/2, the same two points give their y distance of 4 where rotation 0 gave 3.
  KyDbRotatedDimension vertical(M_PI / 2, {0, 0, 0}, {3, 4, 0}, {0, 0, 0});
  EXPECT_NEAR(vertical.measurement(), 4, 1e-12);
}

TEST_F(Dimensions, MoveWithTheirPointsAndBoundThem) {
  const std::vector<KyDbObjectId> ids = addOneOfEach();
  // The rightmost factor acts first: (3,4) scales to (6,8), turns to (-8,6) and moves to (2,6).
  const KyGeMatrix3d m = KyGeMatrix3d::translation({10, 0, 0}) * KyGeMatrix3d::rotation(M_PI / 2) *
                         KyGeMatrix3d::scaling(2);
  {
    KyDbObjectPointer<KyDbRotatedDimension> r(ids[1], KyDb::kForWrite);
    ASSERT_EQ(r->transformBy(m), Zelv::eOk);
    EXPECT_NEAR(r->rotation(), M_PI / 2, 1e-12);
    EXPECT_NEAR(r->measurement(), 6, 1e-12);  // the same side, twice as long
    EXPECT_NEAR(r->xLine2Point().x, 2, 1e-12);
    EXPECT_NEAR(r->xLine2Point().y, 6, 1e-12);
  }
  {
    KyDbObjectPointer<KyDbRadialDimension> r(ids[4], KyDb::kForWrite);
    ASSERT_EQ(r->transformBy(m), Zelv::eOk);
    // The leader length is a number and not a point, so the move has to scale it on its own: 2
    // becomes 4 while the radius goes from 3 to 6.
    EXPECT_NEAR(r->leaderLength(), 4, 1e-12);
    EXPECT_NEAR(r->measurement(), 6, 1e-12);
  }
  KyDbObjectPointer<KyDbDimension> d(ids[5], KyDb::kForRead);
  KyDbExtents ext;
  ASSERT_EQ(d->getGeomExtents(ext), Zelv::eOk);
  EXPECT_EQ(ext.minPoint(), KyGePoint3d(2, 5, 0));
  EXPECT_EQ(ext.maxPoint(), KyGePoint3d(9, 6, 0));  // the text position counts
  KyDbObjectPointer<KyDbDimension> readOnly(ids[0], KyDb::kForRead);
  EXPECT_EQ(readOnly->transformBy(m), Zelv::eInvalidOpenState);
  // A dimension in no database can be written without being opened, so this refusal comes from the
  // NaN and not from the open state.
  KyDbAlignedDimension loose;
  EXPECT_EQ(loose.setXLine1Point({NAN, 0, 0}), Zelv::eInvalidInput);
}

TEST_F(Dimensions, SurviveSaveAndReopen) {
  addOneOfEach();
  const std::vector<std::wstring> before = kytest::hostDigestsOf(db->modelSpaceId());
  ASSERT_EQ(before.size(), 6u);
  std::unique_ptr<KyDbDatabase> back = kytest::readBack(db);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(kytest::hostDigestsOf(back->modelSpaceId()), before);
  // Equal censuses would not reveal a value that both leave out, so the lines below pin the
  // contents too. Each is searched for by itself, which leaves their order in the census free.
  const std::wstring census = kydbCensusOf(back.get());
  EXPECT_EQ(census, kydbCensusOf(db));
  // The census shows each with its points, flags and measurement.
  for (const wchar_t* line :
       {L"  KyDb2LineAngularDimension layer=\"0\" line 1 start (0,0,0) line 1 end (10,0,0) line 2 "
        L"start (0,0,0) line 2 end (0,7,0) arc (3,3,0) text at (0,0,0) measures 1.570796\n",
        L"  KyDb3PointAngularDimension layer=\"0\" center (0,0,0) extension line 1 (1,0,0) "
        L"extension line 2 (0,1,0) arc (-1,-1,0) text at (0,0,0) text \"<> deg\" dynamic "
        L"measures 4.712389\n",
        L"  KyDbAlignedDimension layer=\"0\" extension line 1 (0,0,0) extension line 2 (3,4,0) "
        L"dimension line (-1,5,0) text at (0,0,0) measures 5\n",
        L"  KyDbDiametricDimension layer=\"0\" far chord (2,5,0) chord (8,5,0) text at (9,6,0) "
        L"leader 1 constraint-dynamic measures 6\n",
        L"  KyDbRadialDimension layer=\"0\" center (5,5,0) chord (8,5,0) text at (0,0,0) leader 2 "
        L"measures 3\n",
        L"  KyDbRotatedDimension layer=\"0\" extension line 1 (0,0,0) extension line 2 (3,4,0) "
        L"dimension line (1,-2,0) text at (0,0,0) rotation 0 measures 3\n"})
    EXPECT_NE(census.find(line), std::wstring::npos) << narrow(line);
}

bool drivesRadialOnly(const KyDbDimension* d, bool& hasExpression, bool& isReference) {
  // The second cast keeps diametric dimensions out even where the first would accept them.
  if (!KyDbRadialDimension::cast(d) || KyDbDiametricDimension::cast(d)) return false;
  hasExpression = true;
  isReference = false;
  return true;
}

TEST_F(Dimensions, AnswerWhetherAConstraintDrivesThem) {
  const std::vector<KyDbObjectId> ids = addOneOfEach();
  KyDbObjectPointer<KyDbDimension> radial(ids[4], KyDb::kForRead), aligned(ids[0], KyDb::kForRead);
  // Both start as true so that the negative answer is seen to clear them.
  bool expr = true, reference = true;
  EXPECT_FALSE(radial->isConstraintObject(expr, reference));  // no network: no constraint
  EXPECT_FALSE(expr || reference);
  kydbHostSetDimConstraintQuery(&drivesRadialOnly);
  EXPECT_TRUE(radial->isConstraintObject(expr, reference));
  EXPECT_TRUE(expr);
  EXPECT_FALSE(reference);
  EXPECT_FALSE(aligned->isConstraintObject(expr, reference));
}

TEST(DimData, OwnsItsDimensionAndKeepsItsFlags) {
  // Ownership passes to data, so the test does not delete the dimension. The two flags together
  // make 5, and kInvisible shares no bit with them: it reads false until it is added at the end.
  KyDbDimData data(new KyDb3PointAngularDimension, KyDbDimData::kEditable | KyDbDimData::kFocal, 1);
  EXPECT_TRUE(data.isEditable());
  EXPECT_TRUE(data.isFocal());
  EXPECT_FALSE(data.isInvisible());
  EXPECT_EQ(data.bitFlags(), 5);
  EXPECT_EQ(data.appData(), 1);
  ASSERT_NE(data.dimension(), nullptr);
  EXPECT_EQ(data.dimension()->setDynamicDimension(true), Zelv::eOk);  // a new object is writable
  EXPECT_TRUE(data.dimension()->isDynamicDimension());
  data.setBitFlags(data.bitFlags() | KyDbDimData::kInvisible);
  EXPECT_TRUE(data.isInvisible());
}

}  // namespace
