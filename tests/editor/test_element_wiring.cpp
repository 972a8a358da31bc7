// Wiring actions to parameters in the edited block: the table chosen for each action, key point
// and parameter, the connections the host's vocabulary lets each pair make, and the lookup
// table's columns.
#include <gtest/gtest.h>

#include <functional>

#include "ky/kydbdynsvc.h"

#include "element_graph_support.h"

namespace {

using Pairs = std::vector<std::pair<std::wstring, std::wstring>>;
using Lines = std::vector<std::wstring>;

// Fixture for the wiring tests. Each helper fills a KyAeTestWiring with an operation code and its
// operands, hands it to run, and reads the answer from the returned copy. The tests then compare
// what the graph really holds, read back through wired and actionsAfter, with literal
// expectations.
class ElementWiring : public ElementGraphSession {
 protected:
  using Make = std::function<Element(ElementWiring&)>;
  // Returns a maker, not an element: the parameter enters the graph only when a row's loop pass
  // calls it with the running fixture. The grip count is captured by value, so the maker outlives
  // this call.
  template <class T>
  static Make p(int grips = 0) {
    return [grips](ElementWiring& t) { return t.parameter<T>(grips); };
  }
  template <class T>
  static Make a() {
    return [](ElementWiring& t) { return t.action<T>(); };
  }
  // Only asks which table would be chosen and connects nothing, so a test can check the choice
  // before wiring the same pair. Elements go in by object id, the parameter first; wire takes node
  // numbers, the action first.
  KyAeTestWiring table(const Element& parameter, int keyPoint, const Element& action) {
    KyAeTestWiring io;
    io.op = kKyAeTestConnectionTable;
    io.id = parameter.id;
    io.id2 = action.id;
    io.keyPoint = keyPoint;
    return run(io);
  }
  // The operation decides how the outcome is reported: the same operands serve both the plain
  // adding of connections and the connecting of two nodes. The action belongs in node and the
  // parameter in node2; swapping them would ask for connections in the wrong direction.
  KyAeTestWiring wire(int op, const Element& action, const Element& parameter, int keyPoint) {
    KyAeTestWiring io;
    io.op = op;
    io.node = action.node;
    io.node2 = parameter.node;
    io.keyPoint = keyPoint;
    return run(io);
  }
  // Returns 1 when the parameter accepts a tool list, even if some entries of the list are skipped
  // or stay unconnected, and 0 when it is no suitable parameter.
  int addToolActions(const wchar_t* list, KyDbObjectId parameter) {
    KyAeTestWiring io;
    io.op = kKyAeTestAddToolActions;
    io.text = list;
    io.id = parameter;
    return run(io).result;
  }
  // The last node of the graph, and the actions added after it, in graph order.
  KyDbEvalNodeId lastNode() {
    KyDbObjectPointer<KyDbEvalGraph> g(graph_, KyDb::kForRead);
    KyDbEvalNodeIdArray nodes;
    g->getAllNodes(nodes);
    // An empty graph gives 0, so actionsAfter(0) then takes the actions of every node numbered
    // above zero.
    return nodes.isEmpty() ? 0 : nodes.last();
  }
  // Relies on new nodes getting higher numbers than existing ones: take lastNode() before the
  // operation and pass it here afterwards. Nodes that are not actions are passed over, so
  // parameters added in between do not disturb the result.
  std::vector<Element> actionsAfter(KyDbEvalNodeId last) {
    KyDbObjectPointer<KyDbEvalGraph> g(graph_, KyDb::kForRead);
    KyDbEvalNodeIdArray nodes;
    g->getAllNodes(nodes);
    std::vector<Element> out;
    for (const KyDbEvalNodeId n : nodes) {
      const KyDbObjectId id = g->nodeObjectId(n);
      if (n > last && id.objectClass()->isDerivedFrom(KyDbBlockAction::desc()))
        out.push_back({n, id});
    }
    return out;
  }
  // The action's connections, with the parameter's node number written as P.
  Lines wired(const Element& action, const Element& parameter) {
    Lines out;
    // The spaces on both sides make the match exact: node 3 is not found inside 13. With parameter
    // node 7, "DeltaX <- 7 EndXDelta" becomes "DeltaX <- P EndXDelta".
    const std::wstring node = L" " + std::to_wstring(parameter.node) + L" ";
    for (std::wstring line : connectionsOf(action)) {
      const size_t at = line.find(node);
      // A line naming another parameter is kept with its own number, so a stray connection shows
      // up in the comparison instead of vanishing.
      if (at != std::wstring::npos) line.replace(at, node.size(), L" P ");
      out.push_back(line);
    }
    return out;
  }
};

}  // namespace

