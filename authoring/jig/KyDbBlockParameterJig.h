// The placement jigs of block parameters: a prompt drags one to turn the cursor into the next
// point, distance or angle of the parameter it places, and the jig writes the values into the
// parameter's authoring entity. The prompt owns the jig, sets base point, label and stage before
// each drag and reads the results back.
#pragma once

#include <cstdint>
#include <memory>

#include "ky/kydb.h"
#include "ky/kydbdim.h"
#include "ky/kydbents.h"
#include "ky/kydbsubent.h"
#include "ky/kyedjig.h"
#include "ky/kyge.h"
#include "ky/kymfc.h"
#include "ky/kytypes.h"

class KyDbBlockParameterEntity;
class KyDbBlock2PtParameterEntity;
class KyDbBlockAngularConstraintParameterEntity;

// The name of the temporary linetype every preview of the placement and stretch-frame jigs
// shares; the first jig deleted erases the record.
extern const wchar_t* const kyAeTempJigLinetypeName;

// Signed distance of the label point from the line through base and end (the distance to the
// base when both coincide).
double kyAeSignedLabelOffset(const KyGePoint3d& base, const KyGePoint3d& end,
                             const KyGePoint3d& label);

// Erases the temporary linetype with undo recording off, so that neither its making nor its
// erasing enters the undo stream. Nothing when the id is null.
void kyAeEraseTempJigLinetype(KyDbDatabase* db, const KyDbObjectId& id);

// Gives a preview entity the temporary linetype (dashed or dotted), the authoring colour and
// the linetype scale of the current view; answers the linetype id through id.
void kyAeSetUpJigPreview(KyDbDatabase* db, KyDbEntity* preview, bool dashed, KyDbObjectId& id);

class KyDbBlockParameterJig : public KyEdJig {
 public:
  KyDbBlockParameterJig(KyDbDatabase* db, KyDbBlockParameterEntity* entity);
  ~KyDbBlockParameterJig() override;

  DragStatus sampler() override;
  bool update() override;
  KyDbEntity* entity() const override;

  KyDbDatabase* database() const { return db_; }
  KyDbBlockParameterEntity* parameterEntity() const { return entity_; }

  const KyString& label() const { return label_; }
  void setLabel(const KyString& label) { label_ = label; }
  const KyGePoint3d& basePoint() const { return base_; }
  void setBasePoint(const KyGePoint3d& p) { base_ = p; }
  const KyGePoint3d& draggedPoint() const { return dragged_; }
  void setDraggedPoint(const KyGePoint3d& p) { dragged_ = p; }
  const KyGePoint3d& thirdPoint() const { return third_; }
  void setThirdPoint(const KyGePoint3d& p) { third_ = p; }
  const KyGePoint3d& labelPoint() const { return labelPoint_; }
  void setLabelPoint(const KyGePoint3d& p) { labelPoint_ = p; }
  unsigned stage() const { return stage_; }
  void setStage(unsigned stage) { stage_ = stage; }
  int inputControls() const { return controls_; }
  void setInputControls(int controls) { controls_ = controls; }
  const CString& tempLinetypeName() const { return linetypeName_; }
  const KyDbObjectId& tempLinetypeId() const { return linetypeId_; }

 protected:
  // Controls of the end-point and label stages.
  static constexpr int kEndControls = 129;
  static constexpr int kLabelControls = 130;

  // Hands the held controls to the host and acquires a point from the base point.
  DragStatus acquireFromBase(KyGePoint3d& point);
  // Stage 0 of the two-point jigs: the end point from the base point; refused on the base,
  // unchanged on the dragged point.
  DragStatus sampleEndPoint(int controls);
  // The label stage: the label point; unchanged on the label point. With defaultOnEnter, Enter
  // takes the default label point of the linear family.
  DragStatus sampleLabelPoint(bool defaultOnEnter);
  // The stages of the linear family: 0 the end point, 1 the label point (Enter takes the
  // default one), any other stage nothing.
  DragStatus sampleLinearStages();
  // The default label point: the midpoint of base and end, moved off the line by the parameter
  // scale.
  KyGePoint3d defaultLabelPoint() const;
  // Makes the temporary linetype and gives the preview its look.
  void setUpPreview(KyDbEntity* preview);
  // Writes base and end into a two-point entity and answers it; null when the entity is none.
  KyDbBlock2PtParameterEntity* writeEnds() const;

  KyDbDatabase* db_;
  KyDbBlockParameterEntity* entity_;
  KyString label_;
  KyGePoint3d base_;
  KyGePoint3d dragged_;
  KyGePoint3d third_;
  CString linetypeName_;
  KyDbObjectId linetypeId_;
  unsigned stage_ = 0;
  KyGePoint3d labelPoint_;
  int controls_ = 129;
};

class KyDbBlockPointParameterJig : public KyDbBlockParameterJig {
 public:
  using KyDbBlockParameterJig::KyDbBlockParameterJig;
  DragStatus sampler() override;
  bool update() override;
};

class KyDbBlockXYParameterJig : public KyDbBlockParameterJig {
 public:
  KyDbBlockXYParameterJig(KyDbDatabase* db, KyDbBlockParameterEntity* entity);
  DragStatus sampler() override;
  bool update() override;

