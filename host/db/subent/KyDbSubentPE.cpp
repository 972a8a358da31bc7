// The persistent-subentity protocol extension per entity class, read through the entities'
// public getters, and the dependency extension. Each class answers by index, so a query costs
// the same on a polyline of ten thousand segments as on a line.
#include <cmath>
#include <cwchar>
#include <memory>

#include "ky/kydbents.h"
#include "ky/kydbsubent.h"
#include "ky/kydbsymtb.h"
#include "kyhost/kyhost.h"

KY_RX_DEFINE_MEMBERS(KyDbAssocPersSubentIdPE)
KY_RX_DEFINE_MEMBERS(KyDbAssocDependencyPE)

Zelv::ErrorStatus KyDbAssocPersSubentIdPE::getAllSubentities(const KyDbEntity*, KyDb::SubentType,
                                                             std::vector<KyDbSubentId>& ids) const {
  // Cleared even though the answer is a refusal, so ids from an earlier call do not remain.
  ids.clear();
  return Zelv::eNotApplicable;
}

Zelv::ErrorStatus KyDbAssocPersSubentIdPE::getEdgeVertexSubentities(
    const KyDbEntity*, const KyDbSubentId&, KyDbSubentId&, KyDbSubentId&,
    std::vector<KyDbSubentId>&) const {
  return Zelv::eNotApplicable;
}

Zelv::ErrorStatus KyDbAssocPersSubentIdPE::getVertexSubentityGeometry(const KyDbEntity*,
                                                                      const KyDbSubentId&,
                                                                      KyGePoint3d&) const {
  return Zelv::eNotApplicable;
}

Zelv::ErrorStatus KyDbAssocPersSubentIdPE::getEdgeSubentityGeometry(const KyDbEntity*,
                                                                    const KyDbSubentId&,
                                                                    KyGeCurve3d*& curve) const {
  // Set to null, so the caller is not left with a pointer from before.
  curve = nullptr;
  return Zelv::eNotApplicable;
}

Zelv::ErrorStatus KyDbAssocPersSubentIdPE::getTransformOfPath(const KyDbEntity*,
                                                              const KyDbFullSubentPath& path,
                                                              KyGeMatrix3d& m) const {
  m = KyGeMatrix3d::kIdentity;
  const KyDbObjectIdArray& ids = path.objectIds();
  // The last id is left out, as only the references ahead of it add a transform. With one id or
  // none, m stays the identity.
  for (int i = 0; i + 1 < ids.length(); ++i) {
    KyDbObjectPointer<KyDbBlockReference> ref(ids[i], KyDb::kForRead);
    // On this return m already holds the product of the references before the one that failed.
    if (ref.openStatus() != Zelv::eOk) return ref.openStatus();
    // Multiplies on the right: for the ids r0, r1 and a final one, the result is T0 * T1.
    m = m * ref->blockTransform();
  }
  return Zelv::eOk;
}

bool KyDbAssocPersSubentIdPE::picksGoIntoNestedEntities(const KyDbEntity*) const {
  return false;
}

bool KyDbAssocDependencyPE::isDependencyAllowed(const KyDbObject* obj, bool, const KyRxClass*,
                                                const KyDbFullSubentPath*,
                                                const KyRxObject*) const {
  if (!obj || obj->isAProxy()) return false;
  const KyDbEntity* ent = KyDbEntity::cast(obj);
  // An object that is not an entity has no block to check.
  if (!ent) return true;
  KyDbObjectPointer<KyDbBlockTableRecord> block(ent->blockId(), KyDb::kForRead);
  // A block that cannot be opened is no objection; only an opened one from an external reference
  // refuses. The status must come first, since the pointer is used after it.
  return block.openStatus() != Zelv::eOk || !block->isFromExternalReference();
}

