// What the placement, action and stretch-frame jigs share: the scale of dotted and dashed
// feedback, the host's own resources around an acquisition, and the line geometry of the
// angular constraint.
#pragma once

#include "ky/kydbsubent.h"
#include "ky/kyedjig.h"
#include "ky/kyge.h"

// The current viewport's scale value: drawing units per pixel of its view; 0 without a
// current viewport. Dotted and dashed feedback of the editor scales with it.
double kyAeViewportScaleValue();

// One sample of a point without rubber band, under the controls and keywords: a non-zero status
// is answered, the held point again is no change, any other point becomes the held one.
KyEdJig::DragStatus kyAeSampleFreePoint(KyEdJig& jig, int controls, const wchar_t* keywords,
                                        KyGePoint3d& held);

// Makes the host's own resource module current for one scope (the host's prompts and keywords
// of an angle acquisition come from it), and puts the previous one back on every path.
class KyAeHostResourceScope {
 public:
  KyAeHostResourceScope();
  ~KyAeHostResourceScope();
  KyAeHostResourceScope(const KyAeHostResourceScope&) = delete;
  KyAeHostResourceScope& operator=(const KyAeHostResourceScope&) = delete;

 private:
  bool pushed_ = false;
};

// An infinite line through a point along a unit direction.
struct KyAeJigLine {
  KyGePoint3d point;
  KyGeVector3d dir;
};

// The infinite line through the start and end of the path's edge, in the edited space; false
// when the entity does not open, has no edge curve or the curve lacks either end.
bool kyAeEdgeLineOfPath(const KyDbFullSubentPath& path, KyAeJigLine& line);
// The point where two lines meet; false for parallel lines and lines that pass each other.
bool kyAeIntersectLines(const KyAeJigLine& a, const KyAeJigLine& b, KyGePoint3d& meet);
// The point at distance r from c on line, on the side of label as seen from other: c + r u,
// unless the segment from label to it crosses other, then c - r u.
KyGePoint3d kyAePointOnLineFacing(const KyAeJigLine& line, const KyAeJigLine& other,
                                  const KyGePoint3d& c, double r, const KyGePoint3d& label);
