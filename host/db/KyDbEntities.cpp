// Entities: fields, filing, transforms, extents and digests.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <tuple>

#include "db/KyDbInternal.h"
#include "ky/kydbents.h"
#include "ky/kydbsymtb.h"
#include "kyhost/kydbcensus.h"
#include "kyhost/kydbctl.h"

// Holds drawing entities' geometry behind validated setters, transforms it by matrices, and gives
// it back as bounding boxes, filed fields and one-line text digests. Each entity files its base
// class's fields first and then its own, and reads them back in exactly the same order, so a
// change to a writer needs the same change in its reader. Transforms read old geometry before
// overwriting it, because new angles and sizes are derived from it. Block references tie the rest
// together: they place a block's entities through a composed matrix, own their attributes, and
// recurse through both for extents.
KY_RX_DEFINE_MEMBERS(KyDbEntity)
KY_RX_DEFINE_MEMBERS(KyDbLine)
KY_RX_DEFINE_MEMBERS(KyDbCircle)
KY_RX_DEFINE_MEMBERS(KyDbArc)
KY_RX_DEFINE_MEMBERS(KyDbPolyline)
KY_RX_DEFINE_MEMBERS(KyDbText)
KY_RX_DEFINE_MEMBERS(KyDbAttributeDefinition)
KY_RX_DEFINE_MEMBERS(KyDbAttribute)
KY_RX_DEFINE_MEMBERS(KyDbBlockReference)

