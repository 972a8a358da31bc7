// Picking one parameter or one action and choosing a key point, through the command line, and a
// whole dialogue answered by a script.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "ky/kydbdyn.h"
#include "ky/kydbdynelem.h"
#include "ky/kydbents.h"
#include "ky/kydbsymtb.h"
#include "kyhost/kyedctl.h"

#include "authoring/prompt/KyAeAuthoringPrompt.h"
#include "editor/prompt/KyAePromptInput.h"
#include "prompt_test_support.h"

using namespace KyAeRes;

namespace {

// The tests call the pick operations of this prompt directly and never its run loop, so step and
// isDone have no part in the results.
class PickPrompt : public KyAeAuthoringPrompt {
 protected:
  int step() override { return KyRt::kNorm; }
  bool isDone() override { return doneAfter(1); }
};

// As the search goes on behind each hit, the part must not be empty, or the loop would stay on one
// spot for ever.
size_t count(const std::wstring& text, const std::wstring& part) {
  size_t n = 0;
  for (size_t p = text.find(part); p != std::wstring::npos; p = text.find(part, p + part.size()))
    ++n;
  return n;
}

// Removes newlines at the front alone, so a prompt is found however the transcript starts its
// line. A text of nothing but newlines gives an empty string, which count must not be given.
std::wstring trimmed(const std::wstring& s) {
  const size_t b = s.find_first_not_of(L'\n');
  return b == std::wstring::npos ? std::wstring() : s.substr(b);
}

}  // namespace

class PromptPick : public PromptSession {
 protected:
  void SetUp() override {
    PromptSession::SetUp();
    linear_ = append(new KyDbBlockLinearParameterEntity);
    xy_ = append(new KyDbBlockXYParameterEntity);
    move_ = append(new KyDbBlockMoveActionEntity);
    line_ = append(new KyDbLine(KyGePoint3d(0, 0, 0), KyGePoint3d(1, 1, 0)));
    allowedParameters_.append(kKyAeParamLinear);
    allowedParameters_.append(kKyAeParamXY);
    allowedActions_.append(kKyAeActionMove);
  }
  // Builds the typed answer that picks an entity, such as #E. A point can be added behind it, as
  // in @2,3, to say where the entity was picked.
  static std::wstring pick(KyDbObjectId id) { return L"#" + id.handle().toString(); }

  KyDbObjectId linear_, xy_, move_, line_;
  KyArray<int> allowedParameters_, allowedActions_;
  KyDbObjectIdArray ids_;
  // No kind used here is 99, so the value shows whether a pick has written the kind.
  std::uint32_t kind_ = 99;
  int status_ = 0;
};

// Four answers make four prompts: Enter on the empty list, the line, the action, and at last the
// linear parameter. The line and the action are the two wrong picks; Enter prints no message.
TEST_F(PromptPick, AParameterPickKeepsItsPointAndRefusesOtherObjects) {
  PickPrompt prompt;
  const std::wstring out = runPrompt(
      [&] { status_ = prompt.pickParameter(ids_, kind_, allowedParameters_, kStrNotAnAction); },
      L"\n" + pick(line_) + L"\n" + pick(move_) + L"\n" + pick(linear_) + L"@2,3\n");
  // Stops the test on a failed pick, so that the list is not read when it may be empty.
  ASSERT_EQ(status_, KyRt::kNorm) << kyutToUtf8(out);
  EXPECT_EQ(kind_, kKyAeParamLinear);
  ASSERT_EQ(ids_.length(), 1);
  EXPECT_EQ(ids_[0], linear_);
  EXPECT_DOUBLE_EQ(prompt.lastPickedPoint().x, 2);
  EXPECT_DOUBLE_EQ(prompt.lastPickedPoint().y, 3);
  // Enter with nothing picked yet asks again; each wrong pick prints the caller's message.
  EXPECT_EQ(count(out, trimmed(res(kStrPickParameter))), 4u) << kyutToUtf8(out);
  EXPECT_EQ(count(out, trimmed(res(kStrNotAnAction))), 2u) << kyutToUtf8(out);
}

// The linear parameter is a parameter, but its kind is missing from the list passed in. It is
// refused once with the message, and the XY parameter is then taken.
TEST_F(PromptPick, AParameterOfAKindNotAllowedIsAWrongPick) {
  PickPrompt prompt;
  KyArray<int> onlyXY;
  onlyXY.append(kKyAeParamXY);
  const std::wstring out =
      runPrompt([&] { status_ = prompt.pickParameter(ids_, kind_, onlyXY, kStrNotAnAction); },
                pick(linear_) + L"\n" + pick(xy_) + L"\n");
  ASSERT_EQ(status_, KyRt::kNorm);
  EXPECT_EQ(kind_, kKyAeParamXY);
  EXPECT_EQ(count(out, trimmed(res(kStrNotAnAction))), 1u);
}

