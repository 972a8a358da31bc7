// How the elements of an edited block hang together, as the module's relationship queries read
// them from graphs built in the block: an action's parameter and the grips that drive it, a
// lookup action's parameters, a parameter's actions, a grip's parameter and actions.
#include <gtest/gtest.h>

#include "element_graph_support.h"

using ElementQueries = ElementGraphSession;
using Ids = std::vector<KyDbObjectId>;

TEST_F(ElementQueries, AMoveOnALinearParameterRelatesItsObjectsTheParameterAndTheDrivingGrip) {
  const Element linear = parameter<KyDbBlockLinearParameter>(2);
  const Element move = action<KyDbBlockMoveAction>();
  connect(move, L"DeltaX", linear, L"EndXDelta");
  connect(move, L"DeltaY", linear, L"EndYDelta");
  const KyDbObjectId base = gripOf(linear, KyDbBlockParameter::kBase);
  const KyDbObjectId end = gripOf(linear, KyDbBlockParameter::kEnd);

  const KyAeTestWiring p = query(kKyAeTestActionParameter, move.id);
  EXPECT_EQ(p.result, 0);
  EXPECT_EQ(idsOf(p.ids), Ids{linear.id});

  const KyAeTestWiring related = query(kKyAeTestRelatedElements, move.id);
  EXPECT_EQ(related.result, 0);
  EXPECT_EQ(idsOf(related.ids), (Ids{line_, linear.id, end}));

  // With the action only the end grip drives it; without one, both grips.
  EXPECT_EQ(idsOf(query(kKyAeTestParameterGrips, linear.id, move.id).ids), Ids{end});
  EXPECT_EQ(idsOf(query(kKyAeTestParameterGrips, linear.id).ids), (Ids{base, end}));

  const KyAeTestWiring actions = query(kKyAeTestParameterActions, linear.id);
  EXPECT_EQ(actions.result, 0);
  EXPECT_EQ(idsOf(actions.ids), Ids{move.id});
  EXPECT_EQ(idsOf(query(kKyAeTestRelatedElements, linear.id).ids), (Ids{move.id, base, end}));
}

// Each grip of an XY parameter relates its parameter and only the actions its component drives.
TEST_F(ElementQueries, AGripOfAnXYParameterRelatesOnlyTheActionsItsComponentDrives) {
  const Element xy = parameter<KyDbBlockXYParameter>(4);
  const Element atEnd = action<KyDbBlockMoveAction>();
  connect(atEnd, L"DeltaX", xy, L"EndXDelta");
  connect(atEnd, L"DeltaY", xy, L"EndYDelta");
  const Element atBase = action<KyDbBlockMoveAction>();
  connect(atBase, L"DeltaX", xy, L"BaseXDelta");
  connect(atBase, L"DeltaY", xy, L"BaseYDelta");
  const struct {
    int component;
    Ids actions;
  } rows[] = {
      {KyDbBlockParameter::kBase, {atBase.id}},
      {KyDbBlockParameter::kEnd, {atEnd.id}},
      {KyDbBlockParameter::kXCorner, {atEnd.id, atBase.id}},  // EndXDelta and BaseYDelta
      {KyDbBlockParameter::kYCorner, {atEnd.id, atBase.id}},  // EndYDelta and BaseXDelta
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.component);
    const KyAeTestWiring related = query(kKyAeTestRelatedElements, gripOf(xy, row.component));
    EXPECT_EQ(related.result, 0);
    Ids expected{xy.id};
    expected.insert(expected.end(), row.actions.begin(), row.actions.end());
    EXPECT_EQ(idsOf(related.ids), expected);
  }
}

