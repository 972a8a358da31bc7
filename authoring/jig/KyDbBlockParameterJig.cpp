/*
 * Drives the drags that place block parameters: a sampler stores the cursor's point in dragged_ or
 * labelPoint_, and update then writes the stored points into the entity being shown. Where a drag
 * has two stages, stage_ 0 asks for the end point and stage_ 1 for the label; the methods here
 * read stage_ but do not advance it. base_ has to be set before sampling, since end points are
 * measured from it and refused when they fall on it. The preview setup and the erasing of its
 * temporary linetype also serve the stretch frame jig.
 */
#include "authoring/jig/KyDbBlockParameterJig.h"

#include <cmath>
#include <optional>

#include "ky/kydbdynparam.h"
#include "ky/kydbdynsvc.h"
#include "ky/kydbsymtb.h"
#include "ky/kydbundo.h"
#include "ky/kygecurve.h"

#include "authoring/jig/KyAeJigSupport.h"
#include "editor/util/KyAeUtilHost.h"
#include "editor/util/KyAeUtilView.h"

const wchar_t* const kyAeTempJigLinetypeName = L"{f72375cc-4363-4d63-987e-ec82646fff03}";

double kyAeSignedLabelOffset(const KyGePoint3d& base, const KyGePoint3d& end,
                             const KyGePoint3d& label) {
  // Coincident ends have no normal, so the plain distance stands in and is never negative.
  // Otherwise the offset is the label's distance from the line through both ends, signed by its
  // side: for (0,0), (10,0) and a label at (4,3) its size is 3.
  if (base.isEqualTo(end)) return label.distanceTo(base);
  const KyGeVector3d normal = (end - base).normal().perpVector();
  return (label - base).dotProduct(normal);
}

void kyAeEraseTempJigLinetype(KyDbDatabase* db, const KyDbObjectId& id) {
  if (id.isNull()) return;
  // The record is the editor's own scaffolding: its end stays out of the undo stream, as its
  // making did.
  std::optional<KyDbUndoRecordingOff> off;
  // Declared outside the if so that recording stays off until the function returns, past the erase
  // and the close.
  if (db) off.emplace(db);
  KyDbObject* rec = nullptr;
  // The last argument lets an erased record open too, which the isErased test below relies on.
  if (kydbOpenKyDbObject(rec, id, KyDb::kForWrite, true) != Zelv::eOk) return;
  // Another jig sharing the name may have erased it already.
  if (!rec->isErased()) (void)rec->erase(true);
  rec->close();
}

void kyAeSetUpJigPreview(KyDbDatabase* db, KyDbEntity* preview, bool dashed, KyDbObjectId& id) {
  if (!preview) return;
  KyDbObjectId made;
  // The caller's id is set only on success. After a failure it keeps its value, and a null id
  // makes kyAeEraseTempJigLinetype do nothing.
  if (KyAeUtil::getOrCreateLinetype(kyAeTempJigLinetypeName, made, dashed) == Zelv::eOk) {
    id = made;
    (void)preview->setLinetype(made);
  }
  (void)preview->setColorIndex(static_cast<short>(kydbGetAuthoringEntityColor(0)));
  const double ltscale = db ? db->ltscale() : 1.0;
  double scale = 1.0;
  // Dividing by the drawing's own linetype scale cancels its effect, so the pattern keeps its size
  // on screen at any zoom. At 0.2 units per pixel and an ltscale of 2 the scale is 30 * 0.2 / 2 =
  // 3. A zero ltscale would divide by zero and leaves the scale at 1; without a viewport the
  // factor is a plain 30.
  if (ltscale != 0) {
    const double viewScale = kyAeViewportScaleValue();
    scale = (viewScale > 0 ? 30.0 * viewScale : 30.0) / ltscale;
  }
  (void)preview->setLinetypeScale(scale, true);
}

// ---- Base ---------------------------------------------------------------------------------------

KyDbBlockParameterJig::KyDbBlockParameterJig(KyDbDatabase* db, KyDbBlockParameterEntity* entity)
    : db_(db), entity_(entity), linetypeName_(kyAeTempJigLinetypeName) {}

