// Task dialogs and message boxes answered from the queue.
#include "host_session.h"
#include "ky/kyed.h"
#include "kydigest.h"
#include "table_case.h"
#include "ky/kyui.h"
#include "kyhost/kyhostui.h"

namespace {

using kytest::PrintTo;

using Ui = HostSession;

// Takes the placeholders as a flat list of name and text in turn, so {"Number", "3"} counts as one
// pair. Returns -1 when the load is refused, which none of the expected answers here uses, and
// leaves the common buttons alone when buttons is 0.
int show(const wchar_t* name, std::vector<const wchar_t*> pairs = {}, int buttons = 0) {
  PuHostTaskDialog d;
  if (!d.loadFromFile(kPuTaskDialogResource, name, pairs.data(),
                      static_cast<int>(pairs.size() / 2)))
    return -1;
  if (buttons) d.setCommonButtons(buttons);
  return d.showDialog();
}

// An answer waits for its own dialog name, not for its place in the whole queue: CircularReference
// takes 1002 although it was queued second. The two answers for the other name are then used in
// order, 1001 before 2, and case doesn't matter.
TEST_F(Ui, QueuedAnswersGoToTheirDialogsInOrder) {
  expectDialog(L"KyAuthEnviron.ParameterChangesNotSaved", 1001);
  expectDialog(L"Block.CircularReference", 1002);
  expectDialog(L"KyAuthEnviron.ParameterChangesNotSaved", 2);
  EXPECT_EQ(show(L"Block.CircularReference"), 1002);
  EXPECT_EQ(show(L"kyauthenviron.parameterchangesnotsaved", {L"Number", L"3"}, 8), 1001);
  EXPECT_EQ(show(L"KyAuthEnviron.ParameterChangesNotSaved"), 2);
  EXPECT_EQ(KyHostUi::get().pendingAnswers(), 0u);
  const auto& log = KyHostUi::get().log();
  ASSERT_EQ(log.size(), 3u);
  // The log keeps the name as the caller spelled it, even though the match ignored case.
  EXPECT_EQ(log[1].name, L"kyauthenviron.parameterchangesnotsaved");
  ASSERT_EQ(log[1].placeholders.size(), 1u);
  EXPECT_EQ(log[1].placeholders[0].first, L"Number");
  EXPECT_EQ(log[1].placeholders[0].second, L"3");
  EXPECT_EQ(log[1].buttons, 8);
  EXPECT_TRUE(log[1].answered);
}

// Without a queued answer the dialog can't wait for anyone, so it cancels and leaves a diagnostic
// that names it.
TEST_F(Ui, UnansweredDialogCancelsAndIsADiagnostic) {
  EXPECT_EQ(show(L"Block.CircularReference"), IDCANCEL);
  auto d = takeDiagnostics(KyDiag::kUnansweredDialog);
  ASSERT_EQ(d.size(), 1u);
  EXPECT_NE(d[0].text.find(L"Block.CircularReference"), std::wstring::npos);
  ASSERT_EQ(KyHostUi::get().log().size(), 1u);
  EXPECT_FALSE(KyHostUi::get().log()[0].answered);
}

// Covers another resource, a null placeholder text, an empty name, and a count of 2 without an
// array. After a refused load showDialog cancels without logging a dialog, but the refusals do
// leave something in the transcript.
TEST_F(Ui, BadLoadsAreRefusedAndShowNothing) {
  PuHostTaskDialog d;
  size_t m = mark();
  EXPECT_FALSE(d.loadFromFile(L"/Other;component/X.xaml", L"Block.CircularReference", nullptr, 0));
  EXPECT_EQ(d.showDialog(), IDCANCEL);
  const wchar_t* nullText[] = {L"Number", nullptr};
  EXPECT_FALSE(d.loadFromFile(kPuTaskDialogResource, L"X", nullText, 1));
  EXPECT_FALSE(d.loadFromFile(kPuTaskDialogResource, L"", nullptr, 0));
  EXPECT_FALSE(d.loadFromFile(kPuTaskDialogResource, L"X", nullptr, 2));
  EXPECT_TRUE(KyHostUi::get().log().empty());
  EXPECT_FALSE(since(m).empty());
}

TEST_F(Ui, MessageBoxesAreAcknowledgedUnlessAnswered) {
  EXPECT_EQ(AfxMessageBox(L"First", MB_ICONERROR), IDOK);
  // Answers for message boxes are queued under this fixed name, whatever the text of the box.
  expectDialog(L"AfxMessageBox", IDNO);
  EXPECT_EQ(AfxMessageBox(L"Second?", MB_YESNO | MB_ICONQUESTION), IDNO);
  const auto& log = KyHostUi::get().log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].text, L"First");
  EXPECT_EQ(log[0].icon, static_cast<int>(MB_ICONERROR));
  EXPECT_FALSE(log[0].answered);
  // The style passed in is split: the buttons are logged without the icon bits that came with
  // them.
  EXPECT_EQ(log[1].buttons, static_cast<int>(MB_YESNO));
  EXPECT_TRUE(log[1].answered);
}