namespace {

using Id = KyDbSubentId;

// One class's subentities, by index from 1: counts, vertex positions, edge and axis curves and
// an edge's vertices.
class IndexedPE : public KyDbAssocPersSubentIdPE {
 public:
  // The highest index in use, not the number of subentities: exists() can deny an index in
  // between.
  virtual int count(const KyDbEntity* ent, KyDb::SubentType type) const = 0;
  // This class calls vertex, edge, axis and edgeVertices only after has() accepted the entity and
  // the index, so the overrides test neither.
  virtual KyGePoint3d vertex(const KyDbEntity* ent, int i) const = 0;
  // An override returns a new curve, which nothing here keeps or deletes, so it passes to the
  // caller. Null becomes eInvalidInput in getEdgeSubentityGeometry.
  virtual KyGeCurve3d* edge(const KyDbEntity*, int) const { return nullptr; }
  virtual KyGeCurve3d* axis(const KyDbEntity*, int) const { return nullptr; }
  virtual void edgeVertices(const KyDbEntity*, int, Id&, Id&, std::vector<Id>&) const {}
  // Indexes up to the count may leave gaps.
  virtual bool exists(const KyDbEntity*, KyDb::SubentType, int) const { return true; }

  Zelv::ErrorStatus getAllSubentities(const KyDbEntity* ent, KyDb::SubentType type,
                                      std::vector<Id>& ids) const override {
    ids.clear();
    if (!ent) return Zelv::eNullObjectPointer;
    // The count is read once, and gaps are skipped without renumbering what follows.
    for (int i = 1, n = count(ent, type); i <= n; ++i)
      if (exists(ent, type, i)) ids.emplace_back(type, i);
    return Zelv::eOk;
  }
  Zelv::ErrorStatus getEdgeVertexSubentities(const KyDbEntity* ent, const Id& e, Id& start, Id& end,
                                             std::vector<Id>& others) const override {
    if (!has(ent, e, KyDb::kEdgeSubentType)) return Zelv::eInvalidInput;
    // Reset before the hook runs, because the default hook and the circle's leave start and end as
    // they are. Null ids then mean an edge without ends.
    start = end = Id();
    others.clear();
    edgeVertices(ent, static_cast<int>(e.index()), start, end, others);
    return Zelv::eOk;
  }
  Zelv::ErrorStatus getVertexSubentityGeometry(const KyDbEntity* ent, const Id& v,
                                               KyGePoint3d& p) const override {
    if (!has(ent, v, KyDb::kVertexSubentType)) return Zelv::eInvalidInput;
    p = vertex(ent, static_cast<int>(v.index()));
    return Zelv::eOk;
  }
  Zelv::ErrorStatus getEdgeSubentityGeometry(const KyDbEntity* ent, const Id& e,
                                             KyGeCurve3d*& curve) const override {
    curve = nullptr;
    if (has(ent, e, KyDb::kEdgeSubentType)) {
      curve = edge(ent, static_cast<int>(e.index()));
    } else if (has(ent, e, KyDb::kAxisSubentType)) {
      // Axes share this entry point with edges; the type of the id decides which hook answers.
      curve = axis(ent, static_cast<int>(e.index()));
    }
    return curve ? Zelv::eOk : Zelv::eInvalidInput;
  }

 protected:
  static Id vtx(int i) { return Id(KyDb::kVertexSubentType, i); }

