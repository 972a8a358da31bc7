// Dimension entities, data only: their defining points, text position and flags, filed, moved,
// measured and described. Nothing draws them.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ky/kydbents.h"

class KY_HOST_API KyDbDimension : public KyDbEntity {
  KY_RX_DECLARE_MEMBERS(KyDbDimension);

 public:
  KyGePoint3d textPosition() const { return textPosition_; }
  Zelv::ErrorStatus setTextPosition(const KyGePoint3d& p);
  // The text shown instead of the measurement; empty for the measurement.
  const wchar_t* dimensionText() const { return text_.c_str(); }
  Zelv::ErrorStatus setDimensionText(const wchar_t* s);
  // A dimension shown while a jig drags, whose value the user may type.
  bool isDynamicDimension() const { return dynamic_; }
  Zelv::ErrorStatus setDynamicDimension(bool dynamic);
  // A dimensional constraint shown only while constraints are (as against an annotation).
  bool isConstraintDynamic() const { return constraintDynamic_; }
  Zelv::ErrorStatus setConstraintDynamic(bool dynamic);
  // True when a dimensional constraint drives the dimension; hasExpression tells whether it
  // drives geometry by an expression, isReferenceConstraint whether it only reports. Answered by
  // the associative network that holds the constraint; false with both flags clear when none
  // does.
  bool isConstraintObject(bool& hasExpression, bool& isReferenceConstraint) const;
  // What it measures: a length, or an angle in radians.
  virtual double measurement() const = 0;

  Zelv::ErrorStatus transformBy(const KyGeMatrix3d& m) override;
  Zelv::ErrorStatus getGeomExtents(KyDbExtents& ext) const override;
  Zelv::ErrorStatus dwgInFields(KyDbDwgFiler* filer) override;
  Zelv::ErrorStatus dwgOutFields(KyDbDwgFiler* filer) const override;
  std::wstring describeGeometry() const override;

 protected:
  // The defining points in filing order, with their field names.
  virtual std::vector<std::pair<const char*, KyGePoint3d*>> definingPoints() = 0;
  std::vector<std::pair<const char*, const KyGePoint3d*>> pointsOf() const;
  Zelv::ErrorStatus setPoint(KyGePoint3d& field, const KyGePoint3d& p);
  // Lengths and angles a subclass keeps besides its points: filed, described and transformed.
  virtual void extraOut(KyDbDwgFiler*) const {}
  virtual void extraIn(KyDbDwgFiler*) {}
  virtual std::wstring extraText() const { return L""; }
  virtual void extraTransform(const KyGeMatrix3d&) {}

 private:
  KyGePoint3d textPosition_;
  std::wstring text_;
  bool dynamic_ = false, constraintDynamic_ = false;
};

// Measures the distance between its extension-line points.
class KY_HOST_API KyDbAlignedDimension : public KyDbDimension {
  KY_RX_DECLARE_MEMBERS(KyDbAlignedDimension);

 public:
  KyDbAlignedDimension() = default;
  KyDbAlignedDimension(const KyGePoint3d& x1, const KyGePoint3d& x2, const KyGePoint3d& line)
      : x1_(x1), x2_(x2), line_(line) {}
  KyGePoint3d xLine1Point() const { return x1_; }
  KyGePoint3d xLine2Point() const { return x2_; }
  KyGePoint3d dimLinePoint() const { return line_; }
  Zelv::ErrorStatus setXLine1Point(const KyGePoint3d& p) { return setPoint(x1_, p); }
  Zelv::ErrorStatus setXLine2Point(const KyGePoint3d& p) { return setPoint(x2_, p); }
  Zelv::ErrorStatus setDimLinePoint(const KyGePoint3d& p) { return setPoint(line_, p); }
  double measurement() const override;

 protected:
  std::vector<std::pair<const char*, KyGePoint3d*>> definingPoints() override;

 private:
  KyGePoint3d x1_, x2_, line_;
};

// Measures the distance between its extension-line points along the rotation's direction.
class KY_HOST_API KyDbRotatedDimension : public KyDbAlignedDimension {
  KY_RX_DECLARE_MEMBERS(KyDbRotatedDimension);

 public:
  KyDbRotatedDimension() = default;
  KyDbRotatedDimension(double rotation, const KyGePoint3d& x1, const KyGePoint3d& x2,
                       const KyGePoint3d& line)
      : KyDbAlignedDimension(x1, x2, line), rotation_(rotation) {}
  double rotation() const { return rotation_; }
  Zelv::ErrorStatus setRotation(double r);
  double measurement() const override;

 protected:
  void extraOut(KyDbDwgFiler* f) const override;
  void extraIn(KyDbDwgFiler* f) override;
  std::wstring extraText() const override;
  void extraTransform(const KyGeMatrix3d& m) override;

 private:
  double rotation_ = 0;
};

// The angle between two lines, each given by a start and an end point.
class KY_HOST_API KyDb2LineAngularDimension : public KyDbDimension {
  KY_RX_DECLARE_MEMBERS(KyDb2LineAngularDimension);

 public:
  KyGePoint3d xLine1Start() const { return s1_; }
  KyGePoint3d xLine1End() const { return e1_; }
  KyGePoint3d xLine2Start() const { return s2_; }
  KyGePoint3d xLine2End() const { return e2_; }
  KyGePoint3d arcPoint() const { return arc_; }
  Zelv::ErrorStatus setXLine1Start(const KyGePoint3d& p) { return setPoint(s1_, p); }
  Zelv::ErrorStatus setXLine1End(const KyGePoint3d& p) { return setPoint(e1_, p); }
  Zelv::ErrorStatus setXLine2Start(const KyGePoint3d& p) { return setPoint(s2_, p); }
  Zelv::ErrorStatus setXLine2End(const KyGePoint3d& p) { return setPoint(e2_, p); }
  Zelv::ErrorStatus setArcPoint(const KyGePoint3d& p) { return setPoint(arc_, p); }
  // From 0 to pi, between the lines' directions; 0 when a line has no length.
  double measurement() const override;