// Every message box and task dialog is shown in the transcript in one format: its title, its
// text and its buttons with the answer taken.
struct ShownCase {
  const char* name;
  // A plain function pointer, so the lambdas in the table can't capture anything.
  int (*show)();
  const wchar_t* queued;  // the dialog name an answer is queued for; null: none
  // Serves twice: it is the answer queued, when there is one, and the result expected from show.
  int answer;
  std::wstring shown;
};

class DialogTranscript : public Ui, public ::testing::WithParamInterface<ShownCase> {};

TEST_P(DialogTranscript, ShowsTitleTextButtonsAndTheAnswer) {
  const ShownCase& c = GetParam();
  if (c.queued) expectDialog(c.queued, c.answer);
  // Marked after the answer is queued and just before the dialog is shown, because the transcript
  // is compared as a whole.
  size_t m = mark();
  EXPECT_EQ(c.show(), c.answer);
  EXPECT_EQ(since(m), c.shown);
  // An unanswered task dialog is a diagnostic as well; an unanswered message box is not.
  const bool task = KyHostUi::get().log().back().kind == L"task";
  // The condition groups as (not queued and task): message_box_acknowledged has nothing queued but
  // is no task dialog, so it expects 0, while task_dialog_unanswered expects 1.
  EXPECT_EQ(takeDiagnostics(KyDiag::kUnansweredDialog).size(), !c.queued && task ? 1u : 0u);
}

// The first case begins its text with a newline, yet no blank line appears under the title, so
// leading line breaks are dropped from what is shown.
INSTANTIATE_TEST_SUITE_P(
    Table, DialogTranscript,
    ::testing::Values(
        ShownCase{"message_box_acknowledged",
                  [] { return AfxMessageBox(L"\nThe block B1 cannot be saved.", MB_ICONWARNING); },
                  nullptr, IDOK,
                  L"=== zelv ===\nThe block B1 cannot be saved.\nButtons: OK -- answer: OK "
                  L"(nothing queued)\n"},
        ShownCase{"message_box_answered",
                  [] { return AfxMessageBox(L"Discard the changes?", MB_YESNO | MB_ICONQUESTION); },
                  L"AfxMessageBox", IDNO,
                  L"=== zelv ===\nDiscard the changes?\nButtons: Yes | No -- answer: No\n"},
        ShownCase{
            "task_dialog_with_its_placeholder_and_cancel",
            [] {
              // Passing 8 is what adds Cancel after the dialog's own two buttons; the case below
              // passes no common buttons and lists just those two.
              return show(L"KyAuthEnviron.ChangesNotSaved", {L"BlockorDrawingName", L"B1"}, 8);
            },
            L"KyAuthEnviron.ChangesNotSaved", IDCANCEL,
            L"=== Block - Changes not saved ===\nSave the changes to B1?\nButtons: Save the "
            L"changes | Discard the changes | Cancel -- answer: Cancel\n"},
        ShownCase{"task_dialog_second_button",
                  [] {
                    return show(L"KyAuthEnviron.ParameterChangesNotSaved", {L"Number", L"3"});
                  },
                  L"KyAuthEnviron.ParameterChangesNotSaved", 1002,
                  L"=== Block - Save parameter changes ===\nThe block has 3 reference(s). Saving "
                  L"may change the values of their parameters.\nButtons: Save the changes | "
                  L"Discard the changes -- answer: Discard the changes\n"},
        ShownCase{"task_dialog_unanswered",
                  [] { return show(L"KyBlock.AnnotivePropertyChanged", {}, 8); }, nullptr, IDCANCEL,
                  L"=== Block - Annotative property changed ===\nThe annotative property of the "
                  L"block changed; its references change with it when it is saved.\nButtons: "
                  L"Save the changes | Discard the changes | Cancel -- answer: Cancel (nothing "
                  L"queued)\n"},
        ShownCase{"task_dialog_the_resource_does_not_describe",
                  [] {
                    // For a dialog that the resource doesn't describe, the name stands in for the
                    // title, the placeholders are listed as the text, and the answer appears as
                    // its bare number.
                    return show(L"Test.Own", {L"Name", L"x"});
                  },
                  L"Test.Own", 7, L"=== Test.Own ===\nName: x\nButtons: (none) -- answer: 7\n"}),
    kytest::ByName());

