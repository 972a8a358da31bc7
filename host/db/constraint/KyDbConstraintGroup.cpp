// The 2-D constraint group: its geometry reached through the subentity protocol extension, its
// constraints rebuilt on the solver for each change, and the geometry written back after a
// solve. The solver is not kept between calls: a group read back or undone is rebuilt from its
// entities and its filed values, so that undo never needs a solve of its own.
#include <cmath>
#include <memory>

#include "db/assoc/KyDbAssocInternal.h"
#include "ky/kydbdim.h"
#include "ky/kydbents.h"
#include "ky/kydbsymtb.h"
#include "kyhost/kydbdimctl.h"
#include "kyhost/kydbsolver.h"
#include "kyhost/kyhost.h"

KY_RX_DEFINE_MEMBERS(KyDbAssoc2dConstraintGroup)

using namespace kydbassoc;
using Group = KyDbAssoc2dConstraintGroup;
using kysolver::GeomKind;
using kysolver::PointPart;

// Variables hold angles in degrees while the solver works in radians, so an angular value is
// multiplied by this before it reaches the solver: 90 becomes about 1.5708.
double KyAngleConstraint::angleMultiplier() {
  return std::acos(-1.0) / 180.0;
}

namespace {

constexpr double kTwoPi = 6.283185307179586476925286766559;
// Geometry closer than this (relative to its size) to what the group last wrote is unchanged.
constexpr double kSameTolerance = 1e-9;

KyDbAssocPersSubentIdPE* peOf(const KyDbEntity* e) {
  return e ? KyDbAssocPersSubentIdPE::cast(e->queryX(KyDbAssocPersSubentIdPE::desc())) : nullptr;
}

// The solver's unknowns of an entity, from the curve of its one edge: a line, an arc or a
// circle; eNotApplicable for anything else.
Zelv::ErrorStatus readGeometry(const KyDbEntity* e, GeomKind& kind, std::vector<double>& params) {
  KyDbAssocPersSubentIdPE* pe = peOf(e);
  // The entity must be one of the three classes that writeGeometry can write back. Another class
  // is refused even if its first edge happens to be a line or an arc.
  if (!pe || !(KyDbLine::cast(e) || KyDbArc::cast(e) || KyDbCircle::cast(e)))
    return Zelv::eNotApplicable;
  KyGeCurve3d* raw = nullptr;
  if (pe->getEdgeSubentityGeometry(e, KyDbSubentId(KyDb::kEdgeSubentType, 1), raw) != Zelv::eOk ||
      !raw)
    return Zelv::eNotApplicable;
  // The curve is handed over to the caller, so it is owned here and freed on each return below.
  std::unique_ptr<KyGeCurve3d> curve(raw);
  KyGePoint3d a, b;
  // A line becomes {x1, y1, x2, y2}. Z is dropped here, and writeGeometry takes it from the entity
  // again.
  if (curve->isKindOf(KyGe::kLinearEnt3d) && curve->hasStartPoint(a) && curve->hasEndPoint(b)) {
    kind = GeomKind::kLine;
    params = {a.x, a.y, b.x, b.y};
    return Zelv::eOk;
  }
  // The type is checked before the static_cast below, which checks nothing itself.
  if (curve->type() != KyGe::kCircArc3d) return Zelv::eNotApplicable;
  const auto* arc = static_cast<const KyGeCircArc3d*>(curve.get());
  const KyGePoint3d c = arc->center();
  // Closedness of the curve, not the class of the entity, decides between a circle with three
  // parameters and an arc with five.
  if (curve->isClosed()) {
    kind = GeomKind::kCircle;
    params = {c.x, c.y, arc->radius()};
    return Zelv::eOk;
  }
  curve->hasStartPoint(a);
  curve->hasEndPoint(b);
  // The angles are worked out from the end points about the centre in the XY plane, so each comes
  // from atan2 in the range -pi to pi.
  double a0 = std::atan2(a.y - c.y, a.x - c.x), a1 = std::atan2(b.y - c.y, b.x - c.x);
  // The end angle must be greater than the start for the sweep and its middle to come out right.
  // An arc from 170 to -170 degrees becomes 170 to 190, and pointOf then finds its middle at 180
  // instead of 0.
  if (a1 <= a0) a1 += kTwoPi;
  kind = GeomKind::kArc;
  params = {c.x, c.y, arc->radius(), a0, a1};
  return Zelv::eOk;
}

// Expects the parameter layout that readGeometry produces for the same entity and does not check
// the count. The first setter that fails ends the call, and the setters before it have already
// taken effect.
Zelv::ErrorStatus writeGeometry(KyDbEntity* e, const std::vector<double>& p) {
  if (auto* l = KyDbLine::cast(e)) {
    Zelv::ErrorStatus es = l->setStartPoint({p[0], p[1], l->startPoint().z});
    return es != Zelv::eOk ? es : l->setEndPoint({p[2], p[3], l->endPoint().z});
  }
  if (auto* c = KyDbCircle::cast(e)) {
    Zelv::ErrorStatus es = c->setCenter({p[0], p[1], c->center().z});
    return es != Zelv::eOk ? es : c->setRadius(p[2]);
  }
  if (auto* a = KyDbArc::cast(e)) {
    Zelv::ErrorStatus es = a->setCenter({p[0], p[1], a->center().z});
    if (es == Zelv::eOk) es = a->setRadius(p[2]);
    // Brings the angle into 0 to 2 pi. Two turns are added first because fmod keeps the sign of
    // its argument: -90 degrees becomes 630, then 270. This holds for angles down to minus two
    // turns.
    if (es == Zelv::eOk) es = a->setStartAngle(std::fmod(p[3] + 2 * kTwoPi, kTwoPi));
    return es != Zelv::eOk ? es : a->setEndAngle(std::fmod(p[4] + 2 * kTwoPi, kTwoPi));
  }
  return Zelv::eNotApplicable;
}

// One tolerance serves the whole list, scaled by the largest magnitude in the first argument and
// by no less than 1. With a largest value of 1000 a difference of up to 1e-6 counts as unchanged.
// Lists of different length are never the same.
bool sameParams(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.size() != b.size()) return false;
  double size = 1;
  for (double v : a) size = std::max(size, std::fabs(v));
  for (size_t i = 0; i < a.size(); ++i)
    if (std::fabs(a[i] - b[i]) > kSameTolerance * size) return false;
  return true;
}

