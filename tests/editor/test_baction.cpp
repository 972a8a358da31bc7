// BACTION and BACTIONTOOL driven on the command line in the block editor: each kind of action
// made through its dialogue on a parameter of the edited block, read back from the block's graph
// once saved; refusals, cancels, circular dependencies and the way through files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "ky/kydbdynelem.h"
#include "ky/kydbdynparam.h"
#include "ky/kydbevalgraph.h"
#include "ky/kydbsymtb.h"
#include "kyhost/kydbcensus.h"
#include "kyhost/kydbdynctl.h"
#include "kyhost/kysiblingsctl.h"
#include "kyhost/kyhostui.h"

#include "KyAeResIds.h"
#include "KyAeResIdsActions.h"
#include "drawing.h"
#include "kytestsysvars.h"
#include "module_test_support.h"

namespace {

using namespace KyAeRes;

// The block DOOR: a door leaf of two lines and a circle for a handle.
class BAction : public HostSession {
 protected:
  void SetUp() override {
    HostSession::SetUp();
    startEdit();
  }
  void startEdit() {
    content_.clear();
    ASSERT_TRUE(loadModule());
    door_ = kytest::addBlock(db(), L"DOOR");
    kytest::addLine(door_, {0, 0, 0}, {10, 0, 0});
    kytest::addLine(door_, {10, 0, 0}, {10, 1, 0});
    kytest::addCircle(door_, {9, 0.5, 0}, 0.2);
    // Action bars off: the location of each action is dragged.
    type(L"SETVAR\nBACTIONBARMODE\n0\n-BEDIT\nDOOR\n");
    ASSERT_EQ(shortVar(L"BLOCKEDITOR"), 1);
    for (KyDbObjectId id : kytest::entitiesOf(db()->modelSpaceId())) content_.push_back(id);
    ASSERT_EQ(content_.size(), 3u);
  }

  // A parameter of the edited graph with its authoring entity in model space, made through the
  // host as a placed parameter would be. The entity is answered, as a pick names it.
  KyDbObjectId addParameter(KyDbBlockParameter* p, KyGePoint3d base, KyGePoint3d end, int grips) {
    const KyDbObjectId graphId = editFacts().graph;
    KyDbObjectId id;
    {
      KyDbObjectPointer<KyDbEvalGraph> g(graphId, KyDb::kForWrite);
      EXPECT_EQ(g.openStatus(), Zelv::eOk);
      KyDbEvalNodeId node = 0;
      EXPECT_EQ(g->addNode(p, node), Zelv::eOk);
      if (auto* two = KyDbBlock2PtParameter::cast(p)) {
        EXPECT_EQ(two->setBasePoint(base), Zelv::eOk);
        EXPECT_EQ(two->setEndPoint(end), Zelv::eOk);
      } else if (auto* one = KyDbBlock1PtParameter::cast(p)) {
        EXPECT_EQ(one->setLocation(base), Zelv::eOk);
      }
      EXPECT_EQ(p->setName((L"P" + std::to_wstring(node)).c_str()), Zelv::eOk);
      EXPECT_EQ(p->setGripCount(grips), Zelv::eOk);
      id = p->objectId();
      p->close();
    }
    KyDbObjectPointer<KyDbBlockTableRecord> ms(db()->modelSpaceId(), KyDb::kForWrite);
    KyDbObjectPointer<KyDbBlockParameter> param(id, KyDb::kForWrite);
    EXPECT_TRUE(param->createElementEntity(ms.object()));
    return param->elementEntityId();
  }
  KyDbObjectId linear(KyGePoint3d base = {0, 0, 0}, KyGePoint3d end = {10, 0, 0}) {
    return addParameter(new KyDbBlockLinearParameter(), base, end, 2);
  }