 protected:
  std::vector<std::pair<const char*, KyGePoint3d*>> definingPoints() override;

 private:
  KyGePoint3d s1_, e1_, s2_, e2_, arc_;
};

// The angle at a centre from the first extension point to the second, on the side of the arc
// point.
class KY_HOST_API KyDb3PointAngularDimension : public KyDbDimension {
  KY_RX_DECLARE_MEMBERS(KyDb3PointAngularDimension);

 public:
  KyDb3PointAngularDimension() = default;
  KyDb3PointAngularDimension(const KyGePoint3d& center, const KyGePoint3d& x1,
                             const KyGePoint3d& x2, const KyGePoint3d& arc)
      : center_(center), x1_(x1), x2_(x2), arc_(arc) {}
  KyGePoint3d centerPoint() const { return center_; }
  KyGePoint3d xLine1Point() const { return x1_; }
  KyGePoint3d xLine2Point() const { return x2_; }
  KyGePoint3d arcPoint() const { return arc_; }
  Zelv::ErrorStatus setCenterPoint(const KyGePoint3d& p) { return setPoint(center_, p); }
  Zelv::ErrorStatus setXLine1Point(const KyGePoint3d& p) { return setPoint(x1_, p); }
  Zelv::ErrorStatus setXLine2Point(const KyGePoint3d& p) { return setPoint(x2_, p); }
  Zelv::ErrorStatus setArcPoint(const KyGePoint3d& p) { return setPoint(arc_, p); }
  // In [0, 2 pi): counter-clockwise from the first leg to the second when the arc point lies in
  // that sector (or on a leg), otherwise the other way round.
  double measurement() const override;

 protected:
  std::vector<std::pair<const char*, KyGePoint3d*>> definingPoints() override;

 private:
  KyGePoint3d center_, x1_, x2_, arc_;
};

// The radius from the centre to the chord point.
class KY_HOST_API KyDbRadialDimension : public KyDbDimension {
  KY_RX_DECLARE_MEMBERS(KyDbRadialDimension);

 public:
  KyDbRadialDimension() = default;
  KyDbRadialDimension(const KyGePoint3d& center, const KyGePoint3d& chord, double leader)
      : center_(center), chord_(chord), leader_(leader) {}
  KyGePoint3d center() const { return center_; }
  KyGePoint3d chordPoint() const { return chord_; }
  double leaderLength() const { return leader_; }
  Zelv::ErrorStatus setCenter(const KyGePoint3d& p) { return setPoint(center_, p); }
  Zelv::ErrorStatus setChordPoint(const KyGePoint3d& p) { return setPoint(chord_, p); }
  Zelv::ErrorStatus setLeaderLength(double l);
  double measurement() const override;

 protected:
  std::vector<std::pair<const char*, KyGePoint3d*>> definingPoints() override;
  void extraOut(KyDbDwgFiler* f) const override;
  void extraIn(KyDbDwgFiler* f) override;
  std::wstring extraText() const override;
  void extraTransform(const KyGeMatrix3d& m) override;

  KyGePoint3d center_, chord_;
  double leader_ = 0;
};

// The diameter between the chord point and the far chord point.
class KY_HOST_API KyDbDiametricDimension : public KyDbRadialDimension {
  KY_RX_DECLARE_MEMBERS(KyDbDiametricDimension);

 public:
  KyDbDiametricDimension() = default;
  KyDbDiametricDimension(const KyGePoint3d& chord, const KyGePoint3d& farChord, double leader)
      : KyDbRadialDimension(farChord, chord, leader) {}
  KyGePoint3d farChordPoint() const { return center_; }
  Zelv::ErrorStatus setFarChordPoint(const KyGePoint3d& p) { return setPoint(center_, p); }
  double measurement() const override;

 protected:
  std::vector<std::pair<const char*, KyGePoint3d*>> definingPoints() override;
};

// A dimension a jig shows while it drags, with what the jig needs to know of it. The record
// owns its dimension, which belongs to no database.
class KY_HOST_API KyDbDimData {
 public:
  enum Flags { kEditable = 1, kInvisible = 2, kFocal = 4 };
  KyDbDimData() = default;
  explicit KyDbDimData(KyDbDimension* dim, int flags = 0, std::int64_t appData = 0)
      : dim_(dim), flags_(flags), appData_(appData) {}
  KyDbDimData(const KyDbDimData&) = delete;
  KyDbDimData& operator=(const KyDbDimData&) = delete;
  KyDbDimension* dimension() const { return dim_.get(); }
  void setDimension(KyDbDimension* dim) { dim_.reset(dim); }
  int bitFlags() const { return flags_; }
  void setBitFlags(int flags) { flags_ = flags; }
  bool isEditable() const { return (flags_ & kEditable) != 0; }
  bool isInvisible() const { return (flags_ & kInvisible) != 0; }
  bool isFocal() const { return (flags_ & kFocal) != 0; }
  // What the jig keeps to tell its dimensions apart.
  std::int64_t appData() const { return appData_; }
  void setAppData(std::int64_t v) { appData_ = v; }

 private:
  std::unique_ptr<KyDbDimension> dim_;
  int flags_ = 0;
  std::int64_t appData_ = 0;
};
