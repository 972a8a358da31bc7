// Entities: lines, circles, arcs, light-weight polylines, text, attribute definitions, block
// references and their attributes.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ky/kydb.h"
#include "ky/kyge.h"
#include "ky/kygeintersect.h"

namespace KyDb {
// Which operands of an intersection are extended: a line to its endless line, an arc to its
// circle.
enum Intersect { kOnBothOperands = 0, kExtendThis = 1, kExtendArg = 2, kExtendBoth = 3 };
}  // namespace KyDb

// An axis-aligned box; empty until a point is added.
class KY_HOST_API KyDbExtents {
 public:
  KyDbExtents() = default;
  KyDbExtents(const KyGePoint3d& a, const KyGePoint3d& b);
  bool isEmpty() const { return empty_; }
  const KyGePoint3d& minPoint() const { return min_; }
  const KyGePoint3d& maxPoint() const { return max_; }
  void addPoint(const KyGePoint3d& p);
  void addExt(const KyDbExtents& e);
  void transformBy(const KyGeMatrix3d& m);  // the box of the transformed corners

 private:
  bool empty_ = true;
  KyGePoint3d min_, max_;
};

class KY_HOST_API KyDbEntity : public KyDbObject {
  KY_RX_DECLARE_MEMBERS(KyDbEntity);

 public:
  KyDbObjectId blockId() const { return ownerId(); }
  KyDbObjectId layerId() const { return layer_; }
  std::wstring layerName() const;  // empty when the layer is unset or gone
  Zelv::ErrorStatus setLayer(KyDbObjectId layer);
  Zelv::ErrorStatus setLayer(const wchar_t* name);  // 22 when the database has no such layer
  short colorIndex() const { return color_; }       // 256 by layer, 0 by block
  Zelv::ErrorStatus setColorIndex(short c);
  KyDbObjectId linetypeId() const { return linetype_; }
  Zelv::ErrorStatus setLinetype(KyDbObjectId lt);
  // The entity's own factor on its linetype's pattern (the drawing's LTSCALE applies on top);
  // 1 by default. Positive and finite, eInvalidInput otherwise. The entities here have no
  // subentities of their own, so doSubents changes nothing.
  double linetypeScale() const { return ltscale_; }
  Zelv::ErrorStatus setLinetypeScale(double scale, bool doSubents = true);
  bool visibility() const { return visible_; }
  Zelv::ErrorStatus setVisibility(bool visible);
  // Highlighting has no display here: both answer eOk and change nothing that is drawn or filed.
  Zelv::ErrorStatus highlight();
  Zelv::ErrorStatus unhighlight();
  // Construction geometry of a block: kept as the extended data of "ZELV_BCONSTRUCTION", so
  // it travels with the entity; setting it needs that application registered (150 otherwise).
  bool isConstruction() const;
  Zelv::ErrorStatus setConstruction(bool construction);

  virtual Zelv::ErrorStatus transformBy(const KyGeMatrix3d& m) = 0;
  virtual Zelv::ErrorStatus getGeomExtents(KyDbExtents& ext) const = 0;

  // The entity in plan (Z 0) as line segments and arcs: a line, an arc, a circle, each segment
  // of a polyline (a polyline of one vertex as a segment of no length), a two-point block
  // parameter's authoring entity from base to end; none for other kinds.
  std::vector<std::unique_ptr<KyGeCurve3d>> planCurves() const;
  // Appends where this entity and `other` meet in plan, each point once (kygeIntersectInPlane
  // over their curves). A polyline is never extended, whatever `type` says. eNotApplicable when
  // either has no plan curves (nothing is appended), eNullObjectPointer for no other.
  Zelv::ErrorStatus intersectWith(const KyDbEntity* other, KyDb::Intersect type,
                                  KyGePoint3dArray& points) const;

  Zelv::ErrorStatus dwgInFields(KyDbDwgFiler* filer) override;
  Zelv::ErrorStatus dwgOutFields(KyDbDwgFiler* filer) const override;

  // The entity's own fields, rounded, for digests and the census.
  virtual std::wstring describeGeometry() const = 0;

  // The block's defaults: layer and linetype from the database when unset.
  void setDatabaseDefaults(KyDbDatabase* db);

