// Object selection of the prompts: exclusions by id and by class, reported to the prompt;
// attribute definitions that are neither constant nor locked dropped; asking again on Enter.
#include <gtest/gtest.h>

#include <string>

#include "ky/kydbents.h"
#include "ky/kydbsymtb.h"
#include "kyhost/kyedctl.h"

#include "editor/prompt/KyAePrompt.h"
#include "prompt_test_support.h"

using namespace KyAeRes;

namespace {

using SelectPrompt = OneStepPrompt;
}  // namespace

// The fixture appends entities to the drawing and turns their ids into typed input, so a test
// answers the prompt as a user would. Results go into members because the prompt call runs inside
// the lambda given to runPrompt(), while the checks follow after it returns.
class PromptSelect : public PromptSession {
 protected:
  KyDbObjectId line() { return append(new KyDbLine(KyGePoint3d(0, 0, 0), KyGePoint3d(1, 1, 0))); }
  KyDbObjectId circle() { return append(new KyDbCircle(KyGePoint3d(0, 0, 0), 2)); }
  KyDbObjectId attdef(bool constant, bool locked) {
    auto* a = new KyDbAttributeDefinition;
    EXPECT_EQ(a->setTag(L"TAG"), Zelv::eOk);
    EXPECT_EQ(a->setConstant(constant), Zelv::eOk);
    EXPECT_EQ(a->setLockPositionInBlock(locked), Zelv::eOk);
    return append(a);
  }
  // An entity is named in the typed input by "#" and its handle, so a pick depends neither on
  // coordinates nor on what else lies at the same point.
  static std::wstring pick(KyDbObjectId id) { return L"#" + id.handle().toString(); }
  // Each pick gets its own line, and the extra newline at the end is the empty Enter that closes
  // the selection: two ids give "#a\n#b\n\n".
  static std::wstring picks(std::initializer_list<KyDbObjectId> ids) {
    std::wstring s;
    for (KyDbObjectId id : ids) s += pick(id) + L"\n";
    return s + L"\n";
  }
  // Builds the expected message from the same resource format the prompt uses, with the count
  // filled in.
  static std::wstring dropped(const std::wstring& format, int n) {
    CString s;
    s.Format(format.c_str(), n);
    return std::wstring(s);
  }

  // Its report counter adds up over the runs of one test, while the reported ids are those of the
  // latest report.
  SelectPrompt prompt_;
  KyDbObjectIdArray ids_;
  int status_ = 0;
};

TEST_F(PromptSelect, UnlockedAttributeDefinitionsAreDroppedAndCounted) {
  const KyDbObjectId l = line();
  const KyDbObjectId free1 = attdef(false, false);
  const KyDbObjectId constant = attdef(true, false);
  const KyDbObjectId free2 = attdef(false, false);
  const KyDbObjectId locked = attdef(false, true);
  // Unlocked definitions stand first and in the middle of the picks, so the checks below also show
  // that the three survivors close up and keep their pick order.
  const std::wstring out = runPrompt([&] { status_ = prompt_.selectObjects(ids_, 0); },
                                     picks({free1, l, constant, free2, locked}));
  ASSERT_EQ(status_, KyRt::kNorm) << kyutToUtf8(out);
  ASSERT_EQ(ids_.length(), 3);
  EXPECT_EQ(ids_[0], l);
  EXPECT_EQ(ids_[1], constant);
  EXPECT_EQ(ids_[2], locked);
  // Two were dropped, so the counting message appears with 2 and the message for a single one must
  // be absent.
  EXPECT_NE(out.find(dropped(res(kStrDroppedAttDefs), 2)), std::wstring::npos) << kyutToUtf8(out);
  EXPECT_EQ(out.find(res(kStrDroppedAttDef)), std::wstring::npos);
  // Dropped definitions are announced in the text only; the prompt's exclusion report is not
  // called for them.
  EXPECT_EQ(prompt_.reports, 0);
  // The prompt's own text first, then the selection.
  CString first;
  first.Format(res(kStrSelectObjects).c_str(), L"");
  // The first character of the formatted text is left out of the search, and the rest must begin
  // right behind the echoed command line.
  EXPECT_EQ(out.find(std::wstring(first).substr(1)), std::wstring(L"Command: TPROMPT\n").size())
      << kyutToUtf8(out);
}

TEST_F(PromptSelect, OneDroppedDefinitionHasItsOwnMessage) {
  const KyDbObjectId l = line();
  const KyDbObjectId free1 = attdef(false, false);
  const std::wstring out =
      runPrompt([&] { status_ = prompt_.selectObjects(ids_, 0); }, picks({l, free1}));
  ASSERT_EQ(status_, KyRt::kNorm);
  ASSERT_EQ(ids_.length(), 1);
  EXPECT_EQ(ids_[0], l);
  EXPECT_NE(out.find(res(kStrDroppedAttDef)), std::wstring::npos) << kyutToUtf8(out);
}