KyDbBlockParameterJig::~KyDbBlockParameterJig() {
  // Members of a derived jig are destroyed before this body runs, so the flip jig's preview line
  // is gone by the time its linetype is erased.
  kyAeEraseTempJigLinetype(db_, linetypeId_);
}

void KyDbBlockParameterJig::setUpPreview(KyDbEntity* preview) {
  kyAeSetUpJigPreview(db_, preview, false, linetypeId_);
}

KyEdJig::DragStatus KyDbBlockParameterJig::acquireFromBase(KyGePoint3d& point) {
  setUserInputControls(controls_);
  // Giving base_ as the base point draws the rubber band from it to the cursor.
  return acquirePoint(point, base_);
}

KyEdJig::DragStatus KyDbBlockParameterJig::sampleEndPoint(int controls) {
  controls_ = controls;
  KyGePoint3d p;
  const DragStatus st = acquireFromBase(p);
  if (st != kNormal) return st;
  // An end on the base would make a parameter of no length. The sample is turned down and dragged_
  // keeps the last good point.
  if (p.isEqualTo(base_)) return kOther;
  if (p.isEqualTo(dragged_)) return kNoChange;
  dragged_ = p;
  return kNormal;
}

KyEdJig::DragStatus KyDbBlockParameterJig::sampleLabelPoint(bool defaultOnEnter) {
  controls_ = kLabelControls;
  setUserInputControls(controls_);
  KyGePoint3d p;
  const DragStatus st = acquirePoint(p);
  // Enter counts as picking the default label point, and p then goes through the same comparison
  // as a picked one. Without defaultOnEnter the null status goes back to the caller and the label
  // stays put.
  if (st == kNull && defaultOnEnter) {
    p = defaultLabelPoint();
  } else if (st != kNormal) {
    return st;
  }
  if (p.isEqualTo(labelPoint_)) return kNoChange;
  labelPoint_ = p;
  return kNormal;
}

KyEdJig::DragStatus KyDbBlockParameterJig::sampleLinearStages() {
  if (stage_ == 0) return sampleEndPoint(kEndControls);
  if (stage_ == 1) return sampleLabelPoint(true);
  return kNormal;
}

KyGePoint3d KyDbBlockParameterJig::defaultLabelPoint() const {
  // The default label stands off the middle of the span, at right angles to it: for ends (0,0) and
  // (10,0) it starts from (5,0). kydbGetParamScale turns the 30 into the distance used.
  const KyGePoint3d mid = base_ + (dragged_ - base_) * 0.5;
  const KyGeVector3d d = dragged_ - base_;
  KyGeVector3d n = d.length() > 0 ? d.perpVector() : d;
  n = n.normal();
  return mid + n * kydbGetParamScale(30.0);
}

KyDbBlock2PtParameterEntity* KyDbBlockParameterJig::writeEnds() const {
  KyDbBlock2PtParameterEntity* e = KyDbBlock2PtParameterEntity::cast(entity_);
  // Null tells the caller that the entity is not a two-point parameter and nothing was written.
  // The base and XY jigs report that as a failed update, while the linear and angular ones still
  // answer true.
  if (!e) return nullptr;
  (void)e->setBasePoint(base_);
  (void)e->setEndPoint(dragged_);
  return e;
}

KyEdJig::DragStatus KyDbBlockParameterJig::sampler() {
  return sampleEndPoint(controls_);
}

bool KyDbBlockParameterJig::update() {
  return writeEnds() != nullptr;
}

KyDbEntity* KyDbBlockParameterJig::entity() const {
  return entity_;
}

// ---- Point --------------------------------------------------------------------------------------

