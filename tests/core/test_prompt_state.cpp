// The keyword tables and the prompt state: keywords to kinds and local names, the defaults a
// state starts with, and the palette tool it shares with its copies.
#include <gtest/gtest.h>

#include "ky/kyrx.h"
#include "kyhost/kysiblingsctl.h"

#include "editor/prompt/KyAeKeywordTables.h"
#include "editor/prompt/KyAePromptState.h"
#include "prompt_test_support.h"

using namespace KyAeRes;

namespace {

// One keyword with the value each of the four lookups must return, 0 meaning that the table does
// not know it. Blanks, tabs and newlines around the word and its letter case do not matter: "
// linear " is parameter 3 and constraint 12. An abbreviation is not accepted, so "Lin" gives 0
// throughout.
struct KeywordRow {
  const wchar_t* keyword;
  std::uint32_t parameter, constraint, action, keyPoint;
};

// A keyword may stand in several tables; within one table the first row that matches wins.
const KeywordRow kKeywords[] = {
    {L"  linear ", 3, 12, 0, 0}, {L"Polar", 4, 0, 8, 0},     {L"xy", 7, 0, 0, 0},
    {L"Base", 11, 0, 0, 0},      {L"BasePoint", 0, 0, 0, 1}, {L"StartPoint", 0, 0, 0, 1},
    {L"endpoint", 0, 0, 0, 2},   {L"XCorner", 0, 0, 0, 5},   {L"YCORNER", 0, 0, 0, 4},
    {L"Lookup", 10, 0, 2, 0},    {L"Convert", 0, 19, 0, 0},  {L"\tDiameter\n", 0, 18, 0, 0},
    {L"Stretch", 0, 0, 7, 0},    {L"Foo", 0, 0, 0, 0},       {L"", 0, 0, 0, 0},
    {L"Lin", 0, 0, 0, 0},
};

}  // namespace

class PromptTables : public PromptSession {};

TEST_F(PromptTables, KeywordsGiveTheirKindInEveryTable) {
  // Each keyword is asked of every table, so the zeros are checked as well: "Base" is parameter 11
  // but no key point, while "BasePoint" is key point 1 but no parameter.
  for (const KeywordRow& r : kKeywords) {
    SCOPED_TRACE(testing::Message() << "keyword '" << kyutToUtf8(r.keyword) << "'");
    EXPECT_EQ(kyAeParameterKindFromKeyword(r.keyword), r.parameter);
    EXPECT_EQ(kyAeConstraintKindFromKeyword(r.keyword), r.constraint);
    EXPECT_EQ(kyAeActionKindFromKeyword(r.keyword), r.action);
    EXPECT_EQ(kyAeKeyPointFromKeyword(r.keyword), r.keyPoint);
  }
  // A null keyword is answered like an unknown one.
  EXPECT_EQ(kyAeParameterKindFromKeyword(nullptr), 0u);
}

TEST_F(PromptTables, LocalNamesComeFromTheResourceModuleAndUnknownWordsStayAsTyped) {
  // Every kind turned to its local name and back through its global keyword.
  const std::pair<const wchar_t*, unsigned> parameters[] = {
      {L"Alignment", kStrParamAlignment}, {L"Linear", kStrParamLinear},
      {L"Polar", kStrParamPolar},         {L"Flip", kStrParamFlip},
      {L"Point", kStrParamPoint},         {L"XY", kStrParamXY},
      {L"Rotation", kStrParamRotation},   {L"Visibility", kStrParamVisibility},
      {L"Lookup", kStrParamLookup},       {L"Base", kStrParamBase}};
  // Two ways must lead to the same string: keyword to kind to local name, and keyword straight to
  // local name.
  for (const auto& [keyword, id] : parameters) {
    const std::uint32_t kind = kyAeParameterKindFromKeyword(keyword);
    // Checked first, because a missing resource string would otherwise equal an empty result and
    // the comparisons would pass.
    ASSERT_FALSE(res(id).empty()) << id;
    EXPECT_EQ(std::wstring(kyAeParameterKindToLocal(kind)), res(id)) << kind;
    EXPECT_EQ(std::wstring(kyAeParameterKeywordToLocal(keyword)), res(id)) << id;
  }
  EXPECT_EQ(std::wstring(kyAeConstraintKeywordToLocal(L" convert")), res(kStrConstraintConvert));
  EXPECT_EQ(std::wstring(kyAeConstraintKeywordToLocal(L"Radius")), res(kStrConstraintRadius));
  // The same word is translated by the table that is asked: "polar" is a parameter name above and
  // the polar stretch here.
  EXPECT_EQ(std::wstring(kyAeActionKeywordToLocal(L"polar")), res(kStrActionPolarStretch));
  EXPECT_EQ(std::wstring(kyAeActionKeywordToLocal(L"Move")), res(kStrActionMove));

  // An unknown word comes back without its surrounding blanks, otherwise unchanged.
  EXPECT_EQ(std::wstring(kyAeParameterKeywordToLocal(L"  Foo ")), L"Foo");
  EXPECT_EQ(std::wstring(kyAeActionKeywordToLocal(L"Foo")), L"Foo");
  // Parameter kinds with a local name start at 2. 12 and 19 are kinds too, but of the constraint
  // table, so the parameter lookup gives an empty string for them.
  for (std::uint32_t kind : {0u, 1u, 12u, 19u})
    EXPECT_TRUE(kyAeParameterKindToLocal(kind).IsEmpty()) << kind;
}

