// Block actions in a block's graph: each kind's record on the element (the resident entity a
// view, a transient one a copy), the selection and lookup-column edges it makes, the cycle rule,
// the connect refusals, and the record's way through files, undo and clones.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "drawing.h"
#include "dyn_graph_session.h"
#include "host_session.h"
#include "ky/kydbclone.h"
#include "ky/kydbdynblk.h"
#include "ky/kydbdynelem.h"
#include "ky/kydbevalgraph.h"
#include "ky/kydbsymtb.h"
#include "ky/kydbundo.h"
#include "kyhost/kydbcensus.h"
#include "kyhost/kydbundoctl.h"

namespace {

using kytest::narrow;
// Builds small graphs of parameters, grips and actions and checks that the edges between them
// follow the actions' records. A test adds elements as nodes, changes a record through its setters
// or editData, then counts references on edges with refs or looks for cycles with activate, which
// answers kCycle when dependencies close a loop. The graph in graph_ is shared by the helpers, so
// a test that needs a fresh one removes it and creates it again under the same key. Objects are
// opened for write in short scopes, because the helpers open the same objects themselves. Later
// tests send the records through files, undo and redo.
constexpr Zelv::ErrorStatus kCycle = static_cast<Zelv::ErrorStatus>(20057);

// The helpers name nodes by their graph ids and open the objects behind them for the length of one
// call. A caller must therefore have closed its own write access to an action before it uses
// follow or select on it.
class DbDynActions : public DynGraphSession {
 protected:
  // A linear parameter with its two grips; the grip nodes go to `grips` when given.
  KyDbEvalNodeId linear(std::vector<KyDbEvalNodeId>* grips = nullptr) {
    // The parameter joins the graph first and gets its grips afterwards, so the graph is opened
    // last, when the grip nodes exist. Grip ids are appended to the vector, which is not cleared.
    KyDbObjectId id;
    const KyDbEvalNodeId node = add(new KyDbBlockLinearParameter(), false, &id);
    KyDbObjectPointer<KyDbBlockLinearParameter> p(id, KyDb::kForWrite);
    EXPECT_EQ(p->setGripCount(2), Zelv::eOk);
    if (grips) {
      KyDbObjectPointer<KyDbEvalGraph> g(graph_, KyDb::kForRead);
      for (const KyDbObjectId& grip : p->grips()) grips->push_back(g->nodeIdOf(grip));
    }
    return node;
  }
  // Connects the move or stretch action's deltas to the parameter's end deltas.
  void follow(KyDbEvalNodeId action, KyDbEvalNodeId parameter) {
    // A failed ASSERT leaves this helper but not the test that called it. The connections make the
    // action depend on the parameter, an edge from parameter to action.
    KyDbObjectPointer<KyDbBlockAction> a(objectOf(action), KyDb::kForWrite);
    ASSERT_EQ(a->connectTo(L"DeltaX", parameter, L"EndXDelta"), Zelv::eOk);
    ASSERT_EQ(a->connectTo(L"DeltaY", parameter, L"EndYDelta"), Zelv::eOk);
  }
  // Replaces the whole selection set and does not add to it. The status is returned so that the
  // caller decides whether a refusal is expected.
  Zelv::ErrorStatus select(KyDbEvalNodeId action, std::initializer_list<KyDbObjectId> ids) {
    KyDbObjectPointer<KyDbBlockAction> a(objectOf(action), KyDb::kForWrite);
    KyDbObjectIdArray arr;
    for (KyDbObjectId id : ids) arr.append(id);
    return a->setSelectionSet(arr);
  }
  // Activates the graph from one node and reports the status of that run. The cycle nodes are
  // copied out before activate is called again with no start nodes, and the status of this second
  // call is dropped so that it cannot hide the first. Read access to the graph is enough.
  Zelv::ErrorStatus activate(KyDbEvalNodeId from, std::vector<KyDbEvalNodeId>* cycle = nullptr) {
    KyDbObjectPointer<KyDbEvalGraph> g(graph_, KyDb::kForRead);
    KyDbEvalNodeIdArray start, active, onCycle;
    start.append(from);
    Zelv::ErrorStatus es = g->activate(start, &active, &onCycle);
    if (cycle) cycle->assign(onCycle.begin(), onCycle.end());
    g->activate(KyDbEvalNodeIdArray());
    return es;
  }
  // Several mentions of one node share a single edge and raise its count, so the first match is
  // the full answer. The result is 0 when there is no such edge.
  int refs(KyDbEvalNodeId from, KyDbEvalNodeId to, KyDbEvalEdgeKind kind) {
    KyDbObjectPointer<KyDbEvalGraph> g(graph_, KyDb::kForRead);
    for (const auto& e : g->edges())
      if (e->from() == from && e->to() == to && e->kind() == kind) return e->refCount();
    return 0;
  }
};

// ---- The data model ---------------------------------------------------------------------------

TEST_F(DbDynActions, ATransientEntityHoldsACopyThatTheElementTakesAndTheResidentOneIsAView) {
  // Neither line is a node of the graph; they are plain members for the selection.
  const KyDbObjectId a = kytest::addLine({}, {0, 0, 0}, {1, 0, 0});
  const KyDbObjectId b = kytest::addLine({}, {0, 1, 0}, {1, 1, 0});
  KyDbObjectId moveId;
  add(new KyDbBlockMoveAction(), false, &moveId);

  // The prompt's entity, never added to the database, keeps its own record.
  KyDbBlockMoveActionEntity ent;
  // The set is filled in the reverse order of creation, so that the later checks show the order
  // given is kept and not sorted.
  KyDbObjectIdArray set;
  set.append(b);
  set.append(a);
  ASSERT_EQ(ent.setName(L"Move"), Zelv::eOk);
  ASSERT_EQ(ent.setSelectionSet(set), Zelv::eOk);
  ASSERT_EQ(ent.setLocation({4, 5, 0}), Zelv::eOk);
  ASSERT_EQ(ent.setMultiplier(2.5), Zelv::eOk);
  ASSERT_EQ(ent.setAngleOffset(0.25), Zelv::eOk);
  ASSERT_EQ(ent.setDistanceType(1), Zelv::eOk);
  // Distance types run from 0 to 2. The refused 3 comes between two accepted values, and the last
  // accepted one is what the element receives later.
  EXPECT_EQ(ent.setDistanceType(3), Zelv::eInvalidInput);
  ASSERT_EQ(ent.setDistanceType(2), Zelv::eOk);
  {
    // A column naming no node of the element's graph is judged when the copy is taken over.
    KyDbBlockMoveActionEntity stray;
    // The transient entity belongs to no graph, so it has nothing to check the node number 40
    // against and accepts the column. The element does have a graph, where 40 is no node.
    ASSERT_EQ(stray.setName(L"Stray"), Zelv::eOk);
    ASSERT_EQ(stray.editData([](KyDbBlockActionData& d) {
      d.lookupColumns.emplace_back();
      d.lookupColumns.back().setConnectableId(40);
    }),
              Zelv::eOk);
    KyDbObjectPointer<KyDbBlockMoveAction> m(moveId, KyDb::kForWrite);
    EXPECT_EQ(m->setFromElementEntity(&stray), Zelv::eWrongObjectType);
    EXPECT_EQ(m->name(), L"");  // nothing taken
    // After the refusal the same element takes a good record whole, which shows that the failed
    // attempt left nothing behind.
    ASSERT_EQ(m->setFromElementEntity(&ent), Zelv::eOk);
    EXPECT_EQ(m->name(), L"Move");
    EXPECT_EQ(m->location(), KyGePoint3d(4, 5, 0));
    EXPECT_EQ(m->data().multiplier, 2.5);
    EXPECT_EQ(m->data().angleOffset, 0.25);
    EXPECT_EQ(m->data().distanceType, 2);
    KyDbObjectIdArray got = m->selectionSet();
    ASSERT_EQ(got.length(), 2);
    EXPECT_EQ(got[0], b);
    EXPECT_EQ(got[1], a);
    // Taking over a transient entity's record does not make that entity the element's own; the
    // link stays null until createElementEntity.
    EXPECT_TRUE(m->elementEntityId().isNull());
  }

  // The resident entity reads and writes the element's record.
  KyDbObjectId entId;
  {
    // Both the element and the block are opened for write: one receives the entity's id, the other
    // the entity. The scope closes them before the entity is opened, as its setters go on to
    // change the element.
    KyDbObjectPointer<KyDbBlockMoveAction> m(moveId, KyDb::kForWrite);
    KyDbObjectPointer<KyDbBlockTableRecord> ms(db()->modelSpaceId(), KyDb::kForWrite);
    ASSERT_TRUE(m->createElementEntity(ms));
    entId = m->elementEntityId();
  }
  {
    KyDbObjectPointer<KyDbBlockMoveActionEntity> e(entId, KyDb::kForWrite);
    EXPECT_TRUE(e->isResident());
    EXPECT_EQ(e->multiplier(), 2.5);
    EXPECT_EQ(e->selectionSet().length(), 2);
    // Set through the entity, the values are read back from the element below. The refused
    // distance type of -1 must leave the earlier 2 in place.
    ASSERT_EQ(e->setMultiplier(3), Zelv::eOk);
    KyDbObjectIdArray one;
    one.append(a);
    ASSERT_EQ(e->setSelectionSet(one), Zelv::eOk);
    EXPECT_EQ(e->setDistanceType(-1), Zelv::eInvalidInput);
  }
  KyDbObjectPointer<KyDbBlockMoveAction> m(moveId, KyDb::kForRead);
  EXPECT_EQ(m->data().multiplier, 3);
  ASSERT_EQ(m->selectionSet().length(), 1);
  EXPECT_EQ(m->selectionSet()[0], a);
  EXPECT_EQ(m->data().distanceType, 2);
}

TEST_F(DbDynActions, TheRecordRefusesWhatNoActionCanHoldAndChangesNothing) {
  KyDbObjectId scaleId;
  add(new KyDbBlockScaleAction(), false, &scaleId);
  // A second database supplies a line whose id is valid but belongs elsewhere. It outlives the
  // checks because it is declared before them.
  KyDbDatabase other;
  const KyDbObjectId foreign =
      kytest::append(new KyDbLine({0, 0, 0}, {1, 1, 0}), other.modelSpaceId());
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A fresh descriptor names no node, while the other names 99, which is no node in a graph
  // holding one action. Both are refused, by separate cases.
  KyDbLookupColumnDesc noNode;
  KyDbLookupColumnDesc unknownNode;
  unknownNode.setConnectableId(99);
  struct Case {
    const char* what;
    std::function<void(KyDbBlockActionData&)> change;
  };
  // Each case spoils one part of the record and leaves the rest as it was, so a refusal can be
  // traced to that part. The lambdas that use nan, foreign or the columns capture them by
  // reference, and these live as long as the table.
  const Case cases[] = {
      {"a null member", [](auto& d) { d.selection.push_back(KyDbObjectId::kNull); }},
      {"a member of another database", [&](auto& d) { d.rotateOnly.push_back(foreign); }},
      {"a location not finite", [&](auto& d) { d.location.x = nan; }},
      {"a frame vertex not finite",
       [&](auto& d) {
         d.frame.push_back({0, nan});
       }},
      {"a multiplier not finite", [&](auto& d) { d.multiplier = nan; }},
      {"a scale type of 3", [](auto& d) { d.scaleType = 3; }},
      {"a distance type below 0", [](auto& d) { d.distanceType = -1; }},
      {"a column naming no node", [&](auto& d) { d.lookupColumns.push_back(noNode); }},
      {"a column naming a node of no graph here",
       [&](auto& d) { d.lookupColumns.push_back(unknownNode); }},
      {"values without a column", [](auto& d) { d.lookupValues.push_back(L"1"); }},
  };
  KyDbObjectPointer<KyDbBlockScaleAction> s(scaleId, KyDb::kForWrite);
  // This is a copy and not a reference. With a reference the comparison in the loop would set the
  // record against itself and always hold.
  const KyDbBlockActionData before = s->data();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The change is made by the caller's function before it can be judged, so the record has to be
    // restored or left untouched when the result is refused.
    EXPECT_EQ(s->editData(c.change), Zelv::eInvalidInput);
    EXPECT_TRUE(s->data() == before);
  }
  // The write access ends here so that the same action can be opened for read, where a setter must
  // be refused although its value is good.
  s.close();
  KyDbObjectPointer<KyDbBlockScaleAction> read(scaleId, KyDb::kForRead);
  EXPECT_EQ(read->setBasePoint({1, 1, 0}), Zelv::eInvalidOpenState);
}