// The point a vertex index names on a kind of geometry; false for none.
bool vertexPart(GeomKind kind, std::int64_t index, PointPart& part) {
  // Vertex indexes start at 1, and the order of these tables is part of what a filed path means.
  // Index 3 is the middle of a line but the centre of an arc, whose middle is index 4. Reordering
  // a table would move existing constraints to other points.
  static const PointPart kLine[] = {PointPart::kStart, PointPart::kEnd, PointPart::kMid};
  static const PointPart kArc[] = {PointPart::kStart, PointPart::kEnd, PointPart::kCenter,
                                   PointPart::kMid};
  switch (kind) {
    case GeomKind::kLine:
      if (index < 1 || index > 3) return false;
      part = kLine[index - 1];
      return true;
    case GeomKind::kArc:
      if (index < 1 || index > 4) return false;
      part = kArc[index - 1];
      return true;
    case GeomKind::kCircle:
      // The part is set even when the index is refused, so a caller must look at the result before
      // using it.
      part = PointPart::kCenter;
      return index == 1;
    default:
      return false;
  }
}

// Works on parameters alone, so it serves both geometry just read from entities and geometry the
// solver has just produced. The points lie at z = 0.
KyGePoint3d pointOf(GeomKind kind, const std::vector<double>& p, PointPart part) {
  switch (kind) {
    case GeomKind::kLine:
      if (part == PointPart::kStart) return {p[0], p[1], 0};
      if (part == PointPart::kEnd) return {p[2], p[3], 0};
      // Any part other than start or end gives the middle of a line, so {0, 0, 10, 4} gives (5,
      // 2).
      return {(p[0] + p[2]) / 2, (p[1] + p[3]) / 2, 0};
    case GeomKind::kArc: {
      // The middle angle is the plain average, which relies on the end angle being greater than
      // the start, as readGeometry arranges.
      const double a = part == PointPart::kStart ? p[3]
                       : part == PointPart::kEnd ? p[4]
                                                 : (p[3] + p[4]) / 2;
      if (part == PointPart::kCenter) return {p[0], p[1], 0};
      return {p[0] + p[2] * std::cos(a), p[1] + p[2] * std::sin(a), 0};
    }
    default:
      return {p[0], p[1], 0};
  }
}

}  // namespace

// What the group's operations share: its geometry resolved for a solver and rebuilt on it.
struct KyDbConstraintGroupAccess {
  // One resolved path. geom is an index into the geometry list in use, and the same number serves
  // as the solver's id for that geometry. part has a meaning only when vertex is true; otherwise
  // the reference is to the edge.
  struct Ref {
    int geom = -1;
    bool vertex = false;
    PointPart part = PointPart::kPosition;
  };
  struct Rebuilt {
    kysolver::ConstraintSolver solver;
    // Kept parallel to constraints_, so evaluate can use the same index in both.
    std::vector<int> ids;  // per constraint of the group; -1 where the solver refused it
    bool allHeld = true;
  };

  // The space the group constrains: the owner of its extension dictionary.
  static KyDbObjectId spaceOf(const Group* g) {
    auto* dict = peekLive<KyDbDictionary>(g->ownerId());
    return dict ? dict->ownerId() : KyDbObjectId();
  }

  // Finds an entity by its id, so that two paths to one line share a single entry and the solver
  // sees one set of unknowns.
  static int geomIndex(const std::vector<Group::Geometry>& geoms, KyDbObjectId entity) {
    for (size_t i = 0; i < geoms.size(); ++i)
      if (geoms[i].entity == entity) return static_cast<int>(i);
    return -1;
  }

  // Resolves a path to a geometry (appended to geoms when new) and its vertex or edge.
  static Zelv::ErrorStatus resolve(const Group* g, std::vector<Group::Geometry>& geoms,
                                   const KyDbFullSubentPath& path, Ref& ref) {
    // Only an entity named directly is accepted, not one reached through a chain of containers.
    if (path.objectIds().length() != 1) return Zelv::eNotApplicable;
    const KyDbObjectId id = path.entityId();
    auto* e = peekLive<KyDbEntity>(id);
    // The entity must be live and lie in the very space that the group constrains.
    if (!e || e->ownerId() != spaceOf(g)) return Zelv::eInvalidInput;
    GeomKind kind;
    std::vector<double> params;
    // These fresh parameters are used only for an entity that is new to the list. An entity
    // already there keeps the parameters the caller put in.
    if (Zelv::ErrorStatus es = readGeometry(e, kind, params); es != Zelv::eOk) return es;
    const KyDbSubentId& sub = path.subentId();
    if (sub.type() == KyDb::kVertexSubentType) {
      ref.vertex = true;
      if (!vertexPart(kind, sub.index(), ref.part)) return Zelv::eInvalidInput;
    } else if (sub.type() != KyDb::kEdgeSubentType || sub.index() != 1) {
      return Zelv::eInvalidInput;
    }
    // New geometry goes to the end, so existing indexes stay valid. With two entries in the list,
    // a path to a third entity gets index 2, and a second path to that entity gets 2 again.
    ref.geom = geomIndex(geoms, id);
    if (ref.geom < 0) {
      geoms.push_back({id, static_cast<int>(kind), params});
      ref.geom = static_cast<int>(geoms.size()) - 1;
    }
    return Zelv::eOk;
  }