 private:
  KyDbObjectId layer_, linetype_;
  short color_ = 256;
  double ltscale_ = 1.0;
  bool visible_ = true;
  bool highlighted_ = false;
  friend struct KyDbEntityAccess;
};

class KY_HOST_API KyDbLine : public KyDbEntity {
  KY_RX_DECLARE_MEMBERS(KyDbLine);

 public:
  KyDbLine() = default;
  KyDbLine(const KyGePoint3d& a, const KyGePoint3d& b) : start_(a), end_(b) {}
  KyGePoint3d startPoint() const { return start_; }
  KyGePoint3d endPoint() const { return end_; }
  Zelv::ErrorStatus setStartPoint(const KyGePoint3d& p);
  Zelv::ErrorStatus setEndPoint(const KyGePoint3d& p);
  Zelv::ErrorStatus transformBy(const KyGeMatrix3d& m) override;
  Zelv::ErrorStatus getGeomExtents(KyDbExtents& ext) const override;
  Zelv::ErrorStatus dwgInFields(KyDbDwgFiler* filer) override;
  Zelv::ErrorStatus dwgOutFields(KyDbDwgFiler* filer) const override;
  std::wstring describeGeometry() const override;

 private:
  KyGePoint3d start_, end_;
};

class KY_HOST_API KyDbCircle : public KyDbEntity {
  KY_RX_DECLARE_MEMBERS(KyDbCircle);

 public:
  KyDbCircle() = default;
  KyDbCircle(const KyGePoint3d& c, double r) : center_(c), radius_(r) {}
  KyGePoint3d center() const { return center_; }
  double radius() const { return radius_; }
  Zelv::ErrorStatus setCenter(const KyGePoint3d& c);
  Zelv::ErrorStatus setRadius(double r);  // 3 unless positive
  Zelv::ErrorStatus transformBy(const KyGeMatrix3d& m) override;
  Zelv::ErrorStatus getGeomExtents(KyDbExtents& ext) const override;
  Zelv::ErrorStatus dwgInFields(KyDbDwgFiler* filer) override;
  Zelv::ErrorStatus dwgOutFields(KyDbDwgFiler* filer) const override;
  std::wstring describeGeometry() const override;

 private:
  KyGePoint3d center_;
  double radius_ = 1;
};

// Counter-clockwise from startAngle to endAngle (radians, kept in [0, 2pi)).
class KY_HOST_API KyDbArc : public KyDbEntity {
  KY_RX_DECLARE_MEMBERS(KyDbArc);

 public:
  KyDbArc() = default;
  KyDbArc(const KyGePoint3d& c, double r, double a0, double a1);
  KyGePoint3d center() const { return center_; }
  double radius() const { return radius_; }
  double startAngle() const { return start_; }
  double endAngle() const { return end_; }
  KyGePoint3d startPoint() const;
  KyGePoint3d endPoint() const;
  Zelv::ErrorStatus setCenter(const KyGePoint3d& c);
  Zelv::ErrorStatus setRadius(double r);
  Zelv::ErrorStatus setStartAngle(double a);
  Zelv::ErrorStatus setEndAngle(double a);
  Zelv::ErrorStatus transformBy(const KyGeMatrix3d& m) override;
  Zelv::ErrorStatus getGeomExtents(KyDbExtents& ext) const override;
  Zelv::ErrorStatus dwgInFields(KyDbDwgFiler* filer) override;
  Zelv::ErrorStatus dwgOutFields(KyDbDwgFiler* filer) const override;
  std::wstring describeGeometry() const override;

 private:
  KyGePoint3d center_;
  double radius_ = 1, start_ = 0, end_ = 0;
};

// Light-weight polyline: planar vertices with bulges (tan of a quarter of the included angle of
// the segment that starts there), at an elevation.
class KY_HOST_API KyDbPolyline : public KyDbEntity {
  KY_RX_DECLARE_MEMBERS(KyDbPolyline);