namespace {

// One full turn in radians; stored arc angles lie in the range from 0 up to but not including
// this.
constexpr double kTwoPi = 6.283185307179586476925286766559;

// Brings an angle into 0 <= a < 2pi. An infinite or NaN angle becomes 0, so callers that must
// refuse one test isfinite on the raw value themselves.
double normAngle(double a) {
  if (!std::isfinite(a)) return 0;
  a = std::fmod(a, kTwoPi);
  // fmod keeps the sign of its argument, so -pi/2 stays negative here and becomes 3pi/2.
  if (a < 0) a += kTwoPi;
  // Adding a full turn to a tiny negative such as -1e-20 rounds to exactly 2pi, which lies outside
  // the range; it is folded to 0.
  if (a >= kTwoPi) a = 0;
  return a;
}

// Sign of the planar part of a transform: negative for a mirror.
double planarDet(const KyGeMatrix3d& m) {
  // The z row and column play no part. A plain scale by 3 gives 9, a mirror in x gives -1 and a
  // rotation gives 1.
  return m.entry[0][0] * m.entry[1][1] - m.entry[0][1] * m.entry[1][0];
}

// The shared test for point setters: one infinite or NaN coordinate refuses the whole point.
bool finite(const KyGePoint3d& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// Extents of the counter-clockwise arc from a0 to a1.
void arcExtents(KyDbExtents& ext, const KyGePoint3d& c, double r, double a0, double a1) {
  // Both angles must be in one turn before they are subtracted, or the single correction by 2pi
  // below would not be enough.
  a0 = normAngle(a0);
  a1 = normAngle(a1);
  double sweep = a1 - a0;
  // An arc may run through angle 0: from 3pi/2 to pi/2 the difference is -pi and the sweep pi.
  // Equal angles give a sweep of 2pi, a full circle.
  if (sweep <= 0) sweep += kTwoPi;
  ext.addPoint({c.x + r * std::cos(a0), c.y + r * std::sin(a0), c.z});
  ext.addPoint({c.x + r * std::cos(a1), c.y + r * std::sin(a1), c.z});
  // Besides its ends, an arc can reach an extreme only at 0, pi/2, pi or 3pi/2. Each counts only
  // if its distance from the start, measured counter-clockwise, lies within the sweep. For the arc
  // from 3pi/2 to pi/2, angle 0 is pi/2 along and is added, while pi is 3pi/2 along and is not.
  for (int q = 0; q < 4; ++q) {
    double a = q * kTwoPi / 4;
    double d = a - a0;
    if (d < 0) d += kTwoPi;
    if (d <= sweep) ext.addPoint({c.x + r * std::cos(a), c.y + r * std::sin(a), c.z});
  }
}

// Coordinates go through kydbRoundedText, so points that differ only by arithmetic noise normally
// read the same in a digest.
std::wstring pointText(const KyGePoint3d& p) {
  return L"(" + kydbRoundedText(p.x) + L"," + kydbRoundedText(p.y) + L"," + kydbRoundedText(p.z) +
         L")";
}

// Puts a string in quotes with quotes and backslashes escaped, so that the end of the string stays
// unambiguous within a digest.
std::wstring quoted(const std::wstring& s) {
  std::wstring r = L"\"";
  for (wchar_t c : s) {
    if (c == L'"' || c == L'\\') r += L'\\';
    // A line feed is written as the two characters \n, which keeps it from splitting the digest's
    // line.
    if (c == L'\n') {
      r += L"\\n";
      continue;
    }
    r += c;
  }
  return r + L"\"";
}

// Circles and arcs file their centre and radius alike.
void writeCentreAndRadius(KyDbDwgFiler* f, const KyGePoint3d& c, double r) {
  f->setFieldName("center");
  f->writePoint3d(c);
  f->setFieldName("radius");
  f->writeDouble(r);
}

// Must read in the order writeCentreAndRadius writes.
void readCentreAndRadius(KyDbDwgFiler* f, KyGePoint3d& c, double& r) {
  f->setFieldName("center");
  f->readPoint3d(&c);
  f->setFieldName("radius");
  f->readDouble(&r);
  // Written as !(r > 0) rather than r <= 0 so that NaN is refused too. The status is tested first,
  // so a radius that could not be read is not reported as a wrong one.
  if (f->filerStatus() == Zelv::eOk && !(r > 0))
    f->setError(Zelv::eBadDwgFile, L"expected a positive radius");
}

// Transforms keep lengths measured along a direction: the factor a transform stretches it by.
double stretch(const KyGeMatrix3d& m, const KyGeVector3d& v) {
  // The length is never negative, so a mirror does not show here; callers that care ask planarDet
  // for the sign.
  return (m * v).length();
}

}  // namespace

// Ordinary geometry is rounded to 1e-6, so that arithmetic noise does not show. Below the
// default point tolerance a value is zero, as it is to the host's geometry; a value the rounding
// would lose (under half a millionth) or could not hold exactly (beyond 2^53 millionths) is printed
// unrounded. Every text is the shortest that reads back as the value printed.
std::wstring kydbRoundedText(double v) {
  // Non-finite values are spelled out here so that they never reach the rounding.
  if (!std::isfinite(v)) return std::isnan(v) ? L"nan" : (v > 0 ? L"inf" : L"-inf");
  constexpr double kZero = 1e-10;
  constexpr double kSmallest = 5e-7;
  constexpr double kLargest = 9007199254.740992;  // 2^53 / 1e6
  const double a = std::fabs(v);
  char buf[64];
  std::to_chars_result end{};
  // Negative noise and -0.0 also end here, so the text is never "-0".
  if (a < kZero) {
    return L"0";
  } else if (a < kSmallest || a >= kLargest) {
    // With no format given, to_chars may choose an exponent: 3e-7 comes out as 3e-07.
    end = std::to_chars(buf, buf + sizeof buf, v);
  } else {
    // 0.1234567 becomes 0.123457 and 1.0000004 becomes 1. Fixed notation keeps exponents out of
    // ordinary values, and the range limits above keep the text well within the buffer.
    double r = std::round(v * 1e6) / 1e6;
    end = std::to_chars(buf, buf + sizeof buf, r, std::chars_format::fixed);
  }
  // to_chars writes no terminating zero, so the end pointer marks the length. Its output is plain
  // ASCII, and each char widens directly to a wchar_t.
  return std::wstring(buf, end.ptr);
}

// ---- Extents ---------------------------------------------------------------------------------

KyDbExtents::KyDbExtents(const KyGePoint3d& a, const KyGePoint3d& b) {
  // The two points may be any opposite corners; addPoint sorts each axis separately.
  addPoint(a);
  addPoint(b);
}

// Grows the box to hold the point. While empty_ is set the corners have no meaning, so the first
// point replaces both instead of being compared with them.
void KyDbExtents::addPoint(const KyGePoint3d& p) {
  if (empty_) {
    min_ = max_ = p;
    empty_ = false;
    return;
  }
  // fmin and fmax return the other operand when one is NaN, so a NaN coordinate in a later point
  // does not displace a finite bound.
  min_ = {std::fmin(min_.x, p.x), std::fmin(min_.y, p.y), std::fmin(min_.z, p.z)};
  max_ = {std::fmax(max_.x, p.x), std::fmax(max_.y, p.y), std::fmax(max_.z, p.z)};
}

void KyDbExtents::addExt(const KyDbExtents& e) {
  // An empty box has no real corners, and merging them would stretch this box to a place nothing
  // occupies.
  if (e.empty_) return;
  addPoint(e.min_);
  addPoint(e.max_);
}

// Replaces the box by the upright box round its eight transformed corners. Two corners would not
// do: a unit square turned by 45 degrees needs a box about 1.414 wide. The result holds the
// transformed contents but can be larger than their own tight box.
void KyDbExtents::transformBy(const KyGeMatrix3d& m) {
  if (empty_) return;
  // The old corners are copied first, because the first addPoint after the reset overwrites min_
  // and max_.
  KyGePoint3d a = min_, b = max_;
  empty_ = true;
  // The three low bits of i choose low or high for x, y and z, so 0 to 7 visits each corner once;
  // 5, for instance, is high x, low y, high z.
  for (int i = 0; i < 8; ++i)
    addPoint(m * KyGePoint3d{i & 1 ? b.x : a.x, i & 2 ? b.y : a.y, i & 4 ? b.z : a.z});
}

// ---- Entity ----------------------------------------------------------------------------------

#define KY_BEGIN_CHANGE()                                  \
  do {                                                     \
    if (!isWriteEnabled()) return Zelv::eInvalidOpenState; \
    assertWriteEnabled();                                  \
  } while (0)

// Gives an empty string when the id does not lead to a layer record, so digests can still be made
// for an entity without a layer.
std::wstring KyDbEntity::layerName() const {
  auto* rec = kydbi::peekAs<KyDbLayerTableRecord>(layer_);
  return rec ? rec->name() : std::wstring();
}

// An entity in a database takes only a layer of that same database; one not yet in a database
// takes a layer from any.
Zelv::ErrorStatus KyDbEntity::setLayer(KyDbObjectId layer) {
  if (!kydbi::peekAs<KyDbLayerTableRecord>(layer)) return Zelv::eWrongObjectType;
  return kydbi::setField(this, layer_, layer, !database() || layer.database() == database());
}

Zelv::ErrorStatus KyDbEntity::setLayer(const wchar_t* name) {
  // An entity that has no database of its own can still look a name up, through the database this
  // helper supplies.
  KyDbDatabase* db = kydbi::databaseOrWorking(this);
  if (!db) return Zelv::eNoDatabase;
  auto* table = kydbi::peekAs<KyDbLayerTable>(db->layerTableId());
  KyDbObjectId id;
  // A missing layer table and an unknown name give the same error.
  if (!table || table->getAt(name, id) != Zelv::eOk) return Zelv::eKeyNotFound;
  return setLayer(id);
}

Zelv::ErrorStatus KyDbEntity::setColorIndex(short c) {
  // Indexes 0 to 256 are accepted, the same range dwgInFields enforces, so a colour set here can
  // be read back.
  return kydbi::setField(this, color_, c, c >= 0 && c <= 256);
}

Zelv::ErrorStatus KyDbEntity::setLinetype(KyDbObjectId lt) {
  if (!kydbi::peekAs<KyDbLinetypeTableRecord>(lt)) return Zelv::eWrongObjectType;
  return kydbi::setField(this, linetype_, lt);
}

Zelv::ErrorStatus KyDbEntity::setLinetypeScale(double scale, bool /*doSubents*/) {
  // The negated form of this same test guards the reader. NaN fails isfinite, and 0 fails the
  // comparison.
  return kydbi::setField(this, ltscale_, scale, std::isfinite(scale) && scale > 0);
}

Zelv::ErrorStatus KyDbEntity::setVisibility(bool visible) {
  return kydbi::setField(this, visible_, visible);
}

// Highlighting is display state: it needs no write access, records no change and is not among the
// filed fields, so it does not survive filing.
Zelv::ErrorStatus KyDbEntity::highlight() {
  highlighted_ = true;
  return Zelv::eOk;
}

Zelv::ErrorStatus KyDbEntity::unhighlight() {
  highlighted_ = false;
  return Zelv::eOk;
}

// Gives the free function below its way to highlighted_ without a getter on the entity's public
// interface.
struct KyDbEntityAccess {
  static bool highlighted(const KyDbEntity& e) { return e.highlighted_; }
};

bool kydbHostIsHighlighted(const KyDbEntity* ent) {
  return ent && KyDbEntityAccess::highlighted(*ent);
}

// Fills in the layer and linetype only where they are null or belong to another database, so a
// choice already made in db is kept. A null db changes nothing.
void KyDbEntity::setDatabaseDefaults(KyDbDatabase* db) {
  if (!db) return;
  if (layer_.isNull() || layer_.database() != db) layer_ = db->clayer();
  if (linetype_.isNull() || linetype_.database() != db) linetype_ = db->byLayerLinetype();
}

Zelv::ErrorStatus KyDbEntity::dwgOutFields(KyDbDwgFiler* f) const {
  // The base call's result is not looked at, because the filer's own status is returned at the
  // end. The derived writers and readers do the same.
  KyDbObject::dwgOutFields(f);
  f->setFieldName("layer");
  f->writeHardPointerId(layer_);
  f->setFieldName("linetype");
  f->writeHardPointerId(linetype_);
  f->setFieldName("color");
  f->writeInt16(color_);
  f->setFieldName("visible");
  f->writeBool(visible_);
  f->setFieldName("ltscale");
  f->writeDouble(ltscale_);
  return f->filerStatus();
}

Zelv::ErrorStatus KyDbEntity::dwgInFields(KyDbDwgFiler* f) {
  KyDbObject::dwgInFields(f);
  // Comes before the first field of this class is overwritten.
  assertWriteEnabled();
  f->setFieldName("layer");
  f->readHardPointerId(&layer_);
  f->setFieldName("linetype");
  f->readHardPointerId(&linetype_);
  f->setFieldName("color");
  f->readInt16(&color_);
  // Range checks run only while the filer is still at eOk, so an earlier error is not replaced by
  // a complaint about a value that was never properly read.
  if (f->filerStatus() == Zelv::eOk && (color_ < 0 || color_ > 256))
    f->setError(Zelv::eBadDwgFile, L"expected a colour index from 0 to 256");
  f->setFieldName("visible");
  f->readBool(&visible_);
  f->setFieldName("ltscale");
  f->readDouble(&ltscale_);
  if (f->filerStatus() == Zelv::eOk && !(std::isfinite(ltscale_) && ltscale_ > 0))
    f->setError(Zelv::eBadDwgFile, L"expected a positive linetype scale");
  return f->filerStatus();
}

// Builds one line from the class name, layer, non-default properties and describeGeometry, so the
// virtual call supplies the part that differs by type. A null entity gives "(null)".
std::wstring kydbEntityDigest(const KyDbEntity* ent) {
  if (!ent) return L"(null)";
  KyRxClass* c = ent->isA();
  std::wstring s = c ? c->name() : L"KyDbEntity";
  s += L" layer=" + quoted(ent->layerName());
  // Index 256 is left out as the ordinary case; any other index shows.
  if (ent->colorIndex() != 256) s += L" color=" + std::to_wstring(ent->colorIndex());
  if (!ent->visibility()) s += L" invisible";
  // Only when set, so that digests of drawings that never set it stay as they were.
  if (ent->linetypeScale() != 1.0) s += L" ltscale=" + kydbRoundedText(ent->linetypeScale());
  return s + L" " + ent->describeGeometry();
}

// ---- Line ------------------------------------------------------------------------------------

Zelv::ErrorStatus KyDbLine::setStartPoint(const KyGePoint3d& p) {
  return kydbi::setField(this, start_, p, finite(p));
}

Zelv::ErrorStatus KyDbLine::setEndPoint(const KyGePoint3d& p) {
  return kydbi::setField(this, end_, p, finite(p));
}

Zelv::ErrorStatus KyDbLine::transformBy(const KyGeMatrix3d& m) {
  // The macro returns eInvalidOpenState from the enclosing method when the entity is not open for
  // writing, so it must stand before the first assignment; otherwise a refused call would leave
  // half a change.
  KY_BEGIN_CHANGE();
  start_ = m * start_;
  end_ = m * end_;
  return Zelv::eOk;
}

Zelv::ErrorStatus KyDbLine::getGeomExtents(KyDbExtents& ext) const {
  // The ends need not be in order; a line from (5,0,0) to (1,2,0) gives the box from (1,0,0) to
  // (5,2,0).
  ext = KyDbExtents(start_, end_);
  return Zelv::eOk;
}

Zelv::ErrorStatus KyDbLine::dwgOutFields(KyDbDwgFiler* f) const {
  KyDbEntity::dwgOutFields(f);
  f->setFieldName("start");
  f->writePoint3d(start_);
  f->setFieldName("end");
  f->writePoint3d(end_);
  return f->filerStatus();
}

Zelv::ErrorStatus KyDbLine::dwgInFields(KyDbDwgFiler* f) {
  KyDbEntity::dwgInFields(f);
  f->setFieldName("start");
  f->readPoint3d(&start_);
  f->setFieldName("end");
  f->readPoint3d(&end_);
  return f->filerStatus();
}

std::wstring KyDbLine::describeGeometry() const {
  return L"from " + pointText(start_) + L" to " + pointText(end_);
}

// ---- Circle ----------------------------------------------------------------------------------

Zelv::ErrorStatus KyDbCircle::setCenter(const KyGePoint3d& c) {
  return kydbi::setField(this, center_, c, finite(c));
}

Zelv::ErrorStatus KyDbCircle::setRadius(double r) {
  // r > 0 refuses zero, negatives and NaN, and isfinite refuses infinity.
  return kydbi::setField(this, radius_, r, r > 0 && std::isfinite(r));
}

Zelv::ErrorStatus KyDbCircle::transformBy(const KyGeMatrix3d& m) {
  KY_BEGIN_CHANGE();
  center_ = m * center_;
  // The radius follows the stretch of the X direction alone, so the circle stays a circle: a
  // matrix that doubles X turns radius 3 into 6 whatever it does to Y.
  radius_ *= stretch(m, KyGeVector3d::kXAxis);
  return Zelv::eOk;
}

Zelv::ErrorStatus KyDbCircle::getGeomExtents(KyDbExtents& ext) const {
  // The box is flat: both corners carry the centre's z, since the circle lies in a plane of
  // constant z.
  ext = KyDbExtents(center_ - KyGeVector3d(radius_, radius_, 0),
                    center_ + KyGeVector3d(radius_, radius_, 0));
  return Zelv::eOk;
}

Zelv::ErrorStatus KyDbCircle::dwgOutFields(KyDbDwgFiler* f) const {
  KyDbEntity::dwgOutFields(f);
  writeCentreAndRadius(f, center_, radius_);
  return f->filerStatus();
}

Zelv::ErrorStatus KyDbCircle::dwgInFields(KyDbDwgFiler* f) {
  KyDbEntity::dwgInFields(f);
  readCentreAndRadius(f, center_, radius_);
  return f->filerStatus();
}

std::wstring KyDbCircle::describeGeometry() const {
  return L"center " + pointText(center_) + L" radius " + kydbRoundedText(radius_);
}

// ---- Arc -------------------------------------------------------------------------------------

KyDbArc::KyDbArc(const KyGePoint3d& c, double r, double a0, double a1)
    : center_(c), radius_(r), start_(normAngle(a0)), end_(normAngle(a1)) {}

// Derived from centre, radius and angle at each call; no end point is stored, so moving the centre
// or changing the radius moves both ends.
KyGePoint3d KyDbArc::startPoint() const {
  return {center_.x + radius_ * std::cos(start_), center_.y + radius_ * std::sin(start_),
          center_.z};
}

KyGePoint3d KyDbArc::endPoint() const {
  return {center_.x + radius_ * std::cos(end_), center_.y + radius_ * std::sin(end_), center_.z};
}

Zelv::ErrorStatus KyDbArc::setCenter(const KyGePoint3d& c) {
  return kydbi::setField(this, center_, c, finite(c));
}

Zelv::ErrorStatus KyDbArc::setRadius(double r) {
  return kydbi::setField(this, radius_, r, r > 0 && std::isfinite(r));
}

Zelv::ErrorStatus KyDbArc::setStartAngle(double a) {
  // The raw angle is tested, not the normalized one, since normAngle would turn NaN into an
  // acceptable 0. Normalizing keeps the range that dwgInFields insists on, so 5pi/2 is stored as
  // pi/2.
  return kydbi::setField(this, start_, normAngle(a), std::isfinite(a));
}

Zelv::ErrorStatus KyDbArc::setEndAngle(double a) {
  return kydbi::setField(this, end_, normAngle(a), std::isfinite(a));
}

Zelv::ErrorStatus KyDbArc::transformBy(const KyGeMatrix3d& m) {
  KY_BEGIN_CHANGE();
  // The ends must be taken before center_ and radius_ change, because startPoint and endPoint
  // compute from them.
  KyGePoint3d a = m * startPoint(), b = m * endPoint();
  center_ = m * center_;
  radius_ *= stretch(m, KyGeVector3d::kXAxis);
  // A mirror turns the arc's direction round: its ends change places.
  if (planarDet(m) < 0) std::swap(a, b);
  // Angles are measured from the moved centre. A quarter arc from 0 to pi/2 about the origin,
  // mirrored in x, has ends at pi and pi/2; after the swap it is stored as pi/2 to pi, still
  // counter-clockwise.
  start_ = normAngle(std::atan2(a.y - center_.y, a.x - center_.x));
  end_ = normAngle(std::atan2(b.y - center_.y, b.x - center_.x));
  return Zelv::eOk;
}

Zelv::ErrorStatus KyDbArc::getGeomExtents(KyDbExtents& ext) const {
  // The caller's box is emptied first, so that nothing it held before is merged into the arc's
  // extents.
  ext = KyDbExtents();
  arcExtents(ext, center_, radius_, start_, end_);
  return Zelv::eOk;
}

Zelv::ErrorStatus KyDbArc::dwgOutFields(KyDbDwgFiler* f) const {
  KyDbEntity::dwgOutFields(f);
  writeCentreAndRadius(f, center_, radius_);
  f->setFieldName("start angle");
  f->writeDouble(start_);
  f->setFieldName("end angle");
  f->writeDouble(end_);
  return f->filerStatus();
}

Zelv::ErrorStatus KyDbArc::dwgInFields(KyDbDwgFiler* f) {
  KyDbEntity::dwgInFields(f);
  readCentreAndRadius(f, center_, radius_);
  f->setFieldName("start angle");
  f->readDouble(&start_);
  f->setFieldName("end angle");
  f->readDouble(&end_);
  // A full turn itself is refused: it must be filed as 0, which is how the constructor and the
  // setters store it.
  if (f->filerStatus() == Zelv::eOk &&
      (start_ < 0 || start_ >= kTwoPi || end_ < 0 || end_ >= kTwoPi))
    f->setError(Zelv::eBadDwgFile, L"expected an angle from 0 to 2pi");
  return f->filerStatus();
}

std::wstring KyDbArc::describeGeometry() const {
  return L"center " + pointText(center_) + L" radius " + kydbRoundedText(radius_) + L" angles " +
         kydbRoundedText(start_) + L" " + kydbRoundedText(end_);
}

// ---- Polyline --------------------------------------------------------------------------------

namespace {

// A width as the polyline keeps it: the default for a negative one.
double widthOf(double w) {
  return w < 0 ? 0 : w;
}

}  // namespace

Zelv::ErrorStatus KyDbPolyline::addVertexAt(int index, const KyGePoint2d& p, double bulge,
                                            double startWidth, double endWidth) {
  // An index equal to the vertex count is allowed and appends; a larger one is refused.
  if (index < 0 || index > numVerts()) return Zelv::eInvalidIndex;
  // The same limit is passed when a vertex list is read, so a polyline cannot be built here with
  // more vertices than its reader asks for.
  if (numVerts() >= kMaxVertices) return Zelv::eOutOfMemory;
  if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(bulge) ||
      !std::isfinite(startWidth) || !std::isfinite(endWidth))
    return Zelv::eInvalidInput;
  // Reached only after the arguments have passed, so a refused vertex does not mark the polyline
  // as changed.
  KY_BEGIN_CHANGE();
  verts_.insert(verts_.begin() + index, Vertex{p, bulge, widthOf(startWidth), widthOf(endWidth)});
  return Zelv::eOk;
}