  static GeomKind kindOf(const std::vector<Group::Geometry>& geoms, int i) {
    return static_cast<GeomKind>(geoms[static_cast<size_t>(i)].kind);
  }

  // The solver's definition of a constraint over resolved paths; eInvalidInput when the paths
  // do not fit the type.
  static Zelv::ErrorStatus defOf(Group::ConstraintType type, const std::vector<Ref>& refs,
                                 const std::vector<Group::Geometry>& geoms, double value,
                                 kysolver::ConstraintDef& d) {
    using K = kysolver::ConstraintKind;
    // All references are checked before any is added, so a mismatch leaves the definition's points
    // alone. Points go in by path order, which measured and placeDimension also follow.
    auto vertices = [&](size_t n) {
      if (refs.size() != n) return false;
      for (const Ref& r : refs)
        if (!r.vertex) return false;
      for (const Ref& r : refs) d.points.push_back({r.geom, r.part});
      return true;
    };
    // The same check-then-add for whole edges, with the further rule that each geometry is of a
    // kind the constraint can apply to.
    auto edges = [&](size_t n, std::initializer_list<GeomKind> kinds) {
      if (refs.size() != n) return false;
      for (const Ref& r : refs)
        if (r.vertex || std::find(kinds.begin(), kinds.end(), kindOf(geoms, r.geom)) == kinds.end())
          return false;
      for (const Ref& r : refs) d.geoms.push_back(r.geom);
      return true;
    };
    d.value = value;
    bool ok = false;
    switch (type) {
      case Group::kFixConstraint:
        d.kind = K::kFix;
        // A fix on an edge holds the whole entity, and a fix on a vertex holds just that point.
        // The size is tested first so that refs[0] is not read from an empty list.
        d.fixWhole = refs.size() == 1 && !refs[0].vertex;
        ok = d.fixWhole ? edges(1, {GeomKind::kLine, GeomKind::kArc, GeomKind::kCircle})
                        : vertices(1);
        break;
      case Group::kCoincidentConstraint:
        d.kind = K::kCoincident;
        ok = vertices(2);
        break;
      case Group::kAlignedConstraint:
        d.kind = K::kDistance;
        ok = vertices(2);
        break;
      case Group::kHorizontalConstraint:
        d.kind = K::kHorizontalDistance;
        ok = vertices(2);
        break;
      case Group::kVerticalConstraint:
        d.kind = K::kVerticalDistance;
        ok = vertices(2);
        break;
      case Group::kAngularConstraint:
        d.kind = K::kAngle;
        // edges runs first and proves that there are two references before they are indexed. A
        // line makes no angle with itself, so two paths to one line are refused.
        ok = edges(2, {GeomKind::kLine}) && refs[0].geom != refs[1].geom;
        break;
      case Group::kRadiusConstraint:
      case Group::kDiameterConstraint:
        d.kind = type == Group::kRadiusConstraint ? K::kRadius : K::kDiameter;
        ok = edges(1, {GeomKind::kArc, GeomKind::kCircle});
        break;
    }
    // A type that matches no case leaves ok false and is refused as well.
    return ok ? Zelv::eOk : Zelv::eInvalidInput;
  }

  // The value a definition measures on the geometry as it stands.
  static double measured(const kysolver::ConstraintDef& d,
                         const std::vector<Group::Geometry>& geoms) {
    using K = kysolver::ConstraintKind;
    auto pt = [&](size_t i) {
      const Group::Geometry& g = geoms[static_cast<size_t>(d.points[i].geom)];
      return pointOf(static_cast<GeomKind>(g.kind), g.params, d.points[i].part);
    };
    auto params = [&](size_t i) { return geoms[static_cast<size_t>(d.geoms[i])].params; };
    switch (d.kind) {
      case K::kDistance:
        return pt(0).distanceTo(pt(1));
      case K::kHorizontalDistance:
        // Horizontal and vertical distances have no sign, so swapping the two points gives the
        // same value.
        return std::fabs(pt(1).x - pt(0).x);
      case K::kVerticalDistance:
        return std::fabs(pt(1).y - pt(0).y);
      case K::kAngle: {
        const std::vector<double> a = params(0), b = params(1);
        const double ux = a[2] - a[0], uy = a[3] - a[1], vx = b[2] - b[0], vy = b[3] - b[1];
        // The angle between the two directions, in radians from 0 to pi, taken from the cross and
        // dot products. Directions (1, 0) and (0, 1) give atan2(1, 0), about 1.5708. Direction
        // counts: reversing one of the lines turns 30 degrees into 150.
        return std::fabs(std::atan2(ux * vy - uy * vx, ux * vx + uy * vy));
      }
      case K::kRadius:
        return params(0)[2];
      case K::kDiameter:
        return 2 * params(0)[2];
      // A fix and a coincidence carry no value.
      default:
        return 0;
    }
  }