 public:
  static constexpr std::int32_t kMaxVertices = 1 << 20;
  int numVerts() const { return static_cast<int>(verts_.size()); }
  // Widths at a vertex: where its segment starts and ends. A negative width stands for the
  // default, 0; a width that is not finite is refused (3).
  Zelv::ErrorStatus addVertexAt(int index, const KyGePoint2d& p, double bulge = 0,
                                double startWidth = -1, double endWidth = -1);
  Zelv::ErrorStatus removeVertexAt(int index);
  Zelv::ErrorStatus getPointAt(int index, KyGePoint2d& p) const;
  Zelv::ErrorStatus getPointAt(int index, KyGePoint3d& p) const;
  Zelv::ErrorStatus getBulgeAt(int index, double& bulge) const;
  Zelv::ErrorStatus setPointAt(int index, const KyGePoint2d& p);
  Zelv::ErrorStatus setBulgeAt(int index, double bulge);
  Zelv::ErrorStatus getWidthsAt(int index, double& startWidth, double& endWidth) const;
  Zelv::ErrorStatus setWidthsAt(int index, double startWidth, double endWidth);
  bool isClosed() const { return closed_; }
  Zelv::ErrorStatus setClosed(bool closed);
  double elevation() const { return elevation_; }
  Zelv::ErrorStatus setElevation(double z);
  Zelv::ErrorStatus transformBy(const KyGeMatrix3d& m) override;
  Zelv::ErrorStatus getGeomExtents(KyDbExtents& ext) const override;
  Zelv::ErrorStatus dwgInFields(KyDbDwgFiler* filer) override;
  Zelv::ErrorStatus dwgOutFields(KyDbDwgFiler* filer) const override;
  std::wstring describeGeometry() const override;

 private:
  struct Vertex {
    KyGePoint2d p;
    double bulge = 0;
    double startWidth = 0, endWidth = 0;
  };
  std::vector<Vertex> verts_;
  bool closed_ = false;
  double elevation_ = 0;
};

class KY_HOST_API KyDbText : public KyDbEntity {
  KY_RX_DECLARE_MEMBERS(KyDbText);

 public:
  KyDbText() = default;
  KyDbText(const KyGePoint3d& p, const wchar_t* text, double height = 1, double rotation = 0);
  KyGePoint3d position() const { return position_; }
  Zelv::ErrorStatus setPosition(const KyGePoint3d& p);
  double height() const { return height_; }
  Zelv::ErrorStatus setHeight(double h);  // 3 unless positive
  double rotation() const { return rotation_; }
  Zelv::ErrorStatus setRotation(double r);
  const wchar_t* textString() const { return text_.c_str(); }
  Zelv::ErrorStatus setTextString(const wchar_t* s);
  Zelv::ErrorStatus transformBy(const KyGeMatrix3d& m) override;
  Zelv::ErrorStatus getGeomExtents(KyDbExtents& ext) const override;
  Zelv::ErrorStatus dwgInFields(KyDbDwgFiler* filer) override;
  Zelv::ErrorStatus dwgOutFields(KyDbDwgFiler* filer) const override;
  std::wstring describeGeometry() const override;

 private:
  KyGePoint3d position_;
  double height_ = 1, rotation_ = 0;
  std::wstring text_;
};

// The text string is the default value of the attribute.
class KY_HOST_API KyDbAttributeDefinition : public KyDbText {
  KY_RX_DECLARE_MEMBERS(KyDbAttributeDefinition);

 public:
  const wchar_t* tag() const { return tag_.c_str(); }
  Zelv::ErrorStatus setTag(const wchar_t* t);  // 3 when empty or holding a space
  const wchar_t* prompt() const { return prompt_.c_str(); }
  Zelv::ErrorStatus setPrompt(const wchar_t* p);
  bool isConstant() const { return constant_; }
  Zelv::ErrorStatus setConstant(bool v);
  bool isInvisible() const { return invisible_; }
  Zelv::ErrorStatus setInvisible(bool v);
  bool isVerifiable() const { return verify_; }
  Zelv::ErrorStatus setVerifiable(bool v);
  bool isPreset() const { return preset_; }
  Zelv::ErrorStatus setPreset(bool v);
  bool lockPositionInBlock() const { return lockPosition_; }
  Zelv::ErrorStatus setLockPositionInBlock(bool v);
  Zelv::ErrorStatus dwgInFields(KyDbDwgFiler* filer) override;
  Zelv::ErrorStatus dwgOutFields(KyDbDwgFiler* filer) const override;
  std::wstring describeGeometry() const override;

