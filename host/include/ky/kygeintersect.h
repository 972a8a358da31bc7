// Where plane curves meet: line segments, endless lines and circular arcs (circles included),
// taken in the XY plane. The editor's entity intersections and selections by window, crossing
// and polygon stand on these.
#pragma once

#include <memory>
#include <vector>

#include "ky/kyge.h"
#include "ky/kygecurve.h"

using KyGePoint3dArray = KyArray<KyGePoint3d>;
using KyGePoint2dArray = KyArray<KyGePoint2d>;

// The points where `a` and `b` meet, each once, at Z 0. With `extendA` (`extendB`) a segment
// counts as its endless line and an arc as its circle. Two linear curves along one line meet at
// the ends of what they share (one point when they only touch); two arcs on one circle likewise
// at the ends of their common parts. Curves of other kinds meet nothing.
KY_HOST_API std::vector<KyGePoint3d> kygeIntersectInPlane(const KyGeCurve3d& a,
                                                          const KyGeCurve3d& b,
                                                          bool extendA = false,
                                                          bool extendB = false);

// The curve of a polyline's segment from `a` to `b` with the bulge (the tangent of a quarter
// of its sweep, positive anticlockwise): a line segment for 0, an arc otherwise.
KY_HOST_API std::unique_ptr<KyGeCurve3d> kygeBulgeSegment(const KyGePoint3d& a,
                                                          const KyGePoint3d& b, double bulge);

// Whether the point lies inside the closed polygon through the vertices (even-odd rule; a
// point on an edge counts as inside).
KY_HOST_API bool kygePointInPolygon(const KyGePoint3d& p, const std::vector<KyGePoint2d>& polygon);