 private:
  bool has(const KyDbEntity* ent, const Id& id, KyDb::SubentType type) const {
    // The order matters: the entity is tested before count(), which may read it, and the index is
    // known to be in range before it is narrowed to int and given to exists().
    return ent && id.type() == type && id.index() >= 1 && id.index() <= count(ent, type) &&
           exists(ent, type, static_cast<int>(id.index()));
  }
};

// For an entity that is one curve: a single edge, the given number of vertices, and nothing of any
// other type.
int oneEdgeOf(KyDb::SubentType type, int vertices) {
  return type == KyDb::kEdgeSubentType ? 1 : type == KyDb::kVertexSubentType ? vertices : 0;
}

class LinePE : public IndexedPE {
  int count(const KyDbEntity*, KyDb::SubentType type) const override { return oneEdgeOf(type, 3); }
  KyGePoint3d vertex(const KyDbEntity* ent, int i) const override {
    auto* l = KyDbLine::cast(ent);
    KyGePoint3d a = l->startPoint(), b = l->endPoint();
    // Vertex 1 is the start, 2 the end and 3 the midpoint; edgeVertices reports them by the same
    // numbers.
    return i == 1 ? a : i == 2 ? b : a + (b - a) * 0.5;
  }
  KyGeCurve3d* edge(const KyDbEntity* ent, int) const override {
    auto* l = KyDbLine::cast(ent);
    return new KyGeLineSeg3d(l->startPoint(), l->endPoint());
  }
  void edgeVertices(const KyDbEntity*, int, Id& s, Id& e, std::vector<Id>& o) const override {
    s = vtx(1);
    e = vtx(2);
    o = {vtx(3)};
  }
};

class ArcPE : public IndexedPE {
  // Vertices are the start, the end, the centre and the middle of the arc, in that order.
  int count(const KyDbEntity*, KyDb::SubentType type) const override { return oneEdgeOf(type, 4); }
  KyGePoint3d vertex(const KyDbEntity* ent, int i) const override {
    auto* a = KyDbArc::cast(ent);
    if (i == 1) return a->startPoint();
    if (i == 2) return a->endPoint();
    if (i == 3) return a->center();
    // The angles are read back from the curve, because pointAt takes the curve's own parameter.
    return curveOf(a).pointAt((curveOf(a).startAng() + curveOf(a).endAng()) / 2);
  }
  KyGeCurve3d* edge(const KyDbEntity* ent, int) const override {
    return new KyGeCircArc3d(curveOf(KyDbArc::cast(ent)));
  }
  void edgeVertices(const KyDbEntity*, int, Id& s, Id& e, std::vector<Id>& o) const override {
    s = vtx(1);
    e = vtx(2);
    o = {vtx(3), vtx(4)};
  }
  static KyGeCircArc3d curveOf(const KyDbArc* a) {
    // The arc lies in a plane normal to Z, with angles measured from the X axis.
    return KyGeCircArc3d(a->center(), KyGeVector3d::kZAxis, KyGeVector3d::kXAxis, a->radius(),
                         a->startAngle(), a->endAngle());
  }
};

class CirclePE : public IndexedPE {
  // The centre is the one vertex.
  int count(const KyDbEntity*, KyDb::SubentType type) const override { return oneEdgeOf(type, 1); }
  KyGePoint3d vertex(const KyDbEntity* ent, int) const override {
    return KyDbCircle::cast(ent)->center();
  }
  KyGeCurve3d* edge(const KyDbEntity* ent, int) const override {
    auto* c = KyDbCircle::cast(ent);
    return new KyGeCircArc3d(c->center(), KyGeVector3d::kZAxis, c->radius());
  }
  void edgeVertices(const KyDbEntity*, int, Id&, Id&, std::vector<Id>& o) const override {
    // A circle has no ends, so s and e keep the null ids set by the caller, and the centre goes to
    // the others.
    o = {vtx(1)};
  }
};

// Segment i runs from vertex i to vertex i + 1, the last of a closed polyline back to vertex 1.
class PolylinePE : public IndexedPE {
  static int segments(const KyDbPolyline* p) {
    int n = p->numVerts();
    // Four vertices give four segments when closed and three when open; fewer than two give none.
    return n < 2 ? 0 : p->isClosed() ? n : n - 1;
  }
  int count(const KyDbEntity* ent, KyDb::SubentType type) const override {
    auto* p = KyDbPolyline::cast(ent);
    if (type == KyDb::kEdgeSubentType) return segments(p);
    // With n vertices, indexes 1 to n are the vertices, n + 1 to 2n the midpoints, and from 2n + 1
    // the arc centres. An open polyline of 3 vertices counts to 8: midpoints at 4 and 5, a gap at
    // 6, centres at 7 and 8 where the segments are arcs. Reserving n midpoints keeps the numbers
    // the same when the polyline is closed or a segment is bent.
    return type == KyDb::kVertexSubentType ? 2 * p->numVerts() + segments(p) : 0;
  }
  static KyGePoint3d at(const KyDbPolyline* p, int i) {  // i from 0
    // The remainder takes index n back to the first vertex, which ends the closing segment. It
    // needs at least one vertex.
    KyGePoint3d q;
    (void)p->getPointAt(i % p->numVerts(), q);
    return q;
  }
  static double bulge(const KyDbPolyline* p, int seg) {
    // Segments count from 1, stored bulges from 0. If the read fails, the 0 stands and the segment
    // is straight.
    double b = 0;
    (void)p->getBulgeAt(seg - 1, b);
    return b;
  }
  // The arc of a bulged segment: its centre and radius from the chord and the included angle.
  static KyGeCircArc3d arcOf(const KyDbPolyline* p, int seg) {
    // Call only when isArc() holds: a zero bulge or coinciding ends would divide by zero below.
    KyGePoint3d a = at(p, seg - 1), b = at(p, seg);
    // The bulge is the tangent of a quarter of the included angle, so a bulge of 1 gives a half
    // circle.
    double bu = bulge(p, seg), theta = 4 * std::atan(bu);
    KyGeVector3d chord = b - a;
    double len = chord.length(), r = len / (2 * std::sin(std::fabs(theta) / 2));
    // The unit vector 90 degrees counterclockwise from the chord.
    KyGeVector3d left(-chord.y / len, chord.x / len, 0);
    // The signed distance from the chord's midpoint to the centre. From (0,0) to (2,0) with a
    // quarter-circle bulge of about 0.414, r is 1.414 and h is 1, so the centre is (1,1). Beyond a
    // half circle the cosine turns negative and moves the centre across the chord.
    double h = r * std::cos(theta / 2) * (bu > 0 ? 1 : -1);
    KyGePoint3d m = a + chord * 0.5, c = m + left * h;
    double sa = std::atan2(a.y - c.y, a.x - c.x), ea = std::atan2(b.y - c.y, b.x - c.x);
    // A clockwise segment is the same arc run the other way: from its end to its start.
    return bu > 0 ? KyGeCircArc3d(c, KyGeVector3d::kZAxis, KyGeVector3d::kXAxis, r, sa, ea)
                  : KyGeCircArc3d(c, KyGeVector3d::kZAxis, KyGeVector3d::kXAxis, r, ea, sa);
  }
  static bool isArc(const KyDbPolyline* p, int seg) {
    // A bulged segment whose ends coincide counts as straight, which keeps the zero chord out of
    // arcOf().
    return bulge(p, seg) != 0 && at(p, seg - 1) != at(p, seg);
  }
  // Midpoints only of segments that exist, centres only of arc segments.
  bool exists(const KyDbEntity* ent, KyDb::SubentType type, int i) const override {
    auto* p = KyDbPolyline::cast(ent);
    int n = p->numVerts(), segs = segments(p);
    // Every edge index up to the count exists, and so does every real vertex; gaps begin after n.
    if (type != KyDb::kVertexSubentType || i <= n) return true;
    if (i <= 2 * n) return i - n <= segs;
    return i - 2 * n <= segs && isArc(p, i - 2 * n);
  }
  KyGePoint3d vertex(const KyDbEntity* ent, int i) const override {
    auto* p = KyDbPolyline::cast(ent);
    int n = p->numVerts();
    if (i <= n) return at(p, i - 1);
    // Undoes the index layout: with n = 3, vertex 5 is the midpoint of segment 2 and vertex 8 its
    // centre.
    int seg = i <= 2 * n ? i - n : i - 2 * n;
    if (i > 2 * n) return isArc(p, seg) ? arcOf(p, seg).center() : at(p, seg - 1);
    if (!isArc(p, seg)) return at(p, seg - 1) + (at(p, seg) - at(p, seg - 1)) * 0.5;
    KyGeCircArc3d arc = arcOf(p, seg);
    // Half way by angle, so the point lies on the arc and not on the chord.
    return arc.pointAt((arc.startAng() + arc.endAng()) / 2);
  }
  KyGeCurve3d* edge(const KyDbEntity* ent, int seg) const override {
    auto* p = KyDbPolyline::cast(ent);
    if (isArc(p, seg)) return new KyGeCircArc3d(arcOf(p, seg));
    return new KyGeLineSeg3d(at(p, seg - 1), at(p, seg));
  }
  void edgeVertices(const KyDbEntity* ent, int seg, Id& s, Id& e,
                    std::vector<Id>& o) const override {
    auto* p = KyDbPolyline::cast(ent);
    int n = p->numVerts();
    s = vtx(seg);
    // For four vertices, segment 2 ends at vertex 3 and the closing segment 4 at vertex 1.
    e = vtx(seg % n + 1);
    o = {vtx(n + seg)};
    // Added under the same condition as in exists(), so each id given out here is accepted when
    // its geometry is asked for.
    if (isArc(p, seg)) o.push_back(vtx(2 * n + seg));
  }
};

// Text, attribute definitions and attributes: the insertion point and the baseline.
class TextPE : public IndexedPE {
  int count(const KyDbEntity*, KyDb::SubentType type) const override {
    return type == KyDb::kVertexSubentType || type == KyDb::kAxisSubentType ? 1 : 0;
  }
  KyGePoint3d vertex(const KyDbEntity* ent, int) const override {
    return KyDbText::cast(ent)->position();
  }
  KyGeCurve3d* axis(const KyDbEntity* ent, int) const override {
    // As long as the extents say; no fonts here.
    auto* t = KyDbText::cast(ent);
    // An estimate of 0.6 of the height per character: four characters of height 2.5 give 6. Empty
    // text gives an axis of no length.
    double w = 0.6 * t->height() * static_cast<double>(std::wcslen(t->textString()));
    KyGePoint3d p = t->position();
    return new KyGeLineSeg3d(
        p, p + KyGeVector3d(w * std::cos(t->rotation()), w * std::sin(t->rotation()), 0));
  }
};

class BlockReferencePE : public IndexedPE {
  int count(const KyDbEntity*, KyDb::SubentType type) const override {
    return type == KyDb::kVertexSubentType ? 1 : 0;
  }
  KyGePoint3d vertex(const KyDbEntity* ent, int) const override {
    return KyDbBlockReference::cast(ent)->position();
  }
  // The reference itself offers just its insertion point; picks go on to the entities inside.
  bool picksGoIntoNestedEntities(const KyDbEntity*) const override { return true; }
};

// One object per class serves all its entities, since the entity comes in with each call. The
// classes are given pointers into this struct, so it must live until they are detached.
struct Extensions {
  LinePE line;
  ArcPE arc;
  CirclePE circle;
  PolylinePE polyline;
  TextPE text;
  BlockReferencePE reference;
  KyDbAssocDependencyPE dependency;
};
// Set between subentInit and subentTerm and null otherwise; attachments() uses it without a test.
Extensions* gExtensions = nullptr;

// Used for both attaching and detaching, so that the two cover the same classes.
std::vector<std::pair<KyRxClass*, KyRxObject*>> attachments() {
  Extensions& x = *gExtensions;
  // Attribute definitions and attributes find the text's through their parent class.
  return {{KyDbLine::desc(), &x.line},     {KyDbArc::desc(), &x.arc},
          {KyDbCircle::desc(), &x.circle}, {KyDbPolyline::desc(), &x.polyline},
          {KyDbText::desc(), &x.text},     {KyDbBlockReference::desc(), &x.reference}};
}

void subentInit() {
  // The descriptors come first, because addX below takes them as keys.
  KyDbAssocPersSubentIdPE::gpDesc = newKyRxClass(L"KyDbAssocPersSubentIdPE", L"KyRxObject");
  KyDbAssocDependencyPE::gpDesc = newKyRxClass(L"KyDbAssocDependencyPE", L"KyRxObject");
  kyrxBuildClassHierarchy();
  gExtensions = new Extensions;
  for (auto& [cls, pe] : attachments())
    if (cls) cls->addX(KyDbAssocPersSubentIdPE::desc(), pe);
  // One attachment on the base class serves the entity classes derived from it.
  if (KyDbEntity::desc())
    KyDbEntity::desc()->addX(KyDbAssocDependencyPE::desc(), &gExtensions->dependency);
}

void subentTerm() {
  // Detaches before the delete below, so no class keeps a pointer to a destroyed extension. The
  // descriptors go last, as delX still needs them.
  if (gExtensions) {
    for (auto& a : attachments())
      if (a.first && KyDbAssocPersSubentIdPE::desc())
        a.first->delX(KyDbAssocPersSubentIdPE::desc());
    if (KyDbEntity::desc() && KyDbAssocDependencyPE::desc())
      KyDbEntity::desc()->delX(KyDbAssocDependencyPE::desc());
  }
  delete gExtensions;
  // Null again, so a second call skips the detaching and deletes nothing.
  gExtensions = nullptr;
  for (KyRxClass** slot : {&KyDbAssocPersSubentIdPE::gpDesc, &KyDbAssocDependencyPE::gpDesc}) {
    if (*slot) deleteKyRxClass(*slot);
    *slot = nullptr;
  }
}

// After the database's classes, which the extensions attach to.
KyHostSubsystemRegistrar gSubentSubsystem({"db-subent", 24, &subentInit, nullptr, nullptr, nullptr,
                                           &subentTerm});

}  // namespace