  // Stops at the first path that fails. Entries that earlier paths appended stay in geoms, so
  // callers pass a working copy and not the group's own list.
  static Zelv::ErrorStatus resolveAll(const Group* g, std::vector<Group::Geometry>& geoms,
                                      const std::vector<KyDbFullSubentPath>& paths,
                                      std::vector<Ref>& refs) {
    refs.clear();
    for (const KyDbFullSubentPath& p : paths) {
      Ref r;
      if (Zelv::ErrorStatus es = resolve(g, geoms, p, r); es != Zelv::eOk) return es;
      refs.push_back(r);
    }
    return Zelv::eOk;
  }

  // The group's geometry as its entities hold it now; eWasErased for one that is gone.
  static Zelv::ErrorStatus current(const Group* g, std::vector<Group::Geometry>& geoms) {
    // Starting from a copy keeps the order and indexes of geoms_; only the parameters are read
    // anew.
    geoms = g->geoms_;
    for (Group::Geometry& geom : geoms) {
      auto* e = peekLive<KyDbEntity>(geom.entity);
      if (!e) return Zelv::eWasErased;
      GeomKind kind;
      // An entity whose kind has changed no longer fits the constraints and the solver unknowns
      // made for it, so the group cannot go on with it.
      if (readGeometry(e, kind, geom.params) != Zelv::eOk || static_cast<int>(kind) != geom.kind)
        return Zelv::eWrongObjectType;
    }
    return Zelv::eOk;
  }

  // The solver over the geometry as the group last solved it, with every constraint of the group
  // added at its value, so that each holds where it was made (a fix keeps its place); then the
  // geometry moves to where its entities stand now (geoms) and what others moved is solved
  // again. allHeld is false when a constraint or that solve fails.
  static void rebuild(const Group* g, const std::vector<Group::Geometry>& geoms, Rebuilt& out) {
    // Geometry is added in list order because constraint definitions, setParameters and commit use
    // the list index as the solver's id. Entries beyond geoms_ are new in this call and have no
    // last solved state, so they start from their present parameters.
    for (size_t i = 0; i < geoms.size(); ++i) {
      int id = 0;
      out.solver.addGeometry(static_cast<GeomKind>(geoms[i].kind),
                             i < g->geoms_.size() ? g->geoms_[i].params : geoms[i].params, id);
    }
    // resolveAll may append to the list it is given, so it gets a copy and the caller's list keeps
    // its size.
    std::vector<Group::Geometry> scratch = geoms;
    for (const Group::Constraint& c : g->constraints_) {
      std::vector<Ref> refs;
      kysolver::ConstraintDef d;
      int id = -1;
      // A constraint that cannot be resolved, defined or added is marked with -1 and the loop goes
      // on, so ids stays in step with constraints_ and the others still reach the solver.
      if (resolveAll(g, scratch, c.paths, refs) != Zelv::eOk ||
          defOf(c.type, refs, scratch, c.value, d) != Zelv::eOk ||
          out.solver.addConstraint(d, id) != Zelv::eOk) {
        id = -1;
        out.allHeld = false;
      }
      out.ids.push_back(id);
    }
    bool moved = false;
    // Only geometry the group already knew can have moved. An entry new in this call was added at
    // its present place above.
    for (size_t i = 0; i < g->geoms_.size(); ++i)
      if (!sameParams(geoms[i].params, g->geoms_[i].params)) {
        out.solver.setParameters(static_cast<int>(i), geoms[i].params);
        moved = true;
      }
    // Nothing is solved again when the entities stand where the group left them.
    if (moved && out.solver.solve() != Zelv::eOk) out.allHeld = false;
  }

  // Writes the solver's geometry into the entities that it moved and into the group; the
  // dimensions follow their constraints' points.
  static Zelv::ErrorStatus commit(Group* g, const std::vector<Group::Geometry>& geoms,
                                  const kysolver::ConstraintSolver& solver) {
    // The caller's list, with any new geometry at its end, becomes the group's list first, and
    // each entry then takes the solver's parameters. The list must be the one the solver was built
    // from, as entries are matched by index.
    g->assertWriteEnabled();
    g->geoms_ = geoms;
    for (size_t i = 0; i < g->geoms_.size(); ++i) {
      Group::Geometry& geom = g->geoms_[i];
      std::vector<double> solved = solver.parameters(static_cast<int>(i));
      // The comparison is with what the entity holds now, not with the last solve, so an entity
      // that already stands where the solver puts it is not opened for writing. It must come
      // before the assignment below, which overwrites that value.
      const bool moved = !sameParams(solved, geom.params);
      geom.params = solved;
      if (!moved) continue;
      Zelv::ErrorStatus es = withWrite<KyDbEntity>(
          geom.entity, [&](KyDbEntity* e) { return writeGeometry(e, geom.params); });
      if (es != Zelv::eOk) return es;
    }
    g->dof_ = solver.dof();
    // Dimensions come after all geometry because placeDimension reads its points from geoms_,
    // which must hold the solved values by then.
    for (const Group::Constraint& c : g->constraints_)
      if (Zelv::ErrorStatus es = placeDimension(g, c); es != Zelv::eOk) return es;
    return Zelv::eOk;
  }

