// UNDO and REDO across entering, saving and leaving the block editor, typed on the command line
// over the road's small drawing. Each case is a script; after each step the drawing, the editor's
// window flag and model space's marker are compared with what that step must leave. The session's
// invariant listener checks after every command that the drawing's own content exists once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ky/kyparam.h"
#include "kyhost/kyedframectl.h"
#include "kyhost/kyparamctl.h"

#include "kydigest.h"
#include "kytestsysvars.h"
#include "module_test_support.h"
#include "test_road_fixture.h"

namespace {

using kytest::contentDigest;
using kytest::dbDigest;
using kytest::narrow;

using road::kAddLine;
using road::kLineFrom;
using road::kLineTo;

// What a step leaves.
enum class After {
  kDrawing,           // as before -BEDIT: no editor, no marker, no stash
  kDrawingLineInX,    // the editor left, X holds the added line, model space its own
  kEdit,              // the editor on X, model space X's copies, X unchanged
  kEditLine,          // the same with the added line in model space, X unchanged
  kEditLineSavedInX,  // the editor with the line, X holds it too
};

struct Step {
  const wchar_t* typed;
  After after;
};

struct UndoCase {
  const char* name;
  std::vector<Step> steps;
};

void PrintTo(const UndoCase& c, std::ostream* os) {
  *os << c.name;
}

class EditUndo : public road::Session, public ::testing::WithParamInterface<UndoCase> {
 protected:
  void SetUp() override {
    road::Session::SetUp();
    if (HasFatalFailure()) return;
    recordX0_ = kytest::recordDigest(f_.x);
    // X's content with the line, made by hand and taken away again.
    KyDbObjectId line = kytest::addLine(f_.x, kLineFrom, kLineTo);
    xLine_ = contentDigest(f_.x);
    lineInX_ = dbDigest(db());
    kytest::erase(line);
    ASSERT_EQ(dbDigest(db()), before_);
  }

  bool marked(KyDbObjectId* target = nullptr) const {
    bool named = false;
    KyDbObjectId t = kytest::markerTarget(db()->modelSpaceId(), &named);
    if (target) *target = t;
    return named;
  }

  // The one live anonymous record of the drawing other than those of the fixture; null when
  // there is none, and a failure when there are more.
  KyDbObjectId liveStash() const {
    std::vector<KyDbObjectId> anonymous;
    for (const KyDbObjectId& id : kytest::blockRecords(db(), false))
      if (kytest::isAnonymousRecord(id)) anonymous.push_back(id);
    EXPECT_LE(anonymous.size(), 1u) << "more than one live anonymous record";
    return anonymous.empty() ? KyDbObjectId() : anonymous.front();
  }

  void expectDrawing(const std::wstring& digest) {
    EXPECT_EQ(shortVar(L"BLOCKEDITOR"), 0);
    EXPECT_EQ(narrow(dbDigest(db())), narrow(digest));
    EXPECT_FALSE(marked()) << "a recovery marker is left on model space";
    EXPECT_TRUE(liveStash().isNull()) << "a stash is left";
    EXPECT_EQ(kytest::identity(db()->modelSpaceId()), msIdentity_)
        << "model space does not own its very own entities";
  }

  void expectEdit(bool withLine, bool lineSavedInX) {
    EXPECT_EQ(shortVar(L"BLOCKEDITOR"), 1);
    KyDbObjectId target;
    ASSERT_TRUE(marked(&target)) << "model space carries no marker";
    EXPECT_FALSE(target.isNull());
    EXPECT_EQ(target, liveStash()) << "the marker does not name the live stash";
    // The stash is the one the first entry made, and holds the drawing's very entities.
    if (stash_.isNull()) stash_ = target;
    EXPECT_EQ(target, stash_) << "the edit went on over another stash";
    EXPECT_EQ(kytest::identity(target), msIdentity_);
    std::vector<std::wstring> edit = x0_;
    if (withLine) edit = xLine_;
    EXPECT_EQ(lines(contentDigest(db()->modelSpaceId())), lines(edit));
    EXPECT_EQ(lines(contentDigest(f_.x)), lines(lineSavedInX ? xLine_ : x0_));
    // A save leaves the edit's graph in the block until the editor is left; without a save the
    // block's own data is untouched.
    if (!lineSavedInX) {
      EXPECT_EQ(kytest::recordDigest(f_.x), recordX0_);
    }
    // The editor's flag says whether the edit differs from what the block holds.
    EXPECT_EQ((kyedGetBlockEditMode() & 4) != 0, withLine && !lineSavedInX);
  }

  static std::string lines(const std::vector<std::wstring>& v) { return kytest::lines(v); }