KyEdJig::DragStatus KyDbBlockPointParameterJig::sampler() {
  setUserInputControls(controls_);
  KyGePoint3d p;
  // Ortho needs a point to measure from, so the base is passed only while ORTHOMODE is 1; a
  // variable that cannot be read counts as off.
  const bool ortho = KyAeUtil::readVarAs<short>(L"ORTHOMODE").value_or(0) == 1;
  const DragStatus st = ortho ? acquirePoint(p, base_) : acquirePoint(p);
  if (st != kNormal) return st;
  if (p.isEqualTo(dragged_)) return kNoChange;
  dragged_ = p;
  return kNormal;
}

bool KyDbBlockPointParameterJig::update() {
  // Here base_ is the location of the parameter itself and the dragged point is its label, so
  // there is no end point to write.
  KyDbBlockPointParameterEntity* e = KyDbBlockPointParameterEntity::cast(entity_);
  if (!e) return false;
  (void)e->setLocation(base_);
  (void)e->setLabelLocation(dragged_);
  return true;
}

// ---- XY -----------------------------------------------------------------------------------------

KyDbBlockXYParameterJig::KyDbBlockXYParameterJig(KyDbDatabase* db, KyDbBlockParameterEntity* entity)
    : KyDbBlockParameterJig(db, entity) {
  controls_ = 128;
}

KyEdJig::DragStatus KyDbBlockXYParameterJig::sampler() {
  KyGePoint3d p;
  const DragStatus st = acquireFromBase(p);
  if (st != kNormal) return st;
  // A corner on either axis through the base would make a parameter of no width or height.
  constexpr double kMinSide = 1e-6;
  // The test also covers a corner on the base itself, which sampleEndPoint checks separately. With
  // the base at (0,0), (5,0) is refused and (5,3) accepted.
  if (std::fabs(p.x - base_.x) < kMinSide || std::fabs(p.y - base_.y) < kMinSide) return kOther;
  if (p.isEqualTo(dragged_)) return kNoChange;
  dragged_ = p;
  return kNormal;
}

bool KyDbBlockXYParameterJig::update() {
  return writeEnds() != nullptr;
}

// ---- Linear family ------------------------------------------------------------------------------

KyEdJig::DragStatus KyDbBlockLinearParameterJig::sampler() {
  return sampleLinearStages();
}

// The offset of a linear constraint follows the side the label is dragged to: beside the
// measured span it measures horizontally, above or below it vertically.
static void writeLinearConstraintLabel(KyDbBlockLinearConstraintParameterEntity* e,
                                       const KyGePoint3d& b, const KyGePoint3d& end,
                                       const KyGePoint3d& l) {
  const double xmin = std::fmin(b.x, end.x), xmax = std::fmax(b.x, end.x);
  const double ymin = std::fmin(b.y, end.y), ymax = std::fmax(b.y, end.y);
  // For a span from (0,0) to (10,4), a label at (12,2) is beside it in x and gives type 1 with
  // offset 12; one at (5,9) gives type 0 with offset 9. At (12,9), off a corner, neither flag
  // holds and the type stays, so the dimension does not flicker between the two while the label
  // passes a corner.
  const bool besideX = (l.x < xmin || l.x > xmax) && ymin < l.y && l.y < ymax;
  const bool besideY = (l.y < ymin || l.y > ymax) && xmin < l.x && l.x < xmax;
  int type = e->linearConstraintType();
  if (type == 0 && besideX)
    type = 1;
  else if (type == 1 && besideY)
    type = 0;
  if (type != e->linearConstraintType()) (void)e->setLinearConstraintType(type);
  (void)e->setDimensionOffset(type == 1 ? l.x - b.x : l.y - b.y);
}

// A circle's dimension keeps its radius and turns the end towards the label; the offset is how
// far the label lies beyond the circle.
static void writeCircleLabel(KyDbBlockConstraintParameterEntity* e, const KyGePoint3d& centre,
                             double r, const KyGePoint3d& l, bool diameter) {
  // A label on the centre has no direction, so the x axis is used. With centre (0,0), r 5 and a
  // label at (0,8), the end becomes (0,5), the base of a diameter (0,-5) and the offset 3; a label
  // inside the circle gives a negative offset.
  const KyGeVector3d u = l.isEqualTo(centre) ? KyGeVector3d::kXAxis : (l - centre).normal();
  (void)e->setEndPoint(centre + u * r);
  if (diameter) (void)e->setBasePoint(centre - u * r);
  (void)e->setDimensionOffset(l.distanceTo(centre) - r);
}

