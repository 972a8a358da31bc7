// Subentity paths, compound ids and the persistent-subentity extensions, as a table over entity
// kinds; the curves they answer with.
#include <cmath>
#include <memory>

#include "db_fixture.h"
#include "ky/kydbsubent.h"

namespace {

using Id = KyDbSubentId;
Id V(int i) {
  return Id(KyDb::kVertexSubentType, i);
}

// One expected edge. start and end are compared just when hasEnds is true, but startVertex and
// endVertex are compared for every edge, so an edge without ends must answer with default ids, as
// the circle's does.
struct EdgeCase {
  KyGe::EntityId type;
  bool closed;
  bool hasEnds;
  KyGePoint3d start, end;
  Id startVertex, endVertex;
  std::vector<Id> others;
};

// One row of the table. The loop calls make once and hands the raw pointer to append, so each row
// needs a fresh entity.
struct KindCase {
  const char* name;
  std::function<KyDbEntity*()> make;
  // The order counts: the ids returned are matched with this list position by position, so a right
  // set in another order fails.
  std::vector<std::pair<int, KyGePoint3d>> vertices;  // index, position
  std::vector<EdgeCase> edges;
  int axes;
  bool nested;
};

void expectPoint(const KyGePoint3d& a, const KyGePoint3d& b) {
  EXPECT_NEAR(a.x, b.x, 1e-9);
  EXPECT_NEAR(a.y, b.y, 1e-9);
  EXPECT_NEAR(a.z, b.z, 1e-9);
}

class Subent : public DbTest {
 protected:
  // Asks the entity for its extension through queryX, so each kind answers with whatever is
  // registered for it. The result can be null, and the caller asserts on that before using it.
  static KyDbAssocPersSubentIdPE* peOf(const KyDbEntity* e) {
    return KyDbAssocPersSubentIdPE::cast(e->queryX(KyDbAssocPersSubentIdPE::desc()));
  }
};

TEST_F(Subent, EveryKindAnswersItsSubentities) {
  // 10 / sqrt(2) is about 7.071, both coordinates of the point at 45 degrees on a circle of radius
  // 10, which is the middle of the quarter arc below.
  const double r2 = 10 / std::sqrt(2.0);
  const std::vector<KindCase> cases = {
      {"line",
       [] {
         return new KyDbLine({0, 0, 0}, {10, 0, 0});
       },
       {{1, {0, 0, 0}}, {2, {10, 0, 0}}, {3, {5, 0, 0}}},
       {{KyGe::kLineSeg3d, false, true, {0, 0, 0}, {10, 0, 0}, V(1), V(2), {V(3)}}},
       0,
       false},
      {"arc",
       [] {
         // Vertices 1 and 2 are the ends, 3 is the centre and 4 the middle of the arc. The edge
         // names the last two as its other vertices.
         return new KyDbArc({0, 0, 0}, 10, 0, M_PI / 2);
       },
       {{1, {10, 0, 0}}, {2, {0, 10, 0}}, {3, {0, 0, 0}}, {4, {r2, r2, 0}}},
       {{KyGe::kCircArc3d, false, true, {10, 0, 0}, {0, 10, 0}, V(1), V(2), {V(3), V(4)}}},
       0,
       false},
      {"circle",
       [] {
         // A full circle has no start or end, so its one vertex, the centre, turns up among the
         // edge's other vertices.
         return new KyDbCircle({5, 5, 0}, 2);
       },
       {{1, {5, 5, 0}}},
       {{KyGe::kCircArc3d, true, false, {}, {}, Id(), Id(), {V(1)}}},
       0,
       false},
      {"polyline: a line segment and a half circle",
       [] {
         // A bulge is the tangent of a quarter of the sweep, so 1 gives a half circle. From (10,0)
         // to (10,10) that means centre (10,5) and radius 5, and counter-clockwise travel puts the
         // midpoint at (15,5). With three vertices, ids 4 to 6 are kept for midpoints and 7 to 9
         // for centres, and the numbers don't close up when one is absent.
         auto* p = new KyDbPolyline;
         (void)p->addVertexAt(0, {0, 0});
         (void)p->addVertexAt(1, {10, 0}, 1);
         (void)p->addVertexAt(2, {10, 10});
         return p;
       },
       // 6 would be the midpoint of a third segment, 7 the centre of a straight one: absent.
       {{1, {0, 0, 0}},
        {2, {10, 0, 0}},
        {3, {10, 10, 0}},
        {4, {5, 0, 0}},
        {5, {15, 5, 0}},
        {8, {10, 5, 0}}},
       {{KyGe::kLineSeg3d, false, true, {0, 0, 0}, {10, 0, 0}, V(1), V(2), {V(4)}},
        {KyGe::kCircArc3d, false, true, {10, 0, 0}, {10, 10, 0}, V(2), V(3), {V(5), V(8)}}},
       0,
       false},
      {"closed polyline wraps to its first vertex",
       [] {
         // Closing adds a third segment from (4,3) back to (0,0), so midpoint id 6 now exists, at
         // (2,1.5), and the last edge runs from vertex 3 to vertex 1. The polyline is closed, but
         // each of its edges is still an open segment.
         auto* p = new KyDbPolyline;
         (void)p->addVertexAt(0, {0, 0});
         (void)p->addVertexAt(1, {4, 0});
         (void)p->addVertexAt(2, {4, 3});
         (void)p->setClosed(true);
         return p;
       },
       {{1, {0, 0, 0}},
        {2, {4, 0, 0}},
        {3, {4, 3, 0}},
        {4, {2, 0, 0}},
        {5, {4, 1.5, 0}},
        {6, {2, 1.5, 0}}},
       {{KyGe::kLineSeg3d, false, true, {0, 0, 0}, {4, 0, 0}, V(1), V(2), {V(4)}},
        {KyGe::kLineSeg3d, false, true, {4, 0, 0}, {4, 3, 0}, V(2), V(3), {V(5)}},
        {KyGe::kLineSeg3d, false, true, {4, 3, 0}, {0, 0, 0}, V(3), V(1), {V(6)}}},
       0,
       false},
      {"text",
       [] {
         // Text answers with its position and one axis and has no edges. The two attribute kinds
         // below are expected to answer the same way.
         return new KyDbText({1, 2, 0}, L"ab");
       },
       {{1, {1, 2, 0}}},
       {},
       1,
       false},
      {"attribute definition",
       [] {
         auto* a = new KyDbAttributeDefinition;
         (void)a->setPosition({3, 3, 0});
         (void)a->setTag(L"T");
         return a;
       },
       {{1, {3, 3, 0}}},
       {},
       1,
       false},
      {"attribute",
       [] {
         auto* a = new KyDbAttribute;
         (void)a->setPosition({4, 4, 0});
         return a;
       },
       {{1, {4, 4, 0}}},
       {},
       1,
       false},
      {"block reference",
       [this] {
         // This row is the one that captures the fixture, because the reference needs a block to
         // point at. It is also the one where picks go into nested entities.
         return new KyDbBlockReference({3, 4, 0}, addBlock(L"B"));
       },
       {{1, {3, 4, 0}}},
       {},
       0,
       true},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(c.name);
    KyDbObjectId id = append(c.make());
    KyDbObjectPointer<KyDbEntity> e(id, KyDb::kForRead);
    ASSERT_EQ(e.openStatus(), Zelv::eOk);
    KyDbAssocPersSubentIdPE* pe = peOf(e);
    ASSERT_NE(pe, nullptr);
    std::vector<Id> ids;
    ASSERT_EQ(pe->getAllSubentities(e, KyDb::kVertexSubentType, ids), Zelv::eOk);
    // Stops the test on a wrong count, since the loop below indexes the expected list by the
    // returned one.
    ASSERT_EQ(ids.size(), c.vertices.size());
    for (size_t i = 0; i < ids.size(); ++i) {
      EXPECT_EQ(ids[i], V(c.vertices[i].first));
      KyGePoint3d p;
      ASSERT_EQ(pe->getVertexSubentityGeometry(e, ids[i], p), Zelv::eOk);
      expectPoint(p, c.vertices[i].second);
    }
    // ids still holds the vertex ids here, so the size check also shows that the call replaces the
    // list and doesn't append to it. For the line, appending would give 4 where 1 is expected.
    ASSERT_EQ(pe->getAllSubentities(e, KyDb::kEdgeSubentType, ids), Zelv::eOk);
    ASSERT_EQ(ids.size(), c.edges.size());
    for (size_t i = 0; i < ids.size(); ++i) {
      const EdgeCase& ec = c.edges[i];
      KyGeCurve3d* raw = nullptr;
      ASSERT_EQ(pe->getEdgeSubentityGeometry(e, ids[i], raw), Zelv::eOk);
      // The curve is handed over to the caller, so it goes into a unique_ptr at once, and a later
      // failed assertion that leaves the test can't leak it.
      std::unique_ptr<KyGeCurve3d> curve(raw);
      EXPECT_EQ(curve->type(), ec.type);
      EXPECT_EQ(curve->isClosed(), ec.closed);
      KyGePoint3d s, t;
      EXPECT_EQ(curve->hasStartPoint(s), ec.hasEnds);
      EXPECT_EQ(curve->hasEndPoint(t), ec.hasEnds);
      if (ec.hasEnds) {
        expectPoint(s, ec.start);
        expectPoint(t, ec.end);
      }
      // Both start as default ids, which is also what the circle's row expects to find after the
      // call.
      Id sv, ev;
      std::vector<Id> others;
      ASSERT_EQ(pe->getEdgeVertexSubentities(e, ids[i], sv, ev, others), Zelv::eOk);
      EXPECT_EQ(sv, ec.startVertex);
      EXPECT_EQ(ev, ec.endVertex);
      EXPECT_EQ(others, ec.others);
    }
    ASSERT_EQ(pe->getAllSubentities(e, KyDb::kAxisSubentType, ids), Zelv::eOk);
    EXPECT_EQ(static_cast<int>(ids.size()), c.axes);
    for (const Id& axis : ids) {
      KyGeCurve3d* raw = nullptr;
      // Axis ids go through the same call as edge ids, and each one must answer with a bounded
      // segment.
      ASSERT_EQ(pe->getEdgeSubentityGeometry(e, axis, raw), Zelv::eOk);
      std::unique_ptr<KyGeCurve3d> curve(raw);
      EXPECT_EQ(curve->type(), KyGe::kLineSeg3d);
    }
    EXPECT_EQ(pe->picksGoIntoNestedEntities(e), c.nested);
    // Subentities it does not have.
    KyGePoint3d p;
    KyGeCurve3d* none = nullptr;
    EXPECT_EQ(pe->getVertexSubentityGeometry(e, V(99), p), Zelv::eInvalidInput);
    // Index 1 is a valid vertex in every row, so it is the subentity type alone that gets this id
    // refused.
    EXPECT_EQ(pe->getVertexSubentityGeometry(e, Id(KyDb::kEdgeSubentType, 1), p),
              Zelv::eInvalidInput);
    EXPECT_EQ(pe->getEdgeSubentityGeometry(e, Id(KyDb::kEdgeSubentType, 9), none),
              Zelv::eInvalidInput);
    EXPECT_EQ(none, nullptr);
    KyGeMatrix3d m;
    // A path of one entity passes through no reference, so the transform is the identity. That
    // holds for the block reference too: its own placement at (3,4) isn't counted.
    EXPECT_EQ(pe->getTransformOfPath(e, KyDbFullSubentPath(id, V(1)), m), Zelv::eOk);
    EXPECT_TRUE(m.isIdentity());
  }
}

TEST_F(Subent, NestedPathsTransformAndFormCompoundIds) {
  // Block B holds a line; block C holds a reference to B at (0,5); model space holds a reference
  // to C at (100,0) turned a quarter.
  KyDbObjectId b = addBlock(L"B"), c = addBlock(L"C");
  KyDbObjectId line = kytest::addLine(b, {1, 0, 0}, {2, 0, 0});
  KyDbObjectId inner = kytest::addReference(c, b, {0, 5, 0});
  KyDbObjectId outer = kytest::addReference(db->modelSpaceId(), c, {100, 0, 0});
  {
    // The inner scope closes the reference after the write, before it is opened again for reading
    // below.
    KyDbObjectPointer<KyDbBlockReference> r(outer, KyDb::kForWrite);
    ASSERT_EQ(r->setRotation(M_PI / 2), Zelv::eOk);
  }
  // The path runs from the outermost reference down to the leaf, and both the transform and the
  // compound id depend on that order.
  KyDbObjectIdArray ids;
  ids.append(outer);
  ids.append(inner);
  ids.append(line);
  KyDbFullSubentPath path(ids, V(1));
  EXPECT_EQ(path.entityId(), line);
  EXPECT_EQ(path, KyDbFullSubentPath(ids, V(1)));
  // The leaf and the subentity are the same, but the references on the way differ, so the paths
  // must not be equal.
  EXPECT_NE(path, KyDbFullSubentPath(line, V(1)));

  KyDbObjectPointer<KyDbEntity> top(outer, KyDb::kForRead);
  KyDbAssocPersSubentIdPE* pe =
      KyDbAssocPersSubentIdPE::cast(top->queryX(KyDbAssocPersSubentIdPE::desc()));
  ASSERT_NE(pe, nullptr);
  KyGeMatrix3d m;
  ASSERT_EQ(pe->getTransformOfPath(top, path, m), Zelv::eOk);
  // Traced through: (1,0) in B moves by (0,5) to (1,5) in C, a quarter turn makes it (-5,1), and
  // the placement at (100,0) gives (95,1). Applying the two references in the other order would
  // give another point.
  expectPoint(m * KyGePoint3d(1, 0, 0), {95, 1, 0});  // (1,5) in C, turned, then placed

  KyDbCompoundObjectId compound;
  ASSERT_EQ(compound.setFullPath(ids), Zelv::eOk);
  EXPECT_EQ(compound.leafId(), line);
  EXPECT_EQ(compound.topId(), outer);
  KyDbObjectIdArray skipped, reversed, withNull, empty;
  // Each entity must lie in the block that the reference before it points at. The outer reference
  // points at C while the line is in B, and a line placed first refers to no block at all.
  skipped.append(outer);
  skipped.append(line);
  reversed.append(line);
  reversed.append(inner);
  withNull.append(outer);
  withNull.append(KyDbObjectId());
  EXPECT_EQ(compound.setFullPath(skipped), Zelv::eAmbiguousInput);  // the line is not in C
  EXPECT_EQ(compound.setFullPath(reversed), Zelv::eAmbiguousInput);
  EXPECT_EQ(compound.setFullPath(withNull), Zelv::eNullObjectId);
  EXPECT_EQ(compound.setFullPath(empty), Zelv::eNullObjectId);
  // The ids belong to the fixture's database, so naming another one must be refused even though
  // the path itself is valid.
  KyDbDatabase other;
  EXPECT_EQ(compound.setFullPath(ids, &other), Zelv::eWrongObjectType);
  EXPECT_EQ(compound.leafId(), line);  // unchanged by the refusals
}

TEST_F(Subent, DependenciesAreRefusedOnExternalReferencesOnly) {
  KyDbObjectId own = kytest::addLine(db->modelSpaceId(), {0, 0, 0}, {1, 0, 0});
  KyDbObjectId xref = kytest::addBlock(db, L"X", 0, L"x.dwg");
  KyDbObjectId foreign = kytest::addLine(xref, {0, 0, 0}, {1, 0, 0});
  // The two lines have the same geometry and differ just in the block that owns them, so the
  // answer has to come from the owner's external path.
  for (auto [id, allowed] : {std::pair{own, true}, std::pair{foreign, false}}) {
    KyDbObjectPointer<KyDbEntity> e(id, KyDb::kForRead);
    auto* pe = KyDbAssocDependencyPE::cast(e->queryX(KyDbAssocDependencyPE::desc()));
    ASSERT_NE(pe, nullptr);
    EXPECT_EQ(pe->isDependencyAllowed(e, false, nullptr, nullptr, nullptr), allowed);
  }
  KyDbObjectPointer<KyDbEntity> e(own, KyDb::kForRead);
  auto* pe = KyDbAssocDependencyPE::cast(e->queryX(KyDbAssocDependencyPE::desc()));
  // A null entity is answered with false, although the extension was reached through an entity
  // that does allow dependencies.
  EXPECT_FALSE(pe->isDependencyAllowed(nullptr, false, nullptr, nullptr, nullptr));
}

TEST(GeCurves, DistancesAndTransforms) {
  KyGeLineSeg3d seg({0, 0, 0}, {10, 0, 0});
  EXPECT_DOUBLE_EQ(seg.distanceTo({5, 3, 0}), 3);
  // The nearest point is the end (10,0), 3 along and 4 across, hence 5. The unbounded line below
  // gives 4 for the same point, because its foot at (13,0) counts.
  EXPECT_DOUBLE_EQ(seg.distanceTo({13, 4, 0}), 5);  // beyond the end
  EXPECT_TRUE(seg.isKindOf(KyGe::kLinearEnt3d));
  KyGeLine3d line({0, 0, 0}, {1, 0, 0});
  EXPECT_DOUBLE_EQ(line.distanceTo({13, 4, 0}), 4);
  KyGePoint3d p;
  EXPECT_FALSE(line.hasStartPoint(p));
  EXPECT_EQ(line.type(), KyGe::kLine3d);

  KyGeCircArc3d arc({0, 0, 0}, KyGeVector3d::kZAxis, KyGeVector3d::kXAxis, 2, 0, M_PI / 2);
  // (3,3) lies at 45 degrees, inside the sweep, so the distance is its length from the centre less
  // the radius: 4.243 - 2. (0,-5) lies outside the sweep, so the ends decide: 5.385 to the start
  // (2,0) against 7 to the end (0,2).
  EXPECT_NEAR(arc.distanceTo({3, 3, 0}), std::sqrt(18.0) - 2, 1e-12);
  EXPECT_NEAR(arc.distanceTo({0, -5, 0}), std::hypot(2.0, 5.0), 1e-12);  // nearest is the start
  // The right-hand factor acts first: the end (0,2) is scaled to (0,6) and then moved to (1,7).
  // The other order would give (3,9).
  ASSERT_EQ(arc.transformBy(KyGeMatrix3d::translation({1, 1, 0}) * KyGeMatrix3d::scaling(3)),
            Zelv::eOk);
  EXPECT_DOUBLE_EQ(arc.radius(), 6);
  ASSERT_TRUE(arc.hasEndPoint(p));
  expectPoint(p, {1, 7, 0});
  // A mirror keeps the arc's points; the sweep runs about the flipped normal.
  KyGeMatrix3d mirror;
  // Negating x alone takes the start from (7,1) to (-7,1).
  mirror.entry[0][0] = -1;
  ASSERT_EQ(arc.transformBy(mirror), Zelv::eOk);
  ASSERT_TRUE(arc.hasStartPoint(p));
  expectPoint(p, {-7, 1, 0});
  KyGeMatrix3d squash = KyGeMatrix3d::identity();
  // Halving y alone would turn the arc into an ellipse, which this type can't hold, so the
  // transform is refused. A scale of zero is refused for the segment because it would shrink it to
  // a point.
  squash.entry[1][1] = 0.5;
  EXPECT_EQ(arc.transformBy(squash), Zelv::eInvalidInput);
  EXPECT_EQ(seg.transformBy(KyGeMatrix3d::scaling(0)), Zelv::eInvalidInput);
  // Without angles the arc is a full circle, which is closed and reports no start point.
  KyGeCircArc3d circle({0, 0, 0}, KyGeVector3d::kZAxis, 1);
  EXPECT_TRUE(circle.isClosed());
  EXPECT_FALSE(circle.hasStartPoint(p));
}

}  // namespace