  // The graph lines of the block DOOR in the census of the drawing, after the edit was saved.
  std::vector<std::wstring> doorGraph() {
    std::wistringstream in(kydbCensusOf(db()));
    std::vector<std::wstring> lines;
    std::wstring line;
    bool inDoor = false;
    while (std::getline(in, line)) {
      if (line.rfind(L"block ", 0) == 0) inDoor = line.find(L"\"DOOR\"") != std::wstring::npos;
      if (inDoor && line.rfind(L"  ", 0) == 0 &&
          (line.find(L"node ") != std::wstring::npos ||
           line.find(L"connection ") != std::wstring::npos ||
           line.find(L"graph ") != std::wstring::npos))
        lines.push_back(line);
    }
    return lines;
  }
  static std::wstring joined(const std::vector<std::wstring>& lines) {
    std::wstring s;
    for (const std::wstring& l : lines) s += l + L"\n";
    return s;
  }
  std::wstring handle(size_t i) const { return kytest::pick(content_[i]); }
  // The answers with {0}, {1} and {2} standing for the picks of the block's entities and {p}
  // for the parameter's authoring entity.
  std::wstring answers(std::wstring text, KyDbObjectId parameter) const {
    const std::pair<std::wstring, std::wstring> marks[] = {{L"{0}", handle(0)},
                                                           {L"{1}", handle(1)},
                                                           {L"{2}", handle(2)},
                                                           {L"{p}", kytest::pick(parameter)}};
    for (const auto& [mark, value] : marks)
      for (size_t at = text.find(mark); at != std::wstring::npos; at = text.find(mark))
        text.replace(at, mark.size(), value);
    return text;
  }

  KyDbObjectId door_;
  std::vector<KyDbObjectId> content_;
};

// A parameter kind the fixture makes, with its points and grips.
enum class Param { kLinear, kPoint, kPolar, kXY, kRotation, kFlip, kLookup };

struct KindCase {
  const char* name;
  Param parameter;
  const wchar_t* script;  // typed after the fixture picked nothing yet
  std::vector<std::wstring> expected;
};

KyDbBlockParameter* newParameter(Param kind) {
  switch (kind) {
    case Param::kLinear:
      return new KyDbBlockLinearParameter();
    case Param::kPoint:
      return new KyDbBlockPointParameter();
    case Param::kPolar:
      return new KyDbBlockPolarParameter();
    case Param::kXY:
      return new KyDbBlockXYParameter();
    case Param::kRotation:
      return new KyDbBlockRotationParameter();
    case Param::kFlip:
      return new KyDbBlockFlipParameter();
    case Param::kLookup:
      return new KyDbBlockLookupParameter();
  }
  return nullptr;
}

int gripsOf(Param kind) {
  switch (kind) {
    case Param::kPoint:
    case Param::kLookup:
    case Param::kRotation:
    case Param::kFlip:
      return 1;
    case Param::kXY:
      return 4;
    default:
      return 2;
  }
}

}  // namespace