Zelv::ErrorStatus KyDbPolyline::getWidthsAt(int index, double& startWidth, double& endWidth) const {
  if (index < 0 || index >= numVerts()) return Zelv::eInvalidIndex;
  startWidth = verts_[static_cast<size_t>(index)].startWidth;
  endWidth = verts_[static_cast<size_t>(index)].endWidth;
  return Zelv::eOk;
}

Zelv::ErrorStatus KyDbPolyline::setWidthsAt(int index, double startWidth, double endWidth) {
  if (index < 0 || index >= numVerts()) return Zelv::eInvalidIndex;
  if (!std::isfinite(startWidth) || !std::isfinite(endWidth)) return Zelv::eInvalidInput;
  Vertex& v = verts_[static_cast<size_t>(index)];
  // Compares the widths as they would be stored, so setting -1 where 0 is kept counts as no
  // change. That case returns eOk before write access is asked for.
  if (v.startWidth == widthOf(startWidth) && v.endWidth == widthOf(endWidth)) return Zelv::eOk;
  KY_BEGIN_CHANGE();
  v.startWidth = widthOf(startWidth);
  v.endWidth = widthOf(endWidth);
  return Zelv::eOk;
}

Zelv::ErrorStatus KyDbPolyline::removeVertexAt(int index) {
  if (index < 0 || index >= numVerts()) return Zelv::eInvalidIndex;
  KY_BEGIN_CHANGE();
  verts_.erase(verts_.begin() + index);
  return Zelv::eOk;
}