TEST_F(PromptPick, EnterEndsAPickOnlyWhenTheListHoldsOne) {
  PickPrompt prompt;
  // The list is filled beforehand, as when a dialogue comes back to a question that was already
  // answered.
  ids_.append(xy_);
  runPrompt(
      [&] { status_ = prompt.pickParameter(ids_, kind_, allowedParameters_, kStrNotAnAction); },
      L"\n");
  EXPECT_EQ(status_, KyRt::kNorm);
  EXPECT_EQ(ids_.length(), 1);
  // Enter accepts the list as it stands and doesn't work out the kind of what it holds. The caller
  // must already know it.
  EXPECT_EQ(kind_, 99u);

  // The list still holds a parameter, yet Enter ends the action pick too: what counts is that an
  // entry is there, not what sort of object it is.
  runPrompt([&] { status_ = prompt.pickAction(ids_, kind_, allowedActions_); }, L"\n");
  EXPECT_EQ(status_, KyRt::kNorm);
  EXPECT_EQ(ids_.length(), 1);

  // Emptied so that the cancelled picks can show that they leave nothing in the list.
  ids_.setLogicalLength(0);
  runPrompt(
      [&] { status_ = prompt.pickParameter(ids_, kind_, allowedParameters_, kStrNotAnAction); },
      L"^C\n");
  EXPECT_EQ(status_, KyRt::kCancel);
  runPrompt([&] { status_ = prompt.pickAction(ids_, kind_, allowedActions_); }, L"^C\n");
  EXPECT_EQ(status_, KyRt::kCancel);
  EXPECT_EQ(ids_.length(), 0);
  // Looked at after both Enter and cancel, so a selection set left open on either way out would be
  // counted here.
  EXPECT_EQ(kyedHostOpenSelectionSets(), 0);
}

// pickAction takes no message from its caller and prints its own for a wrong object. The line and
// the parameter give two of them, while the Enter on the empty list just asks again.
TEST_F(PromptPick, AnActionPickTakesTheFirstActionOfAnAllowedKind) {
  PickPrompt prompt;
  const std::wstring out =
      runPrompt([&] { status_ = prompt.pickAction(ids_, kind_, allowedActions_); },
                L"\n" + pick(line_) + L"\n" + pick(linear_) + L"\n" + pick(move_) + L"\n");
  ASSERT_EQ(status_, KyRt::kNorm) << kyutToUtf8(out);
  EXPECT_EQ(kind_, kKyAeActionMove);
  ASSERT_EQ(ids_.length(), 1);
  EXPECT_EQ(ids_[0], move_);
  EXPECT_EQ(count(out, trimmed(res(kStrNotAnAction))), 2u) << kyutToUtf8(out);
  EXPECT_EQ(kyedHostOpenSelectionSets(), 0);
}

// ---- Key points --------------------------------------------------------------------------------

struct KeyPointCase {
  const char* name;
  std::uint32_t parameterKind;
  const wchar_t* answers;
  int status;
  // Compared with the key point in the prompt's state after the answer. A cancel leaves the start
  // point there.
  std::uint32_t keyPoint;
  bool monitorLeft;  // still a monitor of the document after the answer
};

void PrintTo(const KeyPointCase& c, std::ostream* os) {
  *os << c.name;
}

// Marks a case whose key point is not compared, neither in the state nor in what the helper shows.
constexpr std::uint32_t kUncheckedKeyPoint = 0xFFFFFFFFu;

// A keyword answers -5005 with the key point chosen, as a keyword step of a dialogue does.
const KeyPointCase kKeyPointCases[] = {
    {"XcornerOfXY", kKyAeParamXY, L"X\n", KyRt::kKeyword, kKyAeKeyPointXCorner, true},
    {"YcornerOfXY", kKyAeParamXY, L"y\n", KyRt::kKeyword, kKyAeKeyPointYCorner, true},
    {"SecondOfLinear", kKyAeParamLinear, L"S\n", KyRt::kKeyword, kKyAeKeyPointEnd, true},
    {"BaseOfLinear", kKyAeParamLinear, L"_Base\n", KyRt::kKeyword, kKyAeKeyPointStart, true},
    // Enter keeps the key point offered, whatever the local name of the default says.
    {"EnterKeepsTheOffer", kKyAeParamLinear, L"\n", KyRt::kNorm, kKyAeKeyPointStart, true},
    // Which key point a picked point stands for needs the parameter's geometry: not checked.
    {"APickedPointAnswersNormAndRemovesTheMonitor", kKyAeParamXY, L"1,1\n", KyRt::kNorm,
     kUncheckedKeyPoint, false},
    {"Cancel", kKyAeParamXY, L"^C\n", KyRt::kCancel, kKyAeKeyPointStart, true},
};