// Each kind through BACTION on the parameter it suits: the action's data and the connections
// its ports allow, as the saved block holds them.
TEST_F(BAction, EachKindIsMadeThroughItsDialogueAndWiredToItsParameter) {
  const std::vector<KindCase> cases = {
      {"move at the end point",
       Param::kLinear,
       L"BACTION\n{p}\nMove\nSecond\n{0}\n\n5,-2\n",
       {L"KyDbBlockMoveAction", L"location (5,-2,0) selects [<KyDbLine",
        L"connection 4 DeltaX <- 1 EndXDelta", L"connection 4 DeltaY <- 1 EndYDelta"}},
      {"stretch with a window",
       Param::kLinear,
       L"BACTION\n{p}\nStretch\nSecond\n9,-1\n11,2\n{1}\n\n12,2\n",
       {L"KyDbBlockStretchAction", L"location (12,2,0) selects [<KyDbLine",
        L"frame [(9,-1) (11,2)]", L"connection 4 DeltaX <- 1 EndXDelta",
        L"connection 4 DeltaY <- 1 EndYDelta"}},
      {"stretch with a polygon",
       Param::kLinear,
       L"BACTION\n{p}\nStretch\nSecond\nCPolygon\n9,-1\n11,-1\n11,2\n9,2\n\n{1}\n\n12,2\n",
       {L"KyDbBlockStretchAction", L"frame [(9,-1) (11,-1) (11,2) (9,2)]",
        L"connection 4 DeltaX <- 1 EndXDelta"}},
      {"scale on a linear parameter takes the ports it has",
       Param::kLinear,
       L"BACTION\n{p}\nScale\n{2}\n\n3,3\n",
       {L"KyDbBlockScaleAction", L"location (3,3,0) selects [<KyDbCircle",
        L"connection 4 BaseX <- 1 UpdatedBaseX", L"connection 4 BaseY <- 1 UpdatedBaseY",
        L"connection 4 Scale <- 1 Scale"}},
      {"array with a column offset",
       Param::kLinear,
       L"BACTION\n{p}\nArray\n{0}\n\n4\n1,5\n",
       {L"KyDbBlockArrayAction", L"location (1,5,0) selects [<KyDbLine", L"rows 0 columns 4",
        L"connection 4 Base <- 1 Base", L"connection 4 End <- 1 End",
        L"connection 4 UpdatedBase <- 1 UpdatedBase", L"connection 4 UpdatedEnd <- 1 UpdatedEnd"}},
      {"move on a point parameter follows its location",
       Param::kPoint,
       L"BACTION\n{p}\nMove\n{0}\n\n2,2\n",
       {L"KyDbBlockMoveAction", L"location (2,2,0)", L"connection 3 DeltaX <- 1 XDelta",
        L"connection 3 DeltaY <- 1 YDelta"}},
      {"rotation parameters take a rotate action unasked",
       Param::kRotation,
       L"BACTION\n{p}\n{0}\n\n6,6\n",
       {L"KyDbBlockRotateAction", L"location (6,6,0)",
        L"connection 3 DeltaRotation <- 1 AngleDelta", L"connection 3 BaseX <- 1 UpdatedBaseX"}},
      {"flip parameters take a flip action unasked",
       Param::kFlip,
       L"BACTION\n{p}\n{0}\n{1}\n\n7,7\n",
       {L"KyDbBlockFlipAction", L"location (7,7,0)", L"connection 3 Flip <- 1 Flip",
        L"connection 3 End <- 1 UpdatedEnd"}},
      {"polar stretch with a rotate-only set",
       Param::kPolar,
       L"BACTION\n{p}\nPolar\nSecond\n9,-1\n11,2\n{1}\n\n{0}\n\n8,8\n",
       {L"KyDbBlockPolarStretchAction", L"location (8,8,0)", L"frame [(9,-1) (11,2)]",
        L"connection 4 DeltaX <- 1 EndXDelta", L"connection 4 UpdatedEnd <- 1 UpdatedEnd"}},
      {"array on an XY parameter takes its cell from two corners",
       Param::kXY,
       L"BACTION\n{p}\nArray\n{0}\n\n0,0\n2,3\n1,5\n",
       {L"KyDbBlockArrayAction", L"rows 3 columns 2", L"connection 6 Base <- 1 Base"}},
      {"move at the X corner of an XY parameter",
       Param::kXY,
       L"BACTION\n{p}\nMove\nXcorner\n{0}\n\n5,5\n",
       {L"KyDbBlockMoveAction", L"connection 6 DeltaX <- 1 EndXDelta",
        L"connection 6 DeltaY <- 1 BaseYDelta"}},
      {"lookup with one output column",
       Param::kLookup,
       L"BACTION\n{p}\n3,3\n",
       {L"KyDbBlockLookupAction", L"location (3,3,0)", L"columns [out 1 "}},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(c.name);
    const KyDbObjectId parameter =
        addParameter(newParameter(c.parameter), {0, 0, 0}, {10, 0, 0}, gripsOf(c.parameter));
    // The managed bridge's lookup-table dialog opens for a new lookup action.
    if (c.parameter == Param::kLookup) expectDialog(L"InvokeLookupDialog", 1);
    const size_t m = mark();
    type(answers(c.script, parameter));
    type(L"BSAVE\n");
    const std::wstring graph = joined(doorGraph());
    for (const std::wstring& line : c.expected)
      EXPECT_NE(graph.find(line), std::wstring::npos) << line << "\n" << graph << since(m);
    // The next case starts from a fresh drawing.
    restartHost();
    startEdit();
  }
}