TEST_F(PromptSelect, ExcludedIdsAndClassesAreSetAsideAndReported) {
  const KyDbObjectId kept = line();
  const KyDbObjectId excludedLine = line();
  const KyDbObjectId c = circle();
  // Constant and locked, so it would pass the attribute definition rule; only the class list can
  // set it aside here.
  const KyDbObjectId a = attdef(true, true);
  KyDbObjectIdArray exclusions;
  exclusions.append(excludedLine);
  KyArray<KyRxClass*> classes;
  classes.append(KyDbCircle::desc());
  classes.append(KyDbAttributeDefinition::desc());
  runPrompt([&] { status_ = prompt_.selectObjectsExcluding(ids_, exclusions, &classes, 0, true); },
            picks({kept, excludedLine, c, a}));
  ASSERT_EQ(status_, KyRt::kNorm);
  ASSERT_EQ(ids_.length(), 1);
  EXPECT_EQ(ids_[0], kept);
  EXPECT_EQ(prompt_.reports, 1);
  // Exclusions by id and by class end up in one report, in the order they were picked.
  ASSERT_EQ(prompt_.reported.length(), 3);
  EXPECT_EQ(prompt_.reported[0], excludedLine);
  EXPECT_EQ(prompt_.reported[1], c);
  EXPECT_EQ(prompt_.reported[2], a);

  // With an empty exclusion list the classes alone still set entities aside.
  ids_.setLogicalLength(0);
  runPrompt(
      [&] {
        status_ = prompt_.selectObjectsExcluding(ids_, KyDbObjectIdArray(), &classes, 0, true);
      },
      picks({c, kept}));
  ASSERT_EQ(status_, KyRt::kNorm);
  ASSERT_EQ(ids_.length(), 1);
  EXPECT_EQ(prompt_.reports, 2);
  ASSERT_EQ(prompt_.reported.length(), 1);
  EXPECT_EQ(prompt_.reported[0], c);
}

TEST_F(PromptSelect, EnterAsksAgainOnlyWhenRepeating) {
  const KyDbObjectId l = line();
  // The leading newline is an Enter on an empty selection. It does not end selectObjects(): the
  // host prompt comes again and takes the line.
  std::wstring out =
      runPrompt([&] { status_ = prompt_.selectObjects(ids_, 0); }, L"\n" + picks({l}));
  ASSERT_EQ(status_, KyRt::kNorm);
  EXPECT_EQ(ids_.length(), 1);
  // The prompt's text, then the host's selection prompt for each try.
  EXPECT_EQ(out, L"Command: TPROMPT\nSelect objects: \nSelect objects: \nSelect objects: " +
                     pick(l) + L"\n1 found\nSelect objects: \n");

  ids_.setLogicalLength(0);
  out = runPrompt(
      [&] {
        // With the last argument false, the same Enter is accepted at once and gives a normal
        // status with no ids.
        status_ = prompt_.selectObjectsExcluding(ids_, KyDbObjectIdArray(), nullptr, 0, false);
      },
      L"\n");
  EXPECT_EQ(status_, KyRt::kNorm);
  EXPECT_EQ(ids_.length(), 0);

  // Cancel gets out of the repeating form too, which Enter alone does not.
  out = runPrompt([&] { status_ = prompt_.selectObjects(ids_, 0); }, L"^C\n");
  EXPECT_EQ(status_, KyRt::kCancel);
  EXPECT_EQ(ids_.length(), 0);
  EXPECT_EQ(kyedHostOpenSelectionSets(), 0);
}

// A list only partly filtered is not handed on as a good selection.
TEST_F(PromptSelect, AnObjectThatDoesNotOpenFailsTheSelection) {
  const KyDbObjectId l = line();
  const KyDbObjectId busy = line();
  runPrompt(
      [&] {
        KyDbEntity* held = nullptr;
        // Held open for write while the prompt runs, so the prompt's own open of this entity
        // fails. The other pick could be opened, yet the whole selection reports an error.
        ASSERT_EQ(kydbOpenObject(held, busy, KyDb::kForWrite), Zelv::eOk);
        status_ = prompt_.selectObjects(ids_, 0);
        held->close();
      },
      picks({busy, l}));
  EXPECT_EQ(status_, KyRt::kError);
}

TEST_F(PromptSelect, AMissingPromptStringSelectsNothing) {
  const KyDbObjectId l = line();
  // There is no prompt string under this id. A valid pick is waiting in the input, so the empty
  // result shows that nothing was selected.
  runPrompt([&] { status_ = prompt_.selectObjects(ids_, 9999); }, picks({l}));
  EXPECT_EQ(status_, KyRt::kError);
  EXPECT_EQ(ids_.length(), 0);
}