// Each row: the parameter, the action, the key point; the table chosen; the status of
// connecting and the connections made, as the vocabulary of the two kinds allows.
TEST_F(ElementWiring, EachActionGetsTheConnectionsItsTableAndThePortsAllow) {
  // The key points, as the rows use them: 1 start, 2 end, 3 the location of a one-point parameter,
  // 4 the Y corner, 5 the X corner, and 0 for actions that follow the parameter as a whole. A
  // corner mixes the two ends: with base (0,0) and end (10,5) the Y corner is (0,5), so it takes
  // its X delta from the base and its Y delta from the end.
  const struct {
    const char* what;
    Make parameter, action;
    int keyPoint;
    Pairs table;
    int status;
    Lines connections;
  } rows[] = {
      {"move on XY at the Y corner",
       p<KyDbBlockXYParameter>(4),
       a<KyDbBlockMoveAction>(),
       4,
       {{L"DeltaX", L"BaseXDelta"}, {L"DeltaY", L"EndYDelta"}},
       0,
       {L"DeltaX <- P BaseXDelta", L"DeltaY <- P EndYDelta"}},
      {"move on XY at the X corner",
       p<KyDbBlockXYParameter>(4),
       a<KyDbBlockMoveAction>(),
       5,
       {{L"DeltaX", L"EndXDelta"}, {L"DeltaY", L"BaseYDelta"}},
       0,
       {L"DeltaX <- P EndXDelta", L"DeltaY <- P BaseYDelta"}},
      {"move on linear at the end",
       p<KyDbBlockLinearParameter>(2),
       a<KyDbBlockMoveAction>(),
       2,
       {{L"DeltaX", L"EndXDelta"}, {L"DeltaY", L"EndYDelta"}},
       0,
       {L"DeltaX <- P EndXDelta", L"DeltaY <- P EndYDelta"}},
      {"stretch on polar at the start",
       p<KyDbBlockPolarParameter>(2),
       a<KyDbBlockStretchAction>(),
       1,
       {{L"DeltaX", L"BaseXDelta"}, {L"DeltaY", L"BaseYDelta"}},
       0,
       {L"DeltaX <- P BaseXDelta", L"DeltaY <- P BaseYDelta"}},
      {"move on point at its location",
       p<KyDbBlockPointParameter>(1),
       a<KyDbBlockMoveAction>(),
       3,
       {{L"DeltaX", L"XDelta"}, {L"DeltaY", L"YDelta"}},
       0,
       {L"DeltaX <- P XDelta", L"DeltaY <- P YDelta"}},
      {"polar stretch on polar at the end",
       p<KyDbBlockPolarParameter>(2),
       a<KyDbBlockPolarStretchAction>(),
       2,
       {{L"Base", L"Base"},
        {L"End", L"End"},
        {L"UpdatedBase", L"UpdatedBase"},
        {L"UpdatedEnd", L"UpdatedEnd"},
        {L"DeltaX", L"EndXDelta"},
        {L"DeltaY", L"EndYDelta"}},
       0,
       {L"Base <- P Base", L"End <- P End", L"UpdatedBase <- P UpdatedBase",
        L"UpdatedEnd <- P UpdatedEnd", L"DeltaX <- P EndXDelta", L"DeltaY <- P EndYDelta"}},
      // The linear parameter offers no XScale: the wiring ends there, the action scales.
      {"scale on linear",
       p<KyDbBlockLinearParameter>(2),
       a<KyDbBlockScaleAction>(),
       0,
       {{L"BaseX", L"UpdatedBaseX"},
        {L"BaseY", L"UpdatedBaseY"},
        {L"Scale", L"Scale"},
        {L"XScale", L"XScale"},
        {L"YScale", L"YScale"}},
       0,
       {L"BaseX <- P UpdatedBaseX", L"BaseY <- P UpdatedBaseY", L"Scale <- P Scale"}},
      {"scale on XY",
       p<KyDbBlockXYParameter>(4),
       a<KyDbBlockScaleAction>(),
       0,
       {{L"BaseX", L"UpdatedBaseX"},
        {L"BaseY", L"UpdatedBaseY"},
        {L"Scale", L"Scale"},
        {L"XScale", L"XScale"},
        {L"YScale", L"YScale"}},
       0,
       {L"BaseX <- P UpdatedBaseX", L"BaseY <- P UpdatedBaseY", L"Scale <- P Scale",
        L"XScale <- P XScale", L"YScale <- P YScale"}},
      {"rotate on rotation",
       p<KyDbBlockRotationParameter>(1),
       a<KyDbBlockRotateAction>(),
       0,
       {{L"BaseX", L"UpdatedBaseX"},
        {L"BaseY", L"UpdatedBaseY"},
        {L"DeltaRotation", L"AngleDelta"}},
       0,
       {L"BaseX <- P UpdatedBaseX", L"BaseY <- P UpdatedBaseY", L"DeltaRotation <- P AngleDelta"}},
      {"flip on flip",
       p<KyDbBlockFlipParameter>(1),
       a<KyDbBlockFlipAction>(),
       0,
       {{L"Flip", L"Flip"},
        {L"UpdatedFlip", L"UpdatedFlip"},
        {L"Base", L"UpdatedBase"},
        {L"End", L"UpdatedEnd"}},
       0,
       {L"Flip <- P Flip", L"UpdatedFlip <- P UpdatedFlip", L"Base <- P UpdatedBase",
        L"End <- P UpdatedEnd"}},
      {"array on linear",
       p<KyDbBlockLinearParameter>(2),
       a<KyDbBlockArrayAction>(),
       0,
       {{L"Base", L"Base"},
        {L"End", L"End"},
        {L"UpdatedBase", L"UpdatedBase"},
        {L"UpdatedEnd", L"UpdatedEnd"}},
       0,
       {L"Base <- P Base", L"End <- P End", L"UpdatedBase <- P UpdatedBase",
        L"UpdatedEnd <- P UpdatedEnd"}},
      // The row of key point 3 is chosen, and the linear parameter has no such outputs: nothing
      // is connected and the wiring says so.
      {"stretch on linear at a one-point location",
       p<KyDbBlockLinearParameter>(2),
       a<KyDbBlockStretchAction>(),
       3,
       {{L"DeltaX", L"XDelta"}, {L"DeltaY", L"YDelta"}},
       3,
       {}},
  };
  // Each row adds a fresh parameter and action to the same graph, so connections of earlier rows
  // cannot leak in. Node numbers therefore differ from row to row, which is why the expected lines
  // say P.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const Element parameter = row.parameter(*this);
    const Element action = row.action(*this);
    const KyAeTestWiring chosen = table(parameter, row.keyPoint, action);
    EXPECT_EQ(chosen.result, 1);
    // The whole table is expected here, including pairs the parameter cannot serve; what is really
    // connected is checked separately below. For scale on linear that is five pairs chosen and
    // three connected.
    EXPECT_EQ(chosen.pairs, row.table);
    EXPECT_EQ(wire(kKyAeTestConnectNodes, action, parameter, row.keyPoint).result, row.status);
    EXPECT_EQ(wired(action, parameter), row.connections);
  }
}