  // The two texts the XY prompt keeps between its stages (the X and the Y label).
  const KyString& xText() const { return xText_; }
  void setXText(const KyString& s) { xText_ = s; }
  const KyString& yText() const { return yText_; }
  void setYText(const KyString& s) { yText_ = s; }

 private:
  KyString xText_, yText_;
};

class KyDbBlockLinearParameterJig : public KyDbBlockParameterJig {
 public:
  using KyDbBlockParameterJig::KyDbBlockParameterJig;
  DragStatus sampler() override;
  bool update() override;

  // The text the linear and constraint prompts keep between stages.
  const KyString& linearText() const { return text_; }
  void setLinearText(const KyString& s) { text_ = s; }

 protected:
 private:
  void writeLabelStage(KyDbBlock2PtParameterEntity* e) const;

  KyString text_;
};

class KyDbBlockPolarParameterJig : public KyDbBlockLinearParameterJig {
 public:
  using KyDbBlockLinearParameterJig::KyDbBlockLinearParameterJig;
  bool update() override;
};

class KyDbBlockAlignmentParameterJig : public KyDbBlockParameterJig {
 public:
  using KyDbBlockParameterJig::KyDbBlockParameterJig;
  DragStatus sampler() override;
  bool update() override;

  int alignmentType() const { return alignmentType_; }
  void setAlignmentType(int type) { alignmentType_ = type; }
  const CString& keywords() const { return keywords_; }
  void setKeywords(const CString& list) { keywords_ = list; }

 private:
  int alignmentType_ = 1;
  CString keywords_;
};

class KyDbBlockFlipParameterJig : public KyDbBlockParameterJig {
 public:
  KyDbBlockFlipParameterJig(KyDbDatabase* db, KyDbBlockParameterEntity* entity);
  ~KyDbBlockFlipParameterJig() override;
  DragStatus sampler() override;
  bool update() override;
  KyDbEntity* entity() const override;

  const KyDbLine* previewLine() const { return preview_.get(); }

 private:
  std::unique_ptr<KyDbLine> preview_;
};

class KyDbBlockRotationParameterJig : public KyDbBlockParameterJig {
 public:
  KyDbBlockRotationParameterJig(KyDbDatabase* db, KyDbBlockParameterEntity* entity);
  ~KyDbBlockRotationParameterJig() override;
  DragStatus sampler() override;
  bool update() override;
  KyDbEntity* entity() const override;
  KyDbDimDataPtrArray* dimData(double pixelSize) override;
  Zelv::ErrorStatus setDimValue(const KyDbDimData* dimData, double dimValue) override;

  const KyDbCircle* previewCircle() const { return preview_.get(); }
  double radius() const { return radius_; }
  void setRadius(double r) { radius_ = r; }
  double baseAngle() const { return baseAngle_; }
  void setBaseAngle(double a) { baseAngle_ = a; }
  double rotationAngle() const { return rotationAngle_; }
  void setRotationAngle(double a) { rotationAngle_ = a; }
  double labelDistance() const { return labelDistance_; }
  void setLabelDistance(double d) { labelDistance_ = d; }
  const CString& keywords() const { return keywords_; }
  void setKeywords(const CString& list) { keywords_ = list; }
  // The dynamic dimensions built last; null when none are.
  const KyDbDimDataPtrArray* dimensions() const { return dims_.get(); }

 private:
  // B + (r, 0, 0) rotated by a about Z around B.
  KyGePoint3d pointAt(double a) const;
  KyGePoint3d arcPoint(const KyGePoint3d& q1, const KyGePoint3d& q2, double a) const;
  void setDimensionPoints(KyDb3PointAngularDimension* dim, std::int64_t which) const;
  void buildDimension(std::int64_t which);
  void refreshDimensions();
  void deleteDimensions();
  DragStatus sampleAngle(double& angle, bool withKeywords);
  DragStatus sampleLabelDistance();

  std::unique_ptr<KyDbCircle> preview_;
  double radius_ = 0;
  double baseAngle_ = 0;
  double rotationAngle_ = 0;
  CString keywords_;
  double labelDistance_ = 0;
  std::unique_ptr<KyDbDimDataPtrArray> dims_;
  // The stage whose list dims_ holds.
  static constexpr unsigned kNoStage = ~0u;
  unsigned dimsStage_ = kNoStage;
};

class KyDbBlockAngularConstraintParameterJig : public KyDbBlockParameterJig {
 public:
  KyDbBlockAngularConstraintParameterJig(KyDbDatabase* db, KyDbBlockParameterEntity* entity,
                                         const KyArray<KyDbFullSubentPath>& paths);
  DragStatus sampler() override;
  bool update() override;

  const KyString& angularText() const { return angularText_; }
  void setAngularText(const KyString& s) { angularText_ = s; }
  const KyArray<KyDbFullSubentPath>& paths() const { return paths_; }

  // Writes the angle geometry for the label point: 5100, or -5001 when two lines picked do not
  // meet or meet at the label point.
  int angleGeometry(KyDbBlockAngularConstraintParameterEntity* e) const;

 private:
  KyString angularText_;
  KyArray<KyDbFullSubentPath> paths_;
};
