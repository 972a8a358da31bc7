// Where entities meet in plan: lines, arcs, circles and polylines against each other, with and
// without extension, and what has no curves to meet.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host_session.h"
#include "ky/kydbents.h"
#include "ky/kygeintersect.h"
#include "table_case.h"

namespace {

using kytest::PrintTo;
using Pts = std::vector<KyGePoint2d>;

// Makes pairs of entities, asks where their curves meet and compares the points with those worked
// out by hand. The table holds functions that make the entities, and the parameterised test runs
// each pair both ways round, with the extension flags exchanged. The tests after it cover entities
// without curves, the crossing check for a frame's new edges, and points in a polygon. All
// entities here live outside a database and are freed by their owners.
std::unique_ptr<KyDbEntity> line(double x0, double y0, double x1, double y1) {
  return std::make_unique<KyDbLine>(KyGePoint3d(x0, y0, 0), KyGePoint3d(x1, y1, 0));
}

// Bulges may be fewer than the vertices; a missing one counts as 0, a straight segment. Vertex i
// is added at index i, which is always the current end.
std::unique_ptr<KyDbEntity> polyline(const Pts& pts, bool closed = false,
                                     std::vector<double> bulges = {}) {
  auto pl = std::make_unique<KyDbPolyline>();
  for (size_t i = 0; i < pts.size(); ++i)
    EXPECT_EQ(pl->addVertexAt(static_cast<int>(i), pts[i], i < bulges.size() ? bulges[i] : 0),
              Zelv::eOk);
  EXPECT_EQ(pl->setClosed(closed), Zelv::eOk);
  return pl;
}

// Entities are owned by unique_ptr and can't be copied, while the test parameters are. The case
// therefore holds functions, and each run makes a fresh pair.
struct MeetCase {
  const char* name;
  std::function<std::unique_ptr<KyDbEntity>()> a, b;
  KyDb::Intersect type;
  Pts expected;  // in any order
};

// In each row a is the one whose intersectWith is called and b is its argument, so kExtendThis
// lengthens a. From (0,0) to (1,1), a reaches x = 3 at (3,3), which lies on b. Extending b instead
// only lengthens the vertical at x = 3, and a still ends at x = 1.
const MeetCase kMeetCases[] = {
    {"LinesCrossing",
     [] { return line(0, 0, 4, 4); },
     [] { return line(0, 4, 4, 0); },
     KyDb::kOnBothOperands,
     {{2, 2}}},
    {"LinesApart",
     [] { return line(0, 0, 1, 1); },
     [] { return line(3, 0, 4, -1); },
     KyDb::kOnBothOperands,
     {}},
    {"LinesMeetingWhenThisIsExtended",
     [] { return line(0, 0, 1, 1); },
     [] { return line(3, 0, 3, 5); },
     KyDb::kExtendThis,
     {{3, 3}}},
    {"ExtendingTheWrongOneMeetsNothing",
     [] { return line(0, 0, 1, 1); },
     [] { return line(3, 0, 3, 5); },
     KyDb::kExtendArg,
     {}},
    {"LinesTouchingAtAnEnd",
     [] { return line(0, 0, 2, 0); },
     [] { return line(2, 0, 2, 3); },
     KyDb::kOnBothOperands,
     {{2, 0}}},
    {"CollinearOverlapMeetsAtTheEndsOfWhatIsShared",
     [] { return line(0, 0, 3, 0); },
     [] { return line(1, 0, 5, 0); },
     KyDb::kOnBothOperands,
     {{1, 0}, {3, 0}}},
    {"ParallelLinesMeetNothing",
     [] { return line(0, 0, 3, 0); },
     [] { return line(0, 1, 3, 1); },
     KyDb::kExtendBoth,
     {}},
    {"LineThroughAnOpenPolyline",
     [] { return line(1, -1, 1, 5); },
     [] {
       // The vertical at x = 1 crosses the bottom side at y = 0 and the top side at y = 2.
       return polyline({{0, 0}, {2, 0}, {2, 2}, {0, 2}});
     },
     KyDb::kOnBothOperands,
     {{1, 0}, {1, 2}}},
    {"LineThroughAVertexIsOnePoint",
     [] { return line(0, 2, 4, -2); },
     [] {
       // The line x + y = 2 passes through (2,0), where two segments join. Both meet it there, and
       // the point must be reported once.
       return polyline({{0, 0}, {2, 0}, {2, 2}});
     },
     KyDb::kOnBothOperands,
     {{2, 0}}},
    {"TheClosingSegmentCounts",
     [] { return line(1, -1, 1, 5); },
     [] {
       return polyline({{0, 0}, {2, 0}, {2, 2}, {0, 2}}, true);
     },
     KyDb::kOnBothOperands,
     {{1, 0}, {1, 2}}},
    {"APolylineIsNeverExtended",
     [] {
       // A line along y = 0 would reach (3,0) when extended and meet the other. The polyline stays
       // within its vertices and doesn't.
       return polyline({{0, 0}, {1, 0}});
     },
     [] { return line(3, -1, 3, 1); },
     KyDb::kExtendThis,
     {}},
    {"LineAcrossABulgedSegment",
     [] { return line(1, -2, 1, 2); },
     [] {
       // A bulge is the tangent of a quarter of the arc's angle, so 1 gives 4 * 45 = 180 degrees.
       // The half circle has its centre at (1,0) and radius 1, and being counterclockwise from
       // (0,0) to (2,0) it runs below the chord. At x = 1 it is at y = -1.
       return polyline({{0, 0}, {2, 0}}, false, {1});
     },
     KyDb::kOnBothOperands,
     {{1, -1}}},
    {"LineAcrossACircle",
     [] { return line(-5, 0, 5, 0); },
     [] { return std::make_unique<KyDbCircle>(KyGePoint3d(0, 0, 0), 2); },
     KyDb::kOnBothOperands,
     {{-2, 0}, {2, 0}}},
    {"LineTangentToACircle",
     [] { return line(-5, 2, 5, 2); },
     [] { return std::make_unique<KyDbCircle>(KyGePoint3d(0, 0, 0), 2); },
     KyDb::kOnBothOperands,
     {{0, 2}}},
};

class DbIntersect : public HostSession, public ::testing::WithParamInterface<MeetCase> {};
class DbIntersectMore : public HostSession {};

TEST_P(DbIntersect, EntitiesMeetWhereTheirCurvesDo) {
  const MeetCase& c = GetParam();
  const auto a = c.a(), b = c.b();
  KyGePoint3dArray points;
  ASSERT_EQ(a->intersectWith(b.get(), c.type, points), Zelv::eOk);
  // The exact count comes first: the search below would not notice a point reported twice.
  ASSERT_EQ(points.length(), static_cast<int>(c.expected.size()));
  for (const KyGePoint2d& e : c.expected) {
    const bool found = std::any_of(points.begin(), points.end(), [&](const KyGePoint3d& p) {
      return std::fabs(p.x - e.x) < 1e-9 && std::fabs(p.y - e.y) < 1e-9;
    });
    EXPECT_TRUE(found) << e.x << "," << e.y;
  }
  // The other way round meets at the same points.
  KyGePoint3dArray back;
  // Swapping the entities swaps their roles, so each extend bit moves to the other side. A type
  // with both bits keeps both, and one with neither stays 0.
  const auto swapped =
      static_cast<KyDb::Intersect>(((c.type & KyDb::kExtendThis) ? KyDb::kExtendArg : 0) |
                                   ((c.type & KyDb::kExtendArg) ? KyDb::kExtendThis : 0));
  ASSERT_EQ(b->intersectWith(a.get(), swapped, back), Zelv::eOk);
  EXPECT_EQ(back.length(), points.length());
}

INSTANTIATE_TEST_SUITE_P(Meets, DbIntersect, ::testing::ValuesIn(kMeetCases), kytest::ByName());

TEST_F(DbIntersectMore, WhatHasNoCurvesMeetsNothingAndAppendsNothing) {
  const auto l = line(0, 0, 1, 1);
  KyDbText text(KyGePoint3d(0, 0, 0), L"note");
  // A polyline without vertices has no segments and is answered like the text, not as an empty
  // success.
  KyDbPolyline empty;
  KyGePoint3dArray points;
  points.append(KyGePoint3d(9, 9, 9));  // what the caller had stays
  EXPECT_EQ(l->intersectWith(&text, KyDb::kOnBothOperands, points), Zelv::eNotApplicable);
  EXPECT_EQ(text.intersectWith(l.get(), KyDb::kOnBothOperands, points), Zelv::eNotApplicable);
  EXPECT_EQ(l->intersectWith(&empty, KyDb::kOnBothOperands, points), Zelv::eNotApplicable);
  EXPECT_EQ(l->intersectWith(nullptr, KyDb::kOnBothOperands, points), Zelv::eNullObjectPointer);
  EXPECT_EQ(points.length(), 1);
}

// The test a stretch frame makes before it takes a vertex: the new edge from the vertex P back
// to Q may meet the frame drawn so far only at Q, the closing edge from P to the first vertex
// only there.
TEST_F(DbIntersectMore, ASelfCrossingEdgeIsToldFromAnEdgeThatOnlyTouches) {
  const auto frame = polyline({{0, 0}, {4, 0}, {4, 3}});  // V0, V1, Q
  struct Case {
    const char* what;
    KyGePoint2d p;
    bool closingCrosses;
  };
  // In the first row the closing edge runs down x = 0 and touches the frame only at V0. In the
  // second it follows y = 2x/3 from (6,4), and at x = 4 it is at about y = 2.67, below Q at y = 3.
  // It so crosses the edge from V1 to Q and meets the frame twice.
  const Case cases[] = {
      {"a simple fourth vertex", {0, 3}, false},
      {"a fourth vertex whose closing edge crosses the second edge", {6, 4}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto toQ = line(c.p.x, c.p.y, 4, 3);
    const auto toV0 = line(c.p.x, c.p.y, 0, 0);
    KyGePoint3dArray atQ, atV0;
    ASSERT_EQ(toQ->intersectWith(frame.get(), KyDb::kOnBothOperands, atQ), Zelv::eOk);
    ASSERT_EQ(toV0->intersectWith(frame.get(), KyDb::kOnBothOperands, atV0), Zelv::eOk);
    EXPECT_EQ(atQ.length(), 1);
    // Meeting V0 is expected, so only more than one point means a crossing.
    EXPECT_EQ(atV0.length() > 1, c.closingCrosses);
  }
}

TEST_F(DbIntersectMore, PointsInAPolygonCountTheEdgeAsInside) {
  // An L shape: a bottom arm up to y = 1 and a left arm up to x = 1. The point (3,3) is inside the
  // bounding box but in neither arm, so a test by box alone would fail here.
  const std::vector<KyGePoint2d> l = {{0, 0}, {4, 0}, {4, 1}, {1, 1}, {1, 4}, {0, 4}};
  EXPECT_TRUE(kygePointInPolygon({0.5, 3, 0}, l));
  EXPECT_FALSE(kygePointInPolygon({3, 3, 0}, l));                 // in the notch
  EXPECT_TRUE(kygePointInPolygon({4, 0.5, 0}, l));                // on an edge
  EXPECT_FALSE(kygePointInPolygon({0, 0, 0}, {{0, 0}, {1, 1}}));  // no polygon
}

}  // namespace