// ---- Edges ------------------------------------------------------------------------------------

// The selection makes edges to the members that are nodes; whether activation then finds a cycle.
TEST_F(DbDynActions, SelectionEdgesFollowTheSetAndOnlyRealDependenciesMakeACycle) {
  struct Case {
    const char* what;
    bool selectOwnGrip, selectOtherParameter, otherSelectsBack, selectItself;
    bool cycle;
  };
  // The connections give p1 to m1 and p2 to m2. Selecting p2 from m1 only lengthens this into the
  // chain p1, m1, p2, m2. When m2 also selects p1, the chain closes. An action that selects itself
  // is a loop of one node.
  const Case cases[] = {
      {"an entity only", false, false, false, false, false},
      {"its own parameter's grip", true, false, false, false, false},
      {"another parameter", false, true, false, false, false},
      {"two actions selecting each other's parameter", false, true, true, false, true},
      {"itself", false, false, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new graph for each case keeps edges and nodes of the last one from joining the next, which
    // could add a cycle of their own.
    ASSERT_EQ(KyDbEvalGraph::removeGraph(db()->modelSpaceId(), kKey), Zelv::eOk);
    ASSERT_EQ(KyDbEvalGraph::createGraph(db()->modelSpaceId(), kKey, &graph_), Zelv::eOk);
    std::vector<KyDbEvalNodeId> grips;
    const KyDbEvalNodeId p1 = linear(&grips), p2 = linear();
    const KyDbEvalNodeId m1 = add(new KyDbBlockMoveAction(), false);
    const KyDbEvalNodeId m2 = add(new KyDbBlockMoveAction(), false);
    follow(m1, p1);
    follow(m2, p2);
    const KyDbObjectId line = kytest::addLine({}, {0, 0, 0}, {1, 0, 0});
    std::vector<KyDbObjectId> members{line};
    // 0 means that no member is a node. At most one of the three choices below is set in a case.
    KyDbEvalNodeId node = 0;
    if (c.selectOwnGrip) node = grips[1];
    if (c.selectOtherParameter) node = p2;
    if (c.selectItself) node = m1;
    if (node) members.push_back(objectOf(node));
    {
      // The members are in a vector, while select takes an initializer list, so the set is built
      // here by hand.
      KyDbObjectPointer<KyDbBlockAction> a(objectOf(m1), KyDb::kForWrite);
      KyDbObjectIdArray arr;
      for (KyDbObjectId id : members) arr.append(id);
      ASSERT_EQ(a->setSelectionSet(arr), Zelv::eOk);
    }
    if (c.otherSelectsBack) {
      ASSERT_EQ(select(m2, {objectOf(p1)}), Zelv::eOk);
    }
    if (node) {
      // The line in the same set makes no edge; the member that is a node makes one, with one
      // reference.
      EXPECT_EQ(refs(m1, node, KyDbEvalEdgeKind::kSelection), 1);
    }
    std::vector<KyDbEvalNodeId> onCycle;
    // The cycle has to be found from the parameter as well as from the action, since a user's
    // change may begin at either.
    EXPECT_EQ(activate(p1, &onCycle), c.cycle ? kCycle : Zelv::eOk);
    EXPECT_EQ(activate(m1), c.cycle ? kCycle : Zelv::eOk);
    if (c.selectOwnGrip) {
      // The loop from action to grip to parameter and back to the action passes through the grip's
      // feedback edge, which does not count as a dependency.
      EXPECT_EQ(activate(grips[1]), Zelv::eOk);
    }
    if (c.otherSelectsBack) {
      // The nodes are listed in the order they were added, not in the order p1, m1, p2, m2 in
      // which the cycle runs. The grips are not among them.
      EXPECT_EQ(onCycle, (std::vector<KyDbEvalNodeId>{p1, p2, m1, m2}));
    }
    // Setting the set again takes the old references back.
    ASSERT_EQ(select(m1, {line}), Zelv::eOk);
    if (node) {
      EXPECT_EQ(refs(m1, node, KyDbEvalEdgeKind::kSelection), 0);
    }
    if (!c.otherSelectsBack) {
      EXPECT_EQ(activate(p1), Zelv::eOk);
    }
  }
}

TEST_F(DbDynActions, EachMentionAddsAReferenceAndAnErasedMemberLeavesWithItsNode) {
  const KyDbEvalNodeId p = linear(), q = linear();
  KyDbObjectId polarId;
  const KyDbEvalNodeId a = add(new KyDbBlockPolarStretchAction(), false, &polarId);
  {
    // The same parameter is named in both sets. This makes one edge with two references, so that
    // dropping one mention does not cut the other.
    KyDbObjectPointer<KyDbBlockPolarStretchAction> ps(polarId, KyDb::kForWrite);
    KyDbObjectIdArray sel, rot;
    sel.append(objectOf(q));
    rot.append(objectOf(q));
    ASSERT_EQ(ps->setSelectionSet(sel), Zelv::eOk);
    ASSERT_EQ(ps->setRotateOnlySet(rot), Zelv::eOk);
  }
  EXPECT_EQ(refs(a, q, KyDbEvalEdgeKind::kSelection), 2);
  EXPECT_EQ(refs(a, p, KyDbEvalEdgeKind::kSelection), 0);
  // Undoing a change of the set brings its edges back with it.
  KyDbUndoController* undo = kydbHostUndoController(db());
  // The group holds a single change: the selection goes from q to p. For q the count falls from 2
  // to 1, and p gets its first reference.
  ASSERT_EQ(undo->beginGroup(L"SELECT"), Zelv::eOk);
  ASSERT_EQ(select(a, {objectOf(p)}), Zelv::eOk);
  ASSERT_EQ(undo->endGroup(), Zelv::eOk);
  EXPECT_EQ(refs(a, q, KyDbEvalEdgeKind::kSelection), 1);  // the rotate-only mention stays
  EXPECT_EQ(refs(a, p, KyDbEvalEdgeKind::kSelection), 1);
  // The return value is the number of groups undone. The edges must return to 2 and 0 together
  // with the set; otherwise the record and the graph would disagree.
  ASSERT_EQ(undo->undoGroups(1), 1);
  EXPECT_EQ(refs(a, q, KyDbEvalEdgeKind::kSelection), 2);
  EXPECT_EQ(refs(a, p, KyDbEvalEdgeKind::kSelection), 0);
  // Erasing the member takes the edge with its node; setting the set afterwards is no failure.
  kytest::erase(objectOf(q));
  {
    KyDbObjectPointer<KyDbBlockPolarStretchAction> ps(polarId, KyDb::kForWrite);
    EXPECT_EQ(ps->selectionSet().length(), 1);  // the member stays, erased
    // These calls take back references on edges that went with the erased node, so finding none
    // must not be an error. The new member then gets its edge as usual.
    ASSERT_EQ(ps->setRotateOnlySet(KyDbObjectIdArray()), Zelv::eOk);
    KyDbObjectIdArray sel;
    sel.append(objectOf(p));
    ASSERT_EQ(ps->setSelectionSet(sel), Zelv::eOk);
  }
  EXPECT_EQ(refs(a, p, KyDbEvalEdgeKind::kSelection), 1);
}

TEST_F(DbDynActions, ALookupTableMakesColumnEdgesAndHandsOutCopiesOfItsColumns) {
  KyDbObjectId inId, outId, lookupId;
  const KyDbEvalNodeId in = add(new KyDbBlockLookupParameter(), false, &inId);
  const KyDbEvalNodeId out = add(new KyDbBlockLookupParameter(), false, &outId);
  const KyDbEvalNodeId lookup = add(new KyDbBlockLookupAction(), false, &lookupId);
  KyDbLookupColumnDesc read, set;
  read.setConnectableId(in);
  read.setConnectionName(L"Lookup");
  read.setPropertyType(5);
  // The copy brings the connection name and property type along, so the two columns differ in the
  // node, the direction and the text for no match.
  set = read;
  set.setConnectableId(out);
  set.setIsOutputColumn(true);
  set.setUnmatchedValue(L"Custom");
  // The array holds pointers to local descriptors, so the action has to copy what they point to
  // and not keep the pointers.
  KyArray<KyDbLookupColumnDesc*> columns;
  columns.append(&read);
  columns.append(&set);
  {
    KyDbObjectPointer<KyDbBlockLookupAction> l(lookupId, KyDb::kForWrite);
    // The values fill rows across the columns: four values over two columns make two rows, Small
    // with 1 and Large with 2.
    ASSERT_EQ(l->setLookupTable({L"Small", L"1", L"Large", L"2"}, columns), Zelv::eOk);
    KyArray<KyDbLookupColumnDesc*> nulls;
    // A null column is refused, and so below is a single value for two columns, which fills no
    // whole row. The table read afterwards still has its four values.
    nulls.append(nullptr);
    EXPECT_EQ(l->setLookupTable({}, nulls), Zelv::eInvalidInput);
    EXPECT_EQ(l->setLookupTable({L"odd"}, columns), Zelv::eInvalidInput);
    std::vector<std::wstring> values;
    KyArray<KyDbLookupColumnDesc*> got;
    ASSERT_EQ(l->getLookupTable(values, got), Zelv::eOk);
    EXPECT_EQ(values.size(), 4u);
    ASSERT_EQ(got.length(), 2);
    EXPECT_TRUE(*got[0] == read);
    EXPECT_TRUE(*got[1] == set);
    EXPECT_NE(got[1], &set);
    // getLookupTable hands out new descriptors that the caller owns, so they are deleted here.
    for (KyDbLookupColumnDesc* c : got) delete c;
    KyDbObjectId param;
    EXPECT_EQ(l->getParameter(param), Zelv::eKeyNotFound);  // its columns are no connections
  }
  // An input column makes the action depend on its parameter, an output column the reverse.
  EXPECT_EQ(refs(in, lookup, KyDbEvalEdgeKind::kLookupColumn), 1);
  // The direction differs from the edge above: this parameter is set by the table, so it depends
  // on the action.
  EXPECT_EQ(refs(lookup, out, KyDbEvalEdgeKind::kLookupColumn), 1);
  EXPECT_EQ(activate(in), Zelv::eOk);
  // A table without columns takes its edges back.
  {
    KyDbObjectPointer<KyDbBlockLookupAction> l(lookupId, KyDb::kForWrite);
    ASSERT_EQ(l->setLookupTable({}, KyArray<KyDbLookupColumnDesc*>()), Zelv::eOk);
  }
  EXPECT_EQ(refs(in, lookup, KyDbEvalEdgeKind::kLookupColumn), 0);
  EXPECT_EQ(refs(lookup, out, KyDbEvalEdgeKind::kLookupColumn), 0);
}

// The parameter query answers the first source of the connections that is a parameter.
TEST_F(DbDynActions, TheParameterOfAnActionIsTheFirstParameterItsConnectionsTake) {
  const KyDbEvalNodeId p = linear();
  KyDbObjectId moveId, lonelyId;
  const KyDbEvalNodeId move = add(new KyDbBlockMoveAction(), false, &moveId);
  add(new KyDbBlockMoveAction(), false, &lonelyId);
  follow(move, p);
  KyDbObjectPointer<KyDbBlockAction> a(moveId, KyDb::kForRead);
  KyDbObjectId param;
  ASSERT_EQ(a->getParameter(param), Zelv::eOk);
  EXPECT_EQ(param, objectOf(p));
  KyDbObjectPointer<KyDbBlockAction> lonely(lonelyId, KyDb::kForRead);
  // param still holds the parameter found before, so the null check that follows shows that a
  // failed query clears it.
  EXPECT_EQ(lonely->getParameter(param), Zelv::eKeyNotFound);
  EXPECT_TRUE(param.isNull());
  KyDbBlockMoveAction loose;  // in no graph
  EXPECT_EQ(loose.getParameter(param), Zelv::eKeyNotFound);
}

// Data given to an element before it joins its graph makes the edges and nodes the same data
// makes when given after: a prompt fills its element first and adds it last.
TEST_F(DbDynActions, DataGivenBeforeANodeJoinsItsGraphMakesWhatItMakesAfter) {
  // make gives a new element in no graph; give fills it. Keeping them apart lets the loop put the
  // joining either after or before the data.
  struct Case {
    const char* what;
    std::function<KyDbBlockElement*()> make;
    // Gives the element its data; the linear parameter and the lookup parameter are nodes.
    std::function<void(KyDbBlockElement*, KyDbEvalNodeId linear, KyDbEvalNodeId lookup)> give;
  };
  const Case cases[] = {
      {"a move action's selection", [] { return new KyDbBlockMoveAction(); },
       [this](KyDbBlockElement* el, KyDbEvalNodeId p, KyDbEvalNodeId) {
         KyDbObjectIdArray ids;
         ids.append(kytest::addLine({}, {0, 0, 0}, {1, 0, 0}));
         ids.append(objectOf(p));
         ASSERT_EQ(KyDbBlockAction::cast(el)->setSelectionSet(ids), Zelv::eOk);
       }},
      {"a lookup action's columns", [] { return new KyDbBlockLookupAction(); },
       [](KyDbBlockElement* el, KyDbEvalNodeId, KyDbEvalNodeId lp) {
         KyDbLookupColumnDesc c;
         c.setConnectableId(lp);
         c.setConnectionName(L"Lookup");
         c.setIsOutputColumn(true);
         KyArray<KyDbLookupColumnDesc*> columns;
         columns.append(&c);
         ASSERT_EQ(KyDbBlockLookupAction::cast(el)->setLookupTable({L"Small"}, columns), Zelv::eOk);
       }},
      {"a parameter's grip count", [] { return new KyDbBlockXYParameter(); },
       [](KyDbBlockElement* el, KyDbEvalNodeId, KyDbEvalNodeId) {
         // Before the element joins a graph there is nowhere to put grip nodes, so the count has
         // to be kept and acted on at the joining.
         ASSERT_EQ(KyDbBlockParameter::cast(el)->setGripCount(4), Zelv::eOk);
       }},
  };
  KyDbUndoController* undo = kydbHostUndoController(db());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::wstring census[2];
    // The flag also serves as the index: census[0] is for data given after the joining, census[1]
    // for data given before.
    for (bool before : {false, true}) {
      // Starting again from an empty graph gives both passes the same node numbers, without which
      // their censuses could not be compared.
      ASSERT_EQ(KyDbEvalGraph::removeGraph(db()->modelSpaceId(), kKey), Zelv::eOk);
      ASSERT_EQ(KyDbEvalGraph::createGraph(db()->modelSpaceId(), kKey, &graph_), Zelv::eOk);
      const KyDbEvalNodeId p = linear();
      const KyDbEvalNodeId lp = add(new KyDbBlockLookupParameter(), false);
      // This already contains the two parameters. It is the state that undo must reach, as their
      // making lies outside the group.
      const std::wstring empty = graphCensus(db());
      ASSERT_EQ(undo->beginGroup(L"JOIN"), Zelv::eOk);
      KyDbBlockElement* el = c.make();
      if (before) c.give(el, p, lp);
      KyDbObjectId id;
      add(el, false, &id);
      if (!before) {
        // The element is opened again by its id, because after the joining its data can be given
        // only through write access.
        KyDbObjectPointer<KyDbBlockElement> open(id, KyDb::kForWrite);
        c.give(open.object(), p, lp);
      }
      ASSERT_EQ(undo->endGroup(), Zelv::eOk);
      census[before] = graphCensus(db());
      // Without this check an element that left no trace in the graph would pass the comparisons
      // below.
      EXPECT_NE(census[before], empty);
      ASSERT_EQ(undo->undoGroups(1), 1);
      EXPECT_EQ(graphCensus(db()), empty);
      // Redo has to rebuild the edges and grip nodes too, not just the element.
      ASSERT_EQ(undo->redoGroups(1), 1);
      EXPECT_EQ(graphCensus(db()), census[before]);
    }
    EXPECT_EQ(narrow(census[true]), narrow(census[false]));
  }
}

