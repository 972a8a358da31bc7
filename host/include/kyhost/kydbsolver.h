// The 2-D constraint solver that the host's constraint group drives. It knows geometry only as
// unknowns and constraints only as residuals; entities, paths and variables are the group's.
//
// Which geometry moves: the minimum-norm rule. Every solve takes Gauss-Newton steps of least
// norm (lengths and angles scaled so that both count alike), so under-constrained geometry
// moves as little as the constraints allow and no definition point is privileged: driving the
// length of a free line (0,0)-(10,0) to 15 gives (-2.5,0)-(12.5,0). A caller that wants a point
// kept fixes it.
//
// A solve either satisfies every constraint of the components it touches or changes nothing:
// on failure (no convergence in 50 iterations, a value that is not finite, a line shorter than
// 1e-9 of the sketch's size, a radius at or below that, the two points of a distance
// coinciding) every unknown goes back to its value before the solve. A change solves only the
// connected component of geometry it touches.
//
// A new constraint is refused with eOverConstrained when its rows do not raise the rank of the
// Jacobian at the current configuration (it is redundant, or conflicts where the geometry
// stands), or when the solve it asks for fails; the solver is then as before the call. A row
// counts towards the rank when the sine of its angle to the rows before it exceeds 1e-6; the
// degrees of freedom are the unknowns minus that rank, over every component. The test
// is linear, so a constraint can be refused at a singular configuration (a horizontal distance
// on a horizontal line that already has a length) although it would be independent elsewhere.
#pragma once

#ifndef KY_HOST_INTERNAL
#error "kyhost/ headers are for the host, zelv and the host's tests only"
#endif

#include <memory>
#include <vector>

#include "ky/kytypes.h"

namespace kysolver {

enum class GeomKind { kPoint, kLine, kCircle, kArc };

// The unknowns of each kind, in order. Arcs run counter-clockwise from a0 to a1 (radians).
//   point x y; line x1 y1 x2 y2; circle cx cy r; arc cx cy r a0 a1
KY_HOST_API int parameterCount(GeomKind kind);

// A point of a geometry: the position of a point, the start, end, centre or midpoint of a
// line, the centre of a circle, the start, end, centre or mid of an arc.
enum class PointPart { kPosition, kStart, kEnd, kCenter, kMid };
struct PointRef {
  int geom = -1;
  PointPart part = PointPart::kPosition;
};

enum class ConstraintKind {
  kFix,                 // geometry: every unknown keeps its value; or one point of it
  kCoincident,          // two points
  kDistance,            // aligned, point to point: |B - A| = v
  kHorizontalDistance,  // s (xB - xA) = v, s fixed at creation
  kVerticalDistance,    // s (yB - yA) = v
  kPointLineDistance,   // aligned, point and line: signed distance, side fixed at creation
  kLineLineDistance,    // aligned, two lines: from the point at fraction t of line 1 to line 2
  kAngle,               // two lines, oriented by s1 and s2: the angle from 1 to 2 = v (radians)
  kAngle3Point,         // at vertex p0 from p1 to p2 = v
  kArcAngle,            // an arc's included angle = v
  kRadius,              // r = v
  kDiameter,            // 2 r = v
};

struct ConstraintDef {
  ConstraintKind kind = ConstraintKind::kFix;
  std::vector<int> geoms;  // lines, circles and arcs, or the geometry to fix
  std::vector<PointRef> points;
  double value = 0;
  double fraction = 0.5;     // kLineLineDistance: where on line 1
  int sign1 = 1, sign2 = 1;  // kAngle: each line's direction (start to end) times its sign
  bool fixWhole = true;      // kFix: the whole geometry (geoms[0]) or points[0] alone
};

class KY_HOST_API ConstraintSolver {
 public:
  ConstraintSolver();
  ~ConstraintSolver();
  ConstraintSolver(const ConstraintSolver&) = delete;
  ConstraintSolver& operator=(const ConstraintSolver&) = delete;

  // eInvalidInput for a wrong number of unknowns or ones that are not finite; a radius must be
  // positive.
  Zelv::ErrorStatus addGeometry(GeomKind kind, const std::vector<double>& params, int& id);
  int geometryCount() const;
  GeomKind kind(int geom) const;
  std::vector<double> parameters(int geom) const;
  // Moves geometry as an edit outside the solver would; no solve follows.
  Zelv::ErrorStatus setParameters(int geom, const std::vector<double>& params);

  // Checks the definition (eInvalidInput for wrong kinds or counts, a negative distance, radius
  // or diameter), fixes signs and sides from the current geometry, tests redundancy, then
  // solves the component. eOverConstrained leaves everything as it was.
  Zelv::ErrorStatus addConstraint(const ConstraintDef& def, int& id);
  // The component it leaves is not solved again: removing a constraint never moves anything.
  Zelv::ErrorStatus removeConstraint(int id);
  // Solves the constraint's component to the new value; eOverConstrained, with the old value
  // and geometry kept, when that cannot be satisfied.
  Zelv::ErrorStatus setValue(int id, double value);
  double value(int id) const;
  bool hasConstraint(int id) const;
  // Solves every component with a constraint left unsatisfied by setParameters; eOk when all
  // are satisfied, otherwise eOverConstrained (the failed components do not move).
  Zelv::ErrorStatus solve();

  // Unknowns minus the rank of the Jacobian, over every geometry; kept up to date by each call
  // that changes constraints or geometry.
  int dof() const;
  // The geometry that the last call changed, in id order.
  std::vector<int> moved() const;

  // For tests: residuals and the dense Jacobian (row-major, rows in constraint order, columns
  // over all unknowns in geometry order) at the current configuration, both unscaled.
  void residuals(std::vector<double>& f) const;
  void jacobian(std::vector<double>& j, int& rows, int& cols) const;
  int unknownCount() const;
  std::vector<double> allParameters() const;
  void setAllParameters(const std::vector<double>& x);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kysolver