Zelv::ErrorStatus KyDbPolyline::getPointAt(int index, KyGePoint2d& p) const {
  if (index < 0 || index >= numVerts()) return Zelv::eInvalidIndex;
  p = verts_[static_cast<size_t>(index)].p;
  return Zelv::eOk;
}

// Adds the shared elevation as z. On a bad index p is left as it was.
Zelv::ErrorStatus KyDbPolyline::getPointAt(int index, KyGePoint3d& p) const {
  KyGePoint2d q;
  Zelv::ErrorStatus es = getPointAt(index, q);
  if (es == Zelv::eOk) p = {q.x, q.y, elevation_};
  return es;
}

Zelv::ErrorStatus KyDbPolyline::getBulgeAt(int index, double& bulge) const {
  if (index < 0 || index >= numVerts()) return Zelv::eInvalidIndex;
  bulge = verts_[static_cast<size_t>(index)].bulge;
  return Zelv::eOk;
}

Zelv::ErrorStatus KyDbPolyline::setPointAt(int index, const KyGePoint2d& p) {
  if (index < 0 || index >= numVerts()) return Zelv::eInvalidIndex;
  // Only x and y belong to the vertex; its height is changed through setElevation, for the whole
  // polyline at once.
  return kydbi::setField(this, verts_[static_cast<size_t>(index)].p, p,
                         std::isfinite(p.x) && std::isfinite(p.y));
}

Zelv::ErrorStatus KyDbPolyline::setBulgeAt(int index, double bulge) {
  if (index < 0 || index >= numVerts()) return Zelv::eInvalidIndex;
  return kydbi::setField(this, verts_[static_cast<size_t>(index)].bulge, bulge,
                         std::isfinite(bulge));
}

Zelv::ErrorStatus KyDbPolyline::setClosed(bool closed) {
  return kydbi::setField(this, closed_, closed);
}

Zelv::ErrorStatus KyDbPolyline::setElevation(double z) {
  return kydbi::setField(this, elevation_, z, std::isfinite(z));
}

