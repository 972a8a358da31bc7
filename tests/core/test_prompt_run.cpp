// The run loop of every prompt: steps until the dialogue is done, cancelled or failed, one
// commit on success, the circular-dependency dialog, and the state handed back on every path.
#include <gtest/gtest.h>

#include <vector>

#include "ky/kyui.h"
#include "kyhost/kyhostui.h"

#include "editor/prompt/KyAePrompt.h"
#include "prompt_test_support.h"

namespace {

// Answers its scripted statuses in turn; each step leaves a trace in the state.
class ScriptedPrompt : public KyAePrompt {
 public:
  ScriptedPrompt(std::vector<int> statuses, std::uint32_t doneAfterSteps, int finishStatus)
      : statuses_(std::move(statuses)), n_(doneAfterSteps), finishStatus_(finishStatus) {}
  int steps = 0;
  int finishes = 0;
  bool jumpCounter = false;  // a step that advances the counter past N itself

 protected:
  int step() override {
    state_.presetGripCount += 1;
    if (jumpCounter) steps_ += 5;
    const int s = statuses_.at(static_cast<size_t>(steps++));
    return s;
  }
  bool isDone() override { return doneAfter(n_); }
  Zelv::ErrorStatus finish() override {
    ++finishes;
    return static_cast<Zelv::ErrorStatus>(finishStatus_);
  }

 private:
  std::vector<int> statuses_;
  std::uint32_t n_;
  int finishStatus_;
};

struct RunCase {
  const char* name;
  std::vector<int> statuses;
  std::uint32_t n;
  int finishStatus;
  int result;
  int steps;
  int finishes;
};

const RunCase kRunCases[] = {
    {"OneStep", {KyRt::kNorm}, 1, 0, KyRt::kNorm, 1, 1},
    {"RejectThenNormal", {KyRt::kReject, KyRt::kNorm}, 2, 0, KyRt::kNorm, 2, 1},
    {"KeywordThenNormal", {KyRt::kKeyword, KyRt::kNorm}, 2, 0, KyRt::kNorm, 2, 1},
    {"EnterAfterTheOthers", {KyRt::kNorm, KyRt::kNone, KyRt::kNorm}, 3, 0, KyRt::kNorm, 3, 1},
    // Done on a status that is not success commits nothing and does not pass for success.
    {"DoneOnEnter", {KyRt::kKeyword, KyRt::kNone}, 2, 0, KyRt::kError, 2, 0},
    {"DoneOnReject", {KyRt::kReject}, 1, 0, KyRt::kError, 1, 0},
    {"FailEnds", {KyRt::kNorm, KyRt::kFail}, 3, 0, KyRt::kFail, 2, 0},
    {"CancelEnds", {KyRt::kCancel}, 2, 0, KyRt::kCancel, 1, 0},
    {"ErrorEnds", {KyRt::kNorm, KyRt::kError}, 2, 0, KyRt::kError, 2, 0},
    {"FinishFails", {KyRt::kNorm}, 1, Zelv::eInvalidInput, KyRt::kError, 1, 1},
    {"DoneBeforeAnyStep", {}, 0, 0, KyRt::kCancel, 0, 0},
};

void PrintTo(const RunCase& c, std::ostream* os) {
  *os << c.name;
}

class PromptRun : public PromptSession, public ::testing::WithParamInterface<RunCase> {};

}  // namespace

TEST_P(PromptRun, StepsUntilDoneAndCommitsOnceOnSuccess) {
  const RunCase& c = GetParam();
  ScriptedPrompt prompt(c.statuses, c.n, c.finishStatus);
  KyAePromptState state;
  state.presetGripCount = 100;
  state.parameterKind = 7;
  EXPECT_EQ(prompt.run(state), c.result);
  EXPECT_EQ(prompt.steps, c.steps);
  EXPECT_EQ(prompt.finishes, c.finishes);
  // The state went in and came back, also after a cancel or a failure.
  EXPECT_EQ(state.presetGripCount, 100u + static_cast<unsigned>(c.steps));
  EXPECT_EQ(state.parameterKind, 7u);
  EXPECT_TRUE(KyHostUi::get().log().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, PromptRun, ::testing::ValuesIn(kRunCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PromptSession, ACircularDependencyShowsItsDialogOnceAndFails) {
  expectDialog(L"Block.CircularReference", 1001);
  ScriptedPrompt prompt({KyRt::kNorm}, 1, 20057);
  KyAePromptState state;
  EXPECT_EQ(prompt.run(state), KyRt::kError);
  EXPECT_EQ(prompt.finishes, 1);
  const auto& log = KyHostUi::get().log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].kind, L"task");
  EXPECT_EQ(log[0].name, L"Block.CircularReference");
  EXPECT_EQ(KyHostUi::get().pendingAnswers(), 0u);
}

TEST_F(PromptSession, ACounterThatPassedItsLimitStillEndsTheDialogue) {
  ScriptedPrompt prompt({KyRt::kNorm, KyRt::kNorm, KyRt::kNorm}, 2, 0);
  prompt.jumpCounter = true;
  KyAePromptState state;
  EXPECT_EQ(prompt.run(state), KyRt::kNorm);
  EXPECT_EQ(prompt.steps, 1);
  EXPECT_EQ(prompt.finishes, 1);
}

TEST_F(PromptSession, RunStartsAgainFromTheCallersState) {
  ScriptedPrompt prompt({KyRt::kNorm, KyRt::kNorm}, 1, 0);
  KyAePromptState state;
  EXPECT_EQ(prompt.run(state), KyRt::kNorm);
  state.presetGripCount = 40;
  EXPECT_EQ(prompt.run(state), KyRt::kNorm);
  EXPECT_EQ(state.presetGripCount, 41u);
  EXPECT_EQ(prompt.finishes, 2);
}
