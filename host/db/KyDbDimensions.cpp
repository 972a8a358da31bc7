// Dimension entities: one generic body over each class's defining points, so filing, moving,
// extents and the census digest treat every point alike.
#include <cmath>

#include "db/KyDbClassTable.h"
#include "db/KyDbInternal.h"
#include "ky/kydbdim.h"
#include "ky/kydbfiler.h"
#include "kyhost/kydbcensus.h"
#include "kyhost/kydbdimctl.h"
#include "kyhost/kyhost.h"

// Each concrete dimension class lists named pointers to its own points in definingPoints(), and
// the base class runs filing, transforming, extents and the text description over that list plus
// the text position. Scalars such as rotation and leader length join in through extraOut, extraIn,
// extraText and extraTransform. The order of the list and of the field calls is the filed order,
// so writing and reading must stay in step. Measurements are computed from the current points when
// asked for and are not filed. Constraint questions go to one query pointer shared by the
// dimensions and cleared at shutdown.
KY_RX_DEFINE_MEMBERS(KyDbDimension)
KY_RX_DEFINE_MEMBERS(KyDbAlignedDimension)
KY_RX_DEFINE_MEMBERS(KyDbRotatedDimension)
KY_RX_DEFINE_MEMBERS(KyDb2LineAngularDimension)
KY_RX_DEFINE_MEMBERS(KyDb3PointAngularDimension)
KY_RX_DEFINE_MEMBERS(KyDbRadialDimension)
KY_RX_DEFINE_MEMBERS(KyDbDiametricDimension)