void KyDbBlockLinearParameterJig::writeLabelStage(KyDbBlock2PtParameterEntity* e) const {
  const KyGePoint3d& b = base_;
  const KyGePoint3d& end = dragged_;
  const KyGePoint3d& l = labelPoint_;
  // The first cast that succeeds decides how the label is turned into an offset; an entity of none
  // of these kinds keeps its label.
  if (auto* linear = KyDbBlockLinearParameterEntity::cast(e)) {
    (void)linear->setLabelOffset(kyAeSignedLabelOffset(b, end, l));
  } else if (auto* aligned = KyDbBlockAlignedConstraintParameterEntity::cast(e)) {
    (void)aligned->setDimensionOffset(kyAeSignedLabelOffset(b, end, l));
  } else if (auto* horizontal = KyDbBlockHorizontalConstraintParameterEntity::cast(e)) {
    (void)horizontal->setDimensionOffset(l.y - b.y);
  } else if (auto* vertical = KyDbBlockVerticalConstraintParameterEntity::cast(e)) {
    (void)vertical->setDimensionOffset(l.x - b.x);
  } else if (auto* lc = KyDbBlockLinearConstraintParameterEntity::cast(e)) {
    writeLinearConstraintLabel(lc, b, end, l);
  } else if (auto* radial = KyDbBlockRadialConstraintParameterEntity::cast(e)) {
    writeCircleLabel(radial, b, end.distanceTo(b), l, false);
  } else if (auto* diametric = KyDbBlockDiametricConstraintParameterEntity::cast(e)) {
    // The dragged ends span the diameter, so (0,0) and (10,0) give centre (5,0) and radius 5.
    const KyGePoint3d c = b + (end - b) * 0.5;
    writeCircleLabel(diametric, c, end.distanceTo(c), l, true);
  }
}

bool KyDbBlockLinearParameterJig::update() {
  if (!entity_) return false;
  KyDbBlock2PtParameterEntity* e = writeEnds();
  // The ends have to be written first, because the circle cases replace them with turned ones.
  // Those are worked out from base_ and dragged_, which stay as sampled, so repeated updates do
  // not drift.
  if (e && stage_ == 1) writeLabelStage(e);
  return true;
}

bool KyDbBlockPolarParameterJig::update() {
  KyDbBlockPolarParameterEntity* e = KyDbBlockPolarParameterEntity::cast(entity_);
  if (!e) return false;
  (void)writeEnds();
  if (stage_ == 1) (void)e->setLabelOffset(kyAeSignedLabelOffset(base_, dragged_, labelPoint_));
  return true;
}

// ---- Alignment ----------------------------------------------------------------------------------

KyEdJig::DragStatus KyDbBlockAlignmentParameterJig::sampler() {
  // The keywords must be in place before the point is asked for; a keyword answer then comes back
  // through sampleEndPoint as its status, with dragged_ unchanged.
  setKeywordList(keywords_.GetString());
  return sampleEndPoint(131);
}

bool KyDbBlockAlignmentParameterJig::update() {
  KyDbBlockAlignmentParameterEntity* e = KyDbBlockAlignmentParameterEntity::cast(entity_);
  if (!e) return false;
  (void)writeEnds();
  (void)e->setAlignmentType(alignmentType_);
  return true;
}

// ---- Flip ---------------------------------------------------------------------------------------

KyDbBlockFlipParameterJig::KyDbBlockFlipParameterJig(KyDbDatabase* db,
                                                     KyDbBlockParameterEntity* entity)
    : KyDbBlockParameterJig(db, entity), preview_(std::make_unique<KyDbLine>()) {
  // The linetype made here is recorded in the base class, whose destructor erases it.
  setUpPreview(preview_.get());
}

KyDbBlockFlipParameterJig::~KyDbBlockFlipParameterJig() = default;

