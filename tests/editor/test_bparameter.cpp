// BPARAMETER and BTABLE typed in the block editor: each parameter kind placed through its
// dialogue, its options, grip counts, the palette tool's preset, the refusals and cancels, and
// the graph the drawing keeps afterwards, read through the census.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ky/kyformat.h"
#include "kyhost/kyhost.h"
#include "kyhost/kysiblingsctl.h"

#include "KyAeResIds.h"
#include "KyAeResIdsParams.h"
#include "table_case.h"
#include "test_bparameter_fixture.h"

namespace {

using kytest::PrintTo;
using Lines = std::vector<std::wstring>;

// The tests type whole BPARAMETER and BTABLE dialogues and compare what the drawing holds
// afterwards with literal text. Two views are used: editedGraph() gives a header and one line per
// node of the edited block's graph, while census() gives a text of the drawing that is compared
// before and after a command that must change nothing. Placements and cancels are tables run as
// parameterized tests; single tests cover names, labels, tool presets, usage events and angle
// direction. Nodes are numbered in the order they are made, a parameter before its grips, so tests
// that place several parameters find a line by its index.
struct PlaceCase {
  const char* name;
  // Every line break is an Enter, so an empty line accepts a default. "Point\n1,2\n3,4\n\n"
  // answers the type, the location and the label location, then takes the default grip count.
  std::wstring answers;  // after BPARAMETER
  // The header comes first, then the parameter, then its grips. The comparison is exact, so a
  // changed default or a different node order fails the row.
  Lines graph;
};

// The parameter interface is mixed in separately because the session is already a test fixture;
// TestWithParam would bring in a second Test base.
class Placement : public bparam::Session, public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(Placement, TheDialogueLeavesTheParameterWithItsGripsInTheGraph) {
  const PlaceCase& c = GetParam();
  type(L"BPARAMETER\n" + c.answers);
  EXPECT_EQ(editedGraph(), c.graph);
  // The element is drawn by its authoring entity and each grip by its own.
  const std::wstring text = census();
  // Two lines of the graph are not grips: the header and the parameter. Point has three lines and
  // so one grip entity, Base has two and so none. A row with fewer than two lines would make the
  // unsigned subtraction wrap.
  EXPECT_EQ(countOf(text, L"KyDbBlockGripEntity"), c.graph.size() - 2);
}

// Offsets are measured from the parameter's own line or arc: a label at 5,-5 beside a line on the
// X axis gives -5, and the rotation label gives 4.242641 - 2 = 2.242641. Angles are typed in
// degrees and kept in radians, so 15 becomes 0.261799 and 90 becomes 1.570796. A typed list loses
// its duplicates: 1,2,2,3 is kept as 1 2 3. Enter at the grip count gives two grips for Linear and
// Polar and one for the other kinds here that ask. A lone grip of a parameter with two ends sits
// on component 1, the end, not on component 0.
const PlaceCase kPlacements[] = {
    {"Point",
     L"Point\n1,2\n3,4\n\n",
     {L"graph nodes 2",
      L"node 1 KyDbBlockPointParameter \"Point\" location (1,2,0) label \"Position1\" label at "
      L"(3,4,0) order 1 grips 1 chain no palette yes",
      L"node 2 KyDbBlockGrip of 1 component 0"}},
    {"Base",
     L"Base\n1,1\n",
     {L"graph nodes 1",
      L"node 1 KyDbBlockBasepointParameter \"Base Point\" location (1,1,0) order 1 grips 0 chain "
      L"no palette yes"}},
    {"Linear",
     L"Linear\n0,0\n10,0\n5,-5\n\n",
     {L"graph nodes 3",
      L"node 1 KyDbBlockLinearParameter \"Linear\" base (0,0,0) end (10,0,0) label \"Distance1\" "
      L"offset -5 location start order 1 grips 2 chain no palette yes values none",
      L"node 2 KyDbBlockGrip of 1 component 0", L"node 3 KyDbBlockGrip of 1 component 1"}},
    {"Polar",
     L"Polar\n0,0\n5,0\n2,2\n\n",
     {L"graph nodes 3",
      L"node 1 KyDbBlockPolarParameter \"Polar\" base (0,0,0) end (5,0,0) labels \"Distance1\" "
      L"\"Angle1\" offset 2 location start order 1 grips 2 chain no palette yes values none / "
      L"none angular",
      L"node 2 KyDbBlockGrip of 1 component 0", L"node 3 KyDbBlockGrip of 1 component 1"}},
    {"XY",
     L"XY\n0,0\n4,3\n\n",
     {L"graph nodes 2",
      L"node 1 KyDbBlockXYParameter \"XY\" base (0,0,0) end (4,3,0) labels \"Horizontal1\" "
      L"\"Vertical1\" order 1 grips 1 chain no palette yes values none / none",
      L"node 2 KyDbBlockGrip of 1 component 1"}},
    // Radius 2, rotation 90 from the base angle 0; the label 3,3 stands 3*sqrt(2) from the base.
    {"Rotation",
     L"Rotation\n0,0\n2\n90\n3,3\n\n",
     {L"graph nodes 2",
      L"node 1 KyDbBlockRotationParameter \"Rotation\" base (0,0,0) end (0,2,0) label "
      L"\"Angle1\" offset 2.242641 base angle (2,0,0) order 1 grips 1 chain no palette yes "
      L"values none angular",
      L"node 2 KyDbBlockGrip of 1 component 1"}},
    {"Flip",
     L"Flip\n0,0\n5,0\n2,1\n\n",
     {L"graph nodes 2",
      L"node 1 KyDbBlockFlipParameter \"Flip\" base (0,0,0) end (5,0,0) label \"Flip state1\" "
      L"states \"Not flipped\" \"Flipped\" label at (2,1,0) order 1 grips 1 chain no palette yes",
      L"node 2 KyDbBlockGrip of 1 component 1"}},
    // An alignment parameter always has one grip and asks for none.
    {"Alignment",
     L"Alignment\n0,0\n3,3\n",
     {L"graph nodes 2",
      L"node 1 KyDbBlockAlignmentParameter \"Alignment\" base (0,0,0) end (3,3,0) alignment "
      L"perpendicular order 1 grips 1 chain no palette yes",
      L"node 2 KyDbBlockGrip of 1 component 1"}},
    {"Visibility",
     L"Visibility\n2,2\n\n",
     {L"graph nodes 2",
      L"node 1 KyDbBlockVisibilityParameter \"Visibility\" location (2,2,0) label \"Visibility "
      L"State1\" order 1 grips 1 chain no palette yes",
      L"node 2 KyDbBlockGrip of 1 component 0"}},
    {"Lookup",
     L"Lookup\n3,3\n0\n",
     {L"graph nodes 1",
      L"node 1 KyDbBlockLookupParameter \"Lookup\" location (3,3,0) label \"Lookup1\" order 1 "
      L"grips 0 chain no palette yes"}},
    // Options typed at the point question, each returning to it.
    {"LinearOptions",
     L"Linear\nName\nDoor width\nLabel\nWidth\nChain\nYes\nDescription\nacross\nBase\nMidpoint\n"
     L"Value\nList\n1,2,2,3\nPalette\nNo\n0,0\n10,0\n5,-5\n1\n",
     {L"graph nodes 2",
      L"node 1 KyDbBlockLinearParameter \"Door width\" base (0,0,0) end (10,0,0) label \"Width\" "
      L"description \"across\" offset -5 location midpoint order 1 grips 1 chain yes palette no "
      L"values list 1 2 3",
      L"node 2 KyDbBlockGrip of 1 component 1"}},
    // Enter at the name keeps it; Enter at the label location takes the default label point.
    {"PolarValueSets",
     L"Polar\nName\n\nValue\nIncrement\n0.5\n0\n10\nList\n0,90\n0,0\n5,0\n\n0\n",
     {L"graph nodes 1",
      L"node 1 KyDbBlockPolarParameter \"Polar\" base (0,0,0) end (5,0,0) labels \"Distance1\" "
      L"\"Angle1\" offset 0.042 location start order 1 grips 0 chain no palette yes values "
      L"increment 0.5 from 0 to 10 / list 0 1.570796 angular"}},
    {"XYLabelsAndDescriptions",
     L"XY\nLabel\nWide\nDeep\nDescription\nw\nd\nValue\nNone\nIncrement\n1\n0\n4\n0,0\n4,3\n2\n",
     {L"graph nodes 3",
      L"node 1 KyDbBlockXYParameter \"XY\" base (0,0,0) end (4,3,0) labels \"Wide\" \"Deep\" "
      L"description \"w\" description \"d\" order 1 grips 2 chain no palette yes values none / "
      L"increment 1 from 0 to 4",
      L"node 2 KyDbBlockGrip of 1 component 0", L"node 3 KyDbBlockGrip of 1 component 1"}},
    {"RotationAngleSet",
     L"Rotation\nValue\nIncrement\n15\n0\n90\nChain\nYes\n0,0\n\n45\n\n\n",
     {L"graph nodes 2",
      L"node 1 KyDbBlockRotationParameter \"Rotation\" base (0,0,0) end (0.707107,0.707107,0) "
      L"label \"Angle1\" offset 0.042 base angle (1,0,0) order 1 grips 1 chain yes palette yes "
      L"values increment 0.261799 from 0 to 1.570796 angular",
      L"node 2 KyDbBlockGrip of 1 component 1"}},
    {"FlipLabelAndStates",
     L"Flip\nLabel\nSide\nLeft\nRight\nDescription\nmirror\n0,0\n5,0\n2,1\n0\n",
     {L"graph nodes 1",
      L"node 1 KyDbBlockFlipParameter \"Flip\" base (0,0,0) end (5,0,0) label \"Side\" states "
      L"\"Left\" \"Right\" description \"mirror\" label at (2,1,0) order 1 grips 0 chain no "
      L"palette yes"}},
    {"AlignmentNameAndPalette",
     L"Alignment\nName\nHinge\nPalette\nNo\n0,0\n3,3\n",
     {L"graph nodes 2",
      L"node 1 KyDbBlockAlignmentParameter \"Hinge\" base (0,0,0) end (3,3,0) alignment "
      L"perpendicular order 1 grips 1 chain no palette no",
      L"node 2 KyDbBlockGrip of 1 component 1"}},
    // The alignment type asked on Enter during the direction drag switches the preview.
    {"AlignmentTangent",
     L"Alignment\n0,0\n\nTangent\n3,3\n",
     {L"graph nodes 2",
      L"node 1 KyDbBlockAlignmentParameter \"Alignment\" base (0,0,0) end (3,3,0) alignment "
      L"tangent order 1 grips 1 chain no palette yes",
      L"node 2 KyDbBlockGrip of 1 component 1"}},
    {"VisibilityLabel",
     L"Visibility\nLabel\nShown\nDescription\nstates\n2,2\n\n",
     {L"graph nodes 2",
      L"node 1 KyDbBlockVisibilityParameter \"Visibility\" location (2,2,0) label \"Shown\" "
      L"description \"states\" order 1 grips 1 chain no palette yes",
      L"node 2 KyDbBlockGrip of 1 component 0"}},
    // Counts a kind cannot take are asked again: 3 never, and none above the kind's maximum.
    {"XYGripsThreeRefused",
     L"XY\n0,0\n4,3\n3\n4\n",
     {L"graph nodes 5",
      L"node 1 KyDbBlockXYParameter \"XY\" base (0,0,0) end (4,3,0) labels \"Horizontal1\" "
      L"\"Vertical1\" order 1 grips 4 chain no palette yes values none / none",
      L"node 2 KyDbBlockGrip of 1 component 0", L"node 3 KyDbBlockGrip of 1 component 1",
      L"node 4 KyDbBlockGrip of 1 component 2", L"node 5 KyDbBlockGrip of 1 component 3"}},
    {"LinearGripsFiveRefused",
     L"Linear\n0,0\n10,0\n5,-5\n5\n-1\n1\n",
     {L"graph nodes 2",
      L"node 1 KyDbBlockLinearParameter \"Linear\" base (0,0,0) end (10,0,0) label \"Distance1\" "
      L"offset -5 location start order 1 grips 1 chain no palette yes values none",
      L"node 2 KyDbBlockGrip of 1 component 1"}},
    {"PointGripsTwoRefused",
     L"Point\n1,2\n3,4\n2\n0\n",
     {L"graph nodes 1",
      L"node 1 KyDbBlockPointParameter \"Point\" location (1,2,0) label \"Position1\" label at "
      L"(3,4,0) order 1 grips 0 chain no palette yes"}},
};
INSTANTIATE_TEST_SUITE_P(BParameter, Placement, ::testing::ValuesIn(kPlacements), kytest::ByName());

// ---- Refusals, cancels, the type question --------------------------------------------------

using BParameter = bparam::Session;

// The second attempt types the kind and nothing more, so the refusal has to come straight after
// the type question, before a point is asked for.
TEST_F(BParameter, ASecondVisibilityOrBasePointParameterIsRefusedBeforeAnythingIsMade) {
  struct Row {
    const wchar_t* first;
    const wchar_t* kind;
    unsigned message;
  };
  for (const Row& r :
       {Row{L"Visibility\n2,2\n\n", L"Visibility", KyAeRes::kStrSecondVisibilityParameter},
        Row{L"Base\n1,1\n", L"Base", KyAeRes::kStrSecondBasepointParameter}}) {
    SCOPED_TRACE(kytest::narrow(r.kind));
    type(L"BPARAMETER\n" + std::wstring(r.first));
    // The snapshot is taken anew in each row, after the first parameter is placed. Both rows share
    // one drawing, so the second snapshot also holds the visibility parameter of the first.
    const std::wstring before = census();
    const size_t m = mark();
    type(L"BPARAMETER\n" + std::wstring(r.kind) + L"\n");
    EXPECT_NE(since(m).find(L"\n" + res(r.message)), std::wstring::npos)
        << kytest::narrow(since(m));
    EXPECT_EQ(census(), before);
  }
}

struct CancelCase {
  const char* name;
  // The answers lead up to one question and cancel there with ^C.
  std::wstring answers;
};
class Cancel : public bparam::Session, public ::testing::WithParamInterface<CancelCase> {};

// A placement cancelled anywhere leaves no node, element or entity, and the parameters already
// there keep their orders.
TEST_P(Cancel, LeavesTheDrawingAsItWas) {
  // A finished parameter is placed first, so the comparison also shows that a cancel leaves
  // existing nodes and their order numbers untouched.
  type(L"BPARAMETER\nPoint\n1,1\n2,2\n\n");
  const std::wstring before = census();
  type(L"BPARAMETER\n" + GetParam().answers);
  EXPECT_EQ(census(), before);
}

// Some questions are reached by Enter: at the alignment direction it opens the alignment type, and
// at the flip label it keeps the label and moves on to the state name. In a rotation, Base typed
// at the angle question leads to the base angle.
const CancelCase kCancels[] = {
    {"AtTheType", L"^C\n"},
    {"AtTheStartPoint", L"Linear\n^C\n"},
    {"AtTheEndPoint", L"Linear\n0,0\n^C\n"},
    {"AtTheLabelLocation", L"Linear\n0,0\n10,0\n^C\n"},
    {"AtTheGripCount", L"Linear\n0,0\n10,0\n5,5\n^C\n"},
    {"AtAnOption", L"Linear\nName\n^C\n"},
    {"AtTheXYCorner", L"XY\n0,0\n^C\n"},
    {"AtTheRotationAngle", L"Rotation\n0,0\n2\n^C\n"},
    {"AtTheBaseAngle", L"Rotation\n0,0\n2\nBase\n^C\n"},
    {"AtTheAlignmentType", L"Alignment\n0,0\n\n^C\n"},
    {"AtTheFlipStateName", L"Flip\nLabel\n\n^C\n"},
};
INSTANTIATE_TEST_SUITE_P(BParameter, Cancel, ::testing::ValuesIn(kCancels), kytest::ByName());

TEST_F(BParameter, TheTypeQuestionHasNoDefaultAndTakesNoEnter) {
  const size_t m = mark();
  // The empty line answers the type question and must be rejected; Base and its point then
  // complete the command.
  type(L"BPARAMETER\n\nBase\n1,1\n");
  const std::wstring text = since(m);
  // Enter is refused by the question itself, which is asked again without a default.
  EXPECT_EQ(countOf(text, L"Enter parameter type"), 2u) << kytest::narrow(text);
  // A default would be shown in angle brackets, so none may appear anywhere in the dialogue.
  EXPECT_EQ(text.find(L"<"), std::wstring::npos);
  // The header and one base point node, which has no grip: the refused Enter left nothing behind.
  EXPECT_EQ(editedGraph().size(), 2u);
}

TEST_F(BParameter, ANameInUseIsRefusedAndAskedAgain) {
  type(L"BPARAMETER\nPoint\nName\nHinge\n1,1\n2,2\n\n");
  const size_t m = mark();
  // The name differs from Hinge in case alone and must still count as taken. Width then answers
  // the repeated name question, and the remaining answers run as usual.
  type(L"BPARAMETER\nLinear\nName\nhinge\nWidth\n0,0\n10,0\n5,5\n\n");
  EXPECT_EQ(countOf(since(m), L"An element of the block has that name already"), 1u);
  const Lines graph = editedGraph();
  // One header, the point with its one grip, and the linear parameter with its two: 1 + 2 + 3 = 6.
  // The linear parameter is therefore node 3, at index 3.
  ASSERT_EQ(graph.size(), 6u);
  EXPECT_EQ(graph[3].rfind(L"node 3 KyDbBlockLinearParameter \"Width\"", 0), 0u) << graph[3];
}

TEST_F(BParameter, ANewParameterTakesTheNextFreeLabel) {
  type(L"BPARAMETER\nLinear\n0,0\n10,0\n5,5\n\n");
  // Zero grips keep the second parameter to a single node, so the graph has 1 + 3 + 1 = 5 lines
  // and the new parameter is the last.
  type(L"BPARAMETER\nLinear\n0,1\n10,1\n5,5\n0\n");
  const Lines graph = editedGraph();
  ASSERT_EQ(graph.size(), 5u);
  // Name and label are numbered separately. The first parameter took the plain name Linear and the
  // label Distance1, so the second becomes Linear1 with Distance2.
  EXPECT_NE(graph[4].find(L"\"Linear1\" base (0,1,0)"), std::wstring::npos) << graph[4];
  EXPECT_NE(graph[4].find(L"label \"Distance2\""), std::wstring::npos) << graph[4];
}

TEST_F(BParameter, APaletteToolGivesTheTypeAndTheGripCount) {
  KySiblings::ToolData tool;
  tool.parameterType = L"Linear";
  tool.gripCount = 1;
  // The tool must be set before the command is typed, since its type replaces the first question.
  KySiblings::setExecutingTool(tool);
  const size_t m = mark();
  // The answers start at the base point and stop at the label location. Were the type or the grip
  // count still asked, the script would be out of step or leave the command unfinished.
  type(L"BPARAMETER\n0,0\n10,0\n5,-5\n");
  const std::wstring text = since(m);
  EXPECT_EQ(text.find(L"Enter parameter type"), std::wstring::npos);
  EXPECT_EQ(text.find(L"Enter number of grips"), std::wstring::npos);
  // The type the tool gave is shown as if it had been typed.
  EXPECT_NE(text.find(L"\n" + res(KyAeRes::kStrParamLinear) + L"\n"), std::wstring::npos)
      << kytest::narrow(text);
  const Lines graph = editedGraph();
  // Header, parameter and one grip. Enter at the grip question would have given two grips and four
  // lines, so this shows that the tool's count was used.
  ASSERT_EQ(graph.size(), 3u);
  EXPECT_NE(graph[1].find(L"grips 1"), std::wstring::npos) << graph[1];
}

TEST_F(BParameter, TheUsageRecorderHearsTheTypeAndTheOptionsUsed) {
  // The recorder is switched on for this one command and off again before the events are read, so
  // that it does not stay on for later tests.
  kyHostSetUsageRecorderOperational(true);
  const size_t m = KyHostEventLog::get().mark();
  // The option palette is typed in lower case but is expected in the log as PALETTE, the keyword
  // and not the typed text.
  type(L"BPARAMETER\nLinear\nName\nW\npalette\nNo\n0,0\n10,0\n5,5\n\n");
  kyHostSetUsageRecorderOperational(false);
  Lines usage;
  // The log holds events of other kinds as well, so those of the usage recorder are picked out by
  // their prefix before the exact comparison.
  for (const std::wstring& e : eventsSince(m))
    if (e.rfind(L"KyTuvUtil", 0) == 0) usage.push_back(e);
  // The state transaction is nested in the waypoint and closes first. Options appear in the order
  // they were used, while the answers given to them, W and No, are not recorded.
  EXPECT_EQ(usage,
            (Lines{L"KyTuvUtil beginWaypointTransaction WBParameter",
                   L"KyTuvUtil beginStateTransaction SBParameterCreate",
                   L"KyTuvUtil addStringAttToStateTrans ABParameterType=LINEAR",
                   L"KyTuvUtil addStringAttToStateTrans ABParameterOption=NAME",
                   L"KyTuvUtil addStringAttToStateTrans ABParameterOption=PALETTE",
                   L"KyTuvUtil endStateTransaction 0", L"KyTuvUtil endWaypointTransaction 0"}));
}

TEST_F(BParameter, AnAngleSetRunsAsTheDrawingsAngdir) {
  // The direction is set before either parameter is made, because the value sets take it from the
  // drawing at that time.
  type(L"SETVAR\nANGDIR\n1\n");
  type(L"BPARAMETER\nRotation\nValue\nList\n90\n0,0\n2\n45\n\n\n");
  const Lines graph = editedGraph();
  ASSERT_EQ(graph.size(), 3u);
  // The angle keeps its positive value, 90 degrees as 1.570796, and the direction is noted beside
  // it as clockwise.
  EXPECT_NE(graph[1].find(L"values list 1.570796 angular clockwise"), std::wstring::npos)
      << graph[1];
  // A polar parameter's angle set takes the direction when it is made, without a value option.
  type(L"BPARAMETER\nPolar\n0,0\n5,0\n\n0\n");
  const Lines polar = editedGraph();
  // The rotation parameter and its grip fill three lines with the header; the polar parameter,
  // placed with zero grips, adds the fourth.
  ASSERT_EQ(polar.size(), 4u);
  EXPECT_NE(polar[3].find(L"values none / none angular clockwise"), std::wstring::npos) << polar[3];
}

// ---- BTABLE --------------------------------------------------------------------------------

TEST_F(BParameter, BTableMakesTheTableOnceAndOpensItAfterwards) {
  // The first answer is the location and the empty line takes the default grip count, which is
  // one.
  type(L"BTABLE\n4,4\n\n");
  const Lines first = editedGraph();
  EXPECT_EQ(first, (Lines{L"graph nodes 2",
                          L"node 1 KyDbBlockPropertiesTable \"Block Table\" location (4,4,0) table "
                          L"\"\" order 1 grips 1 chain no palette yes",
                          L"node 2 KyDbBlockGrip of 1 component 0"}));
  const size_t m = mark();
  // No answers follow, because the block already has its table. An unchanged graph shows that no
  // second table was made and the first was not altered.
  type(L"BTABLE\n");
  EXPECT_EQ(since(m).find(L"Specify table location"), std::wstring::npos);
  EXPECT_EQ(editedGraph(), first);
}

TEST_F(BParameter, ACancelledTablePlacementLeavesNoTable) {
  const std::wstring before = census();
  // The cancel comes at the first question, the table's location, in a block that has no parameter
  // yet.
  type(L"BTABLE\n^C\n");
  EXPECT_EQ(census(), before);
}

// ---- Outside the editor ----------------------------------------------------------------------

class OutsideEditor : public HostSession {
 protected:
  // The module is loaded but no edit is begun, which is the state these commands must refuse. This
  // is why the fixture builds on HostSession and not on bparam::Session.
  void SetUp() override {
    HostSession::SetUp();
    ASSERT_TRUE(loadModule());
  }
};

TEST_F(OutsideEditor, BParameterAndBTableSayTheyNeedTheBlockEditor) {
  // The command names come from the resources, and the same string is put into the expected
  // message, so the test follows a change of wording.
  for (unsigned command : {KyAeRes::kCmdBParameter, KyAeRes::kCmdBTable}) {
    const std::wstring before = kydbCensusOf(db());
    const size_t m = mark();
    type(res(command) + L"\n");
    const std::wstring expected =
        kyFormat(res(KyAeRes::kStrNotInBlockEditor).c_str(), res(command).c_str());
    EXPECT_NE(since(m).find(shown(expected)), std::wstring::npos) << kytest::narrow(since(m));
    // The drawing's census is compared as well, since a command could print the message and still
    // leave something behind.
    EXPECT_EQ(kydbCensusOf(db()), before);
  }
}

}  // namespace