  // A dimension's points on its constraint's geometry; its line keeps its offset.
  static Zelv::ErrorStatus placeDimension(Group* g, const Group::Constraint& c) {
    auto* dep = peekLive<KyDbAssocDependency>(c.dimension);
    const KyDbObjectId dimId = dep ? dep->dependentOnObject().leafId() : KyDbObjectId();
    // Having no live dimension is no error: a geometric constraint has none, and a user may have
    // erased one.
    if (!peekLive<KyDbDimension>(dimId)) return Zelv::eOk;
    std::vector<Ref> refs;
    std::vector<Group::Geometry> geoms = g->geoms_;
    // If the paths no longer resolve, the dimension stays where it is and the commit goes on.
    if (resolveAll(g, geoms, c.paths, refs) != Zelv::eOk) return Zelv::eOk;
    auto at = [&](const Ref& r) {
      const Group::Geometry& geom = geoms[static_cast<size_t>(r.geom)];
      return pointOf(static_cast<GeomKind>(geom.kind), geom.params, r.part);
    };
    auto params = [&](const Ref& r) { return geoms[static_cast<size_t>(r.geom)].params; };
    return withWrite<KyDbDimension>(dimId, [&](KyDbDimension* dim) {
      if (auto* a = KyDbAlignedDimension::cast(dim)) {
        const KyGePoint3d p1 = at(refs[0]), p2 = at(refs[1]);
        const KyGePoint3d o1 = a->xLine1Point(), o2 = a->xLine2Point();
        // The dimension line moves by the average of the two points' moves. If the first stays and
        // the second moves by (10, 0), the line moves by (5, 0).
        const KyGeVector3d shift = ((p1 - o1) + (p2 - o2)) * 0.5;
        Zelv::ErrorStatus es = a->setXLine1Point({p1.x, p1.y, o1.z});
        if (es == Zelv::eOk) es = a->setXLine2Point({p2.x, p2.y, o2.z});
        return es != Zelv::eOk ? es : a->setDimLinePoint(a->dimLinePoint() + shift);
      }
      if (auto* d = KyDbDiametricDimension::cast(dim)) {
        const std::vector<double> p = params(refs[0]);
        KyGeVector3d dir = d->chordPoint() - d->farChordPoint();
        // The chord keeps its present direction, so the text side does not jump. When the two
        // points coincide there is no direction to normalise, and the X axis stands in.
        dir = dir.length() > 0 ? dir.normal() : KyGeVector3d(1, 0, 0);
        const KyGePoint3d centre(p[0], p[1], d->chordPoint().z);
        Zelv::ErrorStatus es = d->setFarChordPoint(centre - dir * p[2]);
        return es != Zelv::eOk ? es : d->setChordPoint(centre + dir * p[2]);
      }
      if (auto* r = KyDbRadialDimension::cast(dim)) {
        const std::vector<double> p = params(refs[0]);
        KyGeVector3d dir = r->chordPoint() - r->center();
        // As for a diameter, but with the chord point on one side only: centre (5, 5), radius 2
        // and direction (0, 1) put it at (5, 7).
        dir = dir.length() > 0 ? dir.normal() : KyGeVector3d(1, 0, 0);
        const KyGePoint3d centre(p[0], p[1], r->center().z);
        Zelv::ErrorStatus es = r->setCenter(centre);
        return es != Zelv::eOk ? es : r->setChordPoint(centre + dir * p[2]);
      }
      if (auto* a = KyDb2LineAngularDimension::cast(dim)) {
        // Both references are lines here, so each list holds a start and an end point.
        const std::vector<double> l1 = params(refs[0]), l2 = params(refs[1]);
        Zelv::ErrorStatus es = a->setXLine1Start({l1[0], l1[1], 0});
        if (es == Zelv::eOk) es = a->setXLine1End({l1[2], l1[3], 0});
        if (es == Zelv::eOk) es = a->setXLine2Start({l2[0], l2[1], 0});
        return es != Zelv::eOk ? es : a->setXLine2End({l2[2], l2[3], 0});
      }
      // A dimension of any other class is left as it is, without an error.
      return Zelv::eOk;
    });
  }

  // A dependency of the group on an object, read or read and write.
  static Zelv::ErrorStatus depend(Group* g, KyDbObjectId object, bool write, KyDbObjectId bodyOf,
                                  KyDbObjectId& depId) {
    KyDbCompoundObjectId path;
    KyDbObjectIdArray ids;
    ids.append(object);
    if (Zelv::ErrorStatus es = path.setFullPath(ids); es != Zelv::eOk) return es;
    auto* dep = new KyDbAssocDependency();
    Zelv::ErrorStatus es = dep->attachToObject(path);
    if (es == Zelv::eOk) es = dep->setIsWriteDependency(write);
    if (es == Zelv::eOk) es = dep->setIsObjectStateDependent(false);
    // Until the database has taken the object it belongs to this function, so a failure must
    // delete it. Once added it is closed instead.
    if (es != Zelv::eOk) {
      delete dep;
      return es;
    }
    es = g->database()->addKyDbObject(depId, dep);
    if (es != Zelv::eOk) {
      delete dep;
      return es;
    }
    dep->close();
    // bodyOf is the variable that drives a dimension. It is null for plain geometry, which gets a
    // dependency without a body.
    if (!bodyOf.isNull()) {
      auto* body = new KyDbAssocDimDependencyBody();
      KyDbObjectId bodyId;
      es = g->database()->addKyDbObject(bodyId, body);
      if (es != Zelv::eOk) {
        delete body;
        return es;
      }
      body->setVariable(bodyOf);
      body->setConstraint(g->objectId());
      body->close();
      // This closes the chain that evaluate follows from constraint to dependency, body and
      // variable, and that dimensionIsConstraint follows from the dimension's side. The dependency
      // was closed above so that it can be opened for writing here.
      es = withWrite<KyDbAssocDependency>(
          depId, [&](KyDbAssocDependency* d) { return d->setDependencyBody(bodyId); });
      if (es != Zelv::eOk) return es;
    }
    return g->addDependency(depId, true);
  }