// An action kind asked for a parameter it does not suit is refused with its message at each
// pick; nothing is made.
TEST_F(BAction, AParameterTheActionDoesNotSuitIsRefusedAndAskedAgain) {
  struct Row {
    const wchar_t* kind;
    Param parameter;
    unsigned message;
  };
  const Row rows[] = {
      {L"Rotate", Param::kLinear, kStrWrongParameterRotate},
      {L"Flip", Param::kLinear, kStrWrongParameterFlip},
      {L"Polar", Param::kLinear, kStrWrongParameterPolarStretch},
      {L"Lookup", Param::kXY, kStrWrongParameterLookup},
      {L"Move", Param::kRotation, kStrWrongParameterMove},
      {L"Scale", Param::kPoint, kStrWrongParameterScale},
      {L"Stretch", Param::kFlip, kStrWrongParameterStretch},
      {L"Array", Param::kPoint, kStrWrongParameterArray},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << std::string(r.kind, r.kind + wcslen(r.kind)));
    const KyDbObjectId parameter =
        addParameter(newParameter(r.parameter), {0, 0, 0}, {10, 0, 0}, gripsOf(r.parameter));
    const std::wstring before = kydbCensusOf(db());
    const size_t m = mark();
    type(answers(L"BACTIONTOOL\n" + std::wstring(r.kind) + L"\n{p}\n{p}\n^C\n", parameter));
    const std::wstring shownText = since(m);
    EXPECT_EQ(countOf(shownText, shown(res(r.message))), 2u) << shownText;
    EXPECT_EQ(kydbCensusOf(db()), before);
  }
}

// Cancelling at each question of a stretch action leaves the drawing as it was, the frame drawn
// for it included.
TEST_F(BAction, CancelAtEveryStepLeavesTheDrawingAsItWas) {
  const KyDbObjectId parameter = linear();
  // The window's corners are taken with ORTHOMODE off, and it is put back on every path.
  type(L"ORTHOMODE\n1\n");
  const std::vector<std::wstring> steps = {L"BACTION", L"{p}",  L"Stretch", L"Second",
                                           L"9,-1",    L"11,2", L"{1}",     L""};
  for (size_t n = 1; n <= steps.size(); ++n) {
    SCOPED_TRACE(n);
    const std::wstring before = kydbCensusOf(db());
    std::wstring script;
    for (size_t i = 0; i < n; ++i) script += steps[i] + L"\n";
    type(answers(script + L"^C\n", parameter));
    EXPECT_EQ(kydbCensusOf(db()), before);
    EXPECT_EQ(shortVar(L"ORTHOMODE"), 1);
  }
}

// Two linear parameters, a move action on each selecting the other: the second closes a cycle,
// is taken back, and the dialog says so once.
TEST_F(BAction, AnActionThatWouldCloseACycleIsTakenBackAndReportedOnce) {
  const KyDbObjectId a = linear({0, 0, 0}, {10, 0, 0});
  const KyDbObjectId b = linear({0, 1, 0}, {10, 1, 0});
  type(answers(L"BACTION\n{p}\nMove\nSecond\n", a) + kytest::pick(b) + L"\n\n5,-2\n");
  const std::wstring withFirst = kydbCensusOf(db());
  ASSERT_NE(withFirst.find(L"KyDbBlockMoveAction"), std::wstring::npos) << withFirst;
  expectDialog(L"Block.CircularReference", 1);
  const size_t shownMark = KyHostUi::get().mark();
  type(answers(L"BACTION\n{p}\nMove\nSecond\n", b) + kytest::pick(a) + L"\n\n5,3\n");
  const auto& log = KyHostUi::get().log();
  ASSERT_EQ(log.size() - shownMark, 1u);
  EXPECT_EQ(log[shownMark].name, L"Block.CircularReference");
  EXPECT_EQ(kydbCensusOf(db()), withFirst);
  type(L"BSAVE\n");
  EXPECT_EQ(countOf(joined(doorGraph()), L"KyDbBlockMoveAction \""), 1u) << joined(doorGraph());
}

