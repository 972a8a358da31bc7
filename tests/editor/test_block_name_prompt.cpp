// The block-name prompt as -BEDIT asks it outside the editor: the "?" listing with and without a
// pattern, Enter without a default, the names that are refused and the lock. None of these
// cases enters the editor.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ky/kydbents.h"
#include "ky/kydbsymtb.h"
#include "ky/kyformat.h"
#include "kyhost/kyhostcmd.h"

#include "drawing.h"
#include "module_test_support.h"

namespace {

using namespace KyAeRes;

}  // namespace

// Each test types -BEDIT with its scripted answers and judges the text the host printed since a
// mark, mainly by counting how often the name question appears. The set-up fills the drawing with
// blocks of several kinds, so that the listing and the refusals have something to sort, hide or
// turn away. BSAVE, typed afterwards, serves as the probe that no edit was begun. The last test
// bypasses -BEDIT: a temporary command calls the prompt through the module's test control, which
// lets it supply an initial name and read the status and choice back.
class BlockNamePrompt : public HostSession {
 protected:
  void SetUp() override {
    HostSession::SetUp();
    ASSERT_TRUE(loadModule());
    for (const wchar_t* name : {L"Door", L"desk", L"Window", L"Chair", L"xr|Part"})
      kytest::addBlock(db(), name, 1);
    // The anonymous block's name is read back from its record, because RefusedNames has to type
    // the name the table really holds.
    KyDbObjectPointer<KyDbBlockTableRecord> anonymous(kytest::addBlock(db(), L"*U", 1),
                                                      KyDb::kForRead);
    ASSERT_EQ(anonymous.openStatus(), Zelv::eOk);
    ASSERT_EQ(anonymous->getName(anonymousName_), Zelv::eOk);
    kytest::addBlock(db(), L"XR", 1, L"parts.dwg");
  }
  KyString anonymousName_;
  std::wstring namePrompt() const { return shown(kyFormat(res(kStrBlockNamePrompt).c_str(), L"")); }
  std::wstring run(const std::wstring& input) {
    // The mark comes before the typing, so the returned text includes the first question. The
    // input must itself finish the prompt, by ^C or a final answer, or the next command typed
    // would be taken as an answer.
    const size_t m = mark();
    type(L"-BEDIT\n" + input);
    return since(m);
  }
  // Outside the editor, BSAVE says it works only there.
  bool outsideEditor() {
    // This types a real command, so call it after the output under test has been collected.
    const size_t m = mark();
    type(L"BSAVE\n");
    return since(m).find(shown(kyFormat(res(kStrNotInBlockEditor).c_str(),
                                        res(kCmdBSave).c_str()))) != std::wstring::npos;
  }
};

TEST_F(BlockNamePrompt, QuestionMarkListsNamedBlocksSortedAndEndsTheCommand) {
  const std::wstring none = shown(res(kStrNoMatchingBlocks));
  struct Row {
    const wchar_t* pattern;  // the answer to the listing prompt
    std::vector<std::wstring> listed;
  };
  // The patterns ignore case: "d*" finds both desk and Door, and "~D*" lists what "D*" would not.
  // Enter alone lists the same blocks as "*".
  const Row rows[] = {
      {L"", {L"Chair", L"desk", L"Door", L"Window"}},
      {L"*", {L"Chair", L"desk", L"Door", L"Window"}},
      {L"d*", {L"desk", L"Door"}},
      {L"?INDOW", {L"Window"}},
      {L"~D*", {L"Chair", L"Window"}},
      {L"z*", {}},
  };
  for (const Row& r : rows) {
    const std::wstring out = run(L"?\n" + std::wstring(r.pattern) + L"\n");
    std::wstring expected;
    // The names are joined into one string, so a single search checks order and adjacency too:
    // "d*" expects "\n\tdesk\n\tDoor". The count further down catches extra names before or after
    // that run.
    for (const std::wstring& n : r.listed) expected += L"\n\t" + n;
    if (r.listed.empty()) {
      EXPECT_NE(out.find(none), std::wstring::npos) << r.pattern << "\n" << out;
      EXPECT_EQ(out.find(L"\n\t"), std::wstring::npos) << r.pattern;
    } else {
      EXPECT_NE(out.find(expected), std::wstring::npos) << r.pattern << "\n" << out;
      EXPECT_EQ(countOf(out, L"\n\t"), r.listed.size()) << r.pattern << "\n" << out;
      EXPECT_EQ(out.find(none), std::wstring::npos) << r.pattern;
    }
    // Anonymous, dependent and external-reference blocks are never listed.
    for (const wchar_t* hidden : {L"*U", L"xr|Part", L"\tXR"})
      EXPECT_EQ(out.find(hidden), std::wstring::npos) << r.pattern << " " << hidden;
    // The listing ends the command: the name is not asked again.
    EXPECT_EQ(countOf(out, namePrompt()), 1u) << r.pattern << "\n" << out;
  }
  EXPECT_TRUE(outsideEditor());
}

