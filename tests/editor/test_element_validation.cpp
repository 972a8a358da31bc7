// Element validation on graphs built in the edited block: the result code of each element, the
// search for a circular dependency, and the roll-back to the validator's own undo mark with the
// circular-reference dialog.
#include <gtest/gtest.h>

#include <functional>

#include "kyhost/kydbcensus.h"
#include "kyhost/kydbundoctl.h"
#include "kyhost/kyhostui.h"

#include "element_graph_support.h"

namespace {

// Shared by the prepared answers and the count of dialogs, so both mean the same dialog.
constexpr wchar_t kCircular[] = L"Block.CircularReference";

// The members are public because the table rows build their graphs in lambdas that reach the
// fixture from outside.
class ElementValidation : public ElementGraphSession {
 public:
  // Asks whether some element of the edited block is judged with the given code; 1 means that one
  // was found.
  bool findResult(int code) {
    KyAeTestWiring io;
    io.op = kKyAeTestFindElementWithResult;
    io.code = code;
    return run(io).result == 1;
  }
  // For operations that need no element, such as setting the validator's mark or undoing to it.
  int op(int code) {
    KyAeTestWiring io;
    io.op = code;
    return run(io).result;
  }
  // Two linear parameters, a move on each that selects the other's parameter: P1 -> A1 -> P2 ->
  // A2 -> P1.
  void makeCycle() {
    // Both parameters exist before the actions, since each action selects the parameter that the
    // other one follows. The connections give the edges P1 to A1 and P2 to A2, the selections
    // those from A1 to P2 and from A2 to P1.
    const Element p1 = parameter<KyDbBlockLinearParameter>(2);
    const Element p2 = parameter<KyDbBlockLinearParameter>(2);
    const Element a1 = action<KyDbBlockMoveAction>({p2.id});
    connect(a1, L"DeltaX", p1, L"EndXDelta");
    const Element a2 = action<KyDbBlockMoveAction>({p1.id});
    connect(a2, L"DeltaX", p2, L"EndXDelta");
    cycleStart_ = p1;
  }
  // A parameter and an action following it by one connection.
  struct Wired {
    Element parameter, action;
  };
  // The input belongs to the action and the output to the parameter. Both ends are returned, so a
  // row can judge the same pair from either side.
  template <class P, class A>
  Wired wiredPair(int grips, const wchar_t* input, const wchar_t* output) {
    const Element p = parameter<P>(grips);
    const Element a = action<A>();
    connect(a, input, p, output);
    return {p, a};
  }
  // Counts from the mark on, so dialogs of earlier steps do not matter. Each comparison adds 0 or
  // 1.
  size_t dialogsShown(size_t mark) const {
    const auto& log = KyHostUi::get().log();
    size_t n = 0;
    for (size_t i = mark; i < log.size(); ++i) n += log[i].name == kCircular;
    return n;
  }
  KyDbUndoController* undo() const { return kydbHostUndoController(db()); }
  // Holds a usable element only after makeCycle() has run.
  Element cycleStart_;
};

// Each row builds a small graph and names the element judged.
struct ValidationCase {
  const char* what;
  // Run by the test loop and not when the table is made, so the elements of a row come into being
  // just before they are judged.
  std::function<ElementGraphSession::Element(ElementValidation&)> build;
  int result;
};

}  // namespace

