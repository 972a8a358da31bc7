// The current view of a document: reading and setting it as a view record, and converting
// points between world and display coordinates.
#pragma once

#include "ky/kyap.h"
#include "ky/kyge.h"

// A view as the editor hands it out. Width and height are the extent shown, in drawing units.
class KY_HOST_API KyEdViewRecord {
 public:
  KyGePoint2d centerPoint() const { return centre_; }
  void setCenterPoint(const KyGePoint2d& c) { centre_ = c; }
  double width() const { return width_; }
  void setWidth(double w) { width_ = w; }
  double height() const { return height_; }
  void setHeight(double h) { height_ = h; }
  KyGeVector3d viewDirection() const { return direction_; }
  void setViewDirection(const KyGeVector3d& d) { direction_ = d; }
  double viewTwist() const { return twist_; }
  void setViewTwist(double t) { twist_ = t; }
  KyGePoint3d target() const { return target_; }
  void setTarget(const KyGePoint3d& t) { target_ = t; }

 private:
  KyGePoint2d centre_;
  double width_ = 0, height_ = 0;
  KyGeVector3d direction_{0, 0, 1};
  double twist_ = 0;
  KyGePoint3d target_;
};

// The current document's view. KyRt::kNorm, or KyRt::kError without a document.
KY_HOST_API int kyedGetCurrentView(KyEdViewRecord& view);
// Makes the record the current document's view. The window keeps its shape: the view shows at
// least the asked width and height. KyRt::kError, with nothing changed, without a document or
// for sizes that are not positive and finite, a zero direction or a value that is not finite.
// Listeners hear viewChanged when the size of a pixel changed.
KY_HOST_API int kyedSetCurrentView(const KyEdViewRecord& view);

// Coordinate systems of kyedTrans: 0 world, 1 user (the world in the stand-in), 2 display of
// the current view (origin at the target, z towards the viewer, turned by the twist).
KY_HOST_API int kyedTrans(const KyGePoint3d& pt, int from, int to, KyGePoint3d& result);

// The current document's viewport: what host operations that take a viewport are given back.
// Null without a document.
KY_HOST_API const KyApDocument::View* kyedCurrentViewport();

// The current document's user coordinate system as a matrix from it to the world; the world
// (identity) until set. KyRt::kNorm, or KyRt::kError without a document.
KY_HOST_API int kyedGetCurrentUCS(KyGeMatrix3d& ucs);
// KyRt::kError, nothing changed, without a document or for a matrix whose axes are not unit,
// orthogonal and finite, or whose last row is not (0, 0, 0, 1).
KY_HOST_API int kyedSetCurrentUCS(const KyGeMatrix3d& ucs);
