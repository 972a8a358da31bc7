// Numbers of the strings of the stretch-frame jig: the polygon's point questions and its
// keyword list.
#pragma once

namespace KyAeRes {
constexpr unsigned kKwFramePolygon = 740;
constexpr unsigned kStrFramePolygonFirst = 741;
constexpr unsigned kStrFramePolygonNext = 742;
}  // namespace KyAeRes