TEST_F(ElementValidation, EachElementGetsTheCodeOfItsFirstFailingCheck) {
  using E = ElementGraphSession::Element;
  // In these rows 4 means that the needed edge is absent, 5 that only grips depend on the
  // parameter, 6 that no parameter feeds the action, 7 that no selected object is left, 9 that
  // parameter and action do not fit, 10 a wrong number of grips, 11 an element of a kind not
  // judged, 3 a cycle and 0 no complaint. The rows build into one block, so the cycle comes last
  // and the others are judged without one.
  const ValidationCase rows[] = {
      {"a parameter nothing depends on",
       [](ElementValidation& t) { return t.parameter<KyDbBlockLinearParameter>(); }, 4},
      {"a parameter whose dependents are grips only",
       [](ElementValidation& t) { return t.parameter<KyDbBlockLinearParameter>(2); }, 5},
      {"an action without incoming edge",
       [](ElementValidation& t) { return t.action<KyDbBlockMoveAction>(); }, 4},
      {"an action fed only by another action",
       [](ElementValidation& t) {
         // The second action selects the first, which gives the first an incoming edge. That gets
         // it past code 4, but the edge comes from an action, so the result is 6.
         const E fed = t.action<KyDbBlockMoveAction>();
         t.action<KyDbBlockMoveAction>({fed.id});
         return fed;
       },
       6},
      {"a move on a point parameter selecting only erased objects",
       [](ElementValidation& t) {
         const E point = t.parameter<KyDbBlockPointParameter>(1);
         // The line must be alive to be selected and is erased only after the action is wired. The
         // connection to the point parameter gets the action past 4 and 6, so the missing object
         // decides.
         const KyDbObjectId gone = kytest::addLine(t.db()->modelSpaceId(), {0, 0, 0}, {1, 1, 0});
         const E move = t.action<KyDbBlockMoveAction>({gone});
         t.connect(move, L"DeltaX", point, L"XDelta");
         KyDbObjectPointer<KyDbObject> line(gone, KyDb::kForWrite);
         EXPECT_EQ(line->erase(), Zelv::eOk);
         return move;
       },
       7},
      {"a stretch on a point parameter, judged from the parameter",
       [](ElementValidation& t) {
         return t
             .wiredPair<KyDbBlockPointParameter, KyDbBlockStretchAction>(1, L"DeltaX", L"XDelta")
             .parameter;
       },
       9},
      {"a stretch on a point parameter, judged from the action",
       [](ElementValidation& t) {
         return t
             .wiredPair<KyDbBlockPointParameter, KyDbBlockStretchAction>(1, L"DeltaX", L"XDelta")
             .action;
       },
       9},
      {"a lookup action reading a base-point parameter",
       [](ElementValidation& t) {
         const E base = t.parameter<KyDbBlockBasepointParameter>();
         const E lookup = t.action<KyDbBlockLookupAction>();
         // A lookup action is tied to its parameter by the node id in a column and not by a named
         // connection. The array holds pointers to the local column, which has to live until the
         // table is set. The action is closed when the lambda returns, before it is judged.
         KyDbObjectPointer<KyDbBlockLookupAction> a(lookup.id, KyDb::kForWrite);
         KyDbLookupColumnDesc column;
         column.setConnectableId(base.node);
         KyArray<KyDbLookupColumnDesc*> columns;
         columns.append(&column);
         EXPECT_EQ(a->setLookupTable({}, columns), Zelv::eOk);
         return lookup;
       },
       9},
      {"a flip on a flip parameter",
       [](ElementValidation& t) {
         return t.wiredPair<KyDbBlockFlipParameter, KyDbBlockFlipAction>(1, L"Flip", L"Flip")
             .parameter;
       },
       0},
      {"a move on an XY parameter with three grips",
       [](ElementValidation& t) {
         // Same pair and same connection as in the next row; only the number of grips differs, 3
         // giving 10 and 4 giving 0.
         return t.wiredPair<KyDbBlockXYParameter, KyDbBlockMoveAction>(3, L"DeltaX", L"EndXDelta")
             .parameter;
       },
       10},
      {"a move on an XY parameter with four grips",
       [](ElementValidation& t) {
         return t.wiredPair<KyDbBlockXYParameter, KyDbBlockMoveAction>(4, L"DeltaX", L"EndXDelta")
             .parameter;
       },
       0},
      {"an action selecting a grip of its own parameter",
       [](ElementValidation& t) {
         const Wired w =
             t.wiredPair<KyDbBlockLinearParameter, KyDbBlockMoveAction>(2, L"DeltaX", L"EndXDelta");
         // Done after the wiring, because the action is first made with the default selection.
         // Selecting a grip of the parameter it follows must give 0 and not the 3 of a cycle.
         t.select(w.action, {t.gripOf(w.parameter, KyDbBlockParameter::kEnd)});
         return w.parameter;
       },
       0},
      {"a grip",
       [](ElementValidation& t) {
         const E linear = t.parameter<KyDbBlockLinearParameter>(2);
         // A grip is judged by its id here, so the node is just filled with 0.
         return E{0, t.gripOf(linear, KyDbBlockParameter::kBase)};
       },
       11},
      {"a properties table",
       [](ElementValidation& t) { return t.parameter<KyDbBlockPropertiesTable>(); }, 11},
      {"a parameter on a cycle",
       [](ElementValidation& t) {
         t.makeCycle();
         return t.cycleStart_;
       },
       3},
  };
  for (const ValidationCase& row : rows) {
    SCOPED_TRACE(row.what);
    const Element e = row.build(*this);
    EXPECT_EQ(validate(e), row.result);
  }
}