// Key point 0 has no row for a move, although scale, rotate, flip and array are wired at 0. A
// lookup action has no table at any key point tried here; its columns are built by a separate
// operation.
TEST_F(ElementWiring, NoTableForAKeyPointWithoutRowACornerOfAOnePointParameterOrALookup) {
  const struct {
    const char* what;
    Make parameter, action;
    int keyPoint;
  } rows[] = {
      {"move on point at the Y corner", p<KyDbBlockPointParameter>(), a<KyDbBlockMoveAction>(), 4},
      {"stretch on point at the X corner", p<KyDbBlockPointParameter>(),
       a<KyDbBlockStretchAction>(), 5},
      {"polar stretch at a one-point location", p<KyDbBlockPolarParameter>(),
       a<KyDbBlockPolarStretchAction>(), 3},
      {"move at no key point", p<KyDbBlockLinearParameter>(), a<KyDbBlockMoveAction>(), 0},
      {"lookup", p<KyDbBlockLookupParameter>(), a<KyDbBlockLookupAction>(), 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // The two makers are arguments of one call, so either element may be created first. Nothing
    // below depends on their node numbers.
    const KyAeTestWiring chosen = table(row.parameter(*this), row.keyPoint, row.action(*this));
    EXPECT_EQ(chosen.result, 0);
    EXPECT_TRUE(chosen.pairs.empty());
  }
}

// The wiring stops at the first pair the host refuses, the pairs before it kept; connecting
// then reports the failure unless the refusal only marks where the parameter's kind ends.
TEST_F(ElementWiring, ARefusedPairStopsTheWiringAndConnectingReportsIt) {
  const Element linear = parameter<KyDbBlockLinearParameter>(2);
  const Element scale = action<KyDbBlockScaleAction>();
  // The scale table's fourth pair, XScale, is the one a linear parameter does not offer. The three
  // pairs before it stay, and YScale after it is not connected either.
  EXPECT_EQ(wire(kKyAeTestAddConnections, scale, linear, 0).result, 0);
  EXPECT_EQ(wired(scale, linear),
            (Lines{L"BaseX <- P UpdatedBaseX", L"BaseY <- P UpdatedBaseY", L"Scale <- P Scale"}));

  // DeltaY already follows another parameter: DeltaX is made, DeltaY refused although the
  // parameter offers EndYDelta. The move would follow only X.
  const Element other = parameter<KyDbBlockLinearParameter>(2);
  const Element move = action<KyDbBlockMoveAction>();
  // Occupies DeltaY before the wiring runs. The table for key point 2 lists DeltaX first and
  // DeltaY second, so the refusal comes after one pair has already been made.
  connect(move, L"DeltaY", other, L"EndYDelta");
  EXPECT_EQ(wire(kKyAeTestConnectNodes, move, linear, 2).result,
            static_cast<int>(Zelv::eInvalidInput));
  // Nothing is rolled back: the earlier DeltaY connection still follows the other parameter and
  // stands first, and the new DeltaX follows it. The DeltaY line keeps its number because wired
  // rewrites only the node of linear.
  EXPECT_EQ(wired(move, linear), (Lines{L"DeltaY <- " + std::to_wstring(other.node) + L" EndYDelta",
                                        L"DeltaX <- P EndXDelta"}));

  // An action node that is no node of the graph.
  KyAeTestWiring io;
  io.op = kKyAeTestConnectNodes;
  io.node = 9999;
  io.node2 = linear.node;
  // A missing node has its own status, distinct from the refused pair above.
  EXPECT_EQ(run(io).result, static_cast<int>(Zelv::eKeyNotFound));
}

// Columns come out in the order the ids were passed in, and each must carry the node and
// connection name of its own parameter.
TEST_F(ElementWiring, ALookupActionGetsOneOutputColumnPerLookupParameter) {
  const Element first = parameter<KyDbBlockLookupParameter>();
  const Element second = parameter<KyDbBlockLookupParameter>();
  {
    // The second parameter gets its own label so the two columns can be told apart; the first
    // keeps the label "Lookup". The block ends the write access before other code opens the object
    // again.
    KyDbObjectPointer<KyDbBlockParameter> p(second.id, KyDb::kForWrite);
    ASSERT_EQ(p->setLabel(L"Width"), Zelv::eOk);
  }
  const Element lookup = action<KyDbBlockLookupAction>();
  KyDbObjectId secondEntity;
  {
    KyDbObjectPointer<KyDbBlockElement> e(second.id, KyDb::kForRead);
    secondEntity = e->elementEntityId();
  }
  KyAeTestWiring io;
  io.op = kKyAeTestBuildLookupColumns;
  io.node = lookup.node;
  io.ids.append(first.id);
  io.ids.append(secondEntity);  // an authoring entity stands for its parameter
  // The request is overwritten by its answer: result tells success and id2 names the action that
  // received the columns.
  io = run(io);
  EXPECT_EQ(io.result, 1);
  EXPECT_EQ(io.id2, lookup.id);

  KyDbObjectPointer<KyDbBlockLookupAction> a(lookup.id, KyDb::kForRead);
  std::vector<std::wstring> values;
  KyArray<KyDbLookupColumnDesc*> columns;
  // The column descriptions are handed over to the caller, which deletes them at the end of the
  // test. The values are empty because the columns are made without any table rows.
  ASSERT_EQ(a->getLookupTable(values, columns), Zelv::eOk);
  EXPECT_TRUE(values.empty());
  ASSERT_EQ(columns.length(), 2);
  const struct {
    KyDbEvalNodeId node;
    const wchar_t* label;
  } expected[] = {{first.node, L"Lookup"}, {second.node, L"Width"}};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    std::wstring connection;
    {
      KyDbObjectPointer<KyDbBlockLookupParameter> p(i == 0 ? first.id : second.id, KyDb::kForRead);
      // The connection name is asked from the parameter by its label rather than written out, so
      // the test holds whatever name the host forms from it.
      ASSERT_EQ(p->connectionNameOf(expected[i].label, connection), Zelv::eOk);
    }
    EXPECT_EQ(columns[i]->connectableId(), expected[i].node);
    EXPECT_EQ(columns[i]->connectionName(), connection);
    EXPECT_EQ(columns[i]->propertyType(), 5);
    EXPECT_TRUE(columns[i]->isOutputColumn());
    // The text for an unmatched value comes from the string resources, so it is compared with the
    // resource and not with a literal.
    EXPECT_EQ(columns[i]->unmatchedValue(), res(377));
    EXPECT_FALSE(columns[i]->isInvertible());
  }
  for (KyDbLookupColumnDesc* c : columns) delete c;
}

