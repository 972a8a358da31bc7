// The input operations prompts share, driven through the command line: a test command runs
// one operation and the answers typed after it are the user's.
#include <gtest/gtest.h>

#include <string>

#include "ky/kyed.h"

#include "authoring/prompt/KyAeAuthoringPrompt.h"
#include "editor/prompt/KyAePromptInput.h"
#include "prompt_test_support.h"

using namespace KyAeRes;

namespace {

// Counts occurrences that don't overlap, since each search resumes behind the last hit. The part
// must not be empty: the search would then never move on and the loop would not end.
size_t count(const std::wstring& text, const std::wstring& part) {
  size_t n = 0;
  for (size_t p = text.find(part); p != std::wstring::npos; p = text.find(part, p + part.size()))
    ++n;
  return n;
}

// What the operation under test answered.
struct Answer {
  // The start values are ones no case expects as an answer of the operation, such as the point
  // 9,9,9, so a result that was never written shows up in the comparison. The value -100 is itself
  // expected when a grip count is cancelled.
  int status = 0;
  KyGePoint3d point{9, 9, 9};
  KyString keyword;
  CString text;
  bool yes = false;
  int value = -100;
};

// A prompt for the operations that belong to a prompt object.
class InputPrompt : public OneStepPrompt {
 public:
  using KyAeAuthoringPrompt::getGripCount;
};

}  // namespace

// ---- Prompt texts ----------------------------------------------------------------------------

class PromptText : public PromptSession {};

// One setup goes through all four calls, so each call also has to replace what the one before left
// in it.
TEST_F(PromptText, TheDefaultStandsInAngleBracketsAndDecidesWhetherEnterIsAllowed) {
  CString prompt;
  KyAeInputSetup setup;
  // With a default to fall back on, Enter is allowed although the bool is false: the flags stay 0.
  ASSERT_EQ(kyAeInitPrompt(prompt, kStrKeyPointPrompt, kKwKeyPoint, L"Base", false, &setup),
            KyRt::kNorm);
  // The expected text is built from the same resource string, so the test holds whatever the
  // wording is. The blank before the bracket belongs to the inserted default and not to the
  // resource.
  CString expected;
  expected.Format(res(kStrKeyPointPrompt).c_str(), L" <Base>");
  EXPECT_EQ(std::wstring(prompt), std::wstring(expected));
  EXPECT_EQ(setup.flags, 0);
  EXPECT_EQ(std::wstring(setup.keywords), res(kKwKeyPoint));

  // An empty default adds no brackets and leaves Enter nothing to answer, so the flags become 1.
  // Keyword id 0 means no keywords, and those of the first call must be gone from the setup.
  ASSERT_EQ(kyAeInitPrompt(prompt, kStrKeyPointPrompt, 0, L"", false, &setup), KyRt::kNorm);
  expected.Format(res(kStrKeyPointPrompt).c_str(), L"");
  EXPECT_EQ(std::wstring(prompt), std::wstring(expected));
  EXPECT_EQ(setup.flags, 1);
  EXPECT_TRUE(setup.keywords.IsEmpty());
  // The bool allows Enter without a default, which brings the flags back to 0.
  ASSERT_EQ(kyAeInitPrompt(prompt, kStrKeyPointPrompt, 0, nullptr, true, &setup), KyRt::kNorm);
  EXPECT_EQ(setup.flags, 0);

  // Here the default is named by a string id and must come out in the same form as a default
  // passed as text.
  ASSERT_EQ(kyAeInitPromptDefaultId(prompt, kStrKeyPointPrompt, kKwYesNo, kStrNoDefault, &setup),
            KyRt::kNorm);
  expected.Format(res(kStrKeyPointPrompt).c_str(), (L" <" + res(kStrNoDefault) + L">").c_str());
  EXPECT_EQ(std::wstring(prompt), std::wstring(expected));
  EXPECT_EQ(setup.flags, 0);
}

