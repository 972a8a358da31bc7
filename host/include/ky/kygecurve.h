// Curves of the geometry library: what subentities answer with (line segments, lines and
// circular arcs). Each is a value; the caller that receives a new one owns it.
#pragma once

#include "ky/kyge.h"
#include "ky/kytypes.h"

namespace KyGe {
// The library's class numbers, in two-dimensional/three-dimensional pairs.
enum EntityId {
  kCircArc2d = 10,
  kCircArc3d = 11,
  kEllipArc2d = 16,
  kEllipArc3d = 17,
  kLine2d = 18,
  kLine3d = 19,
  kLinearEnt2d = 20,
  kLinearEnt3d = 21,
  kLineSeg2d = 22,
  kLineSeg3d = 23,
  kRay2d = 26,
  kRay3d = 27,
  kNurbCurve2d = 41,
  kNurbCurve3d = 42,
};
}  // namespace KyGe

class KY_HOST_API KyGeCurve3d {
 public:
  virtual ~KyGeCurve3d() = default;
  virtual KyGe::EntityId type() const = 0;
  // The class or one of its bases: a line segment is a linear entity.
  virtual bool isKindOf(KyGe::EntityId id) const { return id == type(); }
  virtual bool hasStartPoint(KyGePoint3d& p) const = 0;
  virtual bool hasEndPoint(KyGePoint3d& p) const = 0;
  virtual bool isClosed() const = 0;
  virtual KyGePoint3d closestPointTo(const KyGePoint3d& p) const = 0;
  double distanceTo(const KyGePoint3d& p) const { return p.distanceTo(closestPointTo(p)); }
  // eInvalidInput when the transform would collapse the curve (a zero scale) or, for an arc,
  // is not a similarity in the arc's plane.
  virtual Zelv::ErrorStatus transformBy(const KyGeMatrix3d& m) = 0;
  virtual KyGeCurve3d* copy() const = 0;
};

// Through two points, without end.
class KY_HOST_API KyGeLine3d : public KyGeCurve3d {
 public:
  KyGeLine3d(const KyGePoint3d& p, const KyGeVector3d& dir) : p_(p), dir_(dir) {}
  KyGe::EntityId type() const override { return KyGe::kLine3d; }
  bool isKindOf(KyGe::EntityId id) const override {
    return id == KyGe::kLine3d || id == KyGe::kLinearEnt3d;
  }
  KyGePoint3d pointOnLine() const { return p_; }
  KyGeVector3d direction() const { return dir_.normal(); }
  bool hasStartPoint(KyGePoint3d&) const override { return false; }
  bool hasEndPoint(KyGePoint3d&) const override { return false; }
  bool isClosed() const override { return false; }
  KyGePoint3d closestPointTo(const KyGePoint3d& p) const override;
  Zelv::ErrorStatus transformBy(const KyGeMatrix3d& m) override;
  KyGeCurve3d* copy() const override { return new KyGeLine3d(*this); }

 private:
  KyGePoint3d p_;
  KyGeVector3d dir_;
};

class KY_HOST_API KyGeLineSeg3d : public KyGeCurve3d {
 public:
  KyGeLineSeg3d(const KyGePoint3d& a, const KyGePoint3d& b) : a_(a), b_(b) {}
  KyGe::EntityId type() const override { return KyGe::kLineSeg3d; }
  bool isKindOf(KyGe::EntityId id) const override {
    return id == KyGe::kLineSeg3d || id == KyGe::kLinearEnt3d;
  }
  KyGePoint3d startPoint() const { return a_; }
  KyGePoint3d endPoint() const { return b_; }
  double length() const { return a_.distanceTo(b_); }
  bool hasStartPoint(KyGePoint3d& p) const override {
    p = a_;
    return true;
  }
  bool hasEndPoint(KyGePoint3d& p) const override {
    p = b_;
    return true;
  }
  bool isClosed() const override { return false; }
  KyGePoint3d closestPointTo(const KyGePoint3d& p) const override;
  Zelv::ErrorStatus transformBy(const KyGeMatrix3d& m) override;
  KyGeCurve3d* copy() const override { return new KyGeLineSeg3d(*this); }

 private:
  KyGePoint3d a_, b_;
};

// Counter-clockwise about the normal from the start angle to the end angle, measured from the
// reference vector; a full circle when the sweep is 2 pi.
class KY_HOST_API KyGeCircArc3d : public KyGeCurve3d {
 public:
  // A full circle.
  KyGeCircArc3d(const KyGePoint3d& c, const KyGeVector3d& normal, double r);
  KyGeCircArc3d(const KyGePoint3d& c, const KyGeVector3d& normal, const KyGeVector3d& ref, double r,
                double startAngle, double endAngle);
  KyGe::EntityId type() const override { return KyGe::kCircArc3d; }
  KyGePoint3d center() const { return c_; }
  double radius() const { return r_; }
  KyGeVector3d normal() const { return n_; }
  double startAng() const { return a0_; }
  double endAng() const { return a1_; }
  KyGePoint3d pointAt(double angle) const;
  bool hasStartPoint(KyGePoint3d& p) const override;
  bool hasEndPoint(KyGePoint3d& p) const override;
  bool isClosed() const override;
  KyGePoint3d closestPointTo(const KyGePoint3d& p) const override;
  Zelv::ErrorStatus transformBy(const KyGeMatrix3d& m) override;
  KyGeCurve3d* copy() const override { return new KyGeCircArc3d(*this); }

 private:
  KyGePoint3d c_;
  KyGeVector3d n_, ref_;
  double r_, a0_, a1_;
};