// A pre-selected parameter that has no action type (a base point) is not taken: the parameter
// is asked instead, and the dialogue ends when the user cancels.
TEST_F(BAction, APreselectedBasePointParameterIsAskedForInstead) {
  const KyDbObjectId base = addParameter(new KyDbBlockBasepointParameter(), {1, 1, 0}, {}, 0);
  const size_t m = mark();
  type(kytest::pick(base) + L"\nBACTION\n^C\n");
  EXPECT_EQ(countOf(since(m), shown(res(kStrPickParameter))), 1u) << since(m);
}

// A pre-selected linear parameter is taken: only the action type is asked.
TEST_F(BAction, APreselectedLinearParameterAsksOnlyTheActionType) {
  const KyDbObjectId parameter = linear();
  const size_t m = mark();
  type(kytest::pick(parameter) + L"\nBACTION\n^C\n");
  const std::wstring text = since(m);
  EXPECT_EQ(countOf(text, shown(res(kStrPickParameter))), 0u) << text;
  EXPECT_NE(text.find(L"Enter action type [Array/Move/Scale/Stretch]"), std::wstring::npos) << text;
}

// With action bars on, no location is asked: the action stands where the state had it.
TEST_F(BAction, WithActionBarsOnNoLocationIsAsked) {
  const KyDbObjectId parameter = linear();
  type(L"SETVAR\nBACTIONBARMODE\n1\n");
  const size_t m = mark();
  type(answers(L"BACTION\n{p}\nMove\nSecond\n{0}\n\n", parameter));
  EXPECT_EQ(since(m).find(L"action location"), std::wstring::npos) << since(m);
  type(L"BSAVE\n");
  EXPECT_NE(joined(doorGraph()).find(L"location (0,0,0) selects [<KyDbLine"), std::wstring::npos)
      << joined(doorGraph());
}

// The location drag's option keywords open their editors, and the drag goes on after each.
TEST_F(BAction, TheLocationDragsOptionsSetTheActionsData) {
  const KyDbObjectId parameter = addParameter(new KyDbBlockXYParameter(), {0, 0, 0}, {10, 5, 0}, 4);
  type(answers(L"BACTION\n{p}\nMove\nSecond\n{0}\n\nMultiplier\n2.5\nOffset\n90\nXY\nY\n4,4\n",
               parameter));
  type(L"BSAVE\n");
  const std::wstring graph = joined(doorGraph());
  EXPECT_NE(graph.find(L"location (4,4,0)"), std::wstring::npos) << graph;
  EXPECT_NE(graph.find(L"multiplier 2.5 angle offset 1.570796"), std::wstring::npos) << graph;
  EXPECT_NE(graph.find(L"distance type 2"), std::wstring::npos) << graph;
}

// Erasing the parameter's authoring entity erases the parameter and every connection from it;
// the action, left following no parameter, is erased before the block is saved.
TEST_F(BAction, AnActionWhoseParameterWasErasedGoesAtTheNextSave) {
  const KyDbObjectId parameter = linear();
  type(answers(L"BACTION\n{p}\nMove\nSecond\n{0}\n\n5,-2\n", parameter));
  type(answers(L"ERASE\n{p}\n\n", parameter));
  const std::wstring erased = kydbCensusOf(db());
  EXPECT_EQ(erased.find(L"KyDbBlockLinearParameter"), std::wstring::npos) << erased;
  EXPECT_EQ(erased.find(L"connection "), std::wstring::npos) << erased;
  EXPECT_NE(erased.find(L"KyDbBlockMoveAction"), std::wstring::npos) << erased;
  type(L"BSAVE\n");
  EXPECT_EQ(joined(doorGraph()), L"  graph nodes 0\n");
  EXPECT_EQ(kydbCensusOf(db()).find(L"KyDbBlockMoveAction"), std::wstring::npos);
}