// Id 9999 stands for a string that isn't there. It is tried as prompt, as keyword list and as
// default, and in each place the call must fail before it touches the caller's text.
TEST_F(PromptText, AMissingStringAsksNothing) {
  CString prompt(L"unchanged");
  EXPECT_EQ(kyAeInitPrompt(prompt, 9999, 0, nullptr, true), KyRt::kError);
  EXPECT_EQ(kyAeInitPrompt(prompt, kStrKeyPointPrompt, 9999, nullptr, true), KyRt::kError);
  EXPECT_EQ(kyAeInitPromptDefaultId(prompt, kStrKeyPointPrompt, 0, 9999), KyRt::kError);
  EXPECT_EQ(std::wstring(prompt), L"unchanged");
  bool yes = false;
  int status = 0;
  CString text(L"unchanged");
  const std::wstring out = runPrompt(
      [&] {
        // The default passed is true while yes starts as false, so a default written before the
        // failure would be noticed.
        status = kyAeGetYesNo(yes, 9999, true);
        EXPECT_EQ(kyAeGetKeyword(text, 9999, kKwYesNo, false, nullptr), KyRt::kError);
        EXPECT_EQ(kyAeGetString(text, 9999, nullptr), KyRt::kError);
      },
      L"");
  EXPECT_EQ(status, KyRt::kError);
  EXPECT_FALSE(yes);
  EXPECT_EQ(std::wstring(text), L"unchanged");
  // The transcript holds the echoed command and nothing else, which shows that none of the three
  // calls got as far as asking.
  EXPECT_EQ(out, L"Command: TPROMPT\n");
}

// A prompt string that takes a default holds exactly one %s and no other conversion, or the
// default would be dropped from the prompt or read past.
TEST_F(PromptText, PromptStringsTakeExactlyOneDefault) {
  for (unsigned id : {kStrKeyPointPrompt, kStrKeyPointPromptXY, kStrSelectObjects}) {
    const std::wstring s = res(id);
    ASSERT_FALSE(s.empty()) << id;
    // The two counts work together: one %s and one percent sign in all means that the sign is the
    // one of %s. A text with %s and %d would pass the first check and fail the second with 2.
    EXPECT_EQ(count(s, L"%s"), 1u) << id;
    EXPECT_EQ(count(s, L"%"), 1u) << id;
  }
}

// ---- Planar points ---------------------------------------------------------------------------

struct PlanarCase {
  const char* name;
  const wchar_t* answers;
  int status;
  KyGePoint3d point;       // on 5100
  const wchar_t* keyword;  // on -5005
  // How often the message about a point off the plane is printed. An Enter that isn't allowed
  // doesn't count here.
  size_t refusals;
  // How often the prompt appears, the first time included. In EnterRefusedOnTheReAsk it is 3: at
  // the start, after the refused point and after the Enter.
  size_t asks;
};

// GoogleTest finds this overload by the type of its argument and prints the case name in messages
// instead of the raw bytes of the struct.
void PrintTo(const PlanarCase& c, std::ostream* os) {
  *os << c.name;
}

// The limit is exclusive and holds on both sides of the plane: a height of 0.0000005 passes and
// 0.000001 is refused, with either sign. An accepted point keeps its small z and isn't flattened
// to 0.
const PlanarCase kPlanarCases[] = {
    {"OnThePlane", L"1,2,0\n", KyRt::kNorm, {1, 2, 0}, nullptr, 0, 1},
    {"WithinTolerance", L"3,4,0.0000005\n", KyRt::kNorm, {3, 4, 0.0000005}, nullptr, 0, 1},
    {"BelowWithinTolerance", L"3,4,-0.0000005\n", KyRt::kNorm, {3, 4, -0.0000005}, nullptr, 0, 1},
    {"AtToleranceIsRefused", L"0,0,0.000001\n5,6\n", KyRt::kNorm, {5, 6, 0}, nullptr, 1, 2},
    {"TwoRefusals", L"0,0,1\n0,0,-0.000001\n7,8,0\n", KyRt::kNorm, {7, 8, 0}, nullptr, 2, 3},
    // The keywords and the Enter rule of the first request hold on the re-ask.
    {"KeywordOnTheReAsk", L"0,0,1\nS\n", KyRt::kKeyword, {}, L"Second", 1, 2},
    {"EnterRefusedOnTheReAsk", L"0,0,1\n\n1,1\n", KyRt::kNorm, {1, 1, 0}, nullptr, 1, 3},
    {"KeywordFirst", L"Base\n", KyRt::kKeyword, {}, L"Base", 0, 1},
    {"Cancel", L"0,0,2\n^C\n", KyRt::kCancel, {}, nullptr, 1, 2},
};