// The compatibility and grip-count tables compare exact classes.
TEST_F(ElementValidation, ActionsAreJudgedByTheParametersExactClass) {
  using E = ElementGraphSession::Element;
  using Make = std::function<E(ElementValidation&)>;
  // These are functions, so nothing is built until a row runs. The template keyword is needed
  // because the type of t is deduced.
  const Make point = [](auto& t) { return t.template parameter<KyDbBlockPointParameter>(); };
  const Make linear = [](auto& t) { return t.template parameter<KyDbBlockLinearParameter>(); };
  const Make polar = [](auto& t) { return t.template parameter<KyDbBlockPolarParameter>(); };
  const Make xy = [](auto& t) { return t.template parameter<KyDbBlockXYParameter>(); };
  const Make rotation = [](auto& t) { return t.template parameter<KyDbBlockRotationParameter>(); };
  const Make base = [](auto& t) { return t.template parameter<KyDbBlockBasepointParameter>(); };
  const Make visibility = [](auto& t) {
    return t.template parameter<KyDbBlockVisibilityParameter>();
  };
  const Make move = [](auto& t) { return t.template action<KyDbBlockMoveAction>(); };
  const Make stretch = [](auto& t) { return t.template action<KyDbBlockStretchAction>(); };
  const Make polarStretch = [](auto& t) {
    return t.template action<KyDbBlockPolarStretchAction>();
  };
  const Make scale = [](auto& t) { return t.template action<KyDbBlockScaleAction>(); };
  const Make rotate = [](auto& t) { return t.template action<KyDbBlockRotateAction>(); };
  const Make array = [](auto& t) { return t.template action<KyDbBlockArrayAction>(); };
  const Make flip = [](auto& t) { return t.template action<KyDbBlockFlipAction>(); };
  const struct {
    const char* what;
    Make parameter, action;
    int result;
  } rows[] = {
      {"move on point", point, move, 0},
      {"stretch on point", point, stretch, 9},
      {"scale on linear", linear, scale, 0},
      {"polar stretch on linear", linear, polarStretch, 9},
      {"polar stretch on polar", polar, polarStretch, 0},
      {"array on XY", xy, array, 0},
      {"flip on XY", xy, flip, 9},
      {"rotate on rotation", rotation, rotate, 0},
      {"move on rotation", rotation, move, 9},
      {"move on base point", base, move, 9},
      {"rotate on visibility", visibility, rotate, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // The two elements are handed over by id and not connected, so the answer rests on their
    // classes and not on edges of the graph.
    KyAeTestWiring io;
    io.op = kKyAeTestCheckCompatibility;
    io.id = row.parameter(*this).id;
    io.id2 = row.action(*this).id;
    EXPECT_EQ(run(io).result, row.result);
  }
}

TEST_F(ElementValidation, GripCountsAreJudgedByTheParametersExactClass) {
  using E = ElementGraphSession::Element;
  const struct {
    const char* what;
    // Takes the number of grips as well, so one builder serves rows that differ only in that
    // number, such as XY with 3 and with 4.
    std::function<E(ElementValidation&, int)> parameter;
    int grips;
    int result;
  } rows[] = {
      {"point, one",
       [](auto& t, int n) { return t.template parameter<KyDbBlockPointParameter>(n); }, 1, 0},
      {"linear, two",
       [](auto& t, int n) { return t.template parameter<KyDbBlockLinearParameter>(n); }, 2, 0},
      {"XY, three", [](auto& t, int n) { return t.template parameter<KyDbBlockXYParameter>(n); }, 3,
       10},
      {"XY, four", [](auto& t, int n) { return t.template parameter<KyDbBlockXYParameter>(n); }, 4,
       0},
      {"base point, none",
       [](auto& t, int n) { return t.template parameter<KyDbBlockBasepointParameter>(n); }, 0, 0},
      {"base point, one",
       [](auto& t, int n) { return t.template parameter<KyDbBlockBasepointParameter>(n); }, 1, 10},
      {"visibility, one",
       [](auto& t, int n) { return t.template parameter<KyDbBlockVisibilityParameter>(n); }, 1, 0},
      {"aligned constraint, two",
       [](auto& t, int n) { return t.template parameter<KyDbBlockAlignedConstraintParameter>(n); },
       2, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    KyAeTestWiring io;
    // Checks the number of grips alone. Full validation would stop earlier with 4 or 5 here, as no
    // action follows these parameters.
    io.op = kKyAeTestCheckGripCount;
    io.id = row.parameter(*this, row.grips).id;
    EXPECT_EQ(run(io).result, row.result);
  }
}

TEST_F(ElementValidation, ACycleIsFoundWhileAnyOtherGraphHasNone) {
  EXPECT_FALSE(findResult(3));  // an empty graph
  const Element linear = parameter<KyDbBlockLinearParameter>(2);
  const Element move = action<KyDbBlockMoveAction>();
  connect(move, L"DeltaX", linear, L"EndXDelta");
  EXPECT_FALSE(findResult(3));
  // Finding a 0 proves that elements were judged, so the missing 3 above does not come from a
  // search that read nothing.
  EXPECT_TRUE(findResult(0));
  // Added beside the sound pair, so the search must find the cycle in a graph that also has
  // elements without one.
  makeCycle();
  EXPECT_TRUE(findResult(3));
}

// A node held open elsewhere cannot be read; the other nodes are judged all the same, so one
// such node does not switch the cycle check off.
TEST_F(ElementValidation, AnUnreadableNodeDoesNotHideACycle) {
  const Element held = parameter<KyDbBlockPointParameter>();
  makeCycle();
  // Stays open for write until the test ends, so the search runs while this node cannot be opened.
  KyDbObjectPointer<KyDbBlockParameter> open(held.id, KyDb::kForWrite);
  ASSERT_EQ(open.openStatus(), Zelv::eOk);
  EXPECT_TRUE(findResult(3));
}

// Outside the editor model space has no graph.
class ElementValidationOutsideTheEditor : public HostSession {
 protected:
  // Starts from the plain host session, so no block is being edited when the query runs.
  void SetUp() override {
    HostSession::SetUp();
    ASSERT_TRUE(loadModule());
  }
};

TEST_F(ElementValidationOutsideTheEditor, ADrawingWithoutGraphHasNoCycle) {
  KyAeTestWiring io;
  io.op = kKyAeTestFindElementWithResult;
  io.code = 3;
  // The return value says that the request was handled; the answer to the query is in io.result.
  ASSERT_EQ(testControl(kKyAeTestWiring, &io), 1);
  EXPECT_EQ(io.result, 0);
}

// What came before the validator's mark stays; what came after it goes, also past a mark that
// someone else set meanwhile; the dialog is shown once.
TEST_F(ElementValidation, ACircularDependencyIsRolledBackToTheValidatorsOwnMark) {
  // The validator can set its mark only inside an undo group; without one it answers 0, as a later
  // case shows.
  ASSERT_EQ(undo()->beginGroup(L"BACTION"), Zelv::eOk);
  const Element before = parameter<KyDbBlockLinearParameter>(2);
  // Taken after the first parameter and before the validator's mark, so it describes exactly the
  // state the roll-back has to restore.
  const std::wstring census = kydbCensusOf(db());
  ASSERT_EQ(op(kKyAeTestBeginValidator), 1);
  makeCycle();
  ASSERT_EQ(undo()->setMark(), Zelv::eOk);  // an inner mark, as a dialog of the command sets
  // Lies behind the inner mark. Undoing only to the nearest mark would remove this parameter and
  // leave the cycle in place.
  const Element late = parameter<KyDbBlockPointParameter>();
  expectDialog(kCircular, 1001);
  const size_t shown = KyHostUi::get().mark();
  KyAeTestWiring io;
  io.op = kKyAeTestRejectCircular;
  io = run(io);
  // The result tells that a cycle was found, the flag that the drawing was rolled back. The two
  // are separate, since a cycle can be reported without an undo.
  EXPECT_EQ(io.result, 1);
  EXPECT_TRUE(io.flag);
  EXPECT_EQ(dialogsShown(shown), 1u);
  EXPECT_EQ(kydbCensusOf(db()), census);
  // The parameter made before the mark must also keep its node, not just exist again.
  EXPECT_EQ(nodeOf(before.id), before.node);
  EXPECT_TRUE(late.id.isErased());
  EXPECT_EQ(undo()->endGroup(), Zelv::eOk);
}

TEST_F(ElementValidation, WithoutACycleNothingIsUndoneAndNothingShown) {
  ASSERT_EQ(undo()->beginGroup(L"BACTION"), Zelv::eOk);
  ASSERT_EQ(op(kKyAeTestBeginValidator), 1);
  const Element linear = parameter<KyDbBlockLinearParameter>(2);
  // Taken after the parameter was added behind the mark, so an unwanted roll-back would show as a
  // difference.
  const std::wstring census = kydbCensusOf(db());
  const size_t shown = KyHostUi::get().mark();
  KyAeTestWiring io;
  io.op = kKyAeTestRejectCircular;
  io = run(io);
  EXPECT_EQ(io.result, 0);
  EXPECT_FALSE(io.flag);
  EXPECT_EQ(dialogsShown(shown), 0u);
  EXPECT_EQ(kydbCensusOf(db()), census);
  EXPECT_EQ(nodeOf(linear.id), linear.node);
  EXPECT_EQ(undo()->endGroup(), Zelv::eOk);
}

// A validator made outside any undo group holds no mark: its roll-back undoes nothing, not even
// what came after another mark, and the cycle is still reported.
TEST_F(ElementValidation, ARollBackWithoutItsOwnMarkUndoesNothing) {
  // Called before the group is opened, so no mark is set and the answer is 0.
  ASSERT_EQ(op(kKyAeTestBeginValidator), 0);
  ASSERT_EQ(undo()->beginGroup(L"BACTION"), Zelv::eOk);
  // A mark that is not the validator's. The cycle is built after it, so a roll-back that took the
  // nearest mark would change the census.
  ASSERT_EQ(undo()->setMark(), Zelv::eOk);
  makeCycle();
  const std::wstring census = kydbCensusOf(db());
  EXPECT_EQ(op(kKyAeTestUndoToMark), 0);
  EXPECT_EQ(kydbCensusOf(db()), census);
  expectDialog(kCircular, 1001);
  const size_t shown = KyHostUi::get().mark();
  KyAeTestWiring io;
  io.op = kKyAeTestRejectCircular;
  io = run(io);
  EXPECT_EQ(io.result, 1);
  // The cycle is found and the dialog shown, yet the flag stays false because there was no mark of
  // its own to return to. The cycle therefore remains in the drawing.
  EXPECT_FALSE(io.flag);
  EXPECT_EQ(dialogsShown(shown), 1u);
  EXPECT_EQ(kydbCensusOf(db()), census);
  EXPECT_EQ(undo()->endGroup(), Zelv::eOk);
}