int gAnswer = 0;
void askCircular() {
  gAnswer = show(L"Block.CircularReference");
}

// The directive queues the answer 1001 and the ASK line then uses it, so the order of the two
// lines matters. Typing only supplies input; it is worked through by the run until idle.
TEST_F(Ui, ScriptDirectiveQueuesATaskAnswer) {
  kyedHostAddBuiltin(L"ASK", askCircular);
  size_t m = mark();
  kyedHostType(doc(), L"@task Block.CircularReference 1001\nASK\n", true);
  kyedHostRunUntilIdle();
  EXPECT_EQ(gAnswer, 1001);
  // The directive is not input; the dialog it answered is shown with that answer.
  EXPECT_EQ(
      since(m),
      L"Command: ASK\n=== Circular reference ===\nThe change would make elements of the block "
      L"depend on themselves; it was not made.\nButtons: Close -- answer: Close\n");
  // The same directive without its number must queue nothing and leave one diagnostic.
  kyedHostType(doc(), L"@task Block.CircularReference\n", true);
  kyedHostRunUntilIdle();
  // The mark is still the one from the start of the test, so the message is searched for rather
  // than compared with the whole transcript.
  EXPECT_NE(since(m).find(L"@task takes a dialog name and a numeric answer"), std::wstring::npos);
  EXPECT_EQ(KyHostUi::get().pendingAnswers(), 0u);
  EXPECT_EQ(takeDiagnostics(KyDiag::kOther).size(), 1u);
}

// A directive that cannot be run is an error, and no word of its line is run as a command:
// the line after it runs, once.
struct BadDirectiveCase {
  const char* name;
  const wchar_t* line;
  const wchar_t* said;
};

// The cases vary only the bad line; the line after it is always MARK, which counts its own runs.
class BadDirective : public HostSession, public ::testing::WithParamInterface<BadDirectiveCase> {};

int gMarks = 0;
// Shares its name with the fixture's mark, so the test below has to write ::mark and
// HostSession::mark to tell them apart.
void mark() {
  ++gMarks;
}

// The count must be exactly 1: 0 would mean that the bad directive swallowed the next line, and 2
// that the MARK inside "@task Block.Save 1001 MARK" had been run as well.
TEST_P(BadDirective, IsADiagnosticAndRunsNothingOfItsLine) {
  const BadDirectiveCase& c = GetParam();
  kyedHostAddBuiltin(L"MARK", ::mark);
  // The counter is global and outlives each case, so it starts again from 0.
  gMarks = 0;
  size_t m = HostSession::mark();
  kyedHostType(doc(), (std::wstring(c.line) + L"\nMARK\n").c_str(), true);
  kyedHostRunUntilIdle();
  const std::wstring shown = since(m);
  EXPECT_NE(shown.find(c.said), std::wstring::npos) << kytest::narrow(shown);
  EXPECT_EQ(gMarks, 1) << kytest::narrow(shown);
  // Catches leftover words such as Block.Save being tried as commands.
  EXPECT_EQ(shown.find(L"Unknown command"), std::wstring::npos) << kytest::narrow(shown);
  EXPECT_EQ(KyHostUi::get().pendingAnswers(), 0u);
  auto d = takeDiagnostics(KyDiag::kOther);
  ASSERT_EQ(d.size(), 1u);
  EXPECT_NE(d[0].text.find(L"script directive not run"), std::wstring::npos);
}

constexpr wchar_t kTaskUsage[] = L"@task takes a dialog name and a numeric answer";

// The out-of-range number, 99999999999, is all digits but doesn't fit a 32-bit int, whose largest
// value is 2147483647. It must be refused like "12x", not cut down to some other answer.
INSTANTIATE_TEST_SUITE_P(
    Table, BadDirective,
    ::testing::Values(
        BadDirectiveCase{"TaskAlone", L"@task", kTaskUsage},
        BadDirectiveCase{"TaskWithoutAnswer", L"@task Block.Save", kTaskUsage},
        BadDirectiveCase{"TaskAnswerNotANumber", L"@task Block.Save 12x", kTaskUsage},
        BadDirectiveCase{"TaskWithAWordTooMany", L"@task Block.Save 1001 MARK", kTaskUsage},
        BadDirectiveCase{"TaskAnswerOutOfRange", L"@task Block.Save 99999999999", kTaskUsage},
        BadDirectiveCase{"Unknown", L"@frob MARK", L"Unknown script directive \"@frob\"."}),
    kytest::ByName());

}  // namespace