namespace {

constexpr double kTwoPi = 6.28318530717958647692;
// Null means that no query is installed, and isConstraintObject() then answers false.
KyDbDimConstraintQuery gConstraintQuery = nullptr;

bool finite(const KyGePoint3d& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

std::wstring pointText(const KyGePoint3d& p) {
  return L"(" + kydbRoundedText(p.x) + L"," + kydbRoundedText(p.y) + L"," + kydbRoundedText(p.z) +
         L")";
}

// How much a transform stretches lengths in the XY plane.
double planarScale(const KyGeMatrix3d& m) {
  // The length of the transformed X unit vector: a uniform scale of 2 combined with a rotation
  // gives 2, and a plain mirror gives 1 because a length has no sign.
  return (m * KyGeVector3d::kXAxis).length();
}

// Direction in the XY plane, counted from the X axis without negative values: atan2 gives -pi/2
// for (0,-1), which becomes 3*pi/2. The z part plays no role.
double angleOf(const KyGeVector3d& v) {
  double a = std::atan2(v.y, v.x);
  return a < 0 ? a + kTwoPi : a;
}

}  // namespace

void kydbHostSetDimConstraintQuery(KyDbDimConstraintQuery query) {
  gConstraintQuery = query;
}

// ---- Dimension -------------------------------------------------------------------------------

Zelv::ErrorStatus KyDbDimension::setPoint(KyGePoint3d& field, const KyGePoint3d& p) {
  // The last argument is the validity test, false as soon as one coordinate is NaN or infinite.
  return kydbi::setField(this, field, p, finite(p));
}

Zelv::ErrorStatus KyDbDimension::setTextPosition(const KyGePoint3d& p) {
  return setPoint(textPosition_, p);
}

Zelv::ErrorStatus KyDbDimension::setDimensionText(const wchar_t* s) {
  // A null pointer is stored as empty text, which describeGeometry() leaves out.
  return kydbi::setField(this, text_, std::wstring(s ? s : L""));
}

Zelv::ErrorStatus KyDbDimension::setDynamicDimension(bool dynamic) {
  return kydbi::setField(this, dynamic_, dynamic);
}

Zelv::ErrorStatus KyDbDimension::setConstraintDynamic(bool dynamic) {
  return kydbi::setField(this, constraintDynamic_, dynamic);
}

bool KyDbDimension::isConstraintObject(bool& hasExpression, bool& isReferenceConstraint) const {
  // Cleared before the query runs, so the caller reads defined values even when none is installed.
  hasExpression = isReferenceConstraint = false;
  return gConstraintQuery && gConstraintQuery(this, hasExpression, isReferenceConstraint);
}

// Read-only view of definingPoints(), so a subclass keeps a single list for both uses. The
// pointers lead into this object and must not outlive it.
std::vector<std::pair<const char*, const KyGePoint3d*>> KyDbDimension::pointsOf() const {
  std::vector<std::pair<const char*, const KyGePoint3d*>> r;
  for (auto& [name, p] : const_cast<KyDbDimension*>(this)->definingPoints())
    r.emplace_back(name, p);
  return r;
}

Zelv::ErrorStatus KyDbDimension::transformBy(const KyGeMatrix3d& m) {
  // Tested before the first point moves, so a refused call leaves the dimension unchanged.
  if (!isWriteEnabled()) return Zelv::eInvalidOpenState;
  assertWriteEnabled();
  for (auto& [name, p] : definingPoints()) *p = m * *p;
  textPosition_ = m * textPosition_;
  // Scalars are not in the point list; a subclass that stores an angle or a length must adjust it
  // here or it will no longer match the moved points.
  extraTransform(m);
  return Zelv::eOk;
}

Zelv::ErrorStatus KyDbDimension::getGeomExtents(KyDbExtents& ext) const {
  // The caller's box is replaced, not enlarged. It covers the points and the text position, not
  // the size of the text.
  ext = KyDbExtents();
  for (auto& [name, p] : pointsOf()) ext.addPoint(*p);
  ext.addPoint(textPosition_);
  return Zelv::eOk;
}

Zelv::ErrorStatus KyDbDimension::dwgOutFields(KyDbDwgFiler* f) const {
  KyDbEntity::dwgOutFields(f);
  // The subclass's points come before the common fields, and its scalars come last; dwgInFields()
  // relies on exactly this order.
  for (auto& [name, p] : pointsOf()) {
    f->setFieldName(name);
    f->writePoint3d(*p);
  }
  f->setFieldName("text position");
  f->writePoint3d(textPosition_);
  f->setFieldName("text");
  f->writeString(text_);
  f->setFieldName("dynamic");
  f->writeBool(dynamic_);
  f->setFieldName("constraint dynamic");
  f->writeBool(constraintDynamic_);
  extraOut(f);
  return f->filerStatus();
}

Zelv::ErrorStatus KyDbDimension::dwgInFields(KyDbDwgFiler* f) {
  KyDbEntity::dwgInFields(f);
  // The list holds pointers to the members themselves, so each read lands directly in the object.
  for (auto& [name, p] : definingPoints()) {
    f->setFieldName(name);
    f->readPoint3d(p);
  }
  f->setFieldName("text position");
  f->readPoint3d(&textPosition_);
  f->setFieldName("text");
  f->readString(&text_);
  f->setFieldName("dynamic");
  f->readBool(&dynamic_);
  f->setFieldName("constraint dynamic");
  f->readBool(&constraintDynamic_);
  extraIn(f);
  return f->filerStatus();
}

std::wstring KyDbDimension::describeGeometry() const {
  std::wstring s;
  for (auto& [name, p] : pointsOf()) s += kyutFromUtf8(name) + L" " + pointText(*p) + L" ";
  s += L"text at " + pointText(textPosition_) + extraText();
  if (!text_.empty()) s += L" text \"" + text_ + L"\"";
  if (dynamic_) s += L" dynamic";
  if (constraintDynamic_) s += L" constraint-dynamic";
  return s + L" measures " + kydbRoundedText(measurement());
}

// ---- Aligned and rotated ---------------------------------------------------------------------

std::vector<std::pair<const char*, KyGePoint3d*>> KyDbAlignedDimension::definingPoints() {
  // The rotated dimension inherits this list. The names serve as filer field names and also appear
  // in the description.
  return {{"extension line 1", &x1_}, {"extension line 2", &x2_}, {"dimension line", &line_}};
}

double KyDbAlignedDimension::measurement() const {
  return x1_.distanceTo(x2_);
}

Zelv::ErrorStatus KyDbRotatedDimension::setRotation(double r) {
  return kydbi::setField(this, rotation_, r, std::isfinite(r));
}

double KyDbRotatedDimension::measurement() const {
  KyGeVector3d d = xLine2Point() - xLine1Point();
  // Projects the span between the extension points onto the rotation direction: for (0,0) and
  // (3,4), rotation 0 gives 3 and pi/2 gives 4. The absolute value makes the order of the points
  // irrelevant.
  return std::fabs(d.x * std::cos(rotation_) + d.y * std::sin(rotation_));
}

void KyDbRotatedDimension::extraOut(KyDbDwgFiler* f) const {
  f->setFieldName("rotation");
  f->writeDouble(rotation_);
}

void KyDbRotatedDimension::extraIn(KyDbDwgFiler* f) {
  f->setFieldName("rotation");
  f->readDouble(&rotation_);
}

std::wstring KyDbRotatedDimension::extraText() const {
  return L" rotation " + kydbRoundedText(rotation_);
}

void KyDbRotatedDimension::extraTransform(const KyGeMatrix3d& m) {
  // The angle is carried as a unit vector so that turns and mirrors act on it: rotation 0 under a
  // quarter turn becomes (0,1) and then pi/2.
  KyGeVector3d d = m * KyGeVector3d(std::cos(rotation_), std::sin(rotation_), 0);
  // A direction left with no XY part has no angle, so the old rotation stays.
  if (d.x != 0 || d.y != 0) rotation_ = std::atan2(d.y, d.x);
}

// ---- Angular ---------------------------------------------------------------------------------

std::vector<std::pair<const char*, KyGePoint3d*>> KyDb2LineAngularDimension::definingPoints() {
  return {{"line 1 start", &s1_},
          {"line 1 end", &e1_},
          {"line 2 start", &s2_},
          {"line 2 end", &e2_},
          {"arc", &arc_}};
}

double KyDb2LineAngularDimension::measurement() const {
  KyGeVector3d u = e1_ - s1_, v = e2_ - s2_;
  // A line of zero length has no direction; the angle is then reported as 0.
  if (u.length() == 0 || v.length() == 0) return 0;
  // Unsigned angle from 0 to pi: directions (1,0) and (1,1) have cross length 1 and dot 1, giving
  // pi/4. Swapping the ends of one line gives the supplement instead.
  return std::atan2(u.crossProduct(v).length(), u.dotProduct(v));
}

std::vector<std::pair<const char*, KyGePoint3d*>> KyDb3PointAngularDimension::definingPoints() {
  return {
      {"center", &center_}, {"extension line 1", &x1_}, {"extension line 2", &x2_}, {"arc", &arc_}};
}

double KyDb3PointAngularDimension::measurement() const {
  double a1 = angleOf(x1_ - center_),
         sweep = std::fmod(angleOf(x2_ - center_) - a1 + kTwoPi, kTwoPi);
  // An arc point on the center picks no side, so the counterclockwise sweep from the first to the
  // second extension line stands.
  if (arc_ == center_) return sweep;
  double at = std::fmod(angleOf(arc_ - center_) - a1 + kTwoPi, kTwoPi);
  // The arc point chooses the side: with lines at 0 and 90 degrees, an arc point at 45 gives 90
  // and one at 180 gives 270. The fmod turns a full turn into 0 when both lines coincide.
  return at <= sweep ? sweep : std::fmod(kTwoPi - sweep, kTwoPi);
}

// ---- Radial and diametric --------------------------------------------------------------------

Zelv::ErrorStatus KyDbRadialDimension::setLeaderLength(double l) {
  return kydbi::setField(this, leader_, l, std::isfinite(l));
}

std::vector<std::pair<const char*, KyGePoint3d*>> KyDbRadialDimension::definingPoints() {
  return {{"center", &center_}, {"chord", &chord_}};
}

double KyDbRadialDimension::measurement() const {
  return center_.distanceTo(chord_);
}

void KyDbRadialDimension::extraOut(KyDbDwgFiler* f) const {
  f->setFieldName("leader length");
  f->writeDouble(leader_);
}

void KyDbRadialDimension::extraIn(KyDbDwgFiler* f) {
  f->setFieldName("leader length");
  f->readDouble(&leader_);
}

std::wstring KyDbRadialDimension::extraText() const {
  return L" leader " + kydbRoundedText(leader_);
}

void KyDbRadialDimension::extraTransform(const KyGeMatrix3d& m) {
  // The leader is a bare length, so unlike the points it has to be scaled by hand.
  leader_ *= planarScale(m);
}

std::vector<std::pair<const char*, KyGePoint3d*>> KyDbDiametricDimension::definingPoints() {
  // The inherited center_ holds the opposite chord point here, so the distance between the two is
  // the diameter: (-5,0) to (5,0) measures 10. Leader filing and scaling come from the radial
  // class.
  return {{"far chord", &center_}, {"chord", &chord_}};
}

double KyDbDiametricDimension::measurement() const {
  return center_.distanceTo(chord_);
}

// ---- Classes ---------------------------------------------------------------------------------

namespace {

// A parent stands before the classes derived from it, and only the base dimension has no maker.
const KyDbClassDef kClasses[] = {
    kydbClassWithoutMaker<KyDbDimension>(L"KyDbDimension", L"KyDbEntity"),
    kydbClassWithMaker<KyDbAlignedDimension>(L"KyDbAlignedDimension", L"KyDbDimension"),
    kydbClassWithMaker<KyDbRotatedDimension>(L"KyDbRotatedDimension", L"KyDbAlignedDimension"),
    kydbClassWithMaker<KyDb2LineAngularDimension>(L"KyDb2LineAngularDimension", L"KyDbDimension"),
    kydbClassWithMaker<KyDb3PointAngularDimension>(L"KyDb3PointAngularDimension", L"KyDbDimension"),
    kydbClassWithMaker<KyDbRadialDimension>(L"KyDbRadialDimension", L"KyDbDimension"),
    kydbClassWithMaker<KyDbDiametricDimension>(L"KyDbDiametricDimension", L"KyDbRadialDimension"),
};

// Made by their names, the drawing reader finds them as it finds every class of the database.
void dimInit() {
  kydbRegisterClasses(kClasses);
}

void dimTerm() {
  // Dropped so that no call after shutdown reaches a query whose owner may be gone.
  gConstraintQuery = nullptr;
  kydbUnregisterClasses(kClasses);
}

KyHostSubsystemRegistrar gDimSubsystem({"db-dim", 22, &dimInit, nullptr, nullptr, nullptr,
                                        &dimTerm});

}  // namespace
