// Intersections of plane curves, in the XY plane.
#include <algorithm>
#include <cmath>
#include <optional>

#include "ky/kygeintersect.h"

namespace {

// Reduces each curve to a line or circle piece with z dropped, solves for candidate points on the
// unbounded lines or circles, then keeps the candidates that lie on both pieces. One tolerance,
// scaled to the sizes of the two pieces, is passed through every step of a call. The solvers may
// therefore return points outside a segment or arc and rely on that last filter. Building a
// segment or arc from a bulge and testing a point against a polygon are separate from this path.
constexpr double kRelTol = 1e-9;

KyGePoint3d flat(const KyGePoint3d& p) {
  return {p.x, p.y, 0};
}

double cross(const KyGeVector3d& a, const KyGeVector3d& b) {
  return a.x * b.y - a.y * b.x;
}

// A curve as the intersections see it: a linear piece p + t d, or a circle with the arc on it.
struct Piece {
  bool linear = false;
  KyGePoint3d p;        // linear: the start; circular: the centre
  KyGeVector3d d;       // linear: end minus start (the direction of an endless line)
  bool bounded = true;  // linear: a segment (t in 0..1)
  double r = 0;         // circular
  // Borrowed: the curve must outlive the piece, since arcs are tested against it later.
  const KyGeCurve3d* curve = nullptr;
  bool extended = false;

  double size() const { return linear ? std::hypot(d.x, d.y) + std::hypot(p.x, p.y) : r; }
};

std::optional<Piece> pieceOf(const KyGeCurve3d& c, bool extend) {
  Piece s;
  s.curve = &c;
  s.extended = extend;
  if (c.type() == KyGe::kLineSeg3d) {
    const auto& l = static_cast<const KyGeLineSeg3d&>(c);
    s.linear = true;
    s.p = flat(l.startPoint());
    s.d = flat(l.endPoint()) - s.p;
    // A segment with no length in the plane counts as unbounded, so onPiece never divides by its
    // zero length. The solvers return no candidates for it.
    s.bounded = !extend && (s.d.x != 0 || s.d.y != 0);
    return s;
  }
  if (c.type() == KyGe::kLine3d) {
    const auto& l = static_cast<const KyGeLine3d&>(c);
    s.linear = true;
    s.p = flat(l.pointOnLine());
    s.d = l.direction();
    // A line along Z is left with a zero direction here and so meets nothing.
    s.d.z = 0;
    s.bounded = false;
    return s;
  }
  if (c.type() == KyGe::kCircArc3d) {
    const auto& a = static_cast<const KyGeCircArc3d&>(c);
    s.p = flat(a.center());
    s.r = a.radius();
    return s;
  }
  return std::nullopt;
}

// Whether a point of the piece's line or circle lies on the piece itself.
bool onPiece(const Piece& s, const KyGePoint3d& q, double tol) {
  if (s.linear) {
    if (!s.bounded) return true;
    const double len2 = s.d.x * s.d.x + s.d.y * s.d.y;
    // Position of q's projection along the segment: from (0,0) to (4,0), q = (3,0) gives 12/16 =
    // 0.75. Distance from the line is not checked, because candidates already lie on it within
    // tolerance.
    const double t = ((q.x - s.p.x) * s.d.x + (q.y - s.p.y) * s.d.y) / len2;
    // Turns the tolerance from a length into a fraction of the segment.
    const double slack = tol / std::sqrt(len2);
    return t >= -slack && t <= 1 + slack;
  }
  if (s.extended) return true;
  return s.curve->distanceTo(q) <= tol;
}

// The ends of a bounded piece (none for endless lines and full circles).
std::vector<KyGePoint3d> endsOf(const Piece& s) {
  std::vector<KyGePoint3d> ends;
  KyGePoint3d e;
  if (s.linear) {
    if (s.bounded) ends = {s.p, s.p + s.d};
  } else if (!s.extended) {
    if (s.curve->hasStartPoint(e)) ends.push_back(flat(e));
    if (s.curve->hasEndPoint(e)) ends.push_back(flat(e));
  }
  return ends;
}

void lineLine(const Piece& a, const Piece& b, double tol, std::vector<KyGePoint3d>& out) {
  const double den = cross(a.d, b.d);
  const KyGeVector3d w = b.p - a.p;
  const double la = std::hypot(a.d.x, a.d.y), lb = std::hypot(b.d.x, b.d.y);
  if (la == 0 || lb == 0) return;
  // den is la * lb times the sine of the angle between the lines, so this test does not depend on
  // their lengths.
  if (std::fabs(den) <= kRelTol * la * lb) {
    // Parallel: along one line they meet at the ends of what they share.
    if (std::fabs(cross(w, a.d)) > tol * la) return;
    // All ends are offered and the caller's filter picks the shared ones: segments 0..4 and 2..6
    // on one line offer 0, 4, 2, 6 and keep 4 and 2.
    for (const Piece* s : {&a, &b})
      for (const KyGePoint3d& e : endsOf(*s)) out.push_back(e);
    return;
  }
  const double t = cross(w, b.d) / den;
  out.push_back(a.p + a.d * t);
}

void lineCircle(const Piece& l, const Piece& c, double tol, std::vector<KyGePoint3d>& out) {
  const double len = std::hypot(l.d.x, l.d.y);
  if (len == 0) return;
  const KyGeVector3d u = l.d * (1 / len);
  const KyGeVector3d w = c.p - l.p;
  const double along = w.x * u.x + w.y * u.y;
  const KyGePoint3d foot = l.p + u * along;
  const double dist = std::hypot(c.p.x - foot.x, c.p.y - foot.y);
  if (dist > c.r + tol) return;
  // Taking near-tangent lines here also keeps the square root below positive.
  if (dist >= c.r - tol) {  // tangent
    out.push_back(foot);
    return;
  }
  // Half the chord: radius 5 at distance 3 gives 4.
  const double h = std::sqrt(c.r * c.r - dist * dist);
  out.push_back(foot - u * h);
  out.push_back(foot + u * h);
}

void circleCircle(const Piece& a, const Piece& b, double tol, std::vector<KyGePoint3d>& out) {
  const KyGeVector3d w = b.p - a.p;
  const double d = std::hypot(w.x, w.y);
  if (d <= tol) {
    // One circle: arcs on it meet at the ends of their common parts.
    if (std::fabs(a.r - b.r) > tol) return;
    for (const Piece* s : {&a, &b})
      for (const KyGePoint3d& e : endsOf(*s)) out.push_back(e);
    return;
  }
  if (d > a.r + b.r + tol || d < std::fabs(a.r - b.r) - tol) return;
  // Distance from a's centre to the common chord: radii 5 and 5 with centres 6 apart give x = 3
  // and h2 = 16, so the points lie 4 either side.
  const double x = (d * d + a.r * a.r - b.r * b.r) / (2 * d);
  const double h2 = a.r * a.r - x * x;
  const KyGeVector3d u = w * (1 / d);
  const KyGePoint3d base = a.p + u * x;
  // Within the tangent tolerance h2 can be slightly negative, so this must come before the square
  // root.
  if (h2 <= tol * tol) {
    out.push_back(base);
    return;
  }
  const double h = std::sqrt(h2);
  const KyGeVector3d n{-u.y, u.x, 0};
  out.push_back(base + n * h);
  out.push_back(base - n * h);
}

}  // namespace

