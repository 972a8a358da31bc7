// What the placement drags show and leave: the rotation's dynamic dimensions with DYNMODE on and
// off, the flip's preview line, ORTHOMODE put back after the XY corner, non-planar and
// degenerate end points refused, and the rotation's label question skipped when nothing turned.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "kyhost/kyhost.h"

#include "KyAeResIds.h"
#include "editor/util/KyAeUtilHost.h"
#include "table_case.h"
#include "test_bparameter_fixture.h"

namespace {

using kytest::PrintTo;
using Lines = std::vector<std::wstring>;
using BParameterDrag = bparam::Session;

Lines eventsStarting(const Lines& events, const std::wstring& head) {
  Lines out;
  for (const std::wstring& e : events)
    if (e.rfind(head, 0) == 0) out.push_back(e);
  return out;
}

short orthoMode() {
  return KyAeUtil::readVarAs<short>(L"ORTHOMODE").value_or(-1);
}

TEST_F(BParameterDrag, TheRotationShowsItsAngleDimensionOnlyWhileDynModeIsOn) {
  for (const short dynMode : {short(1), short(0)}) {
    SCOPED_TRACE(dynMode);
    type(L"SETVAR\nDYNMODE\n" + std::to_wstring(dynMode) + L"\n");
    const size_t m = KyHostEventLog::get().mark();
    type(L"BPARAMETER\nRotation\n0,0\n2\n~0,2\n90\n\n0\n");
    const Lines dims = eventsStarting(eventsSince(m), L"jig dimension");
    EXPECT_EQ(dims.empty(), dynMode == 0) << dims.size();
    for (const std::wstring& d : dims)
      EXPECT_NE(d.find(L"KyDb3PointAngularDimension"), std::wstring::npos) << kytest::narrow(d);
  }
}

// A value typed into the dimension is the rotation angle.
TEST_F(BParameterDrag, AValueTypedIntoTheRotationDimensionSetsTheAngle) {
  type(L"SETVAR\nDYNMODE\n1\n");
  type(L"BPARAMETER\nRotation\n0,0\n2\n=90\n\n0\n");
  const Lines graph = editedGraph();
  ASSERT_EQ(graph.size(), 2u);
  EXPECT_NE(graph[1].find(L"end (0,2,0)"), std::wstring::npos) << kytest::narrow(graph[1]);
}

TEST_F(BParameterDrag, TheFlipPreviewsItsReflectionLineThroughTheBasePoint) {
  const size_t m = KyHostEventLog::get().mark();
  type(L"BPARAMETER\nFlip\n0,0\n~5,0\n5,0\n2,1\n0\n");
  const Lines drawn = eventsStarting(eventsSince(m), L"jig drew KyDbLine");
  ASSERT_FALSE(drawn.empty());
  EXPECT_NE(drawn.front().find(L"from (-5,0,0) to (5,0,0)"), std::wstring::npos)
      << kytest::narrow(drawn.front());
}

TEST_F(BParameterDrag, OrthoModeIsPutBackAfterTheXYCornerWhateverTheAnswer) {
  struct Row {
    const wchar_t* answers;
    size_t graphLines;
  };
  for (const Row& r : {Row{L"XY\n0,0\n4,3\n0\n", 2u}, Row{L"XY\n0,0\n^C\n", 2u}}) {
    SCOPED_TRACE(kytest::narrow(r.answers));
    type(L"SETVAR\nORTHOMODE\n1\n");
    type(L"BPARAMETER\n" + std::wstring(r.answers));
    EXPECT_EQ(orthoMode(), 1);
    EXPECT_EQ(editedGraph().size(), r.graphLines);
  }
}

// The end point is a dragged point: Enter, a point off the plane or the base point itself is
// no answer, and the drag goes on until one is given.
struct EndPointCase {
  const char* name;
  std::wstring answers;
  std::wstring holds;
  size_t notPlanar;  // refusals shown
};
class EndPoint : public bparam::Session, public ::testing::WithParamInterface<EndPointCase> {};

TEST_P(EndPoint, IsTakenOnlyWhenItIsAPlanarPointOffTheBase) {
  const EndPointCase& c = GetParam();
  const size_t m = mark();
  type(L"BPARAMETER\n" + c.answers);
  const Lines graph = editedGraph();
  ASSERT_EQ(graph.size(), 2u);
  EXPECT_NE(graph[1].find(c.holds), std::wstring::npos) << kytest::narrow(graph[1]);
  EXPECT_EQ(countOf(since(m), shown(res(KyAeRes::kStrPointNotPlanar))), c.notPlanar);
}

const EndPointCase kEndPoints[] = {
    {"EnterAtTheXYCorner", L"XY\n0,0\n\n4,3\n0\n", L"end (4,3,0)", 0},
    {"XYCornerOnTheBasesAxis", L"XY\n0,0\n0,5\n4,3\n0\n", L"end (4,3,0)", 1},
    {"EnterAtTheLinearEnd", L"Linear\n0,0\n\n10,0\n5,5\n0\n", L"end (10,0,0)", 0},
    {"OffThePlane", L"Linear\n0,0\n10,0,0.00001\n10,0\n5,5\n0\n", L"end (10,0,0)", 1},
    {"OnTheBase", L"Linear\n0,0\n0,0\n10,0\n5,5\n0\n", L"end (10,0,0)", 1},
    {"EnterAtTheFlipEnd", L"Flip\n0,0\n\n5,0\n2,1\n0\n", L"end (5,0,0)", 0},
};
INSTANTIATE_TEST_SUITE_P(BParameter, EndPoint, ::testing::ValuesIn(kEndPoints), kytest::ByName());

TEST_F(BParameterDrag, ARotationThatDoesNotTurnAsksNoLabelLocation) {
  const size_t m = mark();
  type(L"BPARAMETER\nRotation\n0,0\n2\n\n0\n");
  EXPECT_EQ(since(m).find(L"Specify label location"), std::wstring::npos)
      << kytest::narrow(since(m));
  EXPECT_EQ(editedGraph().size(), 2u);
}

}  // namespace