TEST_F(BlockNamePrompt, QuestionMarkThenCancelListsNothing) {
  const std::wstring out = run(L"?\n^C\n");
  EXPECT_EQ(out.find(L"\n\t"), std::wstring::npos) << out;
  EXPECT_EQ(out.find(shown(res(kStrNoMatchingBlocks))), std::wstring::npos) << out;
  EXPECT_TRUE(outsideEditor());
}

TEST_F(BlockNamePrompt, EnterWithoutADefaultAsksAgain) {
  // Two Enters are refused and ^C ends the third question, hence two messages and three prompts.
  const std::wstring out = run(L"\n\n^C\n");
  EXPECT_EQ(countOf(out, shown(res(kStrBlockNameRequired))), 2u) << out;
  EXPECT_EQ(countOf(out, namePrompt()), 3u) << out;
  EXPECT_TRUE(outsideEditor());
}

TEST_F(BlockNamePrompt, RefusedNames) {
  const std::wstring notEditable = shown(res(kStrBlockNotEditable));
  struct Row {
    std::wstring name;
    bool validationRefuses;  // the name is asked again after the validation's message
  };
  // A leading "*" is not what decides: *Paper_Space exists and gets as far as the not-editable
  // message, while *Nothing fails validation and is asked again.
  const Row rows[] = {
      {L"XR", false},            // an external reference
      {L"*Paper_Space", false},  // a layout
      {anonymousName_.c_str(), false},
      {L"xr|Part", true},   // dependent: the vertical bar is refused first
      {L"*Nothing", true},  // a "*" name that is no block
  };
  for (const Row& r : rows) {
    const std::wstring out = run(r.name + L"\n^C\n");
    if (r.validationRefuses) {
      EXPECT_EQ(countOf(out, namePrompt()), 2u) << kyutToUtf8(r.name) << "\n" << out;
      EXPECT_EQ(out.find(notEditable), std::wstring::npos) << kyutToUtf8(r.name) << "\n" << out;
    } else {
      EXPECT_EQ(countOf(out, namePrompt()), 1u) << kyutToUtf8(r.name) << "\n" << out;
      EXPECT_NE(out.find(notEditable), std::wstring::npos) << kyutToUtf8(r.name) << "\n" << out;
    }
    EXPECT_TRUE(outsideEditor()) << kyutToUtf8(r.name);
  }
  // The cancels that ended the refused rows above.
  takeDiagnostics(KyDiag::kInputExhausted);
}

TEST_F(BlockNamePrompt, LockedEditorRefusesBeforeAsking) {
  type(L"SETVAR BLOCKEDITLOCK 1\n");
  // No answer is supplied, since the lock must stop the command before its first question.
  const std::wstring out = run(L"");
  EXPECT_NE(out.find(shown(res(kStrBlockEditLocked))), std::wstring::npos) << out;
  EXPECT_EQ(out.find(namePrompt()), std::wstring::npos) << out;
  EXPECT_TRUE(outsideEditor());
}

TEST_F(BlockNamePrompt, EnterTakesTheInitialName) {
  // Static storage lets the lambda use the structure without capturing it, and the test reads the
  // results from it after the command has run.
  static KyAeTestBlockNamePrompt io;
  kyedHostAddBuiltin(L"TNAME", [] {
    io.initialName = L"Door";
    EXPECT_EQ(testControl(kKyAeTestRunBlockNamePrompt, &io), 1);
  });
  struct Row {
    const wchar_t* answer;
    int status;
    const wchar_t* chosen;
  };
  const Row rows[] = {
      {L"\n", KyRt::kNorm, L"Door"},
      {L"Window\n", KyRt::kNorm, L"Window"},
      {L"^C\n", KyRt::kCancel, L""},
  };
  const std::wstring withDefault = shown(kyFormat(res(kStrBlockNamePrompt).c_str(), L" <Door>"));
  for (const Row& r : rows) {
    // A fresh structure keeps one row's status and choice from passing for the next row's. The
    // initial name is set again inside the command.
    io = KyAeTestBlockNamePrompt{};
    const size_t m = mark();
    type(std::wstring(L"TNAME\n") + r.answer);
    const std::wstring out = since(m);
    EXPECT_EQ(io.status, r.status) << kyutToUtf8(r.answer);
    EXPECT_EQ(std::wstring(io.chosen.c_str()), r.chosen) << kyutToUtf8(r.answer);
    EXPECT_EQ(countOf(out, withDefault), 1u) << kyutToUtf8(out);
    EXPECT_EQ(out.find(shown(res(kStrBlockNameRequired))), std::wstring::npos);
  }
  kyedHostRemoveBuiltin(L"TNAME");
}
