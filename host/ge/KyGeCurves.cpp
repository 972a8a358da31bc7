// Line, line segment and circular arc.
#include <algorithm>
#include <cmath>

#include "ky/kygecurve.h"

namespace {

constexpr double kTwoPi = 6.28318530717958647692;

KyGeVector3d perpendicular(const KyGeVector3d& n) {
  // Any unit vector at right angles to n; X when n is Z, the usual reference of a plane.
  KyGeVector3d axis = std::fabs(n.x) < 1.0 / 64 && std::fabs(n.y) < 1.0 / 64 ? KyGeVector3d::kYAxis
                                                                             : KyGeVector3d::kZAxis;
  return axis.crossProduct(n).normal();
}

}  // namespace

KyGePoint3d KyGeLine3d::closestPointTo(const KyGePoint3d& p) const {
  // transformBy stores the direction at whatever length the matrix gives it, so it is made a unit
  // vector here; the dot product is then a distance along the line.
  KyGeVector3d d = dir_.normal();
  return p_ + d * (p - p_).dotProduct(d);
}

Zelv::ErrorStatus KyGeLine3d::transformBy(const KyGeMatrix3d& m) {
  KyGeVector3d d = m * dir_;
  // Tested before a member is written, so a refused matrix leaves the line as it was.
  if (d.length() == 0) return Zelv::eInvalidInput;
  p_ = m * p_;
  dir_ = d;
  return Zelv::eOk;
}

KyGePoint3d KyGeLineSeg3d::closestPointTo(const KyGePoint3d& p) const {
  KyGeVector3d d = b_ - a_;
  double l2 = d.dotProduct(d);
  if (l2 == 0) return a_;
  // The clamp keeps the point between the ends: from (0,0,0) to (10,0,0), the point (12,3,0) gives
  // 120 / 100 = 1.2, cut to 1, which is the end b_.
  double t = std::clamp((p - a_).dotProduct(d) / l2, 0.0, 1.0);
  return a_ + d * t;
}

Zelv::ErrorStatus KyGeLineSeg3d::transformBy(const KyGeMatrix3d& m) {
  KyGePoint3d a = m * a_, b = m * b_;
  // Refuses a matrix that collapses a real segment to a point; a segment that already was a point
  // may still be moved.
  if (a == b && a_ != b_) return Zelv::eInvalidInput;
  a_ = a;
  b_ = b;
  return Zelv::eOk;
}

KyGeCircArc3d::KyGeCircArc3d(const KyGePoint3d& c, const KyGeVector3d& normal, double r)
    : KyGeCircArc3d(c, normal, perpendicular(normal.normal()), r, 0, kTwoPi) {}

// ref is only scaled to unit length, so the caller must pass one at right angles to normal. Angles
// are in radians from ref: start 3 and end 1 are kept as 3 and about 7.283, and equal angles make
// a full circle.
KyGeCircArc3d::KyGeCircArc3d(const KyGePoint3d& c, const KyGeVector3d& normal,
                             const KyGeVector3d& ref, double r, double startAngle, double endAngle)
    : c_(c), n_(normal.normal()), ref_(ref.normal()), r_(r), a0_(startAngle), a1_(endAngle) {
  // The end follows the start counter-clockwise, within one turn.
  while (a1_ <= a0_) a1_ += kTwoPi;
  while (a1_ - a0_ > kTwoPi) a1_ -= kTwoPi;
}

KyGePoint3d KyGeCircArc3d::pointAt(double angle) const {
  KyGeVector3d v = n_.crossProduct(ref_);
  return c_ + ref_ * (r_ * std::cos(angle)) + v * (r_ * std::sin(angle));
}

bool KyGeCircArc3d::isClosed() const {
  return std::fabs(a1_ - a0_ - kTwoPi) <= 1e-12;
}

bool KyGeCircArc3d::hasStartPoint(KyGePoint3d& p) const {
  if (isClosed()) return false;
  p = pointAt(a0_);
  return true;
}

bool KyGeCircArc3d::hasEndPoint(KyGePoint3d& p) const {
  if (isClosed()) return false;
  p = pointAt(a1_);
  return true;
}

KyGePoint3d KyGeCircArc3d::closestPointTo(const KyGePoint3d& p) const {
  KyGeVector3d d = p - c_;
  KyGeVector3d inPlane = d - n_ * d.dotProduct(n_);
  KyGeVector3d v = n_.crossProduct(ref_);
  // From a point on the axis the whole arc is equally far and no angle is defined, so the start
  // point stands for all.
  if (inPlane.length() == 0) return pointAt(a0_);
  // atan2 answers within half a turn of zero, so the angle is moved into the turn that begins at
  // a0_ before it is compared with a1_. On an arc from 3 to 7.283, -2 becomes about 4.283 and lies
  // on the arc.
  double a = std::atan2(inPlane.dotProduct(v), inPlane.dotProduct(ref_));
  while (a < a0_) a += kTwoPi;
  while (a >= a0_ + kTwoPi) a -= kTwoPi;
  if (a <= a1_) return pointAt(a);
  KyGePoint3d s = pointAt(a0_), e = pointAt(a1_);
  return p.distanceTo(s) <= p.distanceTo(e) ? s : e;
}

Zelv::ErrorStatus KyGeCircArc3d::transformBy(const KyGeMatrix3d& m) {
  KyGeVector3d ref = m * ref_, v = m * n_.crossProduct(ref_);
  double s = ref.length();
  // Only similarities keep a circle a circle.
  if (s == 0 || std::fabs(v.length() - s) > 1e-9 * s || std::fabs(ref.dotProduct(v)) > 1e-9 * s * s)
    return Zelv::eInvalidInput;
  // Built from the transformed axes rather than from n_, so that under a mirror the normal crossed
  // with ref_ still gives the transformed v, and a0_ and a1_ stay valid unchanged.
  KyGeVector3d n = ref.crossProduct(v).normal();
  c_ = m * c_;
  r_ *= s;
  n_ = n;
  ref_ = ref.normal();
  return Zelv::eOk;
}