// Moves the vertices, keeping a single elevation for them all. Bulges describe an arc's shape
// relative to its chord, so they are not scaled, but a mirror reverses the turning direction and
// so their sign.
Zelv::ErrorStatus KyDbPolyline::transformBy(const KyGeMatrix3d& m) {
  KY_BEGIN_CHANGE();
  bool mirror = planarDet(m) < 0;
  const double scale = std::sqrt(std::fabs(planarDet(m)));  // widths follow a uniform scale
  // The old elevation is kept aside, because elevation_ is overwritten at the first vertex and the
  // later ones must still be transformed from the old height.
  double z = elevation_;
  for (size_t i = 0; i < verts_.size(); ++i) {
    KyGePoint3d q = m * KyGePoint3d{verts_[i].p.x, verts_[i].p.y, z};
    verts_[i].p = {q.x, q.y};
    // The first vertex decides the new elevation; the z of the others is dropped.
    if (i == 0) elevation_ = q.z;
    if (mirror) verts_[i].bulge = -verts_[i].bulge;
    // A scale by 3 has determinant 9 and a factor of 3, so a width of 2 becomes 6.
    verts_[i].startWidth *= scale;
    verts_[i].endWidth *= scale;
  }
  // With no vertex to follow, the elevation follows the point above the origin instead.
  if (verts_.empty()) elevation_ = (m * KyGePoint3d{0, 0, z}).z;
  return Zelv::eOk;
}

// Adds each vertex, then for each bulged segment the arc it describes, since an arc can reach
// beyond its two ends. Segment widths do not enter the box.
Zelv::ErrorStatus KyDbPolyline::getGeomExtents(KyDbExtents& ext) const {
  ext = KyDbExtents();
  size_t n = verts_.size();
  for (size_t i = 0; i < n; ++i) {
    const Vertex& v = verts_[i];
    ext.addPoint({v.p.x, v.p.y, elevation_});
    bool last = i + 1 == n;
    // A straight segment is covered by its ends. The last vertex starts a segment only when the
    // polyline is closed, and that segment runs back to vertex 0.
    if (v.bulge == 0 || (last && !closed_)) continue;
    const KyGePoint2d& q = verts_[last ? 0 : i + 1].p;
    double dx = q.x - v.p.x, dy = q.y - v.p.y, c = std::hypot(dx, dy);
    // Coincident ends give no chord direction, and the divisions by c below would fail. A closed
    // polyline of one vertex also stops here.
    if (c == 0) continue;
    double b = v.bulge;
    // A bulge is the tangent of a quarter of the arc's angle. With chord 2 and bulge 0.5 the
    // radius is 2 * 1.25 / 2 = 1.25 and the centre lies 2 * 0.75 / 2 = 0.75 from the chord's
    // middle.
    double r = c * (1 + b * b) / (4 * std::fabs(b));
    double off = c * (1 - b * b) / (4 * b);
    // The offset is taken along the chord's left normal. A negative off, from a negative bulge or
    // one above 1, puts the centre on the right. From (0,0) to (2,0) with bulge 1 the offset is 0,
    // the centre (1,0), and the arc reaches down to (1,-1).
    KyGePoint3d centre{(v.p.x + q.x) / 2 - dy / c * off, (v.p.y + q.y) / 2 + dx / c * off,
                       elevation_};
    double a0 = std::atan2(v.p.y - centre.y, v.p.x - centre.x);
    double a1 = std::atan2(q.y - centre.y, q.x - centre.x);
    // A positive bulge runs counter-clockwise from this vertex to the next. A negative one runs
    // clockwise, so its ends are swapped to suit arcExtents.
    if (b > 0)
      arcExtents(ext, centre, r, a0, a1);
    else
      arcExtents(ext, centre, r, a1, a0);
  }
  return Zelv::eOk;
}

Zelv::ErrorStatus KyDbPolyline::dwgOutFields(KyDbDwgFiler* f) const {
  KyDbEntity::dwgOutFields(f);
  f->setFieldName("closed");
  f->writeBool(closed_);
  f->setFieldName("elevation");
  f->writeDouble(elevation_);
  f->setFieldName("vertices");
  f->writeInt32(static_cast<std::int32_t>(verts_.size()));
  for (const Vertex& v : verts_) {
    f->setFieldName("vertex");
    f->writePoint2d(v.p);
    f->setFieldName("bulge");
    f->writeDouble(v.bulge);
  }
  // Widths came after drawings were written without them: a file gets them only when one is
  // not 0, so a polyline without widths files as before and old files read as they are.
  const bool widths = std::any_of(verts_.begin(), verts_.end(), [](const Vertex& v) {
    return v.startWidth != 0 || v.endWidth != 0;
  });
  // Filers other than the file filer get the widths block even when every width is 0. The block
  // must stay last, because the reader tells whether it is present by asking if any fields remain.
  if (widths || f->filerType() != KyDb::kFileFiler) {
    f->setFieldName("widths");
    f->writeInt32(static_cast<std::int32_t>(verts_.size()));
    for (const Vertex& v : verts_) {
      f->setFieldName("start width");
      f->writeDouble(v.startWidth);
      f->setFieldName("end width");
      f->writeDouble(v.endWidth);
    }
  }
  return f->filerStatus();
}

Zelv::ErrorStatus KyDbPolyline::dwgInFields(KyDbDwgFiler* f) {
  KyDbEntity::dwgInFields(f);
  f->setFieldName("closed");
  f->readBool(&closed_);
  f->setFieldName("elevation");
  f->readDouble(&elevation_);
  // Vertices are collected here and moved into verts_ only at the end, so a failed read leaves the
  // old vertices in place; closed_ and elevation_ are read directly.
  std::vector<Vertex> verts;
  kydbi::readList(f, verts, "vertices", kMaxVertices, [&](Vertex& x) {
    f->setFieldName("vertex");
    f->readPoint2d(&x.p);
    f->setFieldName("bulge");
    f->readDouble(&x.bulge);
  });
  // Fields still left over mean that a widths list follows; without one the vertices keep the
  // widths they were created with.
  if (f->filerStatus() == Zelv::eOk && !f->atEndOfFields()) {
    std::vector<std::pair<double, double>> widths;
    kydbi::readList(f, widths, "widths", kMaxVertices, [&](std::pair<double, double>& w) {
      f->setFieldName("start width");
      f->readDouble(&w.first);
      f->setFieldName("end width");
      f->readDouble(&w.second);
    });
    if (f->filerStatus() != Zelv::eOk) return f->filerStatus();
    const bool sound = std::all_of(widths.begin(), widths.end(), [](const auto& w) {
      return w.first >= 0 && w.second >= 0 && std::isfinite(w.first) && std::isfinite(w.second);
    });
    // The two lists are matched by position, so their lengths must agree before the loop below
    // indexes widths by vertex.
    if (widths.size() != verts.size() || !sound) {
      f->setError(Zelv::eBadDwgFile, L"expected a start and an end width of 0 or more per vertex");
      return f->filerStatus();
    }
    for (size_t i = 0; i < verts.size(); ++i)
      std::tie(verts[i].startWidth, verts[i].endWidth) = widths[i];
  }
  if (f->filerStatus() == Zelv::eOk) verts_ = std::move(verts);
  return f->filerStatus();
}

// Bulges and widths appear only where they are not 0: an arc from (0,0) to (2,0) reads "open
// elevation 0 vertices (0,0)~1 (2,0)".
std::wstring KyDbPolyline::describeGeometry() const {
  std::wstring s = closed_ ? L"closed" : L"open";
  s += L" elevation " + kydbRoundedText(elevation_) + L" vertices";
  for (const Vertex& v : verts_) {
    s += L" (" + kydbRoundedText(v.p.x) + L"," + kydbRoundedText(v.p.y) + L")";
    if (v.bulge != 0) s += L"~" + kydbRoundedText(v.bulge);
    if (v.startWidth != 0 || v.endWidth != 0)
      s += L" width " + kydbRoundedText(v.startWidth) + L"/" + kydbRoundedText(v.endWidth);
  }
  return s;
}

