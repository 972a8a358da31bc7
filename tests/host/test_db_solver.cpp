// The 2-D constraint solver: a table of small sketches (accepted, refused as over-constraining,
// failed with nothing moved, degrees of freedom), its Jacobian against finite differences, and
// the connected components a change touches.
#include <gtest/gtest.h>

#include <cmath>

#include "kyhost/kydbsolver.h"

namespace {

using namespace kysolver;

// Runs a constraint solver over small sketches and compares statuses, unknowns, degrees of freedom
// and residuals with values worked out by hand. The short helpers build point references and
// constraint definitions, so that a sketch fits in a few table lines. A sketch's geometries go in
// first, then its constraints one after another on the same solver, so a later step meets the
// state the earlier ones left. Further tests check which geometries a change moves, and compare
// the derivatives with numerical ones.
PointRef S(int g) {
  return {g, PointPart::kStart};
}
PointRef E(int g) {
  return {g, PointPart::kEnd};
}
PointRef C(int g) {
  return {g, PointPart::kCenter};
}
PointRef P(int g) {
  return {g, PointPart::kPosition};
}

// Fields that are not set here keep the defaults of ConstraintDef; pointLine() and fixPoint()
// build on these two helpers and change what they need.
ConstraintDef points(ConstraintKind k, std::vector<PointRef> p, double v = 0) {
  ConstraintDef d;
  d.kind = k;
  d.points = std::move(p);
  d.value = v;
  return d;
}
ConstraintDef onGeoms(ConstraintKind k, std::vector<int> g, double v = 0) {
  ConstraintDef d;
  d.kind = k;
  d.geoms = std::move(g);
  d.value = v;
  return d;
}
ConstraintDef dist(PointRef a, PointRef b, double v) {
  return points(ConstraintKind::kDistance, {a, b}, v);
}
ConstraintDef hdist(PointRef a, PointRef b, double v) {
  return points(ConstraintKind::kHorizontalDistance, {a, b}, v);
}
ConstraintDef vdist(PointRef a, PointRef b, double v) {
  return points(ConstraintKind::kVerticalDistance, {a, b}, v);
}
// The line goes into geoms and the point into points. With the point left out the solver answers
// eInvalidInput, which the "point to line" sketch checks.
ConstraintDef pointLine(int line, PointRef p, double v) {
  ConstraintDef d = onGeoms(ConstraintKind::kPointLineDistance, {line}, v);
  d.points = {p};
  return d;
}
// With fixWhole off only the named point is held: in the "fixed start" sketch the start stays at
// (1,1) while the end still moves from (9,2) to (11,1).
ConstraintDef fixPoint(PointRef a) {
  ConstraintDef d = points(ConstraintKind::kFix, {a});
  d.fixWhole = false;
  return d;
}

// The order of params depends on the kind: x and y for a point, both ends for a line, centre and
// radius for a circle, and for an arc also the start and end angles in radians.
struct Geo {
  GeomKind kind;
  std::vector<double> params;
};
// A status other than eOk also demands that the step leaves unknowns and degrees of freedom as
// they were.
struct Step {
  ConstraintDef def;
  Zelv::ErrorStatus status;
};
// dof is the count after the last step. The entries of expected are matched to geometries by
// index, from 0.
struct SketchCase {
  const char* name;
  std::vector<Geo> geoms;
  std::vector<Step> steps;
  int dof;
  std::vector<std::vector<double>> expected;  // every geometry's unknowns; empty: not checked
};

const Geo kLine10{GeomKind::kLine, {0, 0, 10, 0}};
// The status behind "over" covers a repeated constraint, a contradicting one and one that would
// collapse a line; "bad" is for a definition that is malformed in itself.
const auto ok = Zelv::eOk, over = Zelv::eOverConstrained, bad = Zelv::eInvalidInput;

TEST(Solver, Sketches) {
  const double q = M_PI / 2;
  // Degrees of freedom are unknowns less independent rows. The two-line corner has 8 unknowns; the
  // coincidence and the fixed start take 2 rows each, the angle and the two distances 1 each,
  // which leaves 1. Corrections are shared evenly: going from length 10 to 15 moves each end by
  // 2.5, and narrowing the arc from 90 to 60 degrees turns each end by 15, hence M_PI / 12.
  const std::vector<SketchCase> cases = {
      {"aligned on a free line", {kLine10}, {{dist(S(0), E(0), 10), ok}}, 3, {{0, 0, 10, 0}}},
      {"the same aligned twice",
       {kLine10},
       {{dist(S(0), E(0), 10), ok}, {dist(S(0), E(0), 10), over}},
       3,
       {{0, 0, 10, 0}}},
      {"aligned 10 then 15",
       {kLine10},
       {{dist(S(0), E(0), 10), ok}, {dist(S(0), E(0), 15), over}},
       3,
       {{0, 0, 10, 0}}},
      {"driving a free line moves both ends alike (minimum norm)",
       {kLine10},
       {{dist(S(0), E(0), 15), ok}},
       3,
       {{-2.5, 0, 12.5, 0}}},
      {"horizontal 10 and vertical 0, then aligned 10",
       {kLine10},
       {{hdist(S(0), E(0), 10), ok}, {vdist(S(0), E(0), 0), ok}, {dist(S(0), E(0), 10), over}},
       2,
       {{0, 0, 10, 0}}},
      // Singular: the gradients of length and horizontal distance coincide on a horizontal line,
      // so the second is refused although it would be independent elsewhere.
      {"singular: aligned then horizontal on a horizontal line",
       {kLine10},
       {{dist(S(0), E(0), 10), ok}, {hdist(S(0), E(0), 10), over}},
       3,
       {{0, 0, 10, 0}}},
      {"conflict: aligned 10 and horizontal 12 fails, nothing moves",
       {{GeomKind::kLine, {0, 0, 6, 8}}},
       {{dist(S(0), E(0), 10), ok}, {hdist(S(0), E(0), 12), over}},
       3,
       {{0, 0, 6, 8}}},
      {"a length of 0 leaves a degenerate line: refused",
       {kLine10},
       {{dist(S(0), E(0), 0), over}},
       4,
       {{0, 0, 10, 0}}},
      {"fixed start, horizontal and vertical distances: well defined",
       {{GeomKind::kLine, {1, 1, 9, 2}}},
       {{fixPoint(S(0)), ok},
        {hdist(S(0), E(0), 10), ok},
        {vdist(S(0), E(0), 0), ok},
        {fixPoint(E(0)), over}},
       0,
       {{1, 1, 11, 1}}},
      {"two lines at a shared corner, 90 degrees",
       {kLine10, {GeomKind::kLine, {0, 0, 2, 10}}},
       {{points(ConstraintKind::kCoincident, {S(0), S(1)}), ok},
        {onGeoms(ConstraintKind::kAngle, {0, 1}, q), ok},
        {fixPoint(S(0)), ok},
        {hdist(S(0), E(0), 10), ok},
        {vdist(S(0), E(0), 0), ok}},
       1,
       {}},
      {"circle: radius, then a redundant diameter",
       {{GeomKind::kCircle, {0, 0, 5}}},
       {{onGeoms(ConstraintKind::kRadius, {0}, 7), ok},
        {onGeoms(ConstraintKind::kDiameter, {0}, 14), over}},
       2,
       {{0, 0, 7}}},
      {"circle: diameter",
       {{GeomKind::kCircle, {3, 4, 5}}},
       {{onGeoms(ConstraintKind::kDiameter, {0}, 4), ok}},
       2,
       {{3, 4, 2}}},
      {"arc: included angle and a fixed centre",
       {{GeomKind::kArc, {0, 0, 10, 0, q}}},
       {{onGeoms(ConstraintKind::kArcAngle, {0}, M_PI / 3), ok},
        {fixPoint(C(0)), ok},
        {onGeoms(ConstraintKind::kRadius, {0}, 10), ok}},
       1,
       {{0, 0, 10, M_PI / 12, M_PI / 12 + M_PI / 3}}},
      {"point to line, side kept",
       {{GeomKind::kPoint, {5, -5}}, kLine10},
       {{pointLine(1, P(0), 3), ok}, {onGeoms(ConstraintKind::kPointLineDistance, {1}, 3), bad}},
       5,
       {}},
      {"three-point angle",
       {{GeomKind::kPoint, {0, 0}}, {GeomKind::kPoint, {10, 0}}, {GeomKind::kPoint, {0, 10}}},
       {{points(ConstraintKind::kAngle3Point, {P(0), P(1), P(2)}, M_PI / 4), ok},
        {points(ConstraintKind::kAngle3Point, {P(0), P(1), P(2)}, M_PI / 4), over}},
       5,
       {}},
      {"line to line",
       {kLine10, {GeomKind::kLine, {0, 4, 10, 5}}},
       {{onGeoms(ConstraintKind::kLineLineDistance, {0, 1}, 6), ok}},
       7,
       {}},
      {"bad definitions change nothing",
       {kLine10, {GeomKind::kCircle, {0, 0, 1}}},
       {{dist(S(0), E(0), -5), bad},
        {onGeoms(ConstraintKind::kRadius, {0}, 2), bad},
        {points(ConstraintKind::kDistance, {S(0), C(0)}, 2), bad},
        {dist(S(0), E(7), 2), bad},
        {onGeoms(ConstraintKind::kAngle, {0, 0}, 1), bad},
        {dist(S(0), E(0), NAN), bad}},
       7,
       {{0, 0, 10, 0}, {0, 0, 1}}},
  };
  for (const SketchCase& c : cases) {
    SCOPED_TRACE(c.name);
    ConstraintSolver s;
    // The table names geometries by position, so they have to be added in table order for S(0) or
    // C(1) to reach the intended one.
    for (const Geo& g : c.geoms) {
      int id = -1;
      ASSERT_EQ(s.addGeometry(g.kind, g.params, id), Zelv::eOk);
    }
    for (const Step& st : c.steps) {
      std::vector<double> before = s.allParameters();
      int dofBefore = s.dof(), id = -1;
      EXPECT_EQ(s.addConstraint(st.def, id), st.status);
      if (st.status != Zelv::eOk) {
        // The comparison is exact on purpose: a solver that iterated and then only approximately
        // returned would fail it.
        EXPECT_EQ(s.allParameters(), before);  // exactly: nothing moved
        EXPECT_EQ(s.dof(), dofBefore);
        // The list describes the latest call only. In the radius sketch the first step changes the
        // circle from 5 to 7, yet after the refused diameter the list has to be empty.
        EXPECT_TRUE(s.moved().empty());
      }
    }
    EXPECT_EQ(s.dof(), c.dof);
    std::vector<double> f;
    s.residuals(f);
    // Accepted constraints must hold at the end, which also checks the sketches that list no
    // expected unknowns.
    for (double r : f) EXPECT_NEAR(r, 0, 1e-9);
    for (size_t g = 0; g < c.expected.size(); ++g) {
      std::vector<double> p = s.parameters(static_cast<int>(g));
      ASSERT_EQ(p.size(), c.expected[g].size());
      for (size_t i = 0; i < p.size(); ++i) EXPECT_NEAR(p[i], c.expected[g][i], 1e-9) << g << i;
    }
  }
}

TEST(Solver, SidesAndOrientationsAreKeptFromCreation) {
  ConstraintSolver s;
  int pt = 0, line = 0, id = 0;
  ASSERT_EQ(s.addGeometry(GeomKind::kPoint, {5, -5}, pt), Zelv::eOk);
  ASSERT_EQ(s.addGeometry(GeomKind::kLine, {0, 0, 10, 0}, line), Zelv::eOk);
  // The distance has to shrink from 5 to 3. The point lies below the line's middle, so the least
  // motion keeps the line level: the point rises by 4/3 and the line sinks by 2/3.
  ASSERT_EQ(s.addConstraint(pointLine(line, P(pt), 3), id), Zelv::eOk);
  std::vector<double> p = s.parameters(pt), l = s.parameters(line);
  EXPECT_LT(p[1], l[1]);  // still below the line, 3 away
  EXPECT_NEAR(l[1] - p[1], 3, 1e-9);
  // Both move, by the least total motion: the point up, the line down.
  EXPECT_GT(p[1], -5);
  EXPECT_LT(l[1], 0);

  ConstraintSolver h;
  // This line runs right to left. The distance is given as a positive 4, so the direction has to
  // come from the geometry as it was when the constraint was added.
  ASSERT_EQ(h.addGeometry(GeomKind::kLine, {10, 0, 0, 0}, line), Zelv::eOk);
  ASSERT_EQ(h.addConstraint(hdist(S(line), E(line), 4), id), Zelv::eOk);
  l = h.parameters(line);
  EXPECT_NEAR(l[0] - l[2], 4, 1e-9);  // the end stays left of the start
}

TEST(Solver, ValuesDriveOnlyTheirComponentAndFailuresMoveNothing) {
  ConstraintSolver s;
  int a = 0, b = 0, da = 0, db = 0;
  ASSERT_EQ(s.addGeometry(GeomKind::kLine, {0, 0, 10, 0}, a), Zelv::eOk);
  ASSERT_EQ(s.addGeometry(GeomKind::kLine, {0, 5, 10, 5}, b), Zelv::eOk);
  ASSERT_EQ(s.addConstraint(dist(S(a), E(a), 10), da), Zelv::eOk);
  ASSERT_EQ(s.addConstraint(dist(S(b), E(b), 10), db), Zelv::eOk);
  // Two lines have 8 unknowns, and each length takes one away.
  EXPECT_EQ(s.dof(), 6);

  ASSERT_EQ(s.setValue(da, 15), Zelv::eOk);
  // Setting a value solves at once. The lines share no constraint, so only the first one may move.
  EXPECT_EQ(s.moved(), std::vector<int>{a});
  EXPECT_EQ(s.parameters(b), (std::vector<double>{0, 5, 10, 5}));
  EXPECT_EQ(s.value(da), 15);

  // A closed triangle of lengths 10 cannot take a side of 25: the solve fails, nothing moves.
  int t[3] = {0, 0, 0}, side[3] = {0, 0, 0}, id = 0;
  // The height of an equilateral triangle of side 10. The lines start out closed and at the right
  // length, so the constraints below already hold when they are added.
  const double h = 5 * std::sqrt(3.0);
  ASSERT_EQ(s.addGeometry(GeomKind::kLine, {20, 0, 30, 0}, t[0]), Zelv::eOk);
  ASSERT_EQ(s.addGeometry(GeomKind::kLine, {30, 0, 25, h}, t[1]), Zelv::eOk);
  ASSERT_EQ(s.addGeometry(GeomKind::kLine, {25, h, 20, 0}, t[2]), Zelv::eOk);
  for (int i = 0; i < 3; ++i) {
    // The end of each line joins the start of the next, and the modulo brings the third back to
    // the first. Each joint gives 2 rows and each length 1, so 9 in all.
    ASSERT_EQ(
        s.addConstraint(points(ConstraintKind::kCoincident, {E(t[i]), S(t[(i + 1) % 3])}), id),
        Zelv::eOk);
    ASSERT_EQ(s.addConstraint(dist(S(t[i]), E(t[i]), 10), side[i]), Zelv::eOk);
  }
  const std::vector<double> before = s.allParameters();
  // The other two sides reach only 20 together, so no triangle has a side of 25.
  EXPECT_EQ(s.setValue(side[0], 25), Zelv::eOverConstrained);
  EXPECT_EQ(s.allParameters(), before);
  // The failed call has to put the old value back too; otherwise the next solve would run against
  // the 25.
  EXPECT_EQ(s.value(side[0]), 10);
  EXPECT_TRUE(s.moved().empty());
  EXPECT_EQ(s.setValue(side[0], -1), Zelv::eInvalidInput);
  EXPECT_EQ(s.setValue(99, 1), Zelv::eInvalidIndex);
  // Rigid motions stay free: 12 unknowns, 9 independent rows.
  EXPECT_EQ(s.dof(), 6 + 3);

  // Removing a constraint frees its unknowns and moves nothing.
  const int dof = s.dof();
  ASSERT_EQ(s.removeConstraint(side[1]), Zelv::eOk);
  // The removed length was one independent row, so exactly one degree of freedom comes back.
  EXPECT_EQ(s.dof(), dof + 1);
  EXPECT_EQ(s.allParameters(), before);
  // The id is not valid once its constraint is gone, so a second removal is refused.
  EXPECT_EQ(s.removeConstraint(side[1]), Zelv::eInvalidIndex);
  // With one length gone, that side can stretch to suit the 15. All three lines hang together
  // through their joints, so all three are reported as moved.
  ASSERT_EQ(s.setValue(side[0], 15), Zelv::eOk);  // now it can open up
  EXPECT_EQ(s.moved(), (std::vector<int>{t[0], t[1], t[2]}));

  // A move from outside is solved back into place, within its component only.
  ASSERT_EQ(s.setParameters(a, {0, 0, 3, 4}), Zelv::eOk);
  // The line was just set to length 5, while its constraint still holds the value 15 from the
  // earlier setValue().
  EXPECT_EQ(s.solve(), Zelv::eOk);
  std::vector<double> p = s.parameters(a);
  EXPECT_NEAR(std::hypot(p[2] - p[0], p[3] - p[1]), 15, 1e-9);
  EXPECT_EQ(s.moved(), std::vector<int>{a});
}

TEST(Solver, JacobianAgreesWithFiniteDifferences) {
  ConstraintSolver s;
  int l0 = 0, l1 = 0, c = 0, arc = 0, pt = 0, pt2 = 0, id = 0;
  ASSERT_EQ(s.addGeometry(GeomKind::kLine, {0, 0, 10, 1}, l0), Zelv::eOk);
  ASSERT_EQ(s.addGeometry(GeomKind::kLine, {1, 5, 8, 9}, l1), Zelv::eOk);
  ASSERT_EQ(s.addGeometry(GeomKind::kCircle, {20, 3, 4}, c), Zelv::eOk);
  ASSERT_EQ(s.addGeometry(GeomKind::kArc, {-10, 2, 6, 0.3, 2.1}, arc), Zelv::eOk);
  ASSERT_EQ(s.addGeometry(GeomKind::kPoint, {4, -3}, pt), Zelv::eOk);
  ASSERT_EQ(s.addGeometry(GeomKind::kPoint, {21, 2}, pt2), Zelv::eOk);
  // The definitions mix geometry kinds and point parts, including points derived from an arc's
  // angles, so that the chain of derivatives through them is tested too.
  const std::vector<ConstraintDef> defs = {
      dist(S(l0), {arc, PointPart::kMid}, 12),
      hdist(E(l0), C(c), 9),
      vdist(S(l1), {arc, PointPart::kEnd}, 2),
      onGeoms(ConstraintKind::kPointLineDistance, {l1}, 4),
      onGeoms(ConstraintKind::kLineLineDistance, {l0, l1}, 5),
      onGeoms(ConstraintKind::kAngle, {l0, l1}, 0.7),
      points(ConstraintKind::kAngle3Point, {P(pt), E(l1), {arc, PointPart::kStart}}, 1.1),
      onGeoms(ConstraintKind::kArcAngle, {arc}, 1.5),
      onGeoms(ConstraintKind::kRadius, {c}, 3),
      onGeoms(ConstraintKind::kDiameter, {arc}, 10),
      points(ConstraintKind::kCoincident, {C(c), P(pt2)}),
  };
  // The point-line distance needs a point: give it the fixed one.
  std::vector<ConstraintDef> all = defs;
  // Index 3 is the point-line distance and index 4 the line-line distance; both lines depend on
  // the order of the list above.
  all[3].points = {P(pt)};
  all[4].fraction = 0;  // from l0's start, as the point already measures from its middle
  for (size_t i = 0; i < all.size(); ++i) ASSERT_EQ(s.addConstraint(all[i], id), Zelv::eOk) << i;
  // Away from the solution, where every row has a slope.
  std::vector<double> x = s.allParameters();
  // The sine gives each unknown a different shift of at most 0.1, so the sketch is not simply
  // moved as a whole.
  for (size_t i = 0; i < x.size(); ++i) x[i] += 0.1 * std::sin(1.0 + static_cast<double>(i));
  s.setAllParameters(x);
  std::vector<double> j;
  int rows = 0, cols = 0;
  s.jacobian(j, rows, cols);
  ASSERT_EQ(cols, static_cast<int>(x.size()));
  // Eleven constraints give twelve rows, as the coincidence has one for x and one for y.
  ASSERT_EQ(rows, 12);
  // A central difference has an error of order h squared, and rounding divided by 2h stays small
  // as well, so both fit within the 1e-6 tolerance.
  const double h = 1e-6;
  for (int k = 0; k < cols; ++k) {
    // Both copies start again from x, so the two sets differ in unknown k alone and the quotient
    // is column k.
    std::vector<double> xp = x, xm = x, fp, fm;
    xp[static_cast<size_t>(k)] += h;
    xm[static_cast<size_t>(k)] -= h;
    s.setAllParameters(xp);
    s.residuals(fp);
    s.setAllParameters(xm);
    s.residuals(fm);
    for (int r = 0; r < rows; ++r) {
      double fd = (fp[static_cast<size_t>(r)] - fm[static_cast<size_t>(r)]) / (2 * h);
      // The matrix is stored row by row, so the entry for row r and unknown k is at r * cols + k.
      // It was taken at x before the loop began to shift the unknowns.
      EXPECT_NEAR(j[static_cast<size_t>(r * cols + k)], fd, 1e-6) << "row " << r << " col " << k;
    }
  }
}

}  // namespace