KyEdJig::DragStatus KyDbBlockFlipParameterJig::sampler() {
  if (stage_ == 0) return sampleEndPoint(kEndControls);
  // Enter has no default label here, unlike in the linear drag, and is handed back as the null
  // status.
  if (stage_ == 1) return sampleLabelPoint(false);
  return kNormal;
}

bool KyDbBlockFlipParameterJig::update() {
  KyDbBlockFlipParameterEntity* e = KyDbBlockFlipParameterEntity::cast(entity_);
  if (!e) return false;
  (void)writeEnds();
  // With the base at (2,0) and the end at (5,0) the line runs from (-1,0) to (5,0).
  if (stage_ == 0) {
    // The flip line runs through the base, from the mirror of the end to the end.
    (void)preview_->setStartPoint(base_ + (base_ - dragged_));
    (void)preview_->setEndPoint(dragged_);
  } else {
    (void)e->setLabelLocation(labelPoint_);
  }
  return true;
}

KyDbEntity* KyDbBlockFlipParameterJig::entity() const {
  // Only the line is shown in the first stage, but update writes the entity's ends all along, so
  // they are current when the second stage shows it.
  return stage_ == 0 ? static_cast<KyDbEntity*>(preview_.get()) : entity_;
}

// ---- Angular constraint -------------------------------------------------------------------------

KyDbBlockAngularConstraintParameterJig::KyDbBlockAngularConstraintParameterJig(
    KyDbDatabase* db, KyDbBlockParameterEntity* entity, const KyArray<KyDbFullSubentPath>& paths)
    : KyDbBlockParameterJig(db, entity), paths_(paths) {}

KyEdJig::DragStatus KyDbBlockAngularConstraintParameterJig::sampler() {
  return sampleLinearStages();
}

bool KyDbBlockAngularConstraintParameterJig::update() {
  if (!entity_) return false;
  if (!writeEnds()) return true;
  if (stage_ != 1) return true;
  auto* e = KyDbBlockAngularConstraintParameterEntity::cast(entity_);
  // A geometry error makes the update fail; an entity of another kind has nothing more to write
  // and counts as done.
  return !e || angleGeometry(e) == KyRt::kNorm;
}

int KyDbBlockAngularConstraintParameterJig::angleGeometry(
    KyDbBlockAngularConstraintParameterEntity* e) const {
  const KyGePoint3d& l = labelPoint_;
  // Without exactly two picked objects the angle is defined by points: third_ goes in along with
  // the ends that writeEnds has set.
  if (paths_.length() != 2) {
    (void)e->setAngleGeometry(false, third_, l);
    return KyRt::kNorm;
  }
  for (int i = 0; i < 2; ++i)
    if (paths_[i].subentId().type() != KyDb::kEdgeSubentType) return KyRt::kNorm;
  (void)e->setAngleGeometry(true, e->vertex(), l);
  // The label is already written with the vertex the entity had. If a line or the meeting point
  // cannot be found below, that vertex and the ends from writeEnds remain.
  KyAeJigLine lines[2];
  for (int i = 0; i < 2; ++i)
    if (!kyAeEdgeLineOfPath(paths_[i], lines[i])) return KyRt::kError;
  KyGePoint3d c;
  // A label on the vertex is refused as well, since it would give a radius of 0 and put both ends
  // on the vertex.
  if (!kyAeIntersectLines(lines[0], lines[1], c) || l.isEqualTo(c)) return KyRt::kError;
  // Both ends lie at the label's distance from the vertex, on the circle through the label, and
  // replace those from writeEnds. For lines along x and y meeting at (0,0) and a label at (3,4), r
  // is 5 and the ends are (5,0) and (0,5).
  const double r = l.distanceTo(c);
  (void)e->setBasePoint(kyAePointOnLineFacing(lines[0], lines[1], c, r, l));
  (void)e->setEndPoint(kyAePointOnLineFacing(lines[1], lines[0], c, r, l));
  (void)e->setAngleGeometry(true, c, l);
  return KyRt::kNorm;
}