// A grip given its parameter before it joins the graph gets the grip and feedback edges.
TEST_F(DbDynActions, AGripJoiningWithItsParameterGetsBothEdges) {
  const KyDbEvalNodeId p = linear();
  auto* grip = new KyDbBlockGrip();
  // Both values are set while the grip is in no graph, so no edge can be made yet. add has to make
  // the two edges from what the grip already knows.
  ASSERT_EQ(grip->setComponent(1), Zelv::eOk);
  ASSERT_EQ(grip->setAssociatedParameter(objectOf(p)), Zelv::eOk);
  const KyDbEvalNodeId node = add(grip, false);
  EXPECT_EQ(refs(p, node, KyDbEvalEdgeKind::kGrip), 1);
  EXPECT_EQ(refs(node, p, KyDbEvalEdgeKind::kFeedback), 1);
  // The parameter leads to the grip and the grip leads back, but the way back is feedback and so
  // makes no cycle.
  EXPECT_EQ(activate(p), Zelv::eOk);
  const KyDbEvalNodeId loose = add(new KyDbBlockGrip(), false);  // no parameter: no edges
  KyDbObjectPointer<KyDbEvalGraph> g(graph_, KyDb::kForRead);
  KyDbEvalEdgeInfoArray in, out;
  ASSERT_EQ(g->getIncomingEdges(loose, in), Zelv::eOk);
  ASSERT_EQ(g->getOutgoingEdges(loose, out), Zelv::eOk);
  EXPECT_TRUE(in.empty() && out.empty());
}