class PromptPlanarPoint : public PromptSession, public ::testing::WithParamInterface<PlanarCase> {};

TEST_P(PromptPlanarPoint, OffThePlaneIsRefusedAndAskedAgainUnderTheSameSetup) {
  const PlanarCase& c = GetParam();
  Answer a;
  CString prompt;
  const std::wstring out = runPrompt(
      [&] {
        // The setup is filled once and handed over by pointer, so any re-ask inside
        // kyAeGetPlanarPoint has to apply it again by itself.
        KyAeInputSetup setup;
        if (kyAeInitPrompt(prompt, kStrKeyPointPrompt, kKwKeyPoint, nullptr, false, &setup) !=
            KyRt::kNorm)
          return;
        a.status = kyAeGetPlanarPoint(prompt, a.point, &setup);
        // The status tells just that a keyword was typed. The word has to be fetched from the
        // input in a second call, while the command is still running.
        if (a.status == KyRt::kKeyword) kyedGetInput(a.keyword);
      },
      c.answers);
  ASSERT_EQ(a.status, c.status) << kyutToUtf8(out);
  // The point is compared for a normal answer alone; for a keyword or a cancel the test makes no
  // promise about it.
  if (c.status == KyRt::kNorm) {
    EXPECT_DOUBLE_EQ(a.point.x, c.point.x);
    EXPECT_DOUBLE_EQ(a.point.y, c.point.y);
    EXPECT_DOUBLE_EQ(a.point.z, c.point.z);
  }
  if (c.keyword) {
    EXPECT_EQ(std::wstring(a.keyword), c.keyword);
  }
  std::wstring refusal = res(kStrPointNotPlanar);
  // An empty refusal text would send count into an endless loop, so the test stops here first.
  ASSERT_FALSE(refusal.empty());
  EXPECT_EQ(count(out, refusal), c.refusals) << kyutToUtf8(out);
  // Leading newlines are cut off so that the count doesn't depend on how the transcript breaks the
  // line before a prompt.
  std::wstring shown = std::wstring(prompt);
  while (!shown.empty() && shown.front() == L'\n') shown.erase(0, 1);
  EXPECT_EQ(count(out, shown), c.asks) << kyutToUtf8(out);
}