TEST_F(ElementQueries, ALookupActionReadsItsInputsAndSetsItsOutputInColumnOrder) {
  const Element in1 = parameter<KyDbBlockLookupParameter>();
  const Element in2 = parameter<KyDbBlockLookupParameter>();
  const Element out = parameter<KyDbBlockLookupParameter>(1);
  const Element lookup = action<KyDbBlockLookupAction>();
  {
    KyDbObjectPointer<KyDbBlockLookupAction> a(lookup.id, KyDb::kForWrite);
    ASSERT_EQ(a.openStatus(), Zelv::eOk);
    KyDbLookupColumnDesc c1, c2, c3;
    c1.setConnectableId(in2.node);  // column order, not node order
    c2.setConnectableId(in1.node);
    c3.setConnectableId(out.node);
    c3.setIsOutputColumn(true);
    KyArray<KyDbLookupColumnDesc*> columns;
    for (KyDbLookupColumnDesc* c : {&c1, &c2, &c3}) columns.append(c);
    ASSERT_EQ(a->setLookupTable({}, columns), Zelv::eOk);
  }
  const KyAeTestWiring io = query(kKyAeTestLookupParameters, lookup.id);
  EXPECT_EQ(io.result, 0);
  EXPECT_EQ(idsOf(io.ids), (Ids{in2.id, in1.id}));
  EXPECT_EQ(idsOf(io.ids2), Ids{out.id});

  EXPECT_EQ(idsOf(query(kKyAeTestRelatedElements, lookup.id).ids),
            (Ids{line_, in2.id, in1.id, out.id, gripOf(out, KyDbBlockParameter::kBase)}));

  // The output parameter is set only by the lookup action: found through its incoming edges.
  const KyAeTestWiring actions = query(kKyAeTestParameterActions, out.id);
  EXPECT_EQ(actions.result, 0);
  EXPECT_EQ(idsOf(actions.ids), Ids{lookup.id});
  // An input follows no action.
  EXPECT_TRUE(query(kKyAeTestParameterActions, in1.id).ids.isEmpty());
}

TEST_F(ElementQueries, ActionObjectsAreTheSelectionAndAPolarStretchsRotateOnlySet) {
  const KyDbObjectId other = kytest::addLine(db()->modelSpaceId(), {0, 1, 0}, {2, 1, 0});
  const Element stretch = action<KyDbBlockPolarStretchAction>();
  {
    KyDbObjectPointer<KyDbBlockAction> a(stretch.id, KyDb::kForWrite);
    KyDbObjectIdArray rotate;
    rotate.append(other);
    ASSERT_EQ(a->setRotateOnlySet(rotate), Zelv::eOk);
  }
  EXPECT_EQ(idsOf(query(kKyAeTestActionObjects, stretch.id).ids), (Ids{line_, other}));
  const Element move = action<KyDbBlockMoveAction>({other});
  EXPECT_EQ(idsOf(query(kKyAeTestActionObjects, move.id).ids), Ids{other});

  // A parameter has no objects: 0 and the list as it was.
  const Element point = parameter<KyDbBlockPointParameter>();
  KyAeTestWiring io;
  io.op = kKyAeTestActionObjects;
  io.id = point.id;
  io.ids.append(line_);
  io = run(io);
  EXPECT_EQ(io.result, 0);
  EXPECT_EQ(idsOf(io.ids), Ids{line_});
}

TEST_F(ElementQueries, QueriesRefuseWhatIsNotOfTheirClassAndAnActionWithoutParameter) {
  const Element point = parameter<KyDbBlockPointParameter>();
  const Element move = action<KyDbBlockMoveAction>();
  const struct {
    int op;
    KyDbObjectId id;
    int result;
  } rows[] = {
      {kKyAeTestActionParameter, move.id, 6},   // follows nothing
      {kKyAeTestActionParameter, point.id, 1},  // no action
      {kKyAeTestLookupParameters, move.id, 1},  // no lookup action
      {kKyAeTestParameterActions, move.id, 1},  // no parameter
      {kKyAeTestParameterGrips, move.id, 1},    {kKyAeTestRelatedElements, line_, 1},  // no element
      {kKyAeTestParameterActions, point.id, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.op);
    const KyAeTestWiring io = query(row.op, row.id);
    EXPECT_EQ(io.result, row.result);
    EXPECT_TRUE(io.ids.isEmpty());
  }
}

TEST_F(ElementQueries, EveryQueryAnswersOneForAnErasedElement) {
  const Element linear = parameter<KyDbBlockLinearParameter>(2);
  const Element move = action<KyDbBlockMoveAction>();
  connect(move, L"DeltaX", linear, L"EndXDelta");
  for (const KyDbObjectId& id : {move.id, linear.id}) {
    KyDbObjectPointer<KyDbObject> o(id, KyDb::kForWrite);
    ASSERT_EQ(o->erase(), Zelv::eOk);
  }
  for (const int op :
       {kKyAeTestActionParameter, kKyAeTestLookupParameters, kKyAeTestParameterActions,
        kKyAeTestParameterGrips, kKyAeTestRelatedElements, kKyAeTestActionObjects}) {
    for (const KyDbObjectId& id : {move.id, linear.id}) {
      SCOPED_TRACE(op);
      const KyAeTestWiring io = query(op, id);
      EXPECT_EQ(io.result, 1);
      EXPECT_TRUE(io.ids.isEmpty());
    }
  }
}