  // The space's network, beside the group, holds it, so that it evaluates after the variables
  // it reads; made with the first constraint and added to the top-level network.
  static Zelv::ErrorStatus holdInNetwork(Group* g) {
    KyDbObjectId net;
    return KyDbAssocNetwork::getInstanceFromObject(spaceOf(g), true, true, L"", net);
  }

  // Reads the geometry, resolves the paths, rebuilds the solver and tries the new constraint on
  // it. Only when that has worked are objects made in the database and the group changed, so a
  // constraint the solver refuses leaves no dependencies behind.
  static Zelv::ErrorStatus add(Group* g, Group::ConstraintType type,
                               const std::vector<KyDbFullSubentPath>& paths, double value,
                               KyDbObjectId variable, KyDbObjectId dimension, int& id) {
    id = 0;
    if (!g->isWriteEnabled()) return Zelv::eInvalidOpenState;
    if (spaceOf(g).isNull()) return Zelv::eNoDatabase;
    std::vector<Group::Geometry> geoms;
    if (Zelv::ErrorStatus es = current(g, geoms); es != Zelv::eOk) return es;
    std::vector<Ref> refs;
    // Entries from this index on are new to the group and need a dependency below. With two known
    // entities and paths that name one of them and one new, the list grows to three and only index
    // 2 gets one.
    const size_t known = geoms.size();
    if (Zelv::ErrorStatus es = resolveAll(g, geoms, paths, refs); es != Zelv::eOk) return es;
    kysolver::ConstraintDef d;
    if (Zelv::ErrorStatus es = defOf(type, refs, geoms, value, d); es != Zelv::eOk) return es;
    Rebuilt r;
    rebuild(g, geoms, r);
    if (!r.allHeld) return Zelv::eOverConstrained;  // the group fails as it stands
    int solverId = -1;
    // This is the trial of the new constraint, made on the solver that commit later takes its
    // results from.
    if (Zelv::ErrorStatus es = r.solver.addConstraint(d, solverId); es != Zelv::eOk) return es;
    if (Zelv::ErrorStatus es = holdInNetwork(g); es != Zelv::eOk) return es;
    g->assertWriteEnabled();
    Group::Constraint c;
    c.id = g->nextId_++;
    c.type = type;
    c.paths = paths;
    c.value = value;
    for (size_t i = known; i < geoms.size(); ++i) {
      KyDbObjectId dep;
      // The group writes to its geometry after a solve, so this is a write dependency; the one on
      // the dimension below is for reading.
      if (Zelv::ErrorStatus es = depend(g, geoms[i].entity, true, {}, dep); es != Zelv::eOk)
        return es;
    }
    if (!dimension.isNull())
      if (Zelv::ErrorStatus es = depend(g, dimension, false, variable, c.dimension);
          es != Zelv::eOk)
        return es;
    // The constraint goes into the list before commit, which walks constraints_ to place the
    // dimensions and would otherwise miss the new one.
    g->constraints_.push_back(c);
    id = c.id;
    return commit(g, geoms, r.solver);
  }
};

using Access = KyDbConstraintGroupAccess;

bool KyDbAssoc2dConstraintGroup::isDimensional(ConstraintType type) {
  return type != kFixConstraint && type != kCoincidentConstraint;
}

// Gives the count stored by the last commit or read from the file; nothing is solved here.
Zelv::ErrorStatus KyDbAssoc2dConstraintGroup::getDOF(int& dof) const {
  dof = dof_;
  return Zelv::eOk;
}

std::vector<KyDbAssoc2dConstraintGroup::Constraint> KyDbAssoc2dConstraintGroup::constraints()
    const {
  return constraints_;
}

std::vector<KyDbObjectId> KyDbAssoc2dConstraintGroup::geometryEntities() const {
  std::vector<KyDbObjectId> out;
  for (const Geometry& g : geoms_) out.push_back(g.entity);
  return out;
}

// Changes nothing in the group: geometry new to it goes into a local list. An angle comes out in
// radians, and a fix or a coincidence gives 0.
Zelv::ErrorStatus KyDbAssoc2dConstraintGroup::measure(ConstraintType type,
                                                      const std::vector<KyDbFullSubentPath>& paths,
                                                      double& value) const {
  value = 0;
  std::vector<Geometry> geoms;
  if (Zelv::ErrorStatus es = Access::current(this, geoms); es != Zelv::eOk) return es;
  std::vector<Access::Ref> refs;
  if (Zelv::ErrorStatus es = Access::resolveAll(this, geoms, paths, refs); es != Zelv::eOk)
    return es;
  kysolver::ConstraintDef d;
  // The value passed is 0 because only the kind and the references are used for measuring.
  if (Zelv::ErrorStatus es = Access::defOf(type, refs, geoms, 0, d); es != Zelv::eOk) return es;
  value = Access::measured(d, geoms);
  return Zelv::eOk;
}

Zelv::ErrorStatus KyDbAssoc2dConstraintGroup::addGeometricConstraint(
    ConstraintType type, const std::vector<KyDbFullSubentPath>& paths, int& id) {
  id = 0;
  if (isDimensional(type)) return Zelv::eInvalidInput;
  return Access::add(this, type, paths, 0, {}, {}, id);
}

