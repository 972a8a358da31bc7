/*
 * Helpers for the interactive drags: one sample of a free point, a resource module switched for a
 * scope, the drawing size of a pixel and plane geometry on edge lines. For an angle,
 * kyAeEdgeLineOfPath turns each picked edge into a line, kyAeIntersectLines finds the vertex, and
 * kyAePointOnLineFacing then places a point on each line at the label's distance.
 */
#include "authoring/jig/KyAeJigSupport.h"

#include <cmath>
#include <memory>

#include "ky/kyap.h"
#include "ky/kydbents.h"
#include "ky/kyed.h"
#include "ky/kygecurve.h"
#include "ky/kywin.h"

#include "editor/util/KyAeUtilView.h"

double kyAeViewportScaleValue() {
  const KyApDocument::View* view = KyAeUtil::currentViewport();
  if (!view || view->pixelsHigh <= 0) return 0;
  return view->height / view->pixelsHigh;
}

KyEdJig::DragStatus kyAeSampleFreePoint(KyEdJig& jig, int controls, const wchar_t* keywords,
                                        KyGePoint3d& held) {
  jig.setUserInputControls(controls);
  jig.setKeywordList(keywords);
  KyGePoint3d p;
  const KyEdJig::DragStatus st = jig.acquirePoint(p);
  if (st != KyEdJig::kNormal) return st;
  if (p.isEqualTo(held)) return KyEdJig::kNoChange;
  held = p;
  return KyEdJig::kNormal;
}

KyAeHostResourceScope::KyAeHostResourceScope() {
  KyApDocManager* mgr = kyDocManagerPtr();
  HINSTANCE host = kyHostModuleHandleOf(reinterpret_cast<const void*>(&kyedGetCommandVersion));
  // Only a push that succeeded is remembered, so the destructor never pops a handle this scope did
  // not put there.
  pushed_ = mgr && host && mgr->pushResourceHandle(host) == Zelv::eOk;
}

KyAeHostResourceScope::~KyAeHostResourceScope() {
  if (pushed_) (void)kyDocManagerPtr()->popResourceHandle();
}

namespace {

// The transform of the path's block references, applied to p; false when the path cannot be
// followed.
bool transformBySubentPath(const KyDbFullSubentPath& path, KyGePoint3d& p) {
  const KyDbObjectIdArray& ids = path.objectIds();
  // A path of fewer than two ids has no block reference around the entity, so the point needs no
  // transform.
  if (ids.length() < 2) return true;
  KyDbObjectPointer<KyDbEntity> outer(ids[0], KyDb::kForRead);
  if (outer.openStatus() != Zelv::eOk) return false;
  auto* pe = static_cast<KyDbAssocPersSubentIdPE*>(outer->queryX(KyDbAssocPersSubentIdPE::desc()));
  KyGeMatrix3d m;
  if (!pe || pe->getTransformOfPath(outer.object(), path, m) != Zelv::eOk) return false;
  p = m * p;
  return true;
}

// The sign of the side of line that p lies on, in the plane of the two lines.
double sideOf(const KyAeJigLine& line, const KyGeVector3d& normal, const KyGePoint3d& p) {
  return line.dir.crossProduct(p - line.point).dotProduct(normal);
}

}  // namespace

bool kyAeEdgeLineOfPath(const KyDbFullSubentPath& path, KyAeJigLine& line) {
  KyDbObjectPointer<KyDbEntity> ent(path.entityId(), KyDb::kForRead);
  if (ent.openStatus() != Zelv::eOk) return false;
  auto* pe = static_cast<KyDbAssocPersSubentIdPE*>(ent->queryX(KyDbAssocPersSubentIdPE::desc()));
  KyGeCurve3d* raw = nullptr;
  if (!pe || pe->getEdgeSubentityGeometry(ent.object(), path.subentId(), raw) != Zelv::eOk)
    return false;
  // The curve returned by the query is owned from here on, so each early return below deletes it.
  const std::unique_ptr<KyGeCurve3d> curve(raw);
  KyGePoint3d a, b;
  if (!curve || !curve->hasStartPoint(a) || !curve->hasEndPoint(b)) return false;
  if (!transformBySubentPath(path, a) || !transformBySubentPath(path, b)) return false;
  // Only the ends count, so a curved edge yields its chord; coincident ends give no direction and
  // are refused.
  if (a.isEqualTo(b)) return false;
  line = {a, (b - a).normal()};
  return true;
}

bool kyAeIntersectLines(const KyAeJigLine& a, const KyAeJigLine& b, KyGePoint3d& meet) {
  const KyGeVector3d n = a.dir.crossProduct(b.dir);
  const double nn = n.dotProduct(n);
  // For unit directions nn is the squared sine of the angle between the lines. It nears 0 for
  // parallel ones, and both divisions below depend on this test.
  if (nn <= KyGeContext::gTol.equalVector()) return false;
  // Closest points of the two lines; they meet when those coincide.
  const KyGeVector3d w = b.point - a.point;
  // With a along x through (0,0) and b along y through (3,4), s is 3 and t is -4, and both closest
  // points are (3,0).
  const double s = w.crossProduct(b.dir).dotProduct(n) / nn;
  const double t = w.crossProduct(a.dir).dotProduct(n) / nn;
  const KyGePoint3d pa = a.point + a.dir * s, pb = b.point + b.dir * t;
  // The permitted gap grows with the distance between the two base points, because rounding does
  // too: at a distance of 999 it is 1e-6.
  if (pa.distanceTo(pb) > 1e-9 * (1 + w.length())) return false;
  meet = pa;
  return true;
}

KyGePoint3d kyAePointOnLineFacing(const KyAeJigLine& line, const KyAeJigLine& other,
                                  const KyGePoint3d& c, double r, const KyGePoint3d& label) {
  const KyGePoint3d ahead = c + line.dir * r;
  const KyGeVector3d normal = line.dir.crossProduct(other.dir);
  const double from = sideOf(other, normal, label), to = sideOf(other, normal, ahead);
  // With other along y through c at the origin, line along x, r 5 and the label at (-3,4), from is
  // 3 and to is -5, so the answer is (-5,0). A label exactly on other gives 0 and keeps the point
  // ahead.
  const bool crosses = (from < 0 && to > 0) || (from > 0 && to < 0);
  return crosses ? c - line.dir * r : ahead;
}