// The lookup parameter's query answers who holds it: empty while no lookup action's table has
// it as a column, then that action's name (its class name when unnamed), empty again once the
// table lets it go.
TEST_F(DbDynActions, ALookupParameterHeldByATableSaysWhichOne) {
  KyDbObjectId inId, outId, freeId, lookupId;
  const KyDbEvalNodeId in = add(new KyDbBlockLookupParameter(), false, &inId);
  const KyDbEvalNodeId out = add(new KyDbBlockLookupParameter(), false, &outId);
  add(new KyDbBlockLookupParameter(), false, &freeId);
  add(new KyDbBlockLookupAction(), false, &lookupId);
  // The parameter is opened for the one query and closed again, so each call sees the table as it
  // stands and leaves the action free to be opened for write.
  auto query = [](KyDbObjectId id) {
    KyDbObjectPointer<KyDbBlockLookupParameter> p(id, KyDb::kForRead);
    return p->lookupParameterQuery();
  };
  EXPECT_EQ(query(inId), L"");
  KyDbLookupColumnDesc read, set;
  read.setConnectableId(in);
  read.setConnectionName(L"Lookup");
  set = read;
  set.setConnectableId(out);
  set.setIsOutputColumn(true);
  KyArray<KyDbLookupColumnDesc*> columns;
  columns.append(&read);
  columns.append(&set);
  {
    KyDbObjectPointer<KyDbBlockLookupAction> l(lookupId, KyDb::kForWrite);
    ASSERT_EQ(l->setLookupTable({L"Small", L"1"}, columns), Zelv::eOk);
  }
  // The action has no name yet, so its class name stands in. Input and output columns count alike
  // as being held.
  EXPECT_EQ(query(inId), L"KyDbBlockLookupAction");
  EXPECT_EQ(query(outId), L"KyDbBlockLookupAction");
  EXPECT_EQ(query(freeId), L"");
  {
    KyDbObjectPointer<KyDbBlockLookupAction> l(lookupId, KyDb::kForWrite);
    // The name is changed without touching the table. The next query gives the new name, so the
    // parameter must not keep the old answer.
    ASSERT_EQ(l->setName(L"Sizes"), Zelv::eOk);
  }
  EXPECT_EQ(query(outId), L"Sizes");
  {
    KyDbObjectPointer<KyDbBlockLookupAction> l(lookupId, KyDb::kForWrite);
    ASSERT_EQ(l->setLookupTable({}, KyArray<KyDbLookupColumnDesc*>()), Zelv::eOk);
  }
  EXPECT_EQ(query(inId), L"");
  KyDbBlockLookupParameter loose;  // in no graph
  EXPECT_EQ(loose.lookupParameterQuery(), L"");
}