class PromptKeyPoint : public PromptPick, public ::testing::WithParamInterface<KeyPointCase> {};

TEST_P(PromptKeyPoint, TheAnswerSelectsTheKeyPoint) {
  const KeyPointCase& c = GetParam();
  // Despite its name this holds the whole transcript of the run. It stands outside the block
  // because it is searched after the prompt object is gone.
  std::wstring prompt;
  {
    PickPrompt p;
    prompt = runPrompt(
        [&] {
          status_ = p.getKeyPoint(c.parameterKind == kKyAeParamXY ? xy_ : linear_, c.parameterKind);
        },
        c.answers);
    EXPECT_EQ(status_, c.status) << kyutToUtf8(prompt);
    if (c.keyPoint != kUncheckedKeyPoint) {
      EXPECT_EQ(p.state().keyPoint, c.keyPoint);
    }
    // The helper must still exist after the call, also after a cancel, since the checks below read
    // through it.
    ASSERT_NE(p.keyPointHelper(), nullptr);
    // The helper's own flag and the document's list of monitors are checked side by side, as one
    // could change without the other.
    EXPECT_EQ(p.keyPointHelper()->registered(), c.monitorLeft);
    EXPECT_EQ(doc()->inputPointManager()->pointMonitors().size(), c.monitorLeft ? 1u : 0u);
    // The shown key point is compared where the dialogue goes on with the monitor in place. After
    // a cancel, or once a picked point has removed the monitor, it is not looked at.
    if (c.status != KyRt::kCancel && c.monitorLeft && c.keyPoint != kUncheckedKeyPoint) {
      EXPECT_EQ(p.keyPointHelper()->shownKeyPoint(), c.keyPoint);
    }
  }
  // The prompt takes its cursor with it.
  EXPECT_TRUE(doc()->inputPointManager()->pointMonitors().empty());
  // The same starting key point is offered under two names: Base for an XY parameter and Start for
  // a linear one.
  const bool xy = c.parameterKind == kKyAeParamXY;
  CString shown;
  shown.Format(res(xy ? kStrKeyPointPromptXY : kStrKeyPointPrompt).c_str(),
               (L" <" + res(xy ? kStrKeyPointBase : kStrKeyPointStart) + L">").c_str());
  EXPECT_NE(prompt.find(trimmed(std::wstring(shown))), std::wstring::npos) << kyutToUtf8(prompt);
}