INSTANTIATE_TEST_SUITE_P(Cases, PromptPlanarPoint, ::testing::ValuesIn(kPlanarCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Yes/no, keywords, strings ---------------------------------------------------------------

struct YesNoCase {
  const wchar_t* answers;
  bool defaultYes;
  int status;
  bool yes;
};

// The answers cover local words, abbreviations, lower case and the global form with an underscore.
// A word that is no keyword, such as maybe, is asked again.
TEST_F(PromptSession, YesNoIsNoExactlyForNo) {
  const YesNoCase cases[] = {
      {L"No\n", true, KyRt::kNorm, false},  {L"no\n", true, KyRt::kNorm, false},
      {L"N\n", true, KyRt::kNorm, false},   {L"Yes\n", false, KyRt::kNorm, true},
      {L"y\n", false, KyRt::kNorm, true},   {L"_No\n", true, KyRt::kNorm, false},
      {L"\n", true, KyRt::kNone, true},     {L"\n", false, KyRt::kNone, false},
      {L"^C\n", true, KyRt::kCancel, true}, {L"maybe\nNo\n", true, KyRt::kNorm, false},
  };
  for (const YesNoCase& c : cases) {
    Answer a;
    // Starting from the opposite value proves that the call writes its result in each case. That
    // includes Enter and cancel, which both leave the default behind.
    a.yes = !c.yes;
    const std::wstring out = runPrompt(
        [&] { a.status = kyAeGetYesNo(a.yes, kStrKeyPointPrompt, c.defaultYes); }, c.answers);
    SCOPED_TRACE(kyutToUtf8(out));
    EXPECT_EQ(a.status, c.status);
    EXPECT_EQ(a.yes, c.yes);
    const std::wstring def = res(c.defaultYes ? kStrYesDefault : kStrNoDefault);
    EXPECT_NE(out.find(L"<" + def + L">"), std::wstring::npos);
  }
}

// The word before marks an untouched result. After Enter or a cancel it must still be there, so a
// caller has to look at the status before using the keyword. When an answer is required, Enter
// asks again and the next line counts.
TEST_F(PromptSession, KeywordsAnswerTheGlobalWordAndEnterLeavesTheDefaultToTheCaller) {
  const struct {
    const wchar_t* answers;
    bool required;
    int status;
    const wchar_t* keyword;
  } cases[] = {
      {L"x\n", false, KyRt::kNorm, L"Xcorner"},   {L"_Ycorner\n", false, KyRt::kNorm, L"Ycorner"},
      {L"\n", false, KyRt::kNone, L"before"},     {L"\nSecond\n", true, KyRt::kNorm, L"Second"},
      {L"^C\n", false, KyRt::kCancel, L"before"},
  };
  for (const auto& c : cases) {
    CString keyword(L"before");
    int status = 0;
    const std::wstring out = runPrompt(
        [&] {
          status =
              kyAeGetKeyword(keyword, kStrKeyPointPromptXY, kKwKeyPointXY, c.required, nullptr);
        },
        c.answers);
    SCOPED_TRACE(kyutToUtf8(out));
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(std::wstring(keyword), c.keyword);
  }
}

// The default old is shown in the prompt but never stored: after Enter the text still reads before
// and the status is kNone. Putting the default in place is up to the caller.
TEST_F(PromptSession, StringsTakeTheWholeLineAndEmptyIsNone) {
  const struct {
    const wchar_t* answers;
    int status;
    const wchar_t* text;
  } cases[] = {
      {L"two words\n", KyRt::kNorm, L"two words"},
      {L"\n", KyRt::kNone, L"before"},
      {L"^C\n", KyRt::kCancel, L"before"},
  };
  for (const auto& c : cases) {
    CString text(L"before");
    int status = 0;
    const std::wstring out =
        runPrompt([&] { status = kyAeGetString(text, kStrKeyPointPrompt, L"old"); }, c.answers);
    SCOPED_TRACE(kyutToUtf8(out));
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(std::wstring(text), c.text);
    EXPECT_NE(out.find(L"<old>"), std::wstring::npos);
  }
  // An answer longer than the prompt's buffer is refused, not cut.
  CString text(L"before");
  int status = 0;
  runPrompt([&] { status = kyAeGetString(text, kStrKeyPointPrompt, nullptr); },
            std::wstring(1100, L'a') + L"\n");
  // Just the failure is fixed here, not which status reports it.
  EXPECT_NE(status, KyRt::kNorm);
  EXPECT_EQ(std::wstring(text), L"before");
}

// ---- Grip counts -----------------------------------------------------------------------------

struct GripCase {
  const char* name;
  const wchar_t* answers;
  int status;
  // After a cancel this is -100, the start value of Answer: the count was not written.
  int count;
  // Each refused number costs one more prompt. The answers 3, -1, 5 and 2 make four: three
  // refusals and the accepted 2.
  size_t asks;
};

void PrintTo(const GripCase& c, std::ostream* os) {
  *os << c.name;
}

// Maximum 4, default 1.
const GripCase kGripCases[] = {
    {"Accepted", L"2\n", KyRt::kNorm, 2, 1},
    {"Zero", L"0\n", KyRt::kNorm, 0, 1},
    {"Maximum", L"4\n", KyRt::kNorm, 4, 1},
    {"RefusedSilently", L"3\n-1\n5\n2\n", KyRt::kNorm, 2, 4},
    {"EnterGivesTheDefault", L"\n", KyRt::kNorm, 1, 1},
    {"Cancel", L"3\n^C\n", KyRt::kCancel, -100, 2},
};

class PromptGripCount : public PromptSession, public ::testing::WithParamInterface<GripCase> {};

// The value 3 lies inside the range 0 to 4 and is refused all the same, so a plain range check
// would not be enough.
TEST_P(PromptGripCount, OutOfRangeAndThreeAreAskedAgain) {
  const GripCase& c = GetParam();
  Answer a;
  KyAePromptState state;
  InputPrompt prompt;
  const std::wstring out = runPrompt(
      [&] { a.status = prompt.getGripCount(state, a.value, 4, 1, kStrKeyPointPrompt, false); },
      c.answers);
  EXPECT_EQ(a.status, c.status) << kyutToUtf8(out);
  EXPECT_EQ(a.value, c.count);
  // Each prompt shows the default in brackets and a refusal prints no message, so counting <1>
  // counts the prompts.
  EXPECT_EQ(count(out, L"<1>"), c.asks) << kyutToUtf8(out);
  // A typed count goes to the caller alone. The preset in the state stays 0, unlike the count that
  // comes from a tool.
  EXPECT_EQ(state.presetGripCount, 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, PromptGripCount, ::testing::ValuesIn(kGripCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The last argument true takes the default at once. No answers are supplied, and the transcript
// must show the echoed command alone.
TEST_F(PromptSession, TakingTheDefaultAsksNothing) {
  Answer a;
  KyAePromptState state;
  InputPrompt prompt;
  const std::wstring out = runPrompt(
      [&] { a.status = prompt.getGripCount(state, a.value, 4, 2, kStrKeyPointPrompt, true); }, L"");
  EXPECT_EQ(a.status, KyRt::kNorm);
  EXPECT_EQ(a.value, 2);
  EXPECT_EQ(out, L"Command: TPROMPT\n");
}

class PromptToolGripCount : public PaletteToolSession {};

// The tool's value is outside data: it obeys the rules typed input obeys.
TEST_F(PromptToolGripCount, TheExecutingToolAnswersWithoutAsking) {
  // A value that typing would refuse can't be asked again here, so the default 1 takes its place:
  // 3, 5 and -2 all become 1, while 0, 2 and 4 pass as they are.
  const struct {
    long grips;
    int count;
  } cases[] = {{2, 2}, {0, 0}, {4, 4}, {3, 1}, {5, 1}, {-2, 1}};
  for (const auto& c : cases) {
    setTool(c.grips);
    Answer a;
    KyAePromptState state;
    // Without a tool in the state getGripCount would ask, and no answer is waiting. The tool is
    // set before the state is built.
    ASSERT_TRUE(state.executingTool().hasTool());
    InputPrompt prompt;
    const std::wstring out = runPrompt(
        [&] { a.status = prompt.getGripCount(state, a.value, 4, 1, kStrKeyPointPrompt, false); },
        L"");
    EXPECT_EQ(a.status, KyRt::kNorm) << c.grips;
    EXPECT_EQ(a.value, c.count) << c.grips;
    // The state receives the count after the rules were applied and not the raw tool value: a tool
    // with 5 grips leaves 1 here.
    EXPECT_EQ(state.presetGripCount, static_cast<std::uint32_t>(c.count)) << c.grips;
    EXPECT_EQ(out, L"Command: TPROMPT\n");
  }
}