std::vector<KyGePoint3d> kygeIntersectInPlane(const KyGeCurve3d& a, const KyGeCurve3d& b,
                                              bool extendA, bool extendB) {
  const std::optional<Piece> pa = pieceOf(a, extendA), pb = pieceOf(b, extendB);
  if (!pa || !pb) return {};
  const double tol = kRelTol * std::max({1.0, pa->size(), pb->size()});
  std::vector<KyGePoint3d> candidates;
  if (pa->linear && pb->linear)
    lineLine(*pa, *pb, tol, candidates);
  else if (pa->linear)
    lineCircle(*pa, *pb, tol, candidates);
  else if (pb->linear)
    lineCircle(*pb, *pa, tol, candidates);
  else
    circleCircle(*pa, *pb, tol, candidates);
  std::vector<KyGePoint3d> points;
  for (const KyGePoint3d& q : candidates) {
    if (!onPiece(*pa, q, tol) || !onPiece(*pb, q, tol)) continue;
    // Touching collinear segments 0..4 and 4..8 offer the point 4 twice; it is returned once.
    const bool seen = std::any_of(points.begin(), points.end(), [&](const KyGePoint3d& o) {
      return std::hypot(o.x - q.x, o.y - q.y) <= tol;
    });
    if (!seen) points.push_back(q);
  }
  return points;
}

std::unique_ptr<KyGeCurve3d> kygeBulgeSegment(const KyGePoint3d& a, const KyGePoint3d& b,
                                              double bulge) {
  const double c = a.distanceTo(b);
  if (bulge == 0 || c == 0) return std::make_unique<KyGeLineSeg3d>(a, b);
  KyGeVector3d d = (b - a) * (1 / c);
  KyGeVector3d left{-d.y, d.x, 0};
  KyGePoint3d mid = a + (b - a) * 0.5;
  // The centre lies left of a to b for a bulge between 0 and 1, and on the chord at 1. A chord of
  // 2 with bulge 0.5 gives offset 0.75 and radius 1.25.
  KyGePoint3d centre = mid + left * (c * (1 - bulge * bulge) / (4 * bulge));
  double r = c * (1 + bulge * bulge) / (4 * std::fabs(bulge));
  double a0 = std::atan2(a.y - centre.y, a.x - centre.x);
  double a1 = std::atan2(b.y - centre.y, b.x - centre.x);
  // A negative bulge runs clockwise from a to b, so the arc is stored with its start angle at b.
  if (bulge < 0) std::swap(a0, a1);
  return std::make_unique<KyGeCircArc3d>(centre, KyGeVector3d{0, 0, 1}, KyGeVector3d{1, 0, 0}, r,
                                         a0, a1);
}

bool kygePointInPolygon(const KyGePoint3d& p, const std::vector<KyGePoint2d>& polygon) {
  const size_t n = polygon.size();
  if (n < 3) return false;
  bool inside = false;
  for (size_t i = 0, j = n - 1; i < n; j = i++) {
    const KyGePoint2d& a = polygon[i];
    const KyGePoint2d& b = polygon[j];
    // On the edge: inside.
    const KyGeLineSeg3d edge({a.x, a.y, 0}, {b.x, b.y, 0});
    if (edge.distanceTo({p.x, p.y, 0}) <= kRelTol * std::max(1.0, edge.length())) return true;
    // Even-odd count of edges crossed to the right of p. The uneven comparison counts a shared
    // vertex once and skips horizontal edges before the division.
    if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
      inside = !inside;
  }
  return inside;
}
