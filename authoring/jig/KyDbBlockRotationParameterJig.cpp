// The rotation jig: stage 0 the radius, 1 the rotation angle, 2 the base angle, 3 the label
// location; the angles are shown as dynamic dimensions the user may type into.
#include <cmath>
#include <numbers>

#include "ky/kydbdynparam.h"
#include "ky/kydbdynsvc.h"
#include "ky/kyed.h"

#include "authoring/jig/KyAeJigSupport.h"
#include "authoring/jig/KyDbBlockParameterJig.h"
#include "editor/util/KyAeUtilHost.h"

namespace {

// Serves as a length tolerance for the radius in stage 0 and as an angle tolerance for the zero
// test in the label stage.
constexpr double kAngleTol = 1e-6;
constexpr int kRadiusControls = 195;
constexpr int kLabelDistanceControls = 194;
// Which angle a dimension record shows.
constexpr std::int64_t kBaseAngleDim = 0;
constexpr std::int64_t kRotationAngleDim = 1;
constexpr int kDimFlags = KyDbDimData::kEditable | KyDbDimData::kFocal;

// Measures from the base point, not from the circle, so update() has to subtract the radius to get
// the label offset. If the scale call gives 3 and r is 5, the label lies 8 from the base and the
// offset written is 3.
double defaultLabelDistance(double r) {
  return kydbGetParamScale(30.0) + r;
}

// A variable that cannot be read counts as 0, so dynamic input is then taken as off and no
// dimensions are built.
bool dynamicInputOn() {
  return KyAeUtil::readVarAs<short>(L"DYNMODE").value_or(0) != 0;
}

}  // namespace

// The radius starts at the one Enter gives and the label just outside it, so that an update
// before the first sample draws a sound circle.
KyDbBlockRotationParameterJig::KyDbBlockRotationParameterJig(KyDbDatabase* db,
                                                             KyDbBlockParameterEntity* entity)
    : KyDbBlockParameterJig(db, entity),
      preview_(std::make_unique<KyDbCircle>()),
      radius_(1.0),
      labelDistance_(defaultLabelDistance(1.0)) {
  setUpPreview(preview_.get());
}

// The list holds plain pointers, so dropping dims_ alone would free the array and leave its
// records behind.
KyDbBlockRotationParameterJig::~KyDbBlockRotationParameterJig() {
  deleteDimensions();
}

// Angles count from the X direction at the base point. With base (10,0,0), radius 5 and a quarter
// turn the result is (10,5,0).
KyGePoint3d KyDbBlockRotationParameterJig::pointAt(double a) const {
  return KyGeMatrix3d::rotation(a, KyGeVector3d::kZAxis, base_) *
         (base_ + KyGeVector3d(radius_, 0, 0));
}

// Finds the point halfway along the sweep from q1, which tells the dimension which of the two arcs
// to show. For an angle of a quarter turn, q1 turns by an eighth counterclockwise; when the value
// set runs clockwise, it turns by three eighths the other way. Coinciding points span no arc, so
// q1 itself is returned.
KyGePoint3d KyDbBlockRotationParameterJig::arcPoint(const KyGePoint3d& q1, const KyGePoint3d& q2,
                                                    double a) const {
  if (q1.isEqualTo(q2)) return q1;
  const KyDbBlockParamValueSet* set = entity_ ? &entity_->valueSet() : nullptr;
  const bool clockwise = set && set->angDir() != 0;
  const double half = clockwise ? (2 * std::numbers::pi - a) * 0.5 : a * 0.5;
  const KyGeVector3d axis = clockwise ? -KyGeVector3d::kZAxis : KyGeVector3d::kZAxis;
  return KyGeMatrix3d::rotation(half, axis, base_) * q1;
}

// The base angle is measured from the X direction, the rotation angle from the base angle onward.
// With a base angle of 30 degrees and a rotation of 45, the second dimension spans 30 to 75
// degrees.
void KyDbBlockRotationParameterJig::setDimensionPoints(KyDb3PointAngularDimension* dim,
                                                       std::int64_t which) const {
  const KyGePoint3d q1 =
      which == kBaseAngleDim ? base_ + KyGeVector3d(radius_, 0, 0) : pointAt(baseAngle_);
  const KyGePoint3d q2 =
      which == kBaseAngleDim ? pointAt(baseAngle_) : pointAt(baseAngle_ + rotationAngle_);
  const double a = which == kBaseAngleDim ? baseAngle_ : rotationAngle_;
  (void)dim->setCenterPoint(base_);
  (void)dim->setXLine1Point(q1);
  (void)dim->setXLine2Point(q2);
  (void)dim->setArcPoint(arcPoint(q1, q2, a));
}

void KyDbBlockRotationParameterJig::deleteDimensions() {
  if (dims_)
    for (int i = 0; i < dims_->length(); ++i) delete (*dims_)[i];
  dims_.reset();
  dimsStage_ = kNoStage;
}

// The record takes the released dimension and keeps in its app data which angle it shows;
// refreshDimensions() and setDimValue() rely on that value. With dynamic input off the old list is
// gone and none replaces it.
void KyDbBlockRotationParameterJig::buildDimension(std::int64_t which) {
  deleteDimensions();
  if (!dynamicInputOn()) return;
  auto dim = std::make_unique<KyDb3PointAngularDimension>();
  if (db_) dim->setDatabaseDefaults(db_);
  setDimensionPoints(dim.get(), which);
  if (which == kBaseAngleDim) (void)dim->setDynamicDimension(true);
  dims_ = std::make_unique<KyDbDimDataPtrArray>();
  dims_->append(new KyDbDimData(dim.release(), kDimFlags, which));
  dimsStage_ = stage_;
}