// A parameter with a stretch action survives saving the block, leaving the editor, saving the
// drawing and opening it again.
TEST_F(BAction, AStretchActionTravelsThroughTheDrawingFile) {
  const KyDbObjectId parameter = linear();
  type(answers(L"BACTION\n{p}\nStretch\nSecond\n9,-1\n11,2\n{1}\n{2}\n\n12,2\n", parameter));
  type(L"BSAVE\nBCLOSE\n");
  ASSERT_EQ(shortVar(L"BLOCKEDITOR"), 0);
  const std::vector<std::wstring> saved = doorGraph();
  ASSERT_NE(joined(saved).find(L"KyDbBlockStretchAction"), std::wstring::npos) << joined(saved);
  const std::filesystem::path file = scratch().file("door.dwg");
  type(L"SAVEAS\n" + file.wstring() + L"\n");
  type(L"QSAVE\n");
  ASSERT_NE(openDrawing(file.wstring()), nullptr);
  EXPECT_EQ(doorGraph(), saved);
}

// BACTIONTOOL asks the type and reports it to the usage recorder; started from a palette tool
// it asks nothing and echoes the tool's type.
TEST_F(BAction, BActionToolTakesTheTypeAskedOrThePaletteTools) {
  const KyDbObjectId first = linear();
  kyHostSetUsageRecorderOperational(true);
  const size_t events = KyHostEventLog::get().mark();
  type(answers(L"BACTIONTOOL\nStretch\n{p}\nSecond\n9,-1\n11,2\n{1}\n\n12,2\n", first));
  const std::vector<std::wstring> usage = eventsSince(events);
  const std::vector<std::wstring> expected = {
      L"KyTuvUtil beginWaypointTransaction WBActionTool",
      L"KyTuvUtil beginStateTransaction SBActionToolCreate",
      L"KyTuvUtil addStringAttToStateTrans ABActionToolType=STRETCH"};
  for (const std::wstring& line : expected)
    EXPECT_NE(std::find(usage.begin(), usage.end(), line), usage.end()) << line;
  kyHostSetUsageRecorderOperational(false);

  const KyDbObjectId second = linear({0, 2, 0}, {10, 2, 0});
  KySiblings::setExecutingTool({L"Linear", L"Move", L"", 2});
  const size_t m = mark();
  type(answers(L"BACTIONTOOL\n{p}\nSecond\n{0}\n\n5,5\n", second));
  const std::wstring text = since(m);
  EXPECT_EQ(text.find(L"Select action type"), std::wstring::npos) << text;
  EXPECT_NE(text.find(L"Move"), std::wstring::npos) << text;
  type(L"BSAVE\n");
  const std::wstring graph = joined(doorGraph());
  EXPECT_NE(graph.find(L"KyDbBlockStretchAction"), std::wstring::npos) << graph;
  EXPECT_NE(graph.find(L"location (5,5,0)"), std::wstring::npos) << graph;
}

// A parameter placed from a palette tool gets the tool's actions with it, wired to it.
TEST_F(BAction, APaletteToolsActionsComeWithTheParameterItPlaces) {
  KySiblings::setExecutingTool({L"Linear", L"", L"Move:EndPoint,Scale", 2});
  type(L"BPARAMETER\n0,0\n10,0\n5,-1\n");
  type(L"BSAVE\n");
  const std::wstring graph = joined(doorGraph());
  EXPECT_NE(graph.find(L"KyDbBlockMoveAction"), std::wstring::npos) << graph;
  EXPECT_NE(graph.find(L"KyDbBlockScaleAction"), std::wstring::npos) << graph;
  EXPECT_NE(graph.find(L"DeltaX <- 1 EndXDelta"), std::wstring::npos) << graph;
  EXPECT_NE(graph.find(L"Scale <- 1 Scale"), std::wstring::npos) << graph;
}