// Which components of a two-point parameter drive an action follows the outputs it takes.
TEST_F(DbDynActions, TheComponentsThatDriveAnActionAreThoseOfTheOutputsItTakes) {
  struct Case {
    const char* what;
    std::vector<std::pair<const wchar_t*, const wchar_t*>> connections;  // input <- output
    bool drives[4];
  };
  // The rows fit a rectangle with corners 0 at base, 1 at end, 2 at end x and base y, and 3 at
  // base x and end y. A corner drives the action when one of its two deltas is taken. With base x
  // and end y, corner 2 uses neither and is false.
  const Case cases[] = {
      {"nothing taken", {}, {false, false, false, false}},
      {"the end deltas",
       {{L"DeltaX", L"EndXDelta"}, {L"DeltaY", L"EndYDelta"}},
       {false, true, true, true}},
      {"the base deltas",
       {{L"DeltaX", L"BaseXDelta"}, {L"DeltaY", L"BaseYDelta"}},
       {true, false, true, true}},
      {"base x and end y",
       {{L"DeltaX", L"BaseXDelta"}, {L"DeltaY", L"EndYDelta"}},
       {true, true, false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The graph is not reset between cases. The question concerns one parameter and one action,
    // and both are new each time.
    const KyDbEvalNodeId p = add(new KyDbBlockXYParameter(), false);
    KyDbObjectId moveId;
    add(new KyDbBlockMoveAction(), false, &moveId);
    {
      KyDbObjectPointer<KyDbBlockAction> a(moveId, KyDb::kForWrite);
      for (const auto& [input, output] : c.connections)
        ASSERT_EQ(a->connectTo(input, p, output), Zelv::eOk);
    }
    KyDbObjectPointer<KyDbBlock2PtParameter> param(objectOf(p), KyDb::kForRead);
    KyDbObjectPointer<KyDbBlockAction> a(moveId, KyDb::kForRead);
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(param->parameterComponentDrivesAction(i, a.object()), c.drives[i]) << i;
    // No action at all is answered with false.
    EXPECT_FALSE(param->parameterComponentDrivesAction(0, nullptr));
  }
}

// A drawing file whose action selects what no action can act on is refused, saying what.
TEST_F(DbDynActions, AFileWhoseActionSelectsALayerIsRefused) {
  const KyDbObjectId line = kytest::addLine({}, {0, 0, 0}, {1, 0, 0});
  const KyDbEvalNodeId move = add(new KyDbBlockMoveAction(), false);
  ASSERT_EQ(select(move, {line}), Zelv::eOk);
  std::string text = kytest::fileText(db());
  // Members are written in the file as small objects holding a handle, so exchanging this text
  // changes the reference and leaves the rest of the file well formed.
  const std::string member = "{\"h\":\"" + narrow(line.handle().toString()) + "\"}";
  const std::string layer = "{\"h\":\"" + narrow(db()->clayer().handle().toString()) + "\"}";
  // The search for the member starts at the action's class name, because the line's handle may
  // also appear earlier in the text, where a change would not touch the selection.
  const size_t action = text.find("\"class\":\"KyDbBlockMoveAction\"");
  ASSERT_NE(action, std::string::npos);
  const size_t at = text.find(member, action);
  ASSERT_NE(at, std::string::npos);
  text.replace(at, member.size(), layer);
  KyDbDatabase back(false);
  std::wstring err;
  EXPECT_EQ(back.readDwgBuffer(text.data(), text.size(), &err), Zelv::eBadDwgFile);
  // The text is checked in pieces around the byte position, which depends on the length of the
  // file.
  EXPECT_NE(err.find(L"(selection member), byte"), std::wstring::npos) << narrow(err);
  EXPECT_NE(err.find(L"expected a handle of an entity or a block element, found"),
            std::wstring::npos)
      << narrow(err);
}

// ---- Alerts -----------------------------------------------------------------------------------

// The host's alert flags follow the graph's structure at each query; the entity reports them.
TEST_F(DbDynActions, AlertFlagsComeFromTheStructureAndFollowItsChanges) {
  using E = KyDbBlockElement;
  const KyDbObjectId line = kytest::addLine({}, {0, 0, 0}, {1, 0, 0});
  const KyDbEvalNodeId p = linear();
  KyDbObjectId visibility;
  add(new KyDbBlockVisibilityParameter(), false, &visibility);
  KyDbObjectId moveId, lookupId, lookupParamId;
  // The move action is given an entity as well, since reports reads the alert through it.
  const KyDbEvalNodeId move = add(new KyDbBlockMoveAction(), true, &moveId);
  const KyDbEvalNodeId lookupParam = add(new KyDbBlockLookupParameter(), false, &lookupParamId);
  add(new KyDbBlockLookupAction(), false, &lookupId);
  // -1 stands for an element that cannot be opened, such as an erased one. It cannot be mistaken
  // for a set of flags tested here.
  auto flags = [&](KyDbObjectId id) {
    KyDbObjectPointer<KyDbBlockElement> el(id, KyDb::kForRead);
    return el.openStatus() == Zelv::eOk ? el->alertFlags() : -1;
  };
  auto reports = [&](KyDbObjectId id) {
    KyDbObjectPointer<KyDbBlockElement> el(id, KyDb::kForRead);
    KyDbObjectPointer<KyDbBlockElementEntity> ent(el->elementEntityId(), KyDb::kForRead);
    return ent->reportsAlert();
  };
  // Replaces the table with one column and no rows. Even without values, a column is enough to tie
  // the parameter and the action together.
  auto column = [&](bool output) {
    KyDbObjectPointer<KyDbBlockLookupAction> l(lookupId, KyDb::kForWrite);
    KyDbLookupColumnDesc c;
    c.setConnectableId(lookupParam);
    c.setIsOutputColumn(output);
    KyArray<KyDbLookupColumnDesc*> cols;
    cols.append(&c);
    return l->setLookupTable({}, cols);
  };
  struct Step {
    const char* what;
    std::function<void()> change;
    int parameter, move, lookupParameter, lookup;
  };
  // The steps build on each other, and each row gives the flags after its change. The move loses
  // its two alerts one at a time, first by following the parameter, then by selecting the line,
  // and gets them back in the reverse order as both are erased. The lookup flags clear with the
  // first column, whichever way it runs.
  const Step steps[] = {
      {"nothing tied", [] {}, E::kAlertNoAction, E::kAlertNoParameter | E::kAlertNoSelection,
       E::kAlertNoAction, E::kAlertNoLookupTable},
      {"the move follows the parameter", [&] { follow(move, p); }, 0, E::kAlertNoSelection,
       E::kAlertNoAction, E::kAlertNoLookupTable},
      {"the move selects a line", [&] { ASSERT_EQ(select(move, {line}), Zelv::eOk); }, 0, 0,
       E::kAlertNoAction, E::kAlertNoLookupTable},
      {"the lookup reads its parameter", [&] { ASSERT_EQ(column(false), Zelv::eOk); }, 0, 0, 0, 0},
      {"the lookup sets its parameter", [&] { ASSERT_EQ(column(true), Zelv::eOk); }, 0, 0, 0, 0},
      {"the line is erased", [&] { kytest::erase(line); }, 0, E::kAlertNoSelection, 0, 0},
      {"the parameter is erased", [&] { kytest::erase(objectOf(p)); }, -1,
       E::kAlertNoParameter | E::kAlertNoSelection, 0, 0},
  };
  // The id is taken before the steps run, because the last one erases the parameter and its node
  // can then no longer be relied on to find it.
  const KyDbObjectId param = objectOf(p);
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.change();
    // A negative value marks the step after which the parameter is gone, so its flags are not
    // asked for.
    if (s.parameter >= 0) {
      EXPECT_EQ(flags(param), s.parameter);
    }
    EXPECT_EQ(flags(moveId), s.move);
    EXPECT_EQ(flags(lookupParamId), s.lookupParameter);
    EXPECT_EQ(flags(lookupId), s.lookup);
    EXPECT_EQ(flags(visibility), 0);  // takes no action
    EXPECT_EQ(reports(moveId), s.move != 0);
  }
  // The flags set are kept beside the structure's; an element in no graph has none of those.
  {
    KyDbObjectPointer<KyDbBlockMoveAction> m(moveId, KyDb::kForWrite);
    // The line and the parameter are erased by now, so the structure adds its two flags to the
    // 0x20 set by hand.
    m->setAlertFlags(0x20);
    EXPECT_EQ(m->alertFlags(), 0x20 | E::kAlertNoParameter | E::kAlertNoSelection);
  }
  KyDbBlockMoveAction loose;
  EXPECT_EQ(loose.alertFlags(), 0);
}

// ---- Files, undo and clones -------------------------------------------------------------------

// One action of each kind with its record set, selecting an entity and a parameter; the census
// of the graph (golden) comes back the same from a drawing file, through undo and redo, and in
// a clone of the block (node numbers kept).
TEST_F(DbDynActions, EveryKindsDataTravelsThroughFilesUndoAndClones) {
  struct Kind {
    std::function<KyDbBlockAction*()> make;
  };
  const Kind kinds[] = {
      {[] { return new KyDbBlockMoveAction; }},         {[] { return new KyDbBlockStretchAction; }},
      {[] { return new KyDbBlockPolarStretchAction; }}, {[] { return new KyDbBlockScaleAction; }},
      {[] { return new KyDbBlockRotateAction; }},       {[] { return new KyDbBlockFlipAction; }},
      {[] { return new KyDbBlockArrayAction; }},        {[] { return new KyDbBlockLookupAction; }},
  };
  KyDbUndoController* undo = kydbHostUndoController(db());
  // Taken before the group begins, this is the state that undoing the whole group has to reach.
  const std::wstring empty = graphCensus(db());
  ASSERT_EQ(undo->beginGroup(L"ACTIONS"), Zelv::eOk);
  std::vector<KyDbEvalNodeId> grips;
  const KyDbEvalNodeId p = linear(&grips);
  const KyDbEvalNodeId lookupParam = add(new KyDbBlockLookupParameter(), false);
  const KyDbObjectId line = kytest::addLine({}, {0, 0, 0}, {2, 0, 0});
  // The number is part of the name and of several fields, so that records mixed up between actions
  // would show. For the third action the angle offset is 0.375, the distance type 0, the scale
  // type 1 and the row and column offsets 6 and 9.
  int n = 0;
  for (const Kind& k : kinds) {
    ++n;
    KyDbBlockAction* a = k.make();
    ASSERT_EQ(a->setName((L"A" + std::to_wstring(n)).c_str()), Zelv::eOk);
    KyDbObjectId id;
    const KyDbEvalNodeId node = add(a, true, &id);
    KyDbObjectPointer<KyDbBlockAction> open(id, KyDb::kForWrite);
    ASSERT_EQ(open->editData([&](KyDbBlockActionData& d) {
      d.location = KyGePoint3d(n, -1, 0);
      // The line makes no edge and the grip makes one, so both kinds of member are covered.
      d.selection = {line, objectOf(grips[1])};
      d.rotateOnly = {line};
      d.basePoint = KyGePoint3d(n, 1, 0);
      d.basePointDependent = n % 2 == 0;
      d.basePointOffset = KyGePoint3d(0.5, 0.25, 0);
      d.frame = {{0, 0}, {1.0 * n, 0}, {1.0 * n, 1}, {0, 1}};
      d.multiplier = 1.5;
      d.angleOffset = 0.125 * n;
      // The remainder keeps the type within 0 to 2, which the record demands; the scale type is
      // shifted by one so that the two differ in every action.
      d.distanceType = n % 3;
      d.scaleType = (n + 1) % 3;
      d.rowOffset = 2 * n;
      d.columnOffset = 3 * n;
      // Other kinds get no columns, and then no values either, since values without a column are
      // refused. Here one column with two values makes two rows.
      if (KyDbBlockLookupAction::cast(a)) {
        KyDbLookupColumnDesc c;
        c.setConnectableId(lookupParam);
        c.setConnectionName(L"Lookup");
        c.setPropertyType(5);
        c.setIsOutputColumn(true);
        c.setUnmatchedValue(L"Custom");
        d.lookupColumns = {c};
        d.lookupValues = {L"Small", L"Large"};
      }
    }),
              Zelv::eOk);
    // follow opens the same action for write, so this access has to end first.
    open.close();
    if (KyDbBlockMoveAction::cast(a) || KyDbBlockStretchAction::cast(a)) follow(node, p);
  }
  // The group is closed before the comparison, so that everything made above is undone and redone
  // as one step.
  ASSERT_EQ(undo->endGroup(), Zelv::eOk);
  expectTravels(empty, "host/data/dyn_actions.census");
}

}  // namespace