// Moves the points of the existing dimensions instead of rebuilding them, so the records and their
// flags survive the drag.
void KyDbBlockRotationParameterJig::refreshDimensions() {
  if (!dims_) return;
  for (int i = 0; i < dims_->length(); ++i) {
    const KyDbDimData* dd = (*dims_)[i];
    if (auto* dim = dd ? KyDb3PointAngularDimension::cast(dd->dimension()) : nullptr)
      setDimensionPoints(dim, dd->appData());
  }
}

// The host asks for the dimensions after every update. The list of a stage is built once, when
// the stage first asks, so that what the label stage marked on it (hidden) holds while that
// stage drags.
KyDbDimDataPtrArray* KyDbBlockRotationParameterJig::dimData(double /*pixelSize*/) {
  // Dynamic input can be switched off during a drag, so the setting is read on each request and a
  // list built earlier is dropped.
  if (!dynamicInputOn()) {
    deleteDimensions();
    return nullptr;
  }
  if (stage_ != 1 && stage_ != 2 && stage_ != 3) return dims_.get();
  if (!dims_ || dimsStage_ != stage_)
    buildDimension(stage_ == 2 ? kBaseAngleDim : kRotationAngleDim);
  return dims_.get();
}

// Stores the typed value as given; the geometry follows at the next update(). App data that
// matches neither angle changes nothing and still answers eOk.
Zelv::ErrorStatus KyDbBlockRotationParameterJig::setDimValue(const KyDbDimData* dimData,
                                                             double dimValue) {
  if (!dimData) return Zelv::eInvalidInput;
  if (dimData->appData() == kBaseAngleDim)
    baseAngle_ = dimValue;
  else if (dimData->appData() == kRotationAngleDim)
    rotationAngle_ = dimValue;
  return Zelv::eOk;
}

KyEdJig::DragStatus KyDbBlockRotationParameterJig::sampleAngle(double& angle, bool withKeywords) {
  // The list is set on each sample, also when empty, so that the keywords of the rotation stage do
  // not linger into the base angle stage.
  setKeywordList(withKeywords ? keywords_.GetString() : L"");
  double a = 0;
  DragStatus st;
  {
    KyAeHostResourceScope hostResources;
    st = acquireAngle(a, base_);
  }
  // Enter means angle zero and counts as a normal sample, so the drag ends with a valid value.
  if (st == kNull) {
    angle = 0.0;
    return kNormal;
  }
  if (st != kNormal) return st;
  a = fixangle(a);
  if (a == angle) return kNoChange;
  angle = a;
  return kNormal;
}

KyEdJig::DragStatus KyDbBlockRotationParameterJig::sampleLabelDistance() {
  if (dims_) {
    KyAeHostResourceScope hostResources;
    for (int i = 0; i < dims_->length(); ++i)
      if (KyDbDimData* dd = (*dims_)[i]) dd->setBitFlags(dd->bitFlags() | KyDbDimData::kInvisible);
  }
  // Enter keeps this default, and so does the case below in which no point is asked: a command
  // version above 1 with a rotation angle of practically zero.
  double distance = defaultLabelDistance(radius_);
  const bool ask = !(kyedGetCommandVersion() > 1 && std::fabs(rotationAngle_) < kAngleTol);
  if (ask) {
    controls_ = kLabelDistanceControls;
    setUserInputControls(controls_);
    KyGePoint3d p;
    const DragStatus st = acquirePoint(p);
    if (st == kNormal)
      distance = p.distanceTo(base_);
    else if (st != kNull)
      return st;
  }
  if (distance == labelDistance_) return kNoChange;
  labelDistance_ = distance;
  return kNormal;
}

KyEdJig::DragStatus KyDbBlockRotationParameterJig::sampler() {
  // Until the label stage the label follows the circle. This uses the radius of the preceding
  // sample, which suffices because update() in stage 0 draws only the circle.
  if (stage_ < 3) labelDistance_ = defaultLabelDistance(radius_);
  controls_ = kRadiusControls;
  setUserInputControls(controls_);
  switch (stage_) {
    case 0: {
      double d = 0;
      const DragStatus st = acquireDist(d, base_);
      if (st == kNull) {
        radius_ = 1.0;
        return kNormal;
      }
      if (st != kNormal) return st;
      // A zero radius is refused as kOther, which KyAePmtParameter::dragJig() hands on as kReject.
      if (std::fabs(d) < kAngleTol) return kOther;
      if (std::fabs(d - radius_) < kAngleTol) return kNoChange;
      radius_ = d;
      return kNormal;
    }
    case 1:
      return sampleAngle(rotationAngle_, true);
    case 2:
      return sampleAngle(baseAngle_, false);
    case 3:
      return sampleLabelDistance();
    default:
      return kNormal;
  }
}

bool KyDbBlockRotationParameterJig::update() {
  if (!preview_ || !entity_) return false;
  if (stage_ == 0) {
    (void)preview_->setCenter(base_);
    (void)preview_->setRadius(radius_);
    return true;
  }
  KyDbBlockRotationParameterEntity* e = KyDbBlockRotationParameterEntity::cast(entity_);
  if (!e) return false;
  (void)e->setBasePoint(base_);
  (void)e->setBaseAnglePoint(pointAt(baseAngle_));
  (void)e->setEndPoint(pointAt(baseAngle_ + rotationAngle_));
  (void)e->setLabelOffset(labelDistance_ - radius_);
  // The label stage drags only the label distance, so the dimension points need not move there.
  if (stage_ < 3) refreshDimensions();
  return true;
}

// The base angle stage shows the circle as stage 0 left it, while update() already writes the
// angle into the parameter entity.
KyDbEntity* KyDbBlockRotationParameterJig::entity() const {
  if (stage_ == 0 || stage_ == 2) return preview_.get();
  return entity_;
}
