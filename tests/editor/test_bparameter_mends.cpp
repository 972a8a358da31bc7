// What the parameter dialogues refuse rather than store: value-list pieces that are no values,
// increments that cannot step, ranges without room, labels that repeat another label of the
// same parameter; and a cancel at a first value set that ends the dialogue.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KyAeResIdsParams.h"
#include "table_case.h"
#include "test_bparameter_fixture.h"

namespace {

using kytest::PrintTo;

struct RefusalCase {
  const char* name;
  std::wstring answers;    // after BPARAMETER
  std::wstring refusal;    // shown once
  std::wstring nodeHolds;  // in the parameter's node line
};

class Refusal : public bparam::Session, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusal, IsShownAndTheQuestionAskedAgain) {
  const RefusalCase& c = GetParam();
  const size_t m = mark();
  type(L"BPARAMETER\n" + c.answers);
  EXPECT_EQ(countOf(since(m), c.refusal), 1u) << kytest::narrow(since(m));
  const std::vector<std::wstring> graph = editedGraph();
  ASSERT_GE(graph.size(), 2u);
  EXPECT_NE(graph[1].find(c.nodeHolds), std::wstring::npos) << kytest::narrow(graph[1]);
}

const RefusalCase kRefusals[] = {
    {"ValueListPieceThatIsNoValue",
     L"Linear\nValue\nList\n1,x,2\n1,2\nPalette\nNo\n0,0\n10,0\n5,5\n0\n", L"\"x\" is not a value",
     L"palette no values list 1 2"},
    {"ValueListEmptyPiece", L"Linear\nValue\nList\n1,,2\n3\n0,0\n10,0\n5,5\n0\n",
     L"\"\" is not a value", L"values list 3"},
    // The host's own refusal of zero and negatives asks the increment again.
    {"IncrementZero", L"Linear\nValue\nIncrement\n0\n0.5\n0\n10\n0,0\n10,0\n5,5\n0\n",
     L"Value must be nonzero", L"values increment 0.5 from 0 to 10"},
    {"IncrementNegative", L"Linear\nValue\nIncrement\n-1\n0.5\n0\n10\n0,0\n10,0\n5,5\n0\n",
     L"Value must be positive", L"values increment 0.5 from 0 to 10"},
    {"MaximumBelowMinimum", L"Linear\nValue\nIncrement\n0.5\n10\n5\n0\n10\n0,0\n10,0\n5,5\n0\n",
     L"The maximum must be greater than the minimum", L"values increment 0.5 from 0 to 10"},
    {"AngularMaximumEqualToMinimum",
     L"Rotation\nValue\nIncrement\n15\n30\n30\n0\n90\n0,0\n2\n45\n\n\n",
     L"The maximum must be greater than the minimum",
     L"values increment 0.261799 from 0 to 1.570796 angular"},
    // A polar's distance label may not take its own angle label, nor an XY's X label its Y one.
    {"PolarDistanceLabelRepeatsTheAngleLabel", L"Polar\nLabel\nangle1\nReach\n\n0,0\n5,0\n\n0\n",
     L"That label is in use", L"labels \"Reach\" \"Angle1\""},
    {"PolarAngleLabelRepeatsTheDistanceLabel", L"Polar\nLabel\n\nDISTANCE1\nTurn\n0,0\n5,0\n\n0\n",
     L"That label is in use", L"labels \"Distance1\" \"Turn\""},
    {"XYLabelRepeatsTheOther", L"XY\nLabel\nVertical1\nWide\n\n0,0\n4,3\n0\n",
     L"That label is in use", L"labels \"Wide\" \"Vertical1\""},
    {"FlipStateRepeatsTheLabel", L"Flip\nLabel\n\nflip STATE1\nOpen\n\n0,0\n5,0\n2,1\n0\n",
     L"That label is in use", L"states \"Open\" \"Flipped\""},
};
INSTANTIATE_TEST_SUITE_P(BParameter, Refusal, ::testing::ValuesIn(kRefusals), kytest::ByName());

using BParameterCancel = bparam::Session;

// A cancel at the first of two value sets ends the dialogue: the second is not asked.
TEST_F(BParameterCancel, AtTheFirstValueSetEndsTheDialogue) {
  for (const wchar_t* kind : {L"Polar", L"XY"}) {
    SCOPED_TRACE(kytest::narrow(kind));
    const std::wstring before = census();
    const size_t m = mark();
    type(L"BPARAMETER\n" + std::wstring(kind) + L"\nValue\n^C\n");
    EXPECT_EQ(countOf(since(m), L"value set type"), 1u) << kytest::narrow(since(m));
    EXPECT_EQ(census(), before);
  }
}

}  // namespace
