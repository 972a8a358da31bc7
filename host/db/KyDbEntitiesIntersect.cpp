// Entities in plan: their curves (a two-point parameter's too), and where two entities meet.
#include <algorithm>
#include <cmath>

#include "ky/kydbdynparam.h"
#include "ky/kydbents.h"

namespace {

// Dropping z lets entities at different heights meet wherever their plans cross.
KyGePoint3d flat(const KyGePoint3d& p) {
  return {p.x, p.y, 0};
}

}  // namespace

// The list stays empty for a kind not handled here and for a polyline without vertices;
// intersectWith answers that with eNotApplicable.
std::vector<std::unique_ptr<KyGeCurve3d>> KyDbEntity::planCurves() const {
  std::vector<std::unique_ptr<KyGeCurve3d>> curves;
  if (auto* l = KyDbLine::cast(this)) {
    curves.push_back(std::make_unique<KyGeLineSeg3d>(flat(l->startPoint()), flat(l->endPoint())));
  } else if (auto* a = KyDbArc::cast(this)) {
    curves.push_back(std::make_unique<KyGeCircArc3d>(flat(a->center()), KyGeVector3d{0, 0, 1},
                                                     KyGeVector3d{1, 0, 0}, a->radius(),
                                                     a->startAngle(), a->endAngle()));
  } else if (auto* c = KyDbCircle::cast(this)) {
    curves.push_back(
        std::make_unique<KyGeCircArc3d>(flat(c->center()), KyGeVector3d{0, 0, 1}, c->radius()));
  } else if (auto* two = KyDbBlock2PtParameterEntity::cast(this)) {
    // A two-point parameter is drawn along its base and end, and picked there like a line.
    curves.push_back(
        std::make_unique<KyGeLineSeg3d>(flat(two->basePoint()), flat(two->endPoint())));
  } else if (auto* pl = KyDbPolyline::cast(this); pl && pl->numVerts() > 0) {
    const int n = pl->numVerts();
    KyGePoint3d a0, b0;
    // A lone vertex becomes a zero-length segment, so the polyline still has a curve to meet.
    if (n == 1) {
      pl->getPointAt(0, a0);
      curves.push_back(std::make_unique<KyGeLineSeg3d>(flat(a0), flat(a0)));
    }
    // With 4 vertices, an open polyline gives 3 segments and a closed one 4, the last running from
    // vertex 3 back to vertex (3 + 1) % 4 = 0.
    const int segments = n == 1 ? 0 : pl->isClosed() ? n : n - 1;
    for (int i = 0; i < segments; ++i) {
      double bulge = 0;
      pl->getPointAt(i, a0);
      pl->getPointAt((i + 1) % n, b0);
      pl->getBulgeAt(i, bulge);
      curves.push_back(kygeBulgeSegment(flat(a0), flat(b0), bulge));
    }
  }
  return curves;
}

// Tests each pair of plan curves. New points are appended after what the array already holds, and
// eOk with nothing added means that the entities do not meet.
Zelv::ErrorStatus KyDbEntity::intersectWith(const KyDbEntity* other, KyDb::Intersect type,
                                            KyGePoint3dArray& points) const {
  if (!other) return Zelv::eNullObjectPointer;
  const auto mine = planCurves(), theirs = other->planCurves();
  if (mine.empty() || theirs.empty()) return Zelv::eNotApplicable;
  // A polyline is not extended even when asked: each segment is a curve of its own here, so inner
  // segments would be lengthened too.
  const bool extendMine = (type & KyDb::kExtendThis) && !KyDbPolyline::cast(this);
  const bool extendTheirs = (type & KyDb::kExtendArg) && !KyDbPolyline::cast(other);
  std::vector<KyGePoint3d> found;
  for (const auto& a : mine)
    for (const auto& b : theirs)
      for (const KyGePoint3d& p : kygeIntersectInPlane(*a, *b, extendMine, extendTheirs)) {
        // A polyline's vertex is on two of its segments: it is one point.
        const double tol = 1e-9 * std::max({1.0, std::fabs(p.x), std::fabs(p.y)});
        // The tolerance grows with the coordinates: 1e-9 near the origin, but 0.005 at x =
        // 5,000,000. The first of several close points is kept.
        const bool seen = std::any_of(found.begin(), found.end(), [&](const KyGePoint3d& o) {
          return std::fabs(o.x - p.x) <= tol && std::fabs(o.y - p.y) <= tol;
        });
        if (!seen) found.push_back(p);
      }
  for (const KyGePoint3d& p : found) points.append(p);
  return Zelv::eOk;
}