 private:
  std::wstring tag_, prompt_;
  bool constant_ = false, invisible_ = false, verify_ = false, preset_ = false;
  bool lockPosition_ = false;
};

class KY_HOST_API KyDbAttribute : public KyDbText {
  KY_RX_DECLARE_MEMBERS(KyDbAttribute);

 public:
  const wchar_t* tag() const { return tag_.c_str(); }
  Zelv::ErrorStatus setTag(const wchar_t* t);
  bool isInvisible() const { return invisible_; }
  Zelv::ErrorStatus setInvisible(bool v);
  bool isConstant() const { return constant_; }
  bool lockPositionInBlock() const { return lockPosition_; }
  // Takes tag, flags, default text and geometry from a definition placed by a block transform.
  Zelv::ErrorStatus setAttributeFromBlock(const KyDbAttributeDefinition* def,
                                          const KyGeMatrix3d& blockTransform);
  Zelv::ErrorStatus dwgInFields(KyDbDwgFiler* filer) override;
  Zelv::ErrorStatus dwgOutFields(KyDbDwgFiler* filer) const override;
  std::wstring describeGeometry() const override;

 private:
  std::wstring tag_;
  bool invisible_ = false, constant_ = false, lockPosition_ = false;
};

// Iterates a snapshot of ids, erased ones skipped, forward only.
class KY_HOST_API KyDbObjectIterator : protected KyDbIdSnapshotIterator {
 public:
  explicit KyDbObjectIterator(std::vector<KyDbObjectId> ids)
      : KyDbIdSnapshotIterator(std::move(ids), true) {}
  void start() { KyDbIdSnapshotIterator::start(); }
  using KyDbIdSnapshotIterator::done;
  void step() { KyDbIdSnapshotIterator::step(); }
  KyDbObjectId objectId() const { return currentId(); }
};

class KY_HOST_API KyDbBlockReference : public KyDbEntity {
  KY_RX_DECLARE_MEMBERS(KyDbBlockReference);

 public:
  KyDbBlockReference() = default;
  KyDbBlockReference(const KyGePoint3d& position, KyDbObjectId block);
  KyDbObjectId blockTableRecord() const { return block_; }
  Zelv::ErrorStatus setBlockTableRecord(KyDbObjectId block);
  KyGePoint3d position() const { return position_; }
  Zelv::ErrorStatus setPosition(const KyGePoint3d& p);
  KyGeVector3d scaleFactors() const { return scale_; }
  Zelv::ErrorStatus setScaleFactors(const KyGeVector3d& s);  // 3 when a factor is 0
  double rotation() const { return rotation_; }
  Zelv::ErrorStatus setRotation(double r);
  // Block coordinates to the reference's space: origin subtracted, scaled, rotated, placed.
  KyGeMatrix3d blockTransform() const;

  // The reference must be open for write and in a database; the attribute joins the database
  // owned by the reference and stays open for write until closed.
  Zelv::ErrorStatus appendAttribute(KyDbObjectId& id, KyDbAttribute* attr);
  Zelv::ErrorStatus appendAttribute(KyDbAttribute* attr);
  KyDbObjectIterator* attributeIterator() const;  // caller deletes
  std::vector<KyDbObjectId> attributeIds(bool includeErased = false) const;

  // Moves the attributes along.
  Zelv::ErrorStatus transformBy(const KyGeMatrix3d& m) override;
  Zelv::ErrorStatus getGeomExtents(KyDbExtents& ext) const override;
  Zelv::ErrorStatus dwgInFields(KyDbDwgFiler* filer) override;
  Zelv::ErrorStatus dwgOutFields(KyDbDwgFiler* filer) const override;
  void getOwnedIds(std::vector<KyDbObjectId>& ids) const override;
  std::wstring describeGeometry() const override;

 private:
  KyDbObjectId block_;
  KyGePoint3d position_;
  KyGeVector3d scale_{1, 1, 1};
  double rotation_ = 0;
  std::vector<KyDbObjectId> attributes_;
};