Zelv::ErrorStatus KyDbAssoc2dConstraintGroup::addDimensionalConstraint(
    ConstraintType type, const std::vector<KyDbFullSubentPath>& paths, KyDbObjectId variableId,
    KyDbObjectId dimensionId, int& id) {
  id = 0;
  auto* var = peekLive<KyDbAssocVariable>(variableId);
  double v = 0;
  // The variable is tested before its value is read, and a value that is not a number is refused.
  // A dimensional constraint needs both a live variable and a live dimension.
  if (!isDimensional(type) || !var || !var->value().getNumber(v) ||
      !peekLive<KyDbDimension>(dimensionId))
    return Zelv::eInvalidInput;
  if (type == kAngularConstraint) v *= KyAngleConstraint::angleMultiplier();
  return Access::add(this, type, paths, v, variableId, dimensionId, id);
}

// Compares entities with the last solved parameters. A missing or unreadable entity counts as
// changed, and so does a changed kind, since line, circle and arc have 4, 3 and 5 parameters and
// sameParams refuses lists of different length.
bool KyDbAssoc2dConstraintGroup::geometryChangedOutside() const {
  for (const Geometry& g : geoms_) {
    auto* e = peekLive<KyDbEntity>(g.entity);
    GeomKind kind;
    std::vector<double> now;
    if (!e || readGeometry(e, kind, now) != Zelv::eOk || !sameParams(now, g.params)) return true;
  }
  return false;
}

// First restores the solver with the values from the last solve and takes in moved geometry, then
// feeds in the variables' present values one at a time, and last writes the result back. A failure
// in the middle does not stop the later steps.
Zelv::ErrorStatus KyDbAssoc2dConstraintGroup::evaluate(KyDbAssocEvaluationCallback*) {
  if (!isWriteEnabled()) return Zelv::eInvalidOpenState;
  std::vector<Geometry> geoms;
  Zelv::ErrorStatus failure = Access::current(this, geoms);
  // Without readable geometry there is nothing to solve, so the group keeps its last solved state
  // and only its status changes.
  if (failure != Zelv::eOk) {
    setStatus(kFailedToEvaluateAssocStatus, false);
    return failure;
  }
  Access::Rebuilt r;
  Access::rebuild(this, geoms, r);
  if (!r.allHeld) failure = Zelv::eOverConstrained;
  assertWriteEnabled();
  for (size_t i = 0; i < constraints_.size(); ++i) {
    Constraint& c = constraints_[i];
    auto* dep = peekLive<KyDbAssocDependency>(c.dimension);
    auto* body = dep ? peekLive<KyDbAssocDimDependencyBodyBase>(dep->dependencyBody()) : nullptr;
    auto* var = body ? peekLive<KyDbAssocVariable>(body->variable()) : nullptr;
    double v = 0;
    // Constraints without a variable, those the solver refused and those whose variable holds no
    // number keep their value.
    if (!var || r.ids[i] < 0 || !var->value().getNumber(v)) continue;
    if (c.type == kAngularConstraint) v *= KyAngleConstraint::angleMultiplier();
    // The test is relative for large values and absolute below 1: at 200 a change of up to 2e-7 is
    // ignored. The angle must already be in radians here, as c.value is.
    if (std::fabs(v - c.value) <= kSameTolerance * std::max(1.0, std::fabs(v))) continue;
    // The stored value changes only when the solver accepts the new one, so a later rebuild starts
    // from values that have been accepted. The first failure is the one kept, and the remaining
    // constraints are still tried.
    if (Zelv::ErrorStatus es = r.solver.setValue(r.ids[i], v); es == Zelv::eOk)
      c.value = v;
    else if (failure == Zelv::eOk)
      failure = es;  // eInvalidInput for a negative length
  }
  // Runs after a failure too, so what the solver could reach is still written. An error from
  // writing replaces an earlier one.
  if (Zelv::ErrorStatus es = Access::commit(this, geoms, r.solver); es != Zelv::eOk) failure = es;
  setStatus(failure == Zelv::eOk ? kIsUpToDateAssocStatus : kFailedToEvaluateAssocStatus, false);
  return failure;
}

// The order of the fields must match dwgInFields exactly. Solved parameters and constraint values
// are filed along with the ids because rebuild starts from them.
Zelv::ErrorStatus KyDbAssoc2dConstraintGroup::dwgOutFields(KyDbDwgFiler* f) const {
  KyDbAssocAction::dwgOutFields(f);
  f->setFieldName("geometries");
  f->writeInt32(static_cast<std::int32_t>(geoms_.size()));
  for (const Geometry& g : geoms_) {
    f->setFieldName("entity");
    f->writeSoftPointerId(g.entity);
    f->setFieldName("kind");
    f->writeInt32(g.kind);
    // The number of parameters is not written, as the reader derives it from the kind.
    for (double p : g.params) {
      f->setFieldName("parameter");
      f->writeDouble(p);
    }
  }
  f->setFieldName("constraints");
  f->writeInt32(static_cast<std::int32_t>(constraints_.size()));
  for (const Constraint& c : constraints_) {
    f->setFieldName("id");
    f->writeInt32(c.id);
    f->setFieldName("type");
    f->writeInt32(c.type);
    f->setFieldName("value");
    f->writeDouble(c.value);
    f->setFieldName("dimension dependency");
    f->writeSoftPointerId(c.dimension);
    f->setFieldName("paths");
    f->writeInt32(static_cast<std::int32_t>(c.paths.size()));
    for (const KyDbFullSubentPath& p : c.paths) {
      f->setFieldName("entity");
      f->writeSoftPointerId(p.entityId());
      f->setFieldName("subentity type");
      f->writeInt32(p.subentId().type());
      f->setFieldName("subentity index");
      f->writeInt32(static_cast<std::int32_t>(p.subentId().index()));
    }
  }
  f->setFieldName("next constraint id");
  f->writeInt32(nextId_);
  f->setFieldName("degrees of freedom");
  f->writeInt32(dof_);
  return f->filerStatus();
}