// ---- Text ------------------------------------------------------------------------------------

KyDbText::KyDbText(const KyGePoint3d& p, const wchar_t* text, double height, double rotation)
    : position_(p),
      height_(height > 0 ? height : 1),
      rotation_(rotation),
      text_(text ? text : L"") {}

Zelv::ErrorStatus KyDbText::setPosition(const KyGePoint3d& p) {
  return kydbi::setField(this, position_, p, finite(p));
}

Zelv::ErrorStatus KyDbText::setHeight(double h) {
  return kydbi::setField(this, height_, h, h > 0 && std::isfinite(h));
}

Zelv::ErrorStatus KyDbText::setRotation(double r) {
  return kydbi::setField(this, rotation_, r, std::isfinite(r));
}

Zelv::ErrorStatus KyDbText::setTextString(const wchar_t* s) {
  // Null is taken as an empty string, as in the constructor.
  return kydbi::setField(this, text_, s ? s : L"");
}

// Transforms the baseline direction and the upright direction separately: the first gives the new
// rotation, the second the new height. A quarter turn with scale 2 takes rotation 0 and height 1
// to pi/2 and 2. A mirror leaves no mark of its own, as only these two results are kept.
Zelv::ErrorStatus KyDbText::transformBy(const KyGeMatrix3d& m) {
  KY_BEGIN_CHANGE();
  // Both directions are computed from the old rotation, so they must come before rotation_ is
  // assigned.
  KyGeVector3d dir = m * KyGeVector3d(std::cos(rotation_), std::sin(rotation_), 0);
  KyGeVector3d up = m * KyGeVector3d(-std::sin(rotation_), std::cos(rotation_), 0);
  position_ = m * position_;
  rotation_ = normAngle(std::atan2(dir.y, dir.x));
  height_ *= up.length();
  return Zelv::eOk;
}

Zelv::ErrorStatus KyDbText::getGeomExtents(KyDbExtents& ext) const {
  // No fonts here: a character is taken as 0.6 of the height wide.
  double w = 0.6 * height_ * static_cast<double>(text_.size());
  // The four corners are the position plus the turned width and height vectors. Five characters of
  // height 10 give a width of 30; at rotation 0 the box runs 30 along x and 10 up, and at pi/2 it
  // runs 10 to the left and 30 up.
  double c = std::cos(rotation_), s = std::sin(rotation_);
  ext = KyDbExtents();
  ext.addPoint(position_);
  ext.addPoint(position_ + KyGeVector3d(w * c, w * s, 0));
  ext.addPoint(position_ + KyGeVector3d(-height_ * s, height_ * c, 0));
  ext.addPoint(position_ + KyGeVector3d(w * c - height_ * s, w * s + height_ * c, 0));
  return Zelv::eOk;
}

Zelv::ErrorStatus KyDbText::dwgOutFields(KyDbDwgFiler* f) const {
  KyDbEntity::dwgOutFields(f);
  f->setFieldName("position");
  f->writePoint3d(position_);
  f->setFieldName("height");
  f->writeDouble(height_);
  f->setFieldName("rotation");
  f->writeDouble(rotation_);
  f->setFieldName("text");
  f->writeString(text_);
  return f->filerStatus();
}

Zelv::ErrorStatus KyDbText::dwgInFields(KyDbDwgFiler* f) {
  KyDbEntity::dwgInFields(f);
  f->setFieldName("position");
  f->readPoint3d(&position_);
  f->setFieldName("height");
  f->readDouble(&height_);
  // Keeps the rule of setHeight that a height is above 0; NaN fails this comparison as well.
  if (f->filerStatus() == Zelv::eOk && !(height_ > 0))
    f->setError(Zelv::eBadDwgFile, L"expected a positive text height");
  f->setFieldName("rotation");
  f->readDouble(&rotation_);
  f->setFieldName("text");
  f->readString(&text_);
  return f->filerStatus();
}

std::wstring KyDbText::describeGeometry() const {
  return L"at " + pointText(position_) + L" height " + kydbRoundedText(height_) + L" rotation " +
         kydbRoundedText(rotation_) + L" text " + quoted(text_);
}

// ---- Attribute definitions and attributes ----------------------------------------------------

static bool validTag(const std::wstring& t) {
  // The one rule for tags, used by both setters and both readers: at least one character, and no
  // space, tab, carriage return or line feed.
  return !t.empty() && t.find_first_of(L" \t\r\n") == std::wstring::npos;
}

Zelv::ErrorStatus KyDbAttributeDefinition::setTag(const wchar_t* t) {
  return kydbi::setField(this, tag_, t, t && validTag(t));
}

Zelv::ErrorStatus KyDbAttributeDefinition::setPrompt(const wchar_t* p) {
  return kydbi::setField(this, prompt_, p ? p : L"");
}

Zelv::ErrorStatus KyDbAttributeDefinition::setConstant(bool v) {
  return kydbi::setField(this, constant_, v);
}

Zelv::ErrorStatus KyDbAttributeDefinition::setInvisible(bool v) {
  return kydbi::setField(this, invisible_, v);
}

Zelv::ErrorStatus KyDbAttributeDefinition::setVerifiable(bool v) {
  return kydbi::setField(this, verify_, v);
}

Zelv::ErrorStatus KyDbAttributeDefinition::setPreset(bool v) {
  return kydbi::setField(this, preset_, v);
}

Zelv::ErrorStatus KyDbAttributeDefinition::setLockPositionInBlock(bool v) {
  return kydbi::setField(this, lockPosition_, v);
}

Zelv::ErrorStatus KyDbAttribute::setInvisible(bool v) {
  return kydbi::setField(this, invisible_, v);
}

// Each word brings its own leading space, so the result can be appended directly and adds nothing
// when no flag is set.
static std::wstring flagText(bool constant, bool invisible, bool verify, bool preset, bool lock) {
  std::wstring s;
  if (constant) s += L" constant";
  if (invisible) s += L" invisible";
  if (verify) s += L" verify";
  if (preset) s += L" preset";
  if (lock) s += L" locked-position";
  return s;
}

Zelv::ErrorStatus KyDbAttributeDefinition::dwgOutFields(KyDbDwgFiler* f) const {
  KyDbText::dwgOutFields(f);
  f->setFieldName("tag");
  f->writeString(tag_);
  f->setFieldName("prompt");
  f->writeString(prompt_);
  // One bit per flag: constant 1, invisible 2, verify 4, preset 8, locked position 16. A constant
  // definition with a locked position files as 17. These positions are part of the filed form and
  // must match the masks in dwgInFields.
  std::int16_t flags = static_cast<std::int16_t>(constant_ | invisible_ << 1 | verify_ << 2 |
                                                 preset_ << 3 | lockPosition_ << 4);
  f->setFieldName("flags");
  f->writeInt16(flags);
  return f->filerStatus();
}

