// The jigs of the action commands: the location of a new action, and the stretch frame of a
// stretch or polar stretch action drawn as a window or a polygon.
#pragma once

#include <memory>

#include "ky/kydb.h"
#include "ky/kydbents.h"
#include "ky/kyedjig.h"
#include "ky/kyge.h"
#include "ky/kymfc.h"
#include "ky/kytypes.h"

class KyDbBlockActionEntity;

// Drags the point at which a new action is shown in the editor.
class KyDbBlockActionJig : public KyEdJig {
 public:
  KyDbBlockActionJig(KyDbDatabase* db, KyDbBlockActionEntity* entity);

  DragStatus sampler() override;
  bool update() override;
  KyDbEntity* entity() const override;

  KyDbDatabase* database() const { return db_; }
  const KyGePoint3d& location() const { return location_; }
  void setLocation(const KyGePoint3d& p) { location_ = p; }
  const CString& keywords() const { return keywords_; }
  void setKeywords(const CString& list) { keywords_ = list; }

 private:
  KyDbDatabase* db_;
  KyDbBlockActionEntity* entity_;
  KyGePoint3d location_{1.0, 1.0, 0.0};
  CString keywords_;
};

// Draws a stretch frame as a dashed, always closed preview polyline. The last vertex of the
// list is the one that follows the cursor.
class KyDbBlockStretchPolygonJig : public KyEdJig {
 public:
  explicit KyDbBlockStretchPolygonJig(KyDbDatabase* db);
  ~KyDbBlockStretchPolygonJig() override;

  // A polygon of any number of vertices, ended by Enter: 5100, -5002 when cancelled, or the
  // answer of the first point's request when that is not 5100.
  int dragPolygon();
  // A window from the first corner: 5100, -5002 when cancelled, -5001 on other input.
  int dragWindow(const KyGePoint2d& firstCorner);
  KyArray<KyGePoint2d> vertices() const { return vertices_; }
  // Whether the vertex at the cursor keeps the frame a simple polygon.
  bool acceptsNewVertex() const;

  DragStatus sampler() override;
  bool update() override;
  KyDbEntity* entity() const override;

  // The preview polyline while the jig owns it; the prompt hands it to the database and takes
  // it over with releasePolyline, so that the destructor no longer deletes it.
  KyDbPolyline* polyline() const { return polyline_.get(); }
  KyDbPolyline* releasePolyline() { return polyline_.release(); }
  const KyGePoint3d& currentPoint() const { return current_; }
  bool windowMode() const { return windowMode_ != 0; }
  const KyDbObjectId& tempLinetypeId() const { return linetypeId_; }

 private:
  std::unique_ptr<KyDbPolyline> polyline_;
  KyArray<KyGePoint2d> vertices_{0, 8};
  KyGePoint3d current_;
  CString keywords_;
  unsigned char windowMode_ = 0;
  KyDbObjectId linetypeId_;
  KyDbDatabase* db_;
};