// The list is all or nothing. In the first row a valid lookup parameter precedes the point
// parameter, and still no column for it may remain on the action.
TEST_F(ElementWiring, LookupColumnsAreRefusedWholeForAnythingButLookupParameters) {
  const Element lookupParameter = parameter<KyDbBlockLookupParameter>();
  const Element point = parameter<KyDbBlockPointParameter>();
  const Element lookup = action<KyDbBlockLookupAction>();
  const Element move = action<KyDbBlockMoveAction>();
  const struct {
    const char* what;
    KyDbEvalNodeId action;
    std::vector<KyDbObjectId> ids;
  } rows[] = {
      {"a point parameter among them", lookup.node, {lookupParameter.id, point.id}},
      {"a plain entity", lookup.node, {line_}},
      {"no lookup action", move.node, {lookupParameter.id}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    KyAeTestWiring io;
    io.op = kKyAeTestBuildLookupColumns;
    io.node = row.action;
    for (const KyDbObjectId& id : row.ids) io.ids.append(id);
    io = run(io);
    EXPECT_EQ(io.result, 0);
    EXPECT_TRUE(io.id2.isNull());
    // The lookup action is inspected in every row, also where the request named the move action,
    // to show that a refused request does not land on it.
    KyDbObjectPointer<KyDbBlockAction> a(lookup.id, KyDb::kForRead);
    EXPECT_TRUE(a->data().lookupColumns.empty());
  }
}

// A palette tool's action list: each entry's action follows its key point, its icon offset by
// (3s, -3s) from the parameter's point and each further one on that point 3s lower.
TEST_F(ElementWiring, APaletteToolsActionsStackAtTheirKeyPoints) {
  const Element linear = parameter<KyDbBlockLinearParameter>(2);
  {
    // Base and end differ only in X, 1 against 11, so an icon's X tells which of the two points
    // its action was placed at.
    KyDbObjectPointer<KyDbBlock2PtParameter> p(linear.id, KyDb::kForWrite);
    ASSERT_EQ(p->setBasePoint({1, 2, 0}), Zelv::eOk);
    ASSERT_EQ(p->setEndPoint({11, 2, 0}), Zelv::eOk);
  }
  const KyDbEvalNodeId before = lastNode();
  // Entries are separated by semicolons or commas, with an optional key point after a colon. The
  // blank after the semicolon is tolerated, and the empty entry and the unknown name are skipped
  // without failing the list, so three actions result.
  EXPECT_EQ(addToolActions(L"Move:EndPoint; Stretch:EndPoint,Scale,,Bogus", linear.id), 1);
  // With a scale of 1, d is 3: the move lands at (14,-1), the stretch, second on the end point, at
  // (14,-4), and the scale at (4,-1). The scale names no key point and goes to the base, where the
  // stacking starts anew.
  const double d = 3 * kydbGetParamScale(12.0);
  const struct {
    const wchar_t* cls;
    KyGePoint3d location;
    Lines connections;
  } expected[] = {
      {L"KyDbBlockMoveAction",
       {11 + d, 2 - d, 0},
       {L"DeltaX <- P EndXDelta", L"DeltaY <- P EndYDelta"}},
      {L"KyDbBlockStretchAction",
       {11 + d, 2 - 2 * d, 0},
       {L"DeltaX <- P EndXDelta", L"DeltaY <- P EndYDelta"}},
      {L"KyDbBlockScaleAction",
       {1 + d, 2 - d, 0},
       {L"BaseX <- P UpdatedBaseX", L"BaseY <- P UpdatedBaseY", L"Scale <- P Scale"}},
  };
  const std::vector<Element> added = actionsAfter(before);
  ASSERT_EQ(added.size(), std::size(expected));
  for (size_t i = 0; i < added.size(); ++i) {
    SCOPED_TRACE(i);
    KyDbObjectPointer<KyDbBlockAction> a(added[i].id, KyDb::kForRead);
    EXPECT_EQ(std::wstring(a->isA()->name()), expected[i].cls);
    EXPECT_TRUE(a->location().isEqualTo(expected[i].location))
        << a->location().x << "," << a->location().y;
    EXPECT_FALSE(a->elementEntityId().isNull());
    // Ends the read access before wired looks the action up again.
    a.close();
    EXPECT_EQ(wired(added[i], linear), expected[i].connections);
  }
}

// A corner has no table on a one-point parameter, yet the action itself is still created and the
// list counts as handled. The point is moved to (4,4) so that an icon at the origin cannot be
// mistaken for one placed at the parameter.
TEST_F(ElementWiring, AToolActionAtACornerOfAOnePointParameterStaysUnconnectedAtTheOrigin) {
  const Element point = parameter<KyDbBlockPointParameter>(1);
  {
    KyDbObjectPointer<KyDbBlock1PtParameter> p(point.id, KyDb::kForWrite);
    ASSERT_EQ(p->setLocation({4, 4, 0}), Zelv::eOk);
  }
  const KyDbEvalNodeId before = lastNode();
  EXPECT_EQ(addToolActions(L"Move:XCorner", point.id), 1);
  const std::vector<Element> added = actionsAfter(before);
  ASSERT_EQ(added.size(), 1u);
  KyDbObjectPointer<KyDbBlockAction> a(added[0].id, KyDb::kForRead);
  EXPECT_TRUE(a->location().isEqualTo(KyGePoint3d::kOrigin));
  EXPECT_TRUE(a->connections().empty());

  // A list on a parameter that is no one- or two-point parameter, or on no parameter, makes
  // nothing.
  a.close();
  const Element user = parameter<KyDbBlockUserParameter>();
  const KyDbEvalNodeId last = lastNode();
  EXPECT_EQ(addToolActions(L"Move", user.id), 0);
  // The id given here is that of the move action made above, an element of the graph but no
  // parameter.
  EXPECT_EQ(addToolActions(L"Move", added[0].id), 0);
  EXPECT_TRUE(actionsAfter(last).empty());
  // Counting again from the earlier mark confirms that the first action is still there and still
  // the only one.
  EXPECT_EQ(actionsAfter(before).size(), 1u);
}

// Before a save the actions that follow no parameter are erased, the parameters renumbered;
// an action that follows one stays.
TEST_F(ElementWiring, ASaveErasesTheActionsWhoseParameterWasErased) {
  const Element kept = parameter<KyDbBlockLinearParameter>(2);
  const Element gone = parameter<KyDbBlockLinearParameter>(2);
  // A third parameter after the one to be erased, so that the erasure leaves a gap in the order
  // for the save to close.
  parameter<KyDbBlockPointParameter>(1);
  const Element follows = action<KyDbBlockMoveAction>();
  // One connected delta is enough for the action to count as following a parameter.
  connect(follows, L"DeltaX", kept, L"EndXDelta");
  const Element orphan = action<KyDbBlockMoveAction>();
  connect(orphan, L"DeltaX", gone, L"EndXDelta");
  // The user erases the parameter's authoring entity; the parameter goes with it.
  KyDbObjectId entity;
  {
    KyDbObjectPointer<KyDbBlockElement> p(gone.id, KyDb::kForRead);
    entity = p->elementEntityId();
  }
  type(L"ERASE\n#" + entity.handle().toString() + L"\n\n");
  ASSERT_TRUE(gone.id.isErased());
  // Erasing the parameter already takes the connection away, so by the time of the save the orphan
  // is recognised by having no connections at all.
  EXPECT_EQ(connectionsOf(orphan), Lines{});
  type(L"BSAVE\n");
  // The graph is asked for again after the save; the element ids gathered before it do not belong
  // to the copy examined here.
  const KyDbObjectId graph = editFacts().graph;
  KyDbObjectPointer<KyDbEvalGraph> g(graph, KyDb::kForRead);
  ASSERT_EQ(g.openStatus(), Zelv::eOk);
  // Model space holds the saved block's copy: find the elements again by their class and order.
  int moves = 0;
  std::vector<int> orders;
  KyDbEvalNodeIdArray nodes;
  g->getAllNodes(nodes);
  for (const KyDbEvalNodeId n : nodes) {
    KyDbObjectPointer<KyDbBlockElement> e(g->nodeObjectId(n), KyDb::kForRead);
    if (KyDbBlockMoveAction::cast(e.object())) ++moves;
    // The cast gives null for elements of other classes, so only parameters contribute. The two
    // survivors must read 1 and 2 in graph order, with no number left out for the erased one.
    if (const auto* p = KyDbBlockParameter::cast(e.object())) orders.push_back(p->order());
  }
  EXPECT_EQ(moves, 1);
  EXPECT_EQ(orders, (std::vector<int>{1, 2}));
}