TEST_F(PromptTables, KeyPointNamesFollowTheParameterKind) {
  // The name needs both numbers: key point 1 is the base point on kind 8 but the start point on
  // kinds 3 and 4. Numbers that fit no key point, such as 0 and 9, fall back to the base name.
  const struct {
    std::uint32_t keyPoint, parameterKind;
    unsigned id;
  } rows[] = {
      {1, 8, kStrKeyPointBase},    {1, 3, kStrKeyPointStart}, {1, 4, kStrKeyPointStart},
      {2, 3, kStrKeyPointSecond},  {3, 6, kStrKeyPointBase},  {4, 7, kStrKeyPointYCorner},
      {5, 7, kStrKeyPointXCorner}, {0, 3, kStrKeyPointBase},  {9, 7, kStrKeyPointBase},
  };
  for (const auto& r : rows)
    EXPECT_EQ(std::wstring(kyAeKeyPointLocalName(r.keyPoint, r.parameterKind)), res(r.id))
        << r.keyPoint << " on " << r.parameterKind;
}

// ---- The state and its palette tool --------------------------------------------------------

class PromptStateTool : public PaletteToolSession {};

// Runs on the plain prompt session, where no palette tool is executing, so the constructor finds
// none to hold.
TEST_F(PromptSession, AFreshStateHoldsTheDefaultsAndNoTool) {
  KyAePromptState s;
  EXPECT_FALSE(s.executingTool().hasTool());
  EXPECT_FALSE(s.parameterAlreadyChosen);
  EXPECT_TRUE(s.constructionFlag);
  EXPECT_EQ(s.keyPoint, 1u);
  // This is the step by which the array grows, not its length.
  EXPECT_EQ(s.selectedObjects.growLength(), 8);
  EXPECT_EQ(s.parameterIds.length(), 0);
  EXPECT_EQ(std::wstring(s.defaultShowHideOption()), res(kStrDefaultShowHideOption));
  EXPECT_EQ(std::wstring(s.defaultVisStateOption()), res(kStrDefaultVisStateOption));
  EXPECT_EQ(std::wstring(s.defaultNewStateVisibility()), res(kStrDefaultNewStateVisibility));
  EXPECT_EQ(std::wstring(s.defaultConvertOption()), res(kStrDefaultConvertOption));
  // Guards the comparison above, which two empty strings would also satisfy.
  EXPECT_FALSE(s.defaultConvertOption().IsEmpty());
  EXPECT_TRUE(s.defaultParameterKeyword().IsEmpty());
  EXPECT_TRUE(s.defaultActionKeyword().IsEmpty());
}

TEST_F(PromptStateTool, CopiesShareTheToolAndAssignmentKeepsTheCountsRight) {
  // The tool has to be set before the first state is built, since a state picks it up in its
  // constructor.
  setTool(2);
  {
    KyAePromptState a;
    ASSERT_TRUE(a.executingTool().hasTool());
    // Each state that holds the tool owns one reference, so the count equals the number of such
    // states.
    EXPECT_EQ(KySiblings::toolReferences(), 1);
    a.parameterIds.append(KyDbObjectId());
    a.setDefaultParameterKeyword(L"Linear");
    KyAePromptState b(a);
    // The copy shares the same tool object and adds its own reference: 1 becomes 2.
    EXPECT_EQ(KySiblings::toolReferences(), 2);
    EXPECT_EQ(b.executingTool().tool(), a.executingTool().tool());
    EXPECT_EQ(b.parameterIds.length(), 1);
    EXPECT_EQ(std::wstring(b.defaultParameterKeyword()), L"Linear");

    // Arrays are deep: the copy does not follow the original.
    a.parameterIds.append(KyDbObjectId());
    EXPECT_EQ(b.parameterIds.length(), 1);

    // Both hold the tool already: assigning changes no count, in either direction or onto
    // itself.
    b = a;
    EXPECT_EQ(KySiblings::toolReferences(), 2);
    EXPECT_EQ(b.parameterIds.length(), 2);
    a = b;
    // Self-assignment, written through the address. It must neither lose the tool nor change the
    // count.
    b = *&b;
    EXPECT_EQ(KySiblings::toolReferences(), 2);

    // A state without a tool assigned from one with it takes a reference; the other way round
    // gives one back.
    KySiblings::clearExecutingTool();
    KyAePromptState none;
    EXPECT_FALSE(none.executingTool().hasTool());
    // Now a, b and none hold the tool, so the count goes from 2 to 3; assigning the empty state
    // brings it back to 2.
    none = a;
    EXPECT_EQ(KySiblings::toolReferences(), 3);
    KyAePromptState empty;
    none = empty;
    EXPECT_EQ(KySiblings::toolReferences(), 2);
    EXPECT_FALSE(none.executingTool().hasTool());

    // Swapping exchanges the holders without taking or giving back a reference.
    a.swap(none);
    EXPECT_FALSE(a.executingTool().hasTool());
    EXPECT_EQ(none.executingTool().tool(), b.executingTool().tool());
    EXPECT_EQ(KySiblings::toolReferences(), 2);
  }
  // The inner block has destroyed every state by now, so the last reference is gone and the tool
  // object with it.
  EXPECT_EQ(KySiblings::toolReferences(), 0);
  EXPECT_EQ(KySiblings::liveToolObjects(), 0);
}

TEST_F(PromptStateTool, ASecondFetchReleasesTheFirstTool) {
  setTool(2);
  KyAePromptState s;
  EXPECT_EQ(KySiblings::liveToolObjects(), 1);
  // With nothing executing, the fetch below finds no tool. The state must still release the one it
  // held, which takes the live objects from 1 to 0.
  KySiblings::clearExecutingTool();
  s.fetchExecutingTool();
  EXPECT_FALSE(s.executingTool().hasTool());
  EXPECT_EQ(KySiblings::liveToolObjects(), 0);
}