Zelv::ErrorStatus KyDbAssoc2dConstraintGroup::dwgInFields(KyDbDwgFiler* f) {
  if (KyDbAssocAction::dwgInFields(f) != Zelv::eOk) return f->filerStatus();
  // Lists and counts are read into locals and moved into the group at the end, so input that fails
  // on the way leaves those members as they were.
  std::vector<Geometry> geoms;
  kydbi::readList(f, geoms, "geometries", kMaxFiledItems, [&](Geometry& g) {
    std::int32_t kind = 0;
    f->setFieldName("entity");
    f->readSoftPointerId(&g.entity);
    f->setFieldName("kind");
    f->readInt32(&kind);
    if (f->filerStatus() != Zelv::eOk) return;
    // The range is checked before the number is used as a kind, because parameterCount decides
    // from it how many doubles to read next.
    if (kind < 0 || kind > static_cast<int>(GeomKind::kArc)) {
      f->setError(Zelv::eBadDwgFile, L"expected a geometry kind from 0 to 3");
      return;
    }
    g.kind = kind;
    g.params.assign(static_cast<size_t>(kysolver::parameterCount(static_cast<GeomKind>(kind))), 0);
    for (double& p : g.params) {
      f->setFieldName("parameter");
      f->readDouble(&p);
    }
  });
  std::vector<Constraint> constraints;
  kydbi::readList(f, constraints, "constraints", kMaxFiledItems, [&](Constraint& c) {
    std::int32_t id = 0, type = 0;
    f->setFieldName("id");
    f->readInt32(&id);
    f->setFieldName("type");
    f->readInt32(&type);
    f->setFieldName("value");
    f->readDouble(&c.value);
    f->setFieldName("dimension dependency");
    f->readSoftPointerId(&c.dimension);
    if (f->filerStatus() != Zelv::eOk) return;
    // Checked before the cast, so no value outside the enumeration reaches the switch in defOf.
    if (type < kFixConstraint || type > kDiameterConstraint) {
      f->setError(Zelv::eBadDwgFile, L"expected a constraint type from 0 to 7");
      return;
    }
    c.id = id;
    c.type = static_cast<ConstraintType>(type);
    kydbi::readList(f, c.paths, "paths", 4, [&](KyDbFullSubentPath& p) {
      KyDbObjectId e;
      std::int32_t st = 0, index = 0;
      f->setFieldName("entity");
      f->readSoftPointerId(&e);
      f->setFieldName("subentity type");
      f->readInt32(&st);
      f->setFieldName("subentity index");
      f->readInt32(&index);
      // The subentity type and index are taken as filed. resolve refuses those that name no vertex
      // or edge of the entity when the path is next used.
      p = KyDbFullSubentPath(e, static_cast<KyDb::SubentType>(st), index);
    });
  });
  std::int32_t dof = 0, next = 1;
  f->setFieldName("next constraint id");
  f->readInt32(&next);
  f->setFieldName("degrees of freedom");
  f->readInt32(&dof);
  // Add hands back id 0 when it fails, so ids given to constraints have to be positive.
  if (f->filerStatus() == Zelv::eOk && next < 1)
    f->setError(Zelv::eBadDwgFile, L"expected a constraint id of 1 or more");
  if (f->filerStatus() == Zelv::eOk && dof < 0)
    f->setError(Zelv::eBadDwgFile, L"expected a count of degrees of freedom, 0 or more");
  if (f->filerStatus() != Zelv::eOk) return f->filerStatus();
  assertWriteEnabled();
  dof_ = dof;
  nextId_ = next;
  geoms_ = std::move(geoms);
  constraints_ = std::move(constraints);
  return Zelv::eOk;
}

namespace {

// A dimension is a constraint object while a dependency on it carries a dimensional body: it
// "has an expression" when its variable's text uses other names.
bool dimensionIsConstraint(const KyDbDimension* dim, bool& hasExpression, bool& isReference) {
  // Both results are cleared first, so they are defined on every return. isReference is not set
  // again and stays false.
  hasExpression = isReference = false;
  std::vector<KyDbObjectId> deps;
  KyDbAssocDependency::getDependenciesOnObject(dim, true, true, deps);
  for (const KyDbObjectId& d : deps) {
    auto* body = peekLive<KyDbAssocDimDependencyBody>(
        kydbi::peekAs<KyDbAssocDependency>(d)->dependencyBody());
    // A dependency without a dimensional body does not make the dimension a constraint, so the
    // search goes on. The first one with such a body decides.
    if (!body) continue;
    // With the variable gone the dimension still counts as a constraint, just without an
    // expression.
    if (auto* var = peekLive<KyDbAssocVariable>(body->variable())) {
      KyDbEvalVariant constant;
      // A text such as 12.5 is a constant and gives false, as an empty text does; 2*width gives
      // true.
      hasExpression = !var->expression().empty() &&
                      !kydbIsExpressionAConstant(var->expression().c_str(), constant);
    }
    return true;
  }
  return false;
}

void groupInit() {
  // Until this has run, the host has no query from this code to tell a constraint dimension from a
  // plain one.
  kydbHostSetDimConstraintQuery(&dimensionIsConstraint);
}

KyHostSubsystemRegistrar gGroupSubsystem({"db-constraint-group", 25, &groupInit, nullptr, nullptr,
                                          nullptr, nullptr});

}  // namespace