INSTANTIATE_TEST_SUITE_P(Cases, PromptKeyPoint, ::testing::ValuesIn(kKeyPointCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- A whole dialogue --------------------------------------------------------------------------

namespace {

// Asks where the parameter goes, the parameter, the key point it moves by, the action that acts
// on it and the objects the action takes, then commits once. Each pick shows its own message
// when the script picks the wrong object first.
class DialoguePrompt : public KyAeAuthoringPrompt {
 public:
  KyArray<int> allowedParameters, allowedActions;
  KyDbObjectIdArray exclusions, objects;
  KyGePoint3d location;
  // Kept apart because run returns a single status for the whole dialogue, and the keyword answer
  // in the middle would not be visible in it.
  int keyPointStatus = 0;
  int finishes = 0;

 protected:
  // The counter steps_ selects the question. It isn't advanced here but by the run loop, which
  // also moves on after a keyword, so the keyword answer of question 2 leads to question 3.
  int step() override {
    switch (steps_) {
      case 0:
        return kyAeGetPlanarPoint(L"\nSpecify the parameter location: ", location);
      case 1:
        // The picks write straight into state_, which run hands back to its caller. That is how
        // the results outlive the prompt.
        return pickParameter(state_.parameterIds, state_.parameterKind, allowedParameters,
                             kStrNotAParameter);
      case 2:
        // Reads the parameter that the question before has stored, so these two cannot change
        // places.
        keyPointStatus = getKeyPoint(state_.parameterIds[0], state_.parameterKind);
        return keyPointStatus;
      case 3:
        return pickAction(state_.actionIds, state_.actionKind, allowedActions);
      default:
        return getObjectSelection(objects, exclusions, nullptr, true);
    }
  }
  // Five questions, with steps_ from 0 to 4. The number must grow with the switch in step, or a
  // new last question would never be asked.
  bool isDone() override { return doneAfter(5); }
  Zelv::ErrorStatus finish() override {
    ++finishes;
    return Zelv::eOk;
  }
};

// The dialogue's command: the answers come from a script, not from a test's typing.
DialoguePrompt* gDialogue = nullptr;
// The host calls the command as a plain function without arguments, so the prompt and its state
// reach it through globals. Both must be set before the script is typed.
KyAePromptState* gDialogueState = nullptr;
int gDialogueStatus = 0;
bool gDialogueFromScript = false;
void runDialogue() {
  // Has to be read while the command is running; the test looks at the result after the host has
  // gone idle.
  gDialogueFromScript = (kyedHostCmdActive() & 4) != 0;
  gDialogueStatus = gDialogue->run(*gDialogueState);
}

// Reads in binary mode so that the bytes come through unchanged for the exact comparison. A
// missing file is reported by name and gives an empty string; an ASSERT can't be used in a
// function that returns a value.
std::string readData(const char* name) {
  std::ifstream in(std::string(KY_TEST_SOURCE_DIR) + "/tests/editor/data/" + name,
                   std::ios::binary);
  EXPECT_TRUE(in) << name;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

// The script names the entities by the handles a fresh drawing gives them in this fixture.
TEST_F(PromptPick, AScriptedDialogueShowsEachPromptAndAnswerInTheTranscript) {
  // The handles are checked first, so a change in the fixture is reported here and not as a
  // puzzling difference in the transcript.
  ASSERT_EQ(pick(xy_), L"#E");
  ASSERT_EQ(pick(move_), L"#F");
  ASSERT_EQ(pick(line_), L"#10");
  // Declared outside the block, so the results can be checked once the prompt has been destroyed.
  KyAePromptState state;
  {
    DialoguePrompt prompt;
    prompt.allowedParameters = allowedParameters_;
    prompt.allowedActions = allowedActions_;
    // Sets the action aside for the object selection of the last question.
    prompt.exclusions.append(move_);
    gDialogue = &prompt;
    gDialogueState = &state;
    kyedHostAddBuiltin(L"TDIALOGUE", &runDialogue);
    const size_t m = mark();
    kyedHostType(doc(), kyutFromUtf8(readData("prompt_dialogue.scr")).c_str(), true);
    kyedHostRunUntilIdle();
    const std::wstring out = since(m);
    // The command and the pointers are cleared before the first ASSERT that follows, since a
    // failing ASSERT leaves the test at once and would leave the globals pointing at a dead
    // prompt.
    kyedHostRemoveBuiltin(L"TDIALOGUE");
    gDialogue = nullptr;
    gDialogueState = nullptr;

    EXPECT_EQ(kyutToUtf8(out), readData("prompt_dialogue.expected"));
    EXPECT_TRUE(gDialogueFromScript);
    ASSERT_EQ(gDialogueStatus, KyRt::kNorm);
    EXPECT_EQ(prompt.finishes, 1);
    EXPECT_DOUBLE_EQ(prompt.location.x, 4);
    EXPECT_DOUBLE_EQ(prompt.location.y, 5);
    // The key point was answered by a keyword, and the dialogue still went on to its commit.
    EXPECT_EQ(prompt.keyPointStatus, KyRt::kKeyword);
    // The location typed first, 4,5, and the point of a pick, 2,3, are kept separately.
    EXPECT_DOUBLE_EQ(prompt.lastPickedPoint().x, 2);
    EXPECT_DOUBLE_EQ(prompt.lastPickedPoint().y, 3);
    // The action, picked again among the objects, is set aside.
    ASSERT_EQ(prompt.objects.length(), 1);
    EXPECT_EQ(prompt.objects[0], line_);
  }
  ASSERT_EQ(state.parameterIds.length(), 1);
  EXPECT_EQ(state.parameterIds[0], xy_);
  EXPECT_EQ(state.parameterKind, kKyAeParamXY);
  ASSERT_EQ(state.actionIds.length(), 1);
  EXPECT_EQ(state.actionIds[0], move_);
  EXPECT_EQ(state.actionKind, kKyAeActionMove);
  EXPECT_EQ(state.keyPoint, kKyAeKeyPointXCorner);
  EXPECT_EQ(kyedHostOpenSelectionSets(), 0);
  // The prompt takes its cursor with it.
  EXPECT_TRUE(doc()->inputPointManager()->pointMonitors().empty());
}