Zelv::ErrorStatus KyDbAttributeDefinition::dwgInFields(KyDbDwgFiler* f) {
  KyDbText::dwgInFields(f);
  f->setFieldName("tag");
  f->readString(&tag_);
  if (f->filerStatus() == Zelv::eOk && !validTag(tag_))
    f->setError(Zelv::eBadDwgFile, L"expected a tag without spaces");
  f->setFieldName("prompt");
  f->readString(&prompt_);
  short flags = 0;
  f->setFieldName("flags");
  f->readInt16(&flags);
  // 31 is the sum of the five flags, so a larger value has an unknown bit set.
  if (f->filerStatus() == Zelv::eOk && (flags < 0 || flags > 31))
    f->setError(Zelv::eBadDwgFile, L"expected attribute flags from 0 to 31");
  // Each masked value converts to bool, so any non-zero result, such as 8, becomes true.
  constant_ = flags & 1, invisible_ = flags & 2, verify_ = flags & 4, preset_ = flags & 8;
  lockPosition_ = flags & 16;
  return f->filerStatus();
}

std::wstring KyDbAttributeDefinition::describeGeometry() const {
  return L"tag " + quoted(tag_) + L" prompt " + quoted(prompt_) +
         flagText(constant_, invisible_, verify_, preset_, lockPosition_) + L" " +
         KyDbText::describeGeometry();
}

Zelv::ErrorStatus KyDbAttribute::setTag(const wchar_t* t) {
  return kydbi::setField(this, tag_, t, t && validTag(t));
}

// Makes this attribute a placed copy of a definition: tag, flags, text and geometry are taken over
// in the block's coordinates and then moved by the block's transform. The layer, colour and prompt
// are not taken over.
Zelv::ErrorStatus KyDbAttribute::setAttributeFromBlock(const KyDbAttributeDefinition* def,
                                                       const KyGeMatrix3d& blockTransform) {
  if (!def) return Zelv::eNullObjectPointer;
  KY_BEGIN_CHANGE();
  tag_ = def->tag();
  invisible_ = def->isInvisible();
  constant_ = def->isConstant();
  lockPosition_ = def->lockPositionInBlock();
  // The first setter that fails stops the chain, and its status is returned.
  Zelv::ErrorStatus es = setTextString(def->textString());
  if (es == Zelv::eOk) es = setPosition(def->position());
  if (es == Zelv::eOk) es = setHeight(def->height());
  if (es == Zelv::eOk) es = setRotation(def->rotation());
  // Must come last, because transformBy derives the placed position, height and rotation from the
  // definition's values set just above.
  if (es == Zelv::eOk) es = transformBy(blockTransform);
  return es;
}

Zelv::ErrorStatus KyDbAttribute::dwgOutFields(KyDbDwgFiler* f) const {
  KyDbText::dwgOutFields(f);
  f->setFieldName("tag");
  f->writeString(tag_);
  // Uses the definition's bit positions but has no verify or preset flag, so bits 4 and 8 stay 0.
  std::int16_t flags = static_cast<std::int16_t>(constant_ | invisible_ << 1 | lockPosition_ << 4);
  f->setFieldName("flags");
  f->writeInt16(flags);
  return f->filerStatus();
}

Zelv::ErrorStatus KyDbAttribute::dwgInFields(KyDbDwgFiler* f) {
  KyDbText::dwgInFields(f);
  f->setFieldName("tag");
  f->readString(&tag_);
  if (f->filerStatus() == Zelv::eOk && !validTag(tag_))
    f->setError(Zelv::eBadDwgFile, L"expected a tag without spaces");
  short flags = 0;
  f->setFieldName("flags");
  f->readInt16(&flags);
  // 19 is 1 + 2 + 16. A set bit outside these, including those of a negative number, makes the
  // value bad; 5, for example, is refused for its 4.
  if (f->filerStatus() == Zelv::eOk && (flags & ~19))
    f->setError(Zelv::eBadDwgFile, L"expected attribute flags of 1, 2 and 16");
  constant_ = flags & 1, invisible_ = flags & 2, lockPosition_ = flags & 16;
  return f->filerStatus();
}

std::wstring KyDbAttribute::describeGeometry() const {
  return L"tag " + quoted(tag_) + flagText(constant_, invisible_, false, false, lockPosition_) +
         L" " + KyDbText::describeGeometry();
}

// ---- Block reference -------------------------------------------------------------------------

KyDbBlockReference::KyDbBlockReference(const KyGePoint3d& position, KyDbObjectId block)
    : block_(block), position_(position) {}

Zelv::ErrorStatus KyDbBlockReference::setBlockTableRecord(KyDbObjectId block) {
  if (!kydbi::peekAs<KyDbBlockTableRecord>(block)) return Zelv::eWrongObjectType;
  // The former block is noted before the field changes, because indexReference is told which block
  // this reference pointed to.
  const KyDbObjectId was = block_;
  const Zelv::ErrorStatus es = kydbi::setField(this, block_, block);
  kydbi::indexReference(this, was);
  return es;
}

Zelv::ErrorStatus KyDbBlockReference::setPosition(const KyGePoint3d& p) {
  return kydbi::setField(this, position_, p, finite(p));
}

Zelv::ErrorStatus KyDbBlockReference::setScaleFactors(const KyGeVector3d& s) {
  // Negative factors are allowed, and a mirrored reference has them. Zero is refused, as it would
  // flatten the block along that axis.
  bool valid = s.x != 0 && s.y != 0 && s.z != 0 && std::isfinite(s.x) && std::isfinite(s.y) &&
               std::isfinite(s.z);
  return kydbi::setField(this, scale_, s, valid);
}

Zelv::ErrorStatus KyDbBlockReference::setRotation(double r) {
  return kydbi::setField(this, rotation_, normAngle(r), std::isfinite(r));
}

// Maps block coordinates to the coordinates the reference lies in. The product works from right to
// left: the block's origin is moved to zero, then scaling, rotation and the move to position_
// follow. With origin (1,0), scale 2, a quarter turn and position (10,0), the point (2,0) goes to
// (1,0), (2,0), (0,2) and finally (10,2).
KyGeMatrix3d KyDbBlockReference::blockTransform() const {
  KyGePoint3d origin;
  if (auto* b = kydbi::peekAs<KyDbBlockTableRecord>(block_)) origin = b->origin();
  KyGeMatrix3d s;
  s.entry[0][0] = scale_.x;
  s.entry[1][1] = scale_.y;
  s.entry[2][2] = scale_.z;
  return KyGeMatrix3d::translation(position_.asVector()) * KyGeMatrix3d::rotation(rotation_) * s *
         KyGeMatrix3d::translation(-origin.asVector());
}

Zelv::ErrorStatus KyDbBlockReference::appendAttribute(KyDbAttribute* attr) {
  KyDbObjectId id;
  return appendAttribute(id, attr);
}

// Adds a new attribute to the database under this reference and then lists it. The reference must
// already be in a database and open for writing, and the attribute must not have been added
// before.
Zelv::ErrorStatus KyDbBlockReference::appendAttribute(KyDbObjectId& id, KyDbAttribute* attr) {
  // Cleared first, so that the early refusals below leave the caller with a null id.
  id = KyDbObjectId();
  if (!attr) return Zelv::eNullObjectPointer;
  if (!database()) return Zelv::eNoDatabase;
  if (!attr->isNewObject()) return Zelv::eInvalidInput;
  if (!isWriteEnabled()) return Zelv::eInvalidOpenState;
  recordCertainChange();
  // Gives the attribute a layer and linetype of this database before it is added, replacing null
  // or foreign ids.
  attr->setDatabaseDefaults(database());
  Zelv::ErrorStatus es = database()->addKyDbObject(id, attr, objectId());
  if (es != Zelv::eOk) return es;
  // Listed only once the database has accepted it, so a failed add leaves no id without an object
  // here.
  attributes_.push_back(id);
  return Zelv::eOk;
}