  std::wstring lineInX_, recordX0_;
  std::vector<std::wstring> xLine_;
  KyDbObjectId stash_;
};

TEST_P(EditUndo, EachStepLeavesTheDrawingAndTheEditorAsItMust) {
  const UndoCase& c = GetParam();
  for (size_t i = 0; i < c.steps.size(); ++i) {
    const Step& s = c.steps[i];
    SCOPED_TRACE("step " + std::to_string(i + 1) + ": " + narrow(s.typed));
    const size_t from = mark();
    type(s.typed);
    SCOPED_TRACE(narrow(since(from)));
    switch (s.after) {
      case After::kDrawing:
        expectDrawing(before_);
        break;
      case After::kDrawingLineInX:
        expectDrawing(lineInX_);
        break;
      case After::kEdit:
        expectEdit(false, false);
        break;
      case After::kEditLine:
        expectEdit(true, false);
        break;
      case After::kEditLineSavedInX:
        expectEdit(true, true);
        break;
    }
    if (HasFatalFailure()) return;
  }
  EXPECT_GT(invariant()->checksRun(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, EditUndo,
                         ::testing::Values(UndoCase{"EnterUndoRedo",
                                                    {{L"-BEDIT\nX\n", After::kEdit},
                                                     {L"U\n", After::kDrawing},
                                                     {L"REDO\n", After::kEdit},
                                                     {L"BCLOSE\n", After::kDrawing}}},
                                           UndoCase{"EnterUndoRedoUndo",
                                                    {{L"-BEDIT\nX\n", After::kEdit},
                                                     {L"U\n", After::kDrawing},
                                                     {L"REDO\n", After::kEdit},
                                                     {L"U\n", After::kDrawing}}},
                                           UndoCase{"SaveUndo",
                                                    {{L"-BEDIT\nX\n", After::kEdit},
                                                     {kAddLine, After::kEditLine},
                                                     {L"BSAVE\n", After::kEditLineSavedInX},
                                                     {L"U\n", After::kEditLine},
                                                     {L"BCLOSE\n_Discard\n", After::kDrawing}}},
                                           UndoCase{"SaveUndoRedo",
                                                    {{L"-BEDIT\nX\n", After::kEdit},
                                                     {kAddLine, After::kEditLine},
                                                     {L"BSAVE\n", After::kEditLineSavedInX},
                                                     {L"U\n", After::kEditLine},
                                                     {L"REDO\n", After::kEditLineSavedInX},
                                                     {L"BCLOSE\n", After::kDrawingLineInX}}},
                                           UndoCase{"SaveUndoSaveOnClose",
                                                    {{L"-BEDIT\nX\n", After::kEdit},
                                                     {kAddLine, After::kEditLine},
                                                     {L"BSAVE\n", After::kEditLineSavedInX},
                                                     {L"U\n", After::kEditLine},
                                                     {L"BCLOSE\n_Save\n", After::kDrawingLineInX}}},
                                           UndoCase{"CloseUndo",
                                                    {{L"-BEDIT\nX\n", After::kEdit},
                                                     {L"BCLOSE\n", After::kDrawing},
                                                     {L"U\n", After::kEdit},
                                                     {L"BCLOSE\n", After::kDrawing}}},
                                           UndoCase{"SaveCloseUndo",
                                                    {{L"-BEDIT\nX\n", After::kEdit},
                                                     {kAddLine, After::kEditLine},
                                                     {L"BSAVE\n", After::kEditLineSavedInX},
                                                     {L"BCLOSE\n", After::kDrawingLineInX},
                                                     {L"U\n", After::kEditLineSavedInX},
                                                     {L"BCLOSE\n", After::kDrawingLineInX}}},
                                           UndoCase{"CloseUndoRedo",
                                                    {{L"-BEDIT\nX\n", After::kEdit},
                                                     {kAddLine, After::kEditLine},
                                                     {L"BCLOSE\n_Save\n", After::kDrawingLineInX},
                                                     {L"U\n", After::kEditLine},
                                                     {L"REDO\n", After::kDrawingLineInX}}}),
                         [](const ::testing::TestParamInfo<UndoCase>& i) {
                           return std::string(i.param.name);
                         });

}  // namespace

// A block the edit made for itself is still its own after the leave is undone: leaving again
// without a save takes it away, as the first leave did.
TEST_F(EditUndo, ABlockTheEditMadeGoesWhenTheReenteredEditIsLeft) {
  type(L"-BEDIT\nNEW\n");
  ASSERT_EQ(shortVar(L"BLOCKEDITOR"), 1) << narrow(transcript());
  EXPECT_TRUE(contentDigest(db()->modelSpaceId()).empty());
  type(L"BCLOSE\n");
  expectDrawing(before_);
  type(L"U\n");
  EXPECT_EQ(shortVar(L"BLOCKEDITOR"), 1);
  KyDbObjectId target;
  ASSERT_TRUE(marked(&target));
  EXPECT_EQ(target, liveStash());
  EXPECT_FALSE(kytest::blockNamed(db(), L"NEW").isNull());
  type(L"BCLOSE\n");
  expectDrawing(before_);
  EXPECT_TRUE(kytest::blockNamed(db(), L"NEW").isNull()) << "the edit's own block is left";
}

namespace {

// A step of the editor's variables case: what is typed, and whether the editor is open after it.
struct VarStep {
  const wchar_t* typed;
  bool inEditor;
};

struct VarsCase {
  const char* name;
  std::vector<VarStep> steps;
};

void PrintTo(const VarsCase& c, std::ostream* os) {
  *os << c.name;
}

// The editor entered from a layout with a perspective view, and the parameters module's block
// context registered.
class EditUndoVariables : public road::Session, public ::testing::WithParamInterface<VarsCase> {
 protected:
  void SetUp() override {
    road::Session::SetUp();
    if (HasFatalFailure()) return;
    contexts_ = KyParameterCmdContextService::instance();
    ASSERT_NE(contexts_, nullptr);
    ASSERT_TRUE(contexts_->registerContext(L"BLOCK"));
    setShortVar(L"TILEMODE", 0);
    setShortVar(L"PERSPECTIVE", 1);
  }
  void TearDown() override {
    if (contexts_) contexts_->unregisterContext(L"BLOCK");
    road::Session::TearDown();
  }
  static int refreshes() {
    const KyParameterManagerRecord r = kyedHostParameterManagerRecord();
    return r.refreshes + r.deferred;
  }
  KyParameterCmdContextService* contexts_ = nullptr;
};

// In the editor TILEMODE is 1 and PERSPECTIVE 0; out of it they are the drawing's, however the
// editor was entered or left (UNDO and REDO included). Every way in refreshes the parameters
// manager and makes the block context active; every way out switches the context off.
TEST_P(EditUndoVariables, TheDrawingsVariablesComeBackAndTheParameterContextFollows) {
  bool inEditor = false;
  for (const VarStep& s : GetParam().steps) {
    SCOPED_TRACE(narrow(s.typed));
    const int refreshed = refreshes();
    const int deactivated = kyedHostParameterContextCounts(L"BLOCK").deactivated;
    type(s.typed);
    ASSERT_EQ(shortVar(L"BLOCKEDITOR"), s.inEditor ? 1 : 0) << narrow(transcript());
    EXPECT_EQ(shortVar(L"TILEMODE"), s.inEditor ? 1 : 0);
    EXPECT_EQ(shortVar(L"PERSPECTIVE"), s.inEditor ? 0 : 1);
    EXPECT_EQ(contexts_->activeContext(), s.inEditor ? L"BLOCK" : L"");
    if (s.inEditor && !inEditor) {
      EXPECT_GT(refreshes(), refreshed) << "the parameters manager was not refreshed";
    }
    if (!s.inEditor && inEditor) {
      EXPECT_EQ(kyedHostParameterContextCounts(L"BLOCK").deactivated, deactivated + 1);
    }
    inEditor = s.inEditor;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EditUndoVariables,
    ::testing::Values(
        VarsCase{
            "CloseUndoClose",
            {{L"-BEDIT\nX\n", true}, {L"BCLOSE\n", false}, {L"U\n", true}, {L"BCLOSE\n", false}}},
        VarsCase{
            "CloseUndoRedo",
            {{L"-BEDIT\nX\n", true}, {L"BCLOSE\n", false}, {L"U\n", true}, {L"REDO\n", false}}},
        VarsCase{
            "EnterUndoRedoClose",
            {{L"-BEDIT\nX\n", true}, {L"U\n", false}, {L"REDO\n", true}, {L"BCLOSE\n", false}}},
        VarsCase{"CloseUndoCloseUndoClose",
                 {{L"-BEDIT\nX\n", true},
                  {L"BCLOSE\n", false},
                  {L"U\n", true},
                  {L"BCLOSE\n", false},
                  {L"U\n", true},
                  {L"BCLOSE\n", false}}}),
    [](const ::testing::TestParamInfo<VarsCase>& i) { return std::string(i.param.name); });

}  // namespace

// Entered from a layout whose viewport was maximized: the edit taken up again by UNDO maximizes
// it again when it is left, as the first leave did.
TEST_F(EditUndoVariables, AReenteredEditMaximizesTheLayoutsViewportAgainOnLeaving) {
  kyedHostAddFloatingViewport(doc());
  type(L"_MSPACE\n_VPMAX\n");
  ASSERT_EQ(shortVar(L"VPMAXIMIZEDSTATE"), 1) << narrow(transcript());
  type(L"-BEDIT\nX\n");
  ASSERT_EQ(shortVar(L"BLOCKEDITOR"), 1);
  type(L"BCLOSE\n");
  ASSERT_EQ(shortVar(L"VPMAXIMIZEDSTATE"), 1) << narrow(transcript());
  type(L"U\n");
  ASSERT_EQ(shortVar(L"BLOCKEDITOR"), 1) << narrow(transcript());
  const size_t m = mark();
  type(L"BCLOSE\n");
  EXPECT_EQ(shortVar(L"TILEMODE"), 0);
  EXPECT_EQ(shortVar(L"VPMAXIMIZEDSTATE"), 1) << narrow(since(m));
  EXPECT_NE(since(m).find(L"_vpmax"), std::wstring::npos) << narrow(since(m));
}