// The iterator is allocated with new and handed over as a raw pointer, so the caller has to delete
// it.
KyDbObjectIterator* KyDbBlockReference::attributeIterator() const {
  return new KyDbObjectIterator(attributes_);
}

std::vector<KyDbObjectId> KyDbBlockReference::attributeIds(bool includeErased) const {
  return kydbi::liveIds(attributes_, includeErased);
}

// Splits the matrix into what a reference can store: a position, a rotation and three scale
// factors. Factors are the stretch along the reference's own turned axes, not those of the
// drawing.
Zelv::ErrorStatus KyDbBlockReference::transformBy(const KyGeMatrix3d& m) {
  KY_BEGIN_CHANGE();
  KyGeVector3d x = m * KyGeVector3d(std::cos(rotation_), std::sin(rotation_), 0);
  // Uses the old rotation, as x above does, so both must come before rotation_ is assigned.
  double fx = x.length(), fy = stretch(m, {-std::sin(rotation_), std::cos(rotation_), 0});
  double fz = stretch(m, KyGeVector3d::kZAxis);
  position_ = m * position_;
  // Lengths carry no sign, so a mirror has to be put into the scale. Mirroring an unrotated
  // reference in x sends its x direction to (-1,0); negating both x and scale_.x gives rotation 0
  // with scale -1, where otherwise it would be stored as a half turn.
  if (planarDet(m) < 0) {
    scale_.x = -scale_.x;
    x = -x;
  }
  rotation_ = normAngle(std::atan2(x.y, x.x));
  scale_ = {scale_.x * fx, scale_.y * fy, scale_.z * fz};
  // Attributes hold their own placed geometry rather than following blockTransform, so they must
  // be moved by the same matrix. Those that cannot be opened for writing are passed over.
  for (const KyDbObjectId& id : attributeIds()) {
    KyDbObject* o = nullptr;
    if (kydbOpenKyDbObject(o, id, KyDb::kForWrite) != Zelv::eOk) continue;
    if (auto* a = KyDbEntity::cast(o)) a->transformBy(m);
    // Each object that was opened is closed again, whether or not it was an entity.
    o->close();
  }
  return Zelv::eOk;
}

Zelv::ErrorStatus KyDbBlockReference::getGeomExtents(KyDbExtents& ext) const {
  // A block that holds a reference to itself would recurse for ever; nesting is cut off.
  static thread_local int depth = 0;
  ext = KyDbExtents();
  // The counter is per thread and grows with each nested reference. The refused innermost call
  // returns an error, so the reference above it leaves that entity out and the rest is still
  // measured.
  if (depth > 32) return Zelv::eInvalidInput;
  ++depth;
  auto* block = kydbi::peekAs<KyDbBlockTableRecord>(block_);
  Zelv::ErrorStatus es = Zelv::eOk;
  if (block) {
    // The block's contents are gathered in block coordinates and the whole box is transformed
    // once, so under a rotation the result can be looser than the entities themselves.
    KyDbExtents inner;
    for (const KyDbObjectId& id : block->entityIds()) {
      auto* e = kydbi::peekAs<KyDbEntity>(id);
      KyDbExtents one;
      if (e && e->getGeomExtents(one) == Zelv::eOk) inner.addExt(one);
    }
    inner.transformBy(blockTransform());
    ext.addExt(inner);
  }
  // Attributes are added after the transform, because their geometry is already in the outer
  // coordinates.
  for (const KyDbObjectId& id : attributeIds()) {
    auto* a = kydbi::peekAs<KyDbEntity>(id);
    KyDbExtents one;
    if (a && a->getGeomExtents(one) == Zelv::eOk) ext.addExt(one);
  }
  --depth;
  // A reference with nothing measurable still gets a box: the single point where it is placed.
  if (ext.isEmpty()) ext.addPoint(position_);
  return es;
}

Zelv::ErrorStatus KyDbBlockReference::dwgOutFields(KyDbDwgFiler* f) const {
  KyDbEntity::dwgOutFields(f);
  f->setFieldName("block");
  f->writeHardPointerId(block_);
  f->setFieldName("position");
  f->writePoint3d(position_);
  f->setFieldName("scale");
  f->writeVector3d(scale_);
  f->setFieldName("rotation");
  f->writeDouble(rotation_);
  return kydbi::writeOwnedIds(f, attributes_, "attributes");
}

Zelv::ErrorStatus KyDbBlockReference::dwgInFields(KyDbDwgFiler* f) {
  KyDbEntity::dwgInFields(f);
  // Kept before the read overwrites block_, for the same indexing step as in setBlockTableRecord.
  const KyDbObjectId was = block_;
  f->setFieldName("block");
  f->readHardPointerId(&block_);
  kydbi::indexReference(this, was);
  f->setFieldName("position");
  f->readPoint3d(&position_);
  f->setFieldName("scale");
  f->readVector3d(&scale_);
  // The same rule as setScaleFactors for zero factors.
  if (f->filerStatus() == Zelv::eOk && (scale_.x == 0 || scale_.y == 0 || scale_.z == 0))
    f->setError(Zelv::eBadDwgFile, L"expected scale factors other than 0");
  f->setFieldName("rotation");
  f->readDouble(&rotation_);
  return kydbi::readOwnedIds(f, attributes_, "attributes", 1 << 20, "attribute", L"an attribute");
}

void KyDbBlockReference::getOwnedIds(std::vector<KyDbObjectId>& ids) const {
  KyDbObject::getOwnedIds(ids);
  // Adds the full list, erased attributes included, after whatever the base class reported; ids is
  // extended, not replaced.
  ids.insert(ids.end(), attributes_.begin(), attributes_.end());
}

std::wstring KyDbBlockReference::describeGeometry() const {
  auto* b = kydbi::peekAs<KyDbBlockTableRecord>(block_);
  // Anonymous blocks all appear as "*U", so the digest does not depend on the particular name one
  // was given. A reference without a valid block shows "(none)".
  std::wstring name = !b ? L"(none)" : b->isAnonymous() ? L"*U" : b->name();
  std::wstring s = L"block " + quoted(name) + L" at " + pointText(position_) + L" scale (" +
                   kydbRoundedText(scale_.x) + L"," + kydbRoundedText(scale_.y) + L"," +
                   kydbRoundedText(scale_.z) + L") rotation " + kydbRoundedText(rotation_);
  std::vector<KyDbObjectId> attrs = attributeIds();
  if (!attrs.empty()) {
    s += L" attributes [";
    bool first = true;
    for (const KyDbObjectId& id : attrs) {
      auto* a = kydbi::peekAs<KyDbAttribute>(id);
      // A skipped id must not leave a stray separator, so a flag rather than the position in the
      // list decides when "; " is written.
      if (!a) continue;
      if (!first) s += L"; ";
      first = false;
      s += a->describeGeometry();
    }
    s += L"]";
  }
  return s;
}
